#include "Ingestion/HookIntakeQueue.h"

#include "Ingestion/SocketConnection.h"
#include "Shared/Log.h"
#include "Shared/LogOutput.h"
#include "Shared/RequestTools.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace velquist {

namespace {

using Name = HookEvent::Name;

// A tool call's start or end that only moves what the session is doing. A question or a plan
// asks something of the user and stays, whatever follows it.
bool plainToolEvent(const HookEvent& event)
{
    if (event.name != Name::preToolUse && event.name != Name::postToolUse)
        return false;
    if (event.decisionID || event.rawPlan || event.rawQuestionsJSON)
        return false;
    if (event.tool && event.tool->as<ToolDetail::Question>())
        return false;
    return !event.toolName || (!RequestTools::announcesPlan(*event.toolName) &&
                               !RequestTools::announcesQuestion(*event.toolName));
}

// What a merged-away event told of the session's folder and terminal survives unless the newer one
// tells it again, as if both had been applied.
void absorbContext(HookEvent& newer, HookEvent&& older)
{
    const auto keep = [](auto& mine, auto&& theirs) {
        if (!mine)
            mine = std::move(theirs);
    };
    keep(newer.cwd, std::move(older.cwd));
    keep(newer.permissionMode, std::move(older.permissionMode));
    keep(newer.tty, std::move(older.tty));
    keep(newer.ttyOwnerPID, std::move(older.ttyOwnerPID));
    keep(newer.transcriptPath, std::move(older.transcriptPath));
    if (newer.terminalEnv.empty())
        newer.terminalEnv = std::move(older.terminalEnv);
    if (newer.ancestorPIDs.empty())
        newer.ancestorPIDs = std::move(older.ancestorPIDs);
}

} // namespace

HookIntakeQueue::HookIntakeQueue(Limits limits) : m_limits(limits) {}

bool HookIntakeQueue::mergeable(const HookEvent& older, const HookEvent& newer)
{
    // A tool's end settles a request held for that tool: only an end of the same tool replaces it.
    return plainToolEvent(older) && plainToolEvent(newer) && older.name == newer.name &&
           older.agentID == newer.agentID &&
           (newer.name == Name::preToolUse || older.toolName == newer.toolName);
}

HookIntakeQueue::SessionKey HookIntakeQueue::keyOf(const HookEvent& event)
{
    return event.engine + '\n' + event.sessionID;
}

std::uint64_t HookIntakeQueue::releaseLimit() const
{
    return m_parsing.empty() ? std::numeric_limits<std::uint64_t>::max() : *m_parsing.begin();
}

bool HookIntakeQueue::decisionReadyLocked(std::uint64_t limit) const
{
    return !m_decisions.empty() && m_decisions.begin()->first < limit;
}

bool HookIntakeQueue::readyLocked() const
{
    const std::uint64_t limit = releaseLimit();
    if (decisionReadyLocked(limit))
        return true;
    if (m_parsing.empty())
        return !m_order.empty();
    // Sessions that came first hold the oldest events: the walk ends early unless everything
    // waits for the one request still being parsed.
    for (const SessionKey& key : m_order) {
        if (m_sessions.at(key).entries.front().id < limit)
            return true;
    }
    return false;
}

bool HookIntakeQueue::wakeIfReady()
{
    if (m_taking || !(m_gathering ? decisionReadyLocked(releaseLimit()) : readyLocked()))
        return false;
    m_taking = true;
    return true;
}

void HookIntakeQueue::startGathering()
{
    std::lock_guard lock(m_mutex);
    m_gathering = true;
}

bool HookIntakeQueue::stopGathering()
{
    std::lock_guard lock(m_mutex);
    m_gathering = false;
    return wakeIfReady();
}

void HookIntakeQueue::resolve(std::uint64_t id)
{
    m_parsing.erase(id);
}

void HookIntakeQueue::admit(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    m_parsing.insert(id);
}

bool HookIntakeQueue::abandon(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    resolve(id);
    return wakeIfReady();
}

void HookIntakeQueue::drop(const Entry& entry)
{
    --m_events;
    if (entry.counted)
        --m_countedEvents;
    m_bytes -= entry.bytes;
}

void HookIntakeQueue::refuse(Outcome* outcome)
{
    // Counted, and told in one line per thousand, so a flood does not flood the log too.
    if (m_refused++ % 1000 == 0)
        Log::warning("hook", "hook events arrive faster than they are handled; " + std::to_string(m_refused) +
                                 " dropped so far");
    if (outcome)
        *outcome = Outcome::refused;
}

