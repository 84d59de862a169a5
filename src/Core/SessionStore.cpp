/*
 * Holds the table of sessions in a std::map by id, with a hash index of its nodes, and keeps
 * display order, counts, saver and alerts in step with it. Each change follows one order: unindex
 * from the display, change, index again, mark touched for the saver, announce, maybe fire an
 * alert, then schedule a save. Adding at kMaxLiveSessions evicts the display's victim first and
 * remembers its id. A restore cuts an oversized saved table the same way.
 */
#include "Core/SessionStore.h"

#include "Core/SessionIds.h"
#include "Platform/Clock.h"
#include "Shared/AppPaths.h"
#include "Shared/Log.h"

#include <algorithm>

namespace velquist {

namespace {

using namespace std::chrono_literals;

bool isEnded(const Session& session)
{
    return session.status.is<SessionStatus::Ended>();
}

} // namespace

// Without a given rule store, one is made beside the session file. Both silence signals refresh
// the display and announce a change that names no session.
SessionStore::SessionStore(Clock& clock, Scheduler& scheduler, std::filesystem::path file,
                           SilenceRuleStore* silence, QThreadPool* saves, QObject* parent)
    : QObject(parent), m_clock(clock), m_saver(clock, scheduler, file, saves, m_sessions),
      m_ownSilence(silence ? nullptr
                           : std::make_unique<SilenceRuleStore>(file.parent_path() / kSilenceRulesFileName)),
      m_silence(silence ? silence : m_ownSilence.get()), m_display(m_sessions, *m_silence)
{
    connect(m_silence, &SilenceRuleStore::rulesChanged, this, [this] {
        m_display.recheckSilence();
        announce(SessionChange{{}, true});
    });
    connect(m_silence, &SilenceRuleStore::revealsHiddenChanged, this, [this] {
        m_display.rebuildSummary();
        announce(SessionChange{{}, true});
    });
}

SessionStore::~SessionStore()
{
    // Waits only for saves already on the pool; a pending or still-copying save is not written.
    flushSaves();
}

const Session* SessionStore::session(const std::string& id) const
{
    const auto found = m_byId.find(id);
    // std::map nodes stay put until erased, so the iterator kept in m_byId and the returned
    // pointer stay valid until erase().
    return found == m_byId.end() ? nullptr : &found->second->second;
}

Session* SessionStore::find(const std::string& id)
{
    return const_cast<Session*>(session(id));
}

Session& SessionStore::put(const std::string& id, Session session)
{
    // The entry is overwritten in place, keeping the address that the display and saver key on.
    if (Session* current = find(id)) {
        *current = std::move(session);
        return *current;
    }
    const auto node = m_sessions.emplace(id, std::move(session)).first;
    m_byId.emplace(node->first, node);
    return node->second;
}

void SessionStore::erase(const std::string& id)
{
    const auto found = m_byId.find(id);
    if (found == m_byId.end())
        return;
    const auto node = found->second;
    // The display forgets the session by address before its node is freed; callers unindex an
    // indexed session first.
    m_display.forget(node->second);
    m_byId.erase(found);
    m_sessions.erase(node);
}

void SessionStore::restoreSessions()
{
    std::vector<std::string> changed;
    for (Session& session : m_saver.load()) {
        if (!SessionIds::restorable(session))
            continue;
        session.id = SessionIds::namespaced(session);
        SessionOrder::Node node;
        // An id that is already live is replaced, and its order node is taken out and reused.
        if (const Session* found = find(session.id))
            node = m_display.unindex(*found);
        changed.push_back(session.id);
        const std::string id = session.id;
        Session& placed = put(id, std::move(session));
        m_display.index(placed, std::move(node));
        // Marking it touched makes the next save copy it afresh.
        m_saver.touched(placed);
    }
    // A saved table past the bound (saved by an older build, or edited) is cut as a full one is.
    while (m_sessions.size() > kMaxLiveSessions) {
        const auto victim = m_display.evictionVictim();
        if (!victim)
            break;
        m_display.unindex(*find(*victim));
        erase(*victim);
        m_evicted.remember(*victim);
    }
    // Ids evicted just above are not announced.
    std::erase_if(changed, [&](const std::string& id) { return !find(id); });
    if (!changed.empty())
        announce(SessionChange{std::move(changed), false});
}

std::vector<const Session*> SessionStore::displayOrder() const
{
    return m_display.displayOrder();
}

std::vector<Session> SessionStore::displaySessions() const
{
    std::vector<Session> result;
    for (const Session* session : displayOrder())
        result.push_back(*session);
    return result;
}

int SessionStore::matchCount(const SilenceRule& rule) const
{
    return static_cast<int>(std::count_if(m_sessions.begin(), m_sessions.end(), [&](const auto& entry) {
        return !isEnded(entry.second) &&
               rule.matches(entry.second.cwd, entry.second.firstPrompt, m_silence->home());
    }));
}

bool SessionStore::realSessionHasBeenWaiting(double seconds) const
{
    const auto now = m_clock.now();
    return std::any_of(m_sessions.begin(), m_sessions.end(), [&](const auto& entry) {
        const Session& session = entry.second;
        if (SessionIds::isDemonstration(entry.first) || !session.status.asksForUser())
            return false;
        // An asking session without attentionSince counts as having waited zero seconds.
        const double waited = session.attentionSince
                                  ? std::chrono::duration<double>(now - *session.attentionSince).count()
                                  : 0.0;
        return waited >= seconds;
    });
}

void SessionStore::update(const std::string& id, const std::function<void(Session&)>& change)
{
    if (Session* found = find(id))
        write(*found, id, change, false);
}

void SessionStore::updateOrAdd(const std::string& id, const std::function<Session()>& fresh,
                               const std::function<void(Session&)>& change)
{
    if (Session* found = find(id)) {
        write(*found, id, change, false);
        return;
    }
    makeRoomForOneMore();
    // The id's eviction record is dropped, since the id is back.
    m_evicted.forget(id);
    // Whoever heard of the room made may have stored the id meanwhile: the fresh session replaces it.
    if (const Session* current = find(id))
        m_display.unindex(*current);
    // fresh() runs only here, after room is made; with isNew set, write() erases the session again
    // if change throws.
    write(put(id, fresh()), id, change, true);
}

void SessionStore::updateOrAdd(Session fresh, const std::function<void(Session&)>& change)
{
    const std::string id = fresh.id;
    // fresh is moved out only when the lambda runs, which happens only when no session has this
    // id.
    updateOrAdd(
        id, [&fresh] { return std::move(fresh); }, change);
}

SessionStore::StatusFacts SessionStore::StatusFacts::of(const SessionStatus& status)
{
    return StatusFacts{status.asksForUser(), status.is<SessionStatus::Working>(),
                       status.is<SessionStatus::Done>()};
}

void SessionStore::write(Session& session, const std::string& key,
                         const std::function<void(Session&)>& change, bool isNew)
{
    // Kept apart from the table's key: a listener told of the write may let the session go.
    const std::string id = key;
    // The status before the change picks the alert in signalIfNeeded().
    const StatusFacts before = StatusFacts::of(session.status);
    // The write counts as stamped only for a new session or when the clock has moved past this
    // date.
    const Clock::WallTime written = session.updatedAt;
    // The order and counts read the session's status, date and texts, which the change may alter:
    // it leaves them while it changes.
    SessionOrder::Node node = isNew ? SessionOrder::Node{} : m_display.unindex(session);
    try {
        change(session);
    } catch (...) {
        // A new session is dropped whole. An existing one, possibly half changed, is put back in
        // the order, saved and announced before the exception goes on.
        if (isNew) {
            erase(id);
        } else {
            session.id = id;
            session.boundFreeText();
            m_display.index(session, std::move(node));
            m_saver.touched(session);
            announce(SessionChange{{id}, false});
            scheduleSave();
        }
        throw;
    }
    // Restores the id in case change rewrote it, so the session's id stays equal to its table key.
    session.id = id;
    session.boundFreeText();
    const auto now = m_clock.now();
    const bool stamped = isNew || now > written;
    session.updatedAt = now;
    const StatusFacts after = StatusFacts::of(session.status);
    // attentionSince marks when the current asking spell began. It is set on entering asking, or
    // when it is missing, kept while asking goes on, and cleared otherwise.
    if (after.asks) {
        if (!before.asks || !session.attentionSince)
            session.attentionSince = now;
    } else {
        session.attentionSince.reset();
    }
    const bool becameDone = after.done && !before.done;
    // A session that newly became done is unread again.
    if (becameDone)
        session.doneSeenAt.reset();
    m_display.index(session, std::move(node));
    m_saver.touched(session);
    announce(SessionChange{{id}, false, stamped});
    // sessionStarted fires only for a new session that is neither silenced nor a demonstration.
    if (isNew && !m_display.isSilenced(id) && !SessionIds::isDemonstration(id))
        fire(AlertSignal::sessionStarted);
    signalIfNeeded(id, before, after);
    if (becameDone)
        Q_EMIT doneUnread();
    scheduleSave();
}

void SessionStore::upsert(Session session)
{
    // Unlike write(), this takes the session whole: it stamps no date or attention time and fires
    // no status alert.
    session.boundFreeText();
    const std::string id = session.id;
    const bool isNew = !find(id);
    if (isNew) {
        makeRoomForOneMore();
        m_evicted.forget(id);
    }
    SessionOrder::Node node;
    if (const Session* current = find(id))
        node = m_display.unindex(*current);
    Session& placed = put(id, std::move(session));
    m_display.index(placed, std::move(node));
    m_saver.touched(placed);
    const bool silenced = m_display.isSilenced(id);
    announce(SessionChange{{id}, false});
    if (isNew && !silenced && !SessionIds::isDemonstration(id))
        fire(AlertSignal::sessionStarted);
    scheduleSave();
}

void SessionStore::remove(const std::string& id)
{
    bool mayClear = false;
    bool removed = false;
    if (const Session* found = find(id)) {
        // Removing an unsilenced session that asks may end all asking; for demonstrations this
        // never applies.
        if (!SessionIds::isDemonstration(id))
            mayClear = !m_display.isSilenced(id) && found->status.asksForUser();
        m_display.unindex(*found);
        erase(id);
        removed = true;
    }
    // Announced even when no session had the id.
    announce(SessionChange{{id}, false});
    if (removed)
        Q_EMIT sessionRemoved(id);
    if (mayClear && m_display.summary().asking == 0)
        fire(AlertSignal::cleared);
    scheduleSave();
}

void SessionStore::markDoneRead(const std::string& id)
{
    Session* found = find(id);
    if (!found || !found->status.is<SessionStatus::Done>() || found->doneSeenAt)
        return;
    // The counts read doneSeenAt, so they are taken out and put back around the change; the rank
    // stays, so the order is left alone.
    m_display.count(*found, -1);
    found->doneSeenAt = m_clock.now();
    m_display.count(*found, +1);
    m_saver.touched(*found);
    announce(SessionChange{{id}, false});
    scheduleSave();
}

void SessionStore::setIntroIsRunning(bool running)
{
    if (running == m_display.introIsRunning())
        return;
    m_display.setIntroIsRunning(running);
    Q_EMIT introIsRunningChanged();
    announce(SessionChange{{}, true});
}

void SessionStore::announce(SessionChange change)
{
    Q_EMIT sessionsChanged();
    Q_EMIT sessionsTouched(change);
}

void SessionStore::signalIfNeeded(const std::string& id, StatusFacts before, StatusFacts after)
{
    if (SessionIds::isDemonstration(id))
        return;
    if (m_display.isSilenced(id))
        return;
    if (!before.asks && after.asks)
        fire(AlertSignal::attention);
    else if (before.working && after.done)
        fire(AlertSignal::doneFlash);
    else if (before.asks && !after.asks && m_display.summary().asking == 0)
        fire(AlertSignal::cleared);
}

void SessionStore::fire(AlertSignal signal)
{
    m_alertSignal = signal;
    // The revision rises with each fire, so the same signal fired twice can still be told apart.
    ++m_alertRevision;
    Log::debug("store",
               "fired " + std::string(toString(signal)) + " revision=" + std::to_string(m_alertRevision));
    Q_EMIT alertRaised(signal);
}

void SessionStore::scheduleSave()
{
    m_saver.changed();
}

void SessionStore::cancelPendingSave()
{
    m_saver.cancelPending();
}

void SessionStore::disablePersistence()
{
    m_saver.disable();
}

void SessionStore::saveNow()
{
    m_saver.saveNow();
}

void SessionStore::flushSaves()
{
    m_saver.flush();
}

void SessionStore::makeRoomForOneMore()
{
    // The >= leaves room for one more. Removal goes through remove(), so listeners hear of it and
    // a cleared alert may fire.
    while (m_sessions.size() >= kMaxLiveSessions) {
        const auto victim = m_display.evictionVictim();
        if (!victim) {
            Log::debug("store", "too many sessions, all asking for the user; keeping them all");
            return;
        }
        Log::debug("store", "too many sessions; dropping " + Log::shortId(*victim));
        remove(*victim);
        m_evicted.remember(*victim);
    }
}

} // namespace velquist
