#pragma once

#include "Ingestion/HookEvent.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace velquist {

class SocketConnection;

// The hand-over from the threads that read and parse hook requests to the main thread. It keeps
// each session's events in the order its agent sent them, and keeps a flood from holding up an
// answer:
// - every request gets an id, in the order the reader hands them on (which, for one session, is the
//   order the agent sent them), and is `admit`ted before it is parsed. Parses end in any order;
//   nothing is handed out while a request with a smaller id is still being parsed, so an event can
//   never overtake one sent before it;
// - a request that waits for a decision is taken before any other session's ordinary events, just
//   after its own session's earlier ones;
// - while a session's tool events wait, a newer one replaces an older one of the same kind (the
//   latest state wins), so a busy session costs a few entries however fast it reports. Events that
//   change what a session is (start, prompt, stop, end, subagents, notifications, questions, plans)
//   are never merged away, and are bounded only by the memory they hold.
// Thread-safe; `take` is for the main thread.
class HookIntakeQueue
{
  public:
    struct Limits
    {
        // Tool events waiting, after merging; more are dropped, counted in the log.
        std::size_t maxEvents = 16'384;
        // The request bytes of all waiting events (tool events and the ones never merged); past
        // it any event is dropped, counted in the log.
        std::size_t maxBytes = 256 * 1024 * 1024;
        // Requests waiting for a decision; more are closed without a reply, so their hook clients
        // fall back as when the application is away.
        std::size_t maxDecisions = 1'024;
    };

    enum class Outcome {
        queued,
        merged,
        refused,
    };

    struct Delivery
    {
        std::uint64_t id = 0;
        HookEvent event;
        // Open for a request that waits for a decision; none for an ordinary event.
        std::shared_ptr<SocketConnection> connection;
    };

    struct Batch
    {
        std::vector<Delivery> deliveries;
        // Whether more waits: the caller takes again after letting its event loop run.
        bool more = false;
    };

    HookIntakeQueue() : HookIntakeQueue(Limits{}) {}
    explicit HookIntakeQueue(Limits limits);

    // The request `id` is being parsed: nothing with a larger id is handed out until it is pushed
    // or abandoned. Ids are admitted in increasing order; an id pushed without being admitted is
    // simply queued.
    void admit(std::uint64_t id);
    // Each returns whether the caller must arrange a `take` (something can be handed out and no
    // take is under way); a refused decision's connection is closed here. `requestBytes` is the
    // size of the request the event came in, for the memory bound.
    bool push(std::uint64_t id, HookEvent event, Outcome* outcome = nullptr, std::size_t requestBytes = 0);
    bool pushDecision(std::uint64_t id, HookEvent event, std::shared_ptr<SocketConnection> connection,
                      Outcome* outcome = nullptr);
    // The admitted request `id` gave nothing to queue (it could not be parsed).
    bool abandon(std::uint64_t id);

    // Every waiting decision (each after its session's earlier events), then the events of waiting
    // sessions, oldest session first, until about `maxEvents` are taken.
    Batch take(std::size_t maxEvents);
    // Only the waiting decisions, each after its session's earlier events.
    Batch takeDecisions();

    // Drops everything; waiting decisions' connections close without a reply.
    void clear();

    // While the taker gathers, it takes again by itself a moment after each take, so an ordinary
    // event asks for no take; a request that waits for a decision still does. Ending it answers,
    // like a push, whether the caller must arrange a take.
    void startGathering();
    bool stopGathering();

    std::size_t eventCount() const;
    std::size_t decisionCount() const;
    // Whether requests wait for a decision, read without the lock: cheap enough to ask before
    // every frame.
    bool decisionsWait() const { return m_decisionsWaiting.load(std::memory_order_relaxed) > 0; }
    // Sessions with events waiting.
    std::size_t sessionCount() const;
    // Events dropped so far past the bounds.
    std::size_t refusedCount() const;

    // What became of the events pushed so far.
    struct Tally
    {
        // Handed out to be handled (decisions not counted).
        std::uint64_t handedOut = 0;
        // Merged away into a later event of their session.
        std::uint64_t merged = 0;
        // Dropped past the bounds.
        std::uint64_t refused = 0;
    };
    Tally tally() const;

    // Whether `newer` may take `older`'s place in a session's queue.
    static bool mergeable(const HookEvent& older, const HookEvent& newer);

  private:
    struct Entry
    {
        std::uint64_t id;
        HookEvent event;
        std::size_t bytes;
        bool counted;
    };
    using SessionKey = std::string;
    struct Waiting
    {
        // In id order. Few at a time, and none allocated before the first.
        std::vector<Entry> entries;
        std::list<SessionKey>::iterator place;
    };

    static SessionKey keyOf(const HookEvent& event);
    // The smallest id still being parsed, or the largest id there is.
    std::uint64_t releaseLimit() const;
    bool readyLocked() const;
    bool decisionReadyLocked(std::uint64_t limit) const;
    bool wakeIfReady();
    void resolve(std::uint64_t id);
    void takeDecisionsLocked(std::uint64_t limit, Batch& batch);
    // Hands out a session's entries below `limit`; forgets the session once it has none left.
    void takeSession(std::unordered_map<SessionKey, Waiting>::iterator found, std::uint64_t limit,
                     Batch& batch);
    void drop(const Entry& entry);
    void refuse(Outcome* outcome);

    const Limits m_limits;
    mutable std::mutex m_mutex;
    std::unordered_map<SessionKey, Waiting> m_sessions;
    // Sessions with waiting events, each once, in the order their first waiting event came.
    std::list<SessionKey> m_order;
    std::map<std::uint64_t, Delivery> m_decisions;
    // The size of `m_decisions`, for `decisionsWait`.
    std::atomic<std::size_t> m_decisionsWaiting{0};
    std::set<std::uint64_t> m_parsing;
    // Tool events that count against `maxEvents`, and the bytes of all waiting events.
    std::size_t m_events = 0;
    std::size_t m_countedEvents = 0;
    std::size_t m_bytes = 0;
    std::size_t m_refused = 0;
    std::uint64_t m_handedOut = 0;
    std::uint64_t m_merged = 0;
    // A take is arranged and has not yet happened.
    bool m_taking = false;
    bool m_gathering = false;
};

} // namespace velquist
