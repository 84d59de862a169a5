#include "Core/SessionStore.h"

#include "Platform/Clock.h"
#include "Shared/AgentCatalog.h"
#include "Shared/AppPaths.h"
#include "Shared/Log.h"
#include "Shared/ProcessTree.h"

#include <QThreadPool>
#include <algorithm>
#include <array>
#include <climits>
#include <iterator>
#include <span>

namespace velquist {

namespace {

using namespace std::chrono_literals;

constexpr std::array<std::string_view, 4> kNeverSaved = {"debug-", "detected:", "opencode:", "intro-"};
// Prefixes that already say where a session comes from, besides the hook agents' namespaces ("claude:",
// ...); a restored id with one of them is kept.
constexpr std::array<std::string_view, 5> kOtherKnownPrefixes = {"mock-", "intro-", "debug-",
                                                                 "opencode:", "detected:"};

bool hasKnownPrefix(const std::string& id)
{
    const auto starts = [&](std::string_view prefix) { return id.starts_with(prefix); };
    if (std::any_of(kOtherKnownPrefixes.begin(), kOtherKnownPrefixes.end(), starts))
        return true;
    const std::span<const AgentEntry> agents = AgentCatalog::all();
    return std::any_of(agents.begin(), agents.end(), [&](const AgentEntry& agent) {
        return id.size() > agent.idNamespace.size() && starts(agent.idNamespace) &&
               id[agent.idNamespace.size()] == ':';
    });
}

constexpr int kAsking = 0, kWorking = 1, kDone = 2, kIdle = 3, kEnded = 4;

int displayRank(const SessionStatus& status)
{
    if (status.asksForUser())
        return kAsking;
    if (status.is<SessionStatus::Working>())
        return kWorking;
    if (status.is<SessionStatus::Done>())
        return kDone;
    if (status.is<SessionStatus::Idle>())
        return kIdle;
    return kEnded;
}

bool isEnded(const Session& session)
{
    return session.status.is<SessionStatus::Ended>();
}

std::size_t kindIndex(AgentKind kind)
{
    return static_cast<std::size_t>(std::find(kAllAgentKinds.begin(), kAllAgentKinds.end(), kind) -
                                    kAllAgentKinds.begin());
}

std::unique_ptr<QThreadPool> ownSavePool()
{
    auto pool = std::make_unique<QThreadPool>();
    pool->setMaxThreadCount(1);
    return pool;
}

} // namespace

bool SessionStore::OrderKey::operator<(const OrderKey& other) const
{
    if (rank != other.rank)
        return rank < other.rank;
    if (updatedAt != other.updatedAt)
        return updatedAt > other.updatedAt;
    if (!session || !other.session)
        return !session && other.session;
    return session->id < other.session->id;
}

SessionStore::SessionStore(Clock& clock, Scheduler& scheduler, std::filesystem::path file,
                           SilenceRuleStore* silence, QThreadPool* saves, QObject* parent)
    : QObject(parent), m_clock(clock), m_scheduler(scheduler), m_ownPool(saves ? nullptr : ownSavePool()),
      m_file(file, saves ? *saves : *m_ownPool),
      m_ownSilence(silence ? nullptr
                           : std::make_unique<SilenceRuleStore>(file.parent_path() / kSilenceRulesFileName)),
      m_silence(silence ? silence : m_ownSilence.get())
{
    connect(m_silence, &SilenceRuleStore::rulesChanged, this, [this] {
        recheckSilence();
        announce(SessionChange{{}, true});
    });
    connect(m_silence, &SilenceRuleStore::revealsHiddenChanged, this, [this] {
        rebuildSummary();
        announce(SessionChange{{}, true});
    });
}

SessionStore::~SessionStore()
{
    flushSaves();
}

bool SessionStore::isDemonstration(const std::string& id)
{
    return id.starts_with("intro-");
}

bool SessionStore::isPersisted(const std::string& id)
{
    return std::none_of(kNeverSaved.begin(), kNeverSaved.end(),
                        [&](std::string_view prefix) { return id.starts_with(prefix); });
}

std::string SessionStore::namespacedID(const Session& session)
{
    if (hasKnownPrefix(session.id))
        return session.id;
    const AgentEntry* agent = AgentCatalog::find(session.agent);
    const std::string space(agent ? agent->idNamespace : toString(session.agent));
    if (session.id.starts_with(space + ":"))
        return session.id;
    return space + ":" + session.id;
}

const Session* SessionStore::session(const std::string& id) const
{
    const auto found = m_byId.find(id);
    return found == m_byId.end() ? nullptr : &found->second->second;
}

Session* SessionStore::find(const std::string& id)
{
    return const_cast<Session*>(session(id));
}

Session& SessionStore::put(const std::string& id, Session session)
{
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
    m_places.erase(&node->second);
    m_byId.erase(found);
    m_sessions.erase(node);
}

void SessionStore::restoreSessions()
{
    std::vector<std::string> changed;
    for (Session& session : m_file.load()) {
        if (isEnded(session) || !session.terminal.ownerPID)
            continue;
        const std::int64_t pid = *session.terminal.ownerPID;
        if (pid < 2 || pid > INT_MAX || !ProcessTree::isAlive(static_cast<pid_t>(pid)))
            continue;
        session.id = namespacedID(session);
        OrderNode node;
        if (const Session* found = find(session.id))
            node = unindex(*found);
        changed.push_back(session.id);
        const std::string id = session.id;
        Session& placed = put(id, std::move(session));
        index(placed, std::move(node));
    }
    // A saved table past the bound (saved by an older build, or edited) is cut as a full one is.
    while (m_sessions.size() > kMaxLiveSessions) {
        const auto victim = evictionVictim();
        if (!victim)
            break;
        unindex(*find(*victim));
        erase(*victim);
        m_evicted.remember(*victim);
    }
    std::erase_if(changed, [&](const std::string& id) { return !find(id); });
    if (!changed.empty())
        announce(SessionChange{std::move(changed), false});
}

bool SessionStore::isSilenced(const Session& session) const
{
    return m_silence->isSilenced(session.cwd, session.firstPrompt);
}

bool SessionStore::isDisplayed(const Session& session) const
{
    if (isEnded(session))
        return false;
    if (m_introIsRunning)
        return isDemonstration(session.id);
    return m_silenced.empty() || m_silence->revealsHidden() || !m_silenced.contains(session.id);
}

// While the introduction runs, its sessions show in the order of their ids.
std::vector<const Session*> SessionStore::displayOrder() const
{
    std::vector<const Session*> result;
    if (m_introIsRunning) {
        for (auto it = m_sessions.lower_bound("intro-"); it != m_sessions.end() && isDemonstration(it->first);
             ++it)
            if (!isEnded(it->second))
                result.push_back(&it->second);
        return result;
    }
    result.reserve(static_cast<std::size_t>(m_summary.displayed));
    // Every rank before the last is of sessions that have not ended: unless some are hidden, the
    // order alone says which show, with no look at the sessions themselves (each a miss of the
    // cache, thousands of times at every refresh of a long list).
    const bool everyoneShows = m_silenced.empty() || m_silence->revealsHidden();
    for (const OrderKey& key : m_order) {
        if (key.rank == kEnded)
            break;
        if (everyoneShows || !m_silenced.contains(key.session->id))
            result.push_back(key.session);
    }
    return result;
}

std::vector<Session> SessionStore::displaySessions() const
{
    std::vector<Session> result;
    for (const Session* session : displayOrder())
        result.push_back(*session);
    return result;
}

std::optional<Session> SessionStore::attentionSession() const
{
    if (m_introIsRunning) {
        for (const Session* session : displayOrder())
            if (session->status.asksForUser())
                return *session;
        return std::nullopt;
    }
    for (const OrderKey& key : m_order) {
        if (key.rank != kAsking)
            break;
        if (isDisplayed(*key.session))
            return *key.session;
    }
    return std::nullopt;
}

int SessionStore::hiddenCount() const
{
    if (m_introIsRunning)
        return 0;
    return static_cast<int>(std::count_if(m_silenced.begin(), m_silenced.end(),
                                          [&](const std::string& id) { return !isEnded(*session(id)); }));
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
        if (isDemonstration(entry.first) || !session.status.asksForUser())
            return false;
        const double waited = session.attentionSince
                                  ? std::chrono::duration<double>(now - *session.attentionSince).count()
                                  : 0.0;
        return waited >= seconds;
    });
}

