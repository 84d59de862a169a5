/*
 * Keeps the display order, the set of sessions the silence rules match, and the counts over
 * displayed sessions in step with the store's table. index and unindex run as a session enters or
 * leaves, and count adds or removes a session only if it is displayed at that moment. So a session
 * is counted out before anything changes whether it shows, and counted in afterwards. A change to
 * the rules or to the introduction rebuilds the silenced set, the summary or both from the whole
 * table.
 */
#include "Core/SessionDisplayIndex.h"

#include "Core/SessionIds.h"
#include "Core/SilenceRuleStore.h"

#include <algorithm>

namespace velquist {

namespace {

bool isEnded(const Session& session)
{
    return session.status.is<SessionStatus::Ended>();
}

std::size_t kindIndex(AgentKind kind)
{
    // The position of `kind` in kAllAgentKinds. A kind not in the list gives the list's size, and
    // count then skips the per-kind tallies.
    return static_cast<std::size_t>(std::find(kAllAgentKinds.begin(), kAllAgentKinds.end(), kind) -
                                    kAllAgentKinds.begin());
}

} // namespace

SessionDisplayIndex::SessionDisplayIndex(const std::map<std::string, Session>& sessions,
                                         const SilenceRuleStore& silence)
    : m_sessions(sessions), m_silence(silence)
{
}

bool SessionDisplayIndex::silencedByRules(const Session& session) const
{
    return m_silence.isSilenced(session.cwd, session.firstPrompt);
}

bool SessionDisplayIndex::isDisplayed(const Session& session) const
{
    // Ended sessions never show, not even during the introduction.
    if (isEnded(session))
        return false;
    // During the introduction only demonstration sessions show, whatever the silence rules say.
    if (m_introIsRunning)
        return SessionIds::isDemonstration(session.id);
    // The emptiness check comes first, so when no rule matches anything, no id is hashed.
    return m_silenced.empty() || m_silence.revealsHidden() || !m_silenced.contains(session.id);
}

void SessionDisplayIndex::setIntroIsRunning(bool running)
{
    m_introIsRunning = running;
    // Whether a session shows depends on the introduction flag, so every count may change.
    rebuildSummary();
}

// While the introduction runs, its sessions show in the order of their ids.
std::vector<const Session*> SessionDisplayIndex::displayOrder() const
{
    std::vector<const Session*> result;
    if (m_introIsRunning) {
        // Scans only ids from "intro-" upward in the map's sorted order, and stops at the first id
        // that is not a demonstration one.
        for (auto it = m_sessions.lower_bound("intro-");
             it != m_sessions.end() && SessionIds::isDemonstration(it->first); ++it)
            if (!isEnded(it->second))
                result.push_back(&it->second);
        return result;
    }
    // The summary's displayed count is the exact size of the non-introduction result.
    result.reserve(static_cast<std::size_t>(m_summary.displayed));
    // Every rank before the last is of sessions that have not ended: unless some are hidden, the
    // order alone says which show, with no look at the sessions themselves (each a miss of the
    // cache, thousands of times at every refresh of a long list).
    const bool everyoneShows = m_silenced.empty() || m_silence.revealsHidden();
    for (const SessionOrder::Key& key : m_order.keys()) {
        // Ended sessions hold the last rank, so nothing after this key can show.
        if (key.rank == SessionOrder::ended)
            break;
        if (everyoneShows || !m_silenced.contains(key.session->id))
            result.push_back(key.session);
    }
    return result;
}

std::optional<Session> SessionDisplayIndex::attentionSession() const
{
    if (m_introIsRunning) {
        for (const Session* session : displayOrder())
            if (session->status.asksForUser())
                return *session;
        return std::nullopt;
    }
    for (const SessionOrder::Key& key : m_order.keys()) {
        // Sessions asking for the user hold the first rank. The walk stops at the first key of
        // another rank and returns a copy of the first displayed one.
        if (key.rank != SessionOrder::asking)
            break;
        if (isDisplayed(*key.session))
            return *key.session;
    }
    return std::nullopt;
}

int SessionDisplayIndex::hiddenCount() const
{
    if (m_introIsRunning)
        return 0;
    // m_silenced also holds ended sessions, because index adds them without looking at their
    // status; they are left out of the count here.
    return static_cast<int>(std::count_if(m_silenced.begin(), m_silenced.end(), [&](const std::string& id) {
        return !isEnded(m_sessions.at(id));
    }));
}

void SessionDisplayIndex::index(const Session& session, SessionOrder::Node node)
{
    // The session joins the silenced set before it is counted, so isDisplayed sees its silence
    // state.
    m_order.insert(session, std::move(node));
    if (silencedByRules(session))
        m_silenced.insert(session.id);
    count(session, +1);
}

SessionOrder::Node SessionDisplayIndex::unindex(const Session& session)
{
    // The session is counted out while it is still in the silenced set, so the same sessions are
    // taken out of the counts as index put in.
    count(session, -1);
    m_silenced.erase(session.id);
    return m_order.extract(session);
}

void SessionDisplayIndex::count(const Session& session, int sign)
{
    if (!isDisplayed(session))
        return;
    const std::size_t kind = kindIndex(session.agent);
    m_summary.displayed += sign;
    if (session.status.asksForUser())
        m_summary.asking += sign;
    if (session.status.is<SessionStatus::Working>())
        m_summary.working += sign;
    if (kind < m_summary.perKind.size()) {
        m_summary.perKind[kind] += sign;
        const bool unseenDone = session.status.is<SessionStatus::Done>() && !session.doneSeenAt;
        if (session.status.asksForUser() || unseenDone)
            m_summary.waitingPerKind[kind] += sign;
    }
}

void SessionDisplayIndex::rebuildSummary()
{
    // Starts every counter at zero, then counts each session that isDisplayed accepts now.
    m_summary = DisplaySummary{};
    for (const auto& [id, session] : m_sessions)
        count(session, +1);
}

void SessionDisplayIndex::recheckSilence()
{
    // Matches every session, ended ones included, against the current rules before the counts are
    // rebuilt.
    m_silenced.clear();
    for (const auto& [id, session] : m_sessions)
        if (silencedByRules(session))
            m_silenced.insert(id);
    rebuildSummary();
}

} // namespace velquist