bool HookIntakeQueue::push(std::uint64_t id, HookEvent event, Outcome* outcome, std::size_t requestBytes)
{
    // What an entry costs beyond its request's bytes.
    constexpr std::size_t kEntryBytes = sizeof(Entry) + 256;
    std::lock_guard lock(m_mutex);
    resolve(id);
    const SessionKey key = keyOf(event);
    auto found = m_sessions.find(key);
    std::vector<Entry>* waiting = found == m_sessions.end() ? nullptr : &found->second.entries;
    Outcome result = Outcome::queued;
    // Only an event that comes after everything its session has waiting merges: the newest entry
    // of the kind, or the one before it when a tool's start and end alternate (the session's state
    // after the pair is the same with the older of its kind gone).
    std::size_t replace = waiting ? waiting->size() : 0;
    if (waiting && waiting->back().id < id) {
        const std::size_t size = waiting->size();
        if (mergeable((*waiting)[size - 1].event, event))
            replace = size - 1;
        else if (size >= 2 && mergeable((*waiting)[size - 2].event, event) &&
                 plainToolEvent((*waiting)[size - 1].event) &&
                 (*waiting)[size - 1].event.agentID == event.agentID)
            replace = size - 2;
    }
    const bool counted = plainToolEvent(event);
    const std::size_t bytes = requestBytes + kEntryBytes;
    if (waiting && replace < waiting->size()) {
        Entry older = std::move((*waiting)[replace]);
        waiting->erase(waiting->begin() + static_cast<std::ptrdiff_t>(replace));
        absorbContext(event, std::move(older.event));
        drop(older);
        ++m_merged;
        result = Outcome::merged;
    } else if ((counted && m_countedEvents >= m_limits.maxEvents) || m_bytes + bytes > m_limits.maxBytes) {
        refuse(outcome);
        // The id is no longer being parsed: what waited behind it may go now.
        return wakeIfReady();
    }
    if (!waiting) {
        m_order.push_back(key);
        found = m_sessions.emplace(key, Waiting{{}, std::prev(m_order.end())}).first;
        waiting = &found->second.entries;
    }
    const auto at =
        std::upper_bound(waiting->begin(), waiting->end(), id,
                         [](std::uint64_t value, const Entry& entry) { return value < entry.id; });
    waiting->insert(at, Entry{id, std::move(event), bytes, counted});
    ++m_events;
    if (counted)
        ++m_countedEvents;
    m_bytes += bytes;
    if (outcome)
        *outcome = result;
    return wakeIfReady();
}

bool HookIntakeQueue::pushDecision(std::uint64_t id, HookEvent event,
                                   std::shared_ptr<SocketConnection> connection, Outcome* outcome)
{
    std::unique_lock lock(m_mutex);
    resolve(id);
    if (m_decisions.size() >= m_limits.maxDecisions) {
        const bool wake = wakeIfReady();
        lock.unlock();
        Log::warning("hook", "too many requests wait for a decision; one passed back to its agent");
        if (connection)
            connection->close();
        if (outcome)
            *outcome = Outcome::refused;
        return wake;
    }
    m_decisions.emplace(id, Delivery{id, std::move(event), std::move(connection)});
    m_decisionsWaiting.store(m_decisions.size(), std::memory_order_relaxed);
    if (outcome)
        *outcome = Outcome::queued;
    return wakeIfReady();
}

void HookIntakeQueue::takeSession(std::unordered_map<SessionKey, Waiting>::iterator found,
                                  std::uint64_t limit, Batch& batch)
{
    auto& entries = found->second.entries;
    std::size_t taken = 0;
    for (; taken < entries.size() && entries[taken].id < limit; ++taken) {
        Entry& entry = entries[taken];
        drop(entry);
        batch.deliveries.push_back(Delivery{entry.id, std::move(entry.event), nullptr});
        ++m_handedOut;
    }
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(taken));
    if (entries.empty()) {
        m_order.erase(found->second.place);
        m_sessions.erase(found);
    }
}

void HookIntakeQueue::takeDecisionsLocked(std::uint64_t limit, Batch& batch)
{
    while (decisionReadyLocked(limit)) {
        Delivery decision = std::move(m_decisions.extract(m_decisions.begin()).mapped());
        // Its session's events sent before it go first; later ones keep their place.
        const auto found = m_sessions.find(keyOf(decision.event));
        if (found != m_sessions.end())
            takeSession(found, decision.id, batch);
        batch.deliveries.push_back(std::move(decision));
    }
    m_decisionsWaiting.store(m_decisions.size(), std::memory_order_relaxed);
}

HookIntakeQueue::Batch HookIntakeQueue::take(std::size_t maxEvents)
{
    Batch batch;
    std::lock_guard lock(m_mutex);
    const std::uint64_t limit = releaseLimit();
    takeDecisionsLocked(limit, batch);
    for (auto place = m_order.begin(); place != m_order.end() && batch.deliveries.size() < maxEvents;) {
        const auto found = m_sessions.find(*place);
        // Taking may end the session's place in the order.
        ++place;
        takeSession(found, limit, batch);
    }
    m_taking = readyLocked();
    batch.more = m_taking;
    return batch;
}

HookIntakeQueue::Batch HookIntakeQueue::takeDecisions()
{
    Batch batch;
    std::lock_guard lock(m_mutex);
    takeDecisionsLocked(releaseLimit(), batch);
    m_taking = readyLocked();
    batch.more = m_taking;
    return batch;
}

void HookIntakeQueue::clear()
{
    std::map<std::uint64_t, Delivery> decisions;
    {
        std::lock_guard lock(m_mutex);
        decisions.swap(m_decisions);
        m_decisionsWaiting.store(0, std::memory_order_relaxed);
        m_sessions.clear();
        m_order.clear();
        m_parsing.clear();
        m_events = 0;
        m_countedEvents = 0;
        m_bytes = 0;
        m_taking = false;
    }
    for (auto& [id, decision] : decisions) {
        if (decision.connection)
            decision.connection->close();
    }
}

std::size_t HookIntakeQueue::eventCount() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::size_t HookIntakeQueue::decisionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_decisions.size();
}

std::size_t HookIntakeQueue::sessionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_order.size();
}

std::size_t HookIntakeQueue::refusedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_refused;
}

HookIntakeQueue::Tally HookIntakeQueue::tally() const
{
    std::lock_guard lock(m_mutex);
    return Tally{m_handedOut, m_merged, m_refused};
}

} // namespace velquist