void SessionStore::update(const std::string& id, const std::function<void(Session&)>& change)
{
    const Session* found = find(id);
    if (!found)
        return;
    write(*found, change, false);
}

void SessionStore::updateOrAdd(Session fresh, const std::function<void(Session&)>& change)
{
    if (const Session* found = find(fresh.id)) {
        write(*found, change, false);
        return;
    }
    makeRoomForOneMore();
    m_evicted.forget(fresh.id);
    write(std::move(fresh), change, true);
}

void SessionStore::write(Session session, const std::function<void(Session&)>& change, bool isNew)
{
    const std::string id = session.id;
    const SessionStatus oldStatus = session.status;
    change(session);
    session.id = id;
    session.boundFreeText();
    const auto now = m_clock.now();
    session.updatedAt = now;
    const bool wasAsking = oldStatus.asksForUser();
    if (session.status.asksForUser()) {
        if (!wasAsking || !session.attentionSince)
            session.attentionSince = now;
    } else {
        session.attentionSince.reset();
    }
    const bool becameDone = session.status.is<SessionStatus::Done>() && !oldStatus.is<SessionStatus::Done>();
    if (becameDone)
        session.doneSeenAt.reset();
    const SessionStatus newStatus = session.status;
    // The lookup above may be stale by now only if `change` re-entered the store; store afresh.
    bool stamped = true;
    OrderNode node;
    if (const Session* current = find(id)) {
        stamped = now > current->updatedAt;
        node = unindex(*current);
    }
    Session& placed = put(id, std::move(session));
    index(placed, std::move(node));
    announce(SessionChange{{id}, false, stamped});
    if (isNew && !m_silenced.contains(id) && !isDemonstration(id))
        fire(AlertSignal::sessionStarted);
    signalIfNeeded(id, oldStatus, newStatus);
    if (becameDone)
        Q_EMIT doneUnread();
    scheduleSave();
}

