#pragma once

#include "Actions/DecisionResolver.h"
#include "Adapters/AgentEngine.h"
#include "Adapters/DecisionDesk.h"
#include "Adapters/HookHousekeeping.h"
#include "Core/Scheduler.h"
#include "Core/Session.h"
#include "Ingestion/ContextLimits.h"
#include "Ingestion/HookEvent.h"
#include "Ingestion/TranscriptSnapshot.h"
#include "Platform/Clock.h"

#include <QObject>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QThreadPool;

namespace velquist {

class ActionDispatcher;
class Clock;
class EngineProfile;
class FileWatcher;
class SessionStore;
class TerminalBinder;
class TranscriptTailer;

// Turns one hook-driven agent's events into changes of its sessions in the store, and holds the
// permission requests its hook clients wait on until the user decides, the agent settles them
// itself, or the client goes away. One adapter per agent; main thread only.
class HookAdapter final : public QObject, public DecisionResolver, private HookHousekeeping::Owner
{
    Q_OBJECT
  public:
    // What every adapter shares with the rest of the application; all must outlive the adapter.
    struct Services
    {
        Clock& clock;
        Scheduler& scheduler;
        // Change notices for the transcript tailers.
        FileWatcher& transcriptWatcher;
        // The adapter registers itself here as its agent's decision channel.
        ActionDispatcher& dispatcher;
        // Where terminals are looked up, agent configurations and transcripts read.
        QThreadPool& workers;
        // Binds sessions to their terminal application; none leaves bindings as the hooks sent them.
        const TerminalBinder* terminalBinder = nullptr;
        // Claude Code's context windows, for its own adapter only; without them a session's window
        // is the default one unless it used more.
        std::optional<ContextLimits> contextLimits = std::nullopt;
    };

    // Starts nothing.
    HookAdapter(SessionStore& store, AgentEngine engine, std::unique_ptr<const EngineProfile> profile,
                Services services, QObject* parent = nullptr);
    ~HookAdapter() override;

    // Registers the adapter as its agent's decision resolver and starts the 60-second housekeeping.
    void start();
    // Stops every tailer and timer, drops the terminal lookups not begun yet, and withdraws the
    // resolver. Held requests stay held.
    void stop();
    // After the store restored its saved sessions: a session of this agent that was working when
    // the application quit is idle now, and its transcript is followed again.
    void resumeRestoredSessions();

    // Every event except a permission request whose hook client waits. False when the event was
    // set aside: its session went for want of room, and only a start, a prompt or a request
    // brings it back.
    bool apply(const HookEvent& event);
    // A permission request whose sender waits for the answer.
    void receive(std::shared_ptr<DecisionReply> decision);

    // Sends the user's decision to the request the session holds. False when none is held, no
    // answer can be built from the action, or the reply could not be delivered; the request then
    // stays as it was (or is let go, when its client has gone).
    bool resolveDecision(const ControlAction& action, const std::string& sessionID) override;

    // Lets go of a session's held request without a reply; its hook client falls back on the
    // agent's own prompt.
    void cancelPendingDecision(const std::string& sessionID);
    // Folds what a tailer learned from a session's transcript into the session.
    void applyTranscript(const TranscriptSnapshot& snapshot, const std::string& sessionID);

    // The "always" grant: the agent's own permission suggestions, each to be stored in its local
    // settings. None for another scope or when the agent suggested nothing usable.
    static std::optional<nlohmann::json> grantRules(const HookEvent& event, GrantScope scope);
    // The question tool's input carrying the user's answers; none when the selections do not fit.
    static std::optional<nlohmann::json> answerInput(const HookEvent& event,
                                                     const std::vector<std::vector<int>>& selections);