void SessionStore::upsert(Session session)
{
    session.boundFreeText();
    const std::string id = session.id;
    const bool isNew = !find(id);
    if (isNew) {
        makeRoomForOneMore();
        m_evicted.forget(id);
    }
    OrderNode node;
    if (const Session* current = find(id))
        node = unindex(*current);
    Session& placed = put(id, std::move(session));
    index(placed, std::move(node));
    const bool silenced = m_silenced.contains(id);
    announce(SessionChange{{id}, false});
    if (isNew && !silenced && !isDemonstration(id))
        fire(AlertSignal::sessionStarted);
    scheduleSave();
}

void SessionStore::remove(const std::string& id)
{
    bool mayClear = false;
    bool removed = false;
    if (const Session* found = find(id)) {
        if (!isDemonstration(id))
            mayClear = !m_silenced.contains(id) && found->status.asksForUser();
        unindex(*found);
        erase(id);
        removed = true;
    }
    announce(SessionChange{{id}, false});
    if (removed)
        Q_EMIT sessionRemoved(id);
    if (mayClear && m_summary.asking == 0)
        fire(AlertSignal::cleared);
    scheduleSave();
}

void SessionStore::markDoneRead(const std::string& id)
{
    Session* found = find(id);
    if (!found || !found->status.is<SessionStatus::Done>() || found->doneSeenAt)
        return;
    count(*found, -1);
    found->doneSeenAt = m_clock.now();
    count(*found, +1);
    announce(SessionChange{{id}, false});
    scheduleSave();
}

void SessionStore::setIntroIsRunning(bool running)
{
    if (running == m_introIsRunning)
        return;
    m_introIsRunning = running;
    rebuildSummary();
    Q_EMIT introIsRunningChanged();
    announce(SessionChange{{}, true});
}

void SessionStore::announce(SessionChange change)
{
    Q_EMIT sessionsChanged();
    Q_EMIT sessionsTouched(change);
}

void SessionStore::index(const Session& session, OrderNode node)
{
    const OrderKey key{displayRank(session.status), session.updatedAt, &session};
    auto& place = m_places[&session];
    if (node) {
        node.value() = key;
        place = m_order.insert(std::move(node)).position;
    } else {
        place = m_order.insert(key).first;
    }
    if (isSilenced(session))
        m_silenced.insert(session.id);
    count(session, +1);
}

SessionStore::OrderNode SessionStore::unindex(const Session& session)
{
    count(session, -1);
    m_silenced.erase(session.id);
    const auto found = m_places.find(&session);
    return found == m_places.end() ? OrderNode{} : m_order.extract(found->second);
}

void SessionStore::count(const Session& session, int sign)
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

void SessionStore::rebuildSummary()
{
    m_summary = DisplaySummary{};
    for (const auto& [id, session] : m_sessions)
        count(session, +1);
}

void SessionStore::recheckSilence()
{
    m_silenced.clear();
    for (const auto& [id, session] : m_sessions)
        if (isSilenced(session))
            m_silenced.insert(id);
    rebuildSummary();
}

void SessionStore::signalIfNeeded(const std::string& id, const SessionStatus& oldStatus,
                                  const SessionStatus& newStatus)
{
    if (isDemonstration(id))
        return;
    if (m_silenced.contains(id))
        return;
    const bool wasAsking = oldStatus.asksForUser();
    const bool asks = newStatus.asksForUser();
    if (!wasAsking && asks)
        fire(AlertSignal::attention);
    else if (oldStatus.is<SessionStatus::Working>() && newStatus.is<SessionStatus::Done>())
        fire(AlertSignal::doneFlash);
    else if (wasAsking && !asks && m_summary.asking == 0)
        fire(AlertSignal::cleared);
}

void SessionStore::fire(AlertSignal signal)
{
    m_alertSignal = signal;
    ++m_alertRevision;
    Log::debug("store",
               "fired " + std::string(toString(signal)) + " revision=" + std::to_string(m_alertRevision));
    Q_EMIT alertRaised(signal);
}

void SessionStore::scheduleSave()
{
    if (m_persistenceDisabled)
        return;
    const auto now = m_clock.monotonic();
    if (!m_unsavedSince)
        m_unsavedSince = now;
    m_lastChange = now;
    // A running timer looks again when it fires: a steady stream of changes costs no timer each.
    if (!m_saveTimer.isActive())
        armSave(now);
}

// A quiet second after the last change, but never later than the longest delay after the first
// change not yet saved, however steadily changes come.
Clock::Monotonic SessionStore::saveDue() const
{
    return std::min(m_lastChange + kSaveDelay, *m_unsavedSince + kMaxSaveDelay);
}

void SessionStore::armSave(Clock::Monotonic now)
{
    const auto delay = std::max(std::chrono::ceil<std::chrono::milliseconds>(saveDue() - now),
                                std::chrono::milliseconds::zero());
    m_saveTimer = ScheduledTimer(m_scheduler, m_scheduler.schedule(delay, [this] {
        m_saveTimer = ScheduledTimer();
        const auto now = m_clock.monotonic();
        if (m_unsavedSince && now < saveDue()) {
            armSave(now);
            return;
        }
        saveInBackground();
    }));
}

void SessionStore::cancelPendingSave()
{
    m_saveTimer.cancel();
    m_unsavedSince.reset();
}

void SessionStore::disablePersistence()
{
    m_persistenceDisabled = true;
    m_saveTimer.cancel();
    // A save still queued on the pool would bring the file back.
    m_file.discard();
}

// The table and the copies are both in id order: one walk through the two finds each session's
// copy, and a copy of a session that changed, or of one that went, is replaced or dropped.
SessionSnapshot SessionStore::persistedSessions()
{
    SessionSnapshot persisted;
    persisted.reserve(m_sessions.size());
    auto copy = m_savedCopies.begin();
    for (const auto& [id, session] : m_sessions) {
        if (!isPersisted(id))
            continue;
        while (copy != m_savedCopies.end() && copy->first < id)
            copy = m_savedCopies.erase(copy);
        if (copy == m_savedCopies.end() || copy->first != id)
            copy = m_savedCopies.emplace_hint(copy, id, nullptr);
        if (!copy->second || *copy->second != session)
            copy->second = std::make_shared<const Session>(session);
        persisted.push_back(copy->second);
        ++copy;
    }
    m_savedCopies.erase(copy, m_savedCopies.end());
    return persisted;
}

void SessionStore::saveNow()
{
    if (m_persistenceDisabled)
        return;
    m_saveTimer.cancel();
    m_unsavedSince.reset();
    m_file.write(persistedSessions());
}

// Only the copy is made here; the file encodes and writes it on the pool.
void SessionStore::saveInBackground()
{
    if (m_persistenceDisabled)
        return;
    m_unsavedSince.reset();
    m_file.writeInBackground(persistedSessions());
}

void SessionStore::flushSaves()
{
    m_file.flush();
}

const SessionStore::OrderKey* SessionStore::oldestOfRank(int rank) const
{
    // Within a rank the keys run newest first: the rank's oldest end just before the next rank.
    auto last = std::make_reverse_iterator(m_order.lower_bound(OrderKey{rank + 1, Clock::WallTime::max()}));
    while (last != m_order.rend() && last->rank == rank && isDemonstration(last->id()))
        ++last;
    if (last == m_order.rend() || last->rank != rank)
        return nullptr;
    // Of equally old ones, the lowest id.
    auto first = m_order.lower_bound(OrderKey{rank, last->updatedAt});
    while (isDemonstration(first->id()))
        ++first;
    return &*first;
}

// Ended first; then idle and finished alike, the one untouched longest (idle on a tie); working
// last; asking never.
std::optional<std::string> SessionStore::evictionVictim() const
{
    if (const OrderKey* ended = oldestOfRank(kEnded))
        return ended->id();
    const OrderKey* idle = oldestOfRank(kIdle);
    const OrderKey* done = oldestOfRank(kDone);
    if (idle && done)
        return done->updatedAt < idle->updatedAt ? done->id() : idle->id();
    if (idle || done)
        return (idle ? idle : done)->id();
    if (const OrderKey* working = oldestOfRank(kWorking))
        return working->id();
    return std::nullopt;
}

void SessionStore::makeRoomForOneMore()
{
    while (m_sessions.size() >= kMaxLiveSessions) {
        const auto victim = evictionVictim();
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