    // A terminal lookup that found nothing is tried again on the session's next prompt, or on an
    // event after this pause, doubled after each further failure up to the longest.
    static constexpr std::chrono::milliseconds kTerminalRetryFirst{10'000};
    static constexpr std::chrono::milliseconds kTerminalRetryLongest{300'000};
    // Terminal lookups run on one worker at a time, at most this many in one go. Those asked for
    // while none runs wait this long for others to go with them.
    static constexpr std::size_t kTerminalLookupsPerBatch = 32;
    static constexpr std::chrono::milliseconds kTerminalLookupGathering{100};

    const AgentEngine& engine() const { return m_engine; }
    const EngineProfile& profile() const { return *m_profile; }
    // "<namespace>:<agent's session id>".
    std::string sessionKey(const std::string& agentSessionID) const;

    // For tests and the gateway's shutdown.
    bool holdsDecision(const std::string& sessionID) const;
    bool hasTailer(const std::string& sessionID) const;
    bool hasIdleDoneTimer(const std::string& sessionID) const;
    bool isStarted() const { return m_housekeeping.isStarted(); }

  private:
    // What the previous snapshot of a session's transcript said about tool results.
    struct TranscriptProgress
    {
        std::int64_t generation = 0;
        std::int64_t toolResults = 0;
        std::int64_t unattributedToolResults = 0;
        std::map<std::string, std::int64_t> toolResultsByName;
    };
    // Everything the adapter keeps for one session besides its held request and its timers,
    // dropped in one piece when the session ends or is swept.
    struct SessionRecord
    {
        std::unique_ptr<TranscriptTailer> tailer;
        // None until the first snapshot set the count to grow from.
        std::optional<TranscriptProgress> progress;
        std::int64_t contextMaxTokens = 0;
        std::optional<std::string> lastAssistantText;
        // The last plan the agent announced, as it wrote it.
        std::optional<std::string> verbatimPlan;
        // The tool of the last request shown while the session still asks for the user; a request
        // the agent's own dialog takes is shown without being held, and only this names its tool.
        std::optional<std::string> shownTool;
        // A lookup of the session's terminal application is under way.
        bool bindingTerminal = false;
        // After a lookup that found nothing: when the next may run unless a prompt comes first,
        // and the pause after the next failure.
        std::optional<Clock::Monotonic> terminalRetryAt;
        std::chrono::milliseconds terminalBackOff = kTerminalRetryFirst;
    };

    // What a lookup of a session's terminal application starts from, and what it found.
    struct TerminalQuery
    {
        std::string key;
        std::optional<std::int64_t> ownerPID;
        std::vector<int> ancestorPIDs;
        std::map<std::string, std::string> env; // the terminal variables the hook client relayed
    };
    struct FoundTerminal
    {
        // Set when the application was found among the hook client's ancestors: it owns the session.
        std::optional<std::int64_t> ownerPID;
        std::optional<std::string> appName;
        std::string bundleID;
    };

    void idleDone(const std::string& key) override;
    void forgetSession(const std::string& key) override;

    // The session its first event makes: idle, in the event's folder and terminal.
    Session freshSession(const HookEvent& event) const;
    // Puts back the owner the session had before an event when that one is alive and the event
    // named one that is already gone: a shell that ran the hook command and has exited must not
    // get a live agent's session swept.
    static void keepLiveOwner(Session& session, const std::optional<std::int64_t>& before);
    // `prompted`: the user has just given the session work, so a lookup that failed is tried again
    // at once.
    void bindTerminal(const std::string& key, const std::vector<int>& ancestorPIDs, bool prompted = false);
    void lookUpWaitingTerminals();
    static std::optional<FoundTerminal> lookUpTerminal(const TerminalBinder& binder,
                                                       const TerminalQuery& query);
    void settleTerminal(const std::string& key, std::optional<FoundTerminal> found);
    void ensureTailer(const HookEvent& event);
    void startTailer(const std::string& key, const std::string& path);
    void settleHeldTool(const std::string& key, const HookEvent& finished);
    void endSession(const std::string& key);
    void hungUp(const std::string& key, const HookEvent& request, const SessionStatus& before);
    bool heldToolSettled(const std::string& key, const TranscriptSnapshot& snapshot,
                         const TranscriptProgress& previous);
    std::int64_t contextLimit(const TranscriptSnapshot& snapshot, std::int64_t maximum);
    void inspectWriteTarget(const std::string& key, const ToolDetail& tool);
    std::string encodeAllow(const std::optional<nlohmann::json>& updatedInput = std::nullopt,
                            const std::optional<nlohmann::json>& updatedPermissions = std::nullopt) const;
    std::string encodeDeny(const std::string& message) const;

    SessionStore& m_store;
    const AgentEngine m_engine;
    const std::unique_ptr<const EngineProfile> m_profile;
    const Services m_services;
    std::optional<ContextLimits> m_contextLimits;
    std::unordered_map<std::string, SessionRecord> m_records;
    // Lookups waiting for the gathering pause to end, or for the batch under way to come back.
    std::vector<TerminalQuery> m_terminalQueries;
    ScheduledTimer m_terminalLookupsDue;
    bool m_lookingUpTerminals = false;
    DecisionDesk m_desk;
    HookHousekeeping m_housekeeping;
};

} // namespace velquist
