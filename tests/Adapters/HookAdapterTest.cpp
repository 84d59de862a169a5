/*
 * Exercises HookAdapter, which turns agents' hook events into session state in the SessionStore.
 * The tests cover status transitions, the context a new session takes, one store write per event,
 * and terminal lookup through a TerminalBinder in gathered batches with backoff. They also cover
 * the return of evicted sessions, subagent counts, the idle-done timer, delayed removal of ended
 * sessions, the stale sweep, cleanup of per-session state, hook healing, restored sessions and
 * transcript tailing. Time moves only through the fixture's ManualScheduler, and work handed to
 * the worker pool is awaited with waitUntil or drain.
 */
#include "Adapters/HookAdapterFixture.h"
#include "Core/CommandLookup.h"
#include "Ingestion/HookInstaller.h"
#include "Ingestion/TranscriptParser.h"
#include "Terminal/TerminalBinder.h"
#include "support/ChildProcess.h"
#include "support/RecordingAppRegistry.h"
#include "support/RecordingProcessRunner.h"
#include "support/WaitUntil.h"
#include "support/base/UnreapedProcess.h"

#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;
using Name = HookEvent::Name;

namespace {

// The activity text with a U+2026 ellipsis, which the adapter sets when a prompt starts work.
const std::string kThinking = "Thinking\u2026";

// A single question with one option and no other fields, so two inquiries built from the same text
// compare equal.
AgentInquiry oneQuestion(const std::string& text)
{
    return AgentInquiry{{AgentQuestion{text, {QuestionOption{"Yes", std::nullopt}}, std::nullopt, false}}};
}

TranscriptSnapshot withAssistantText(std::string text)
{
    TranscriptSnapshot snapshot;
    snapshot.lastAssistantText = std::move(text);
    return snapshot;
}

class HookAdapterTest : public HookAdapterFixture
{
};

// Knows applications by pid, and holds every question until it is opened.
class GatedAppRegistry final : public AppRegistry
{
  public:
    // Takes no lock, since every app is added before any lookup can start.
    void add(RunningApp app) { m_apps[app.pid] = std::move(app); }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // The number of callers blocked in application() right now. With one batch running and the
    // gate closed, this reads 1.
    int waiting() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

    // Counts itself as waiting, sleeps on the condition until open() sets the flag, then answers
    // from the map. A pid that is not registered gives nullopt.
    std::optional<RunningApp> application(pid_t pid) const override
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.wait(lock, [this] { return m_open; });
        --m_waiting;
        const auto found = m_apps.find(pid);
        return found == m_apps.end() ? std::nullopt : std::optional(found->second);
    }
    bool canSeeWindows() const override { return true; }

  private:
    std::map<pid_t, RunningApp> m_apps;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // Mutable because application() is const but must still update the count under the mutex.
    mutable int m_waiting = 0;
    bool m_open = false;
};

} // namespace

// Each case starts from a removed session, brings it into a starting state with before(), applies
// one event, and checks the status and last activity.
TEST_F(HookAdapterTest, StatusTransitions)
{
    const auto bash = ToolDetail::parse("Bash", {{"command", "make"}});
    const std::string running = bash.title(); // the fixture's events carry the title as activity
    struct Case
    {
        std::string name;
        std::function<void()> before; // brings the session into its starting state
        HookEvent event;
        SessionStatus status;
        std::optional<std::string> lastActivity;
    };
    // Puts the session into the working state with the thinking text.
    auto prompt = [this] { adapter->apply(event(Name::userPromptSubmit)); };
    // Leaves the session waiting for an answer to one question.
    auto ask = [this] {
        adapter->apply(
            toolEvent(Name::preToolUse, "AskUserQuestion", ToolDetail::Question{oneQuestion("Which?")}));
    };
    // Leaves the session done.
    auto stopped = [this] { adapter->apply(event(Name::stop)); };
    HookEvent plan = toolEvent(Name::preToolUse, "ExitPlanMode", ToolDetail::Plan{"1. do it"});
    HookEvent permissionNote = event(Name::notification);
    permissionNote.notificationType = "permission_prompt";
    permissionNote.notificationMessage = "Claude needs your permission to use Bash.";
    HookEvent waitingNote = event(Name::notification);
    waitingNote.notificationMessage = "Claude is WAITING for your input";

    // Worth noting in the cases below: a finished tool while a question is open changes nothing. A
    // permission notice never replaces a question and leaves the activity unchanged. A waiting
    // notice moves a working session to waiting but leaves an idle one as it was. A permission
    // request without a waiting client still shows as needing permission.
    const std::vector<Case> cases{
        {"a first event makes an idle session", [] {}, event(Name::sessionStart), SessionStatus::Idle{},
         std::nullopt},
        {"a prompt starts work", [] {}, event(Name::userPromptSubmit), SessionStatus::Working{kThinking},
         kThinking},
        {"a tool starts", prompt, toolEvent(Name::preToolUse, "Bash", bash), SessionStatus::Working{running},
         running},
        {"a tool starts even from done", stopped, toolEvent(Name::preToolUse, "Bash", bash),
         SessionStatus::Working{running}, running},
        {"a question", prompt,
         toolEvent(Name::preToolUse, "AskUserQuestion", ToolDetail::Question{oneQuestion("Which?")}),
         SessionStatus::WaitingForInput{oneQuestion("Which?")}, "Which?"},
        {"a plan", prompt, plan,
         SessionStatus::NeedsPermission{
             PermissionRequest{"ExitPlanMode", "Plan ready for review", ToolDetail::Plan{"1. do it"}, false}},
         "Plan ready for review"},
        {"a finished tool while working", prompt, toolEvent(Name::postToolUse, "Bash", bash),
         SessionStatus::Working{running}, running},
        {"a finished tool while asking changes nothing", ask, toolEvent(Name::postToolUse, "Bash", bash),
         SessionStatus::WaitingForInput{oneQuestion("Which?")}, "Which?"},
        {"the answered question means thinking", ask, toolEvent(Name::postToolUse, "AskUserQuestion"),
         SessionStatus::Working{kThinking}, kThinking},
        {"a permission notice", prompt, permissionNote,
         SessionStatus::NeedsPermission{
             PermissionRequest{"Bash", "Claude needs your permission to use Bash.", std::nullopt, false}},
         kThinking},
        {"a permission notice never replaces a question", ask, permissionNote,
         SessionStatus::WaitingForInput{oneQuestion("Which?")}, "Which?"},
        {"a waiting notice while working", prompt, waitingNote,
         SessionStatus::WaitingForInput{
             AgentInquiry{{AgentQuestion{"Waiting for your input", {}, std::nullopt, false}}}},
         kThinking},
        {"a waiting notice while idle changes nothing", [] {}, waitingNote, SessionStatus::Idle{},
         std::nullopt},
        {"an unknown notice changes nothing", prompt,
         [&] {
             // A notification type the adapter does not act on, with a message that mentions
             // permission; it must leave the status unchanged.
             HookEvent other = event(Name::notification);
             other.notificationType = "auth_success";
             other.notificationMessage = "permission granted";
             return other;
         }(),
         SessionStatus::Working{kThinking}, kThinking},
        {"a stop is done without a summary", prompt, event(Name::stop), SessionStatus::Done{}, kThinking},
        {"the end", prompt, event(Name::sessionEnd), SessionStatus::Ended{}, kThinking},
        {"a permission request without a waiting client", prompt,
         toolEvent(Name::permissionRequest, "Bash", bash),
         SessionStatus::NeedsPermission{PermissionRequest{"Bash", running, bash, false}}, running},
    };
    // Removing the session first keeps one case's state from leaking into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.remove("claude:s1");
        c.before();
        adapter->apply(c.event);
        EXPECT_EQ(session().status, c.status);
        EXPECT_EQ(session().lastActivity, c.lastActivity);
    }
}

// The first event sets the folder, terminal, owner pid, environment and start time. Later events
// without those fields must not clear them. firstPrompt keeps the first prompt, while
// permissionMode takes the latest value.
TEST_F(HookAdapterTest, NewSessionTakesTheEventsContextAndLaterEventsNeverEraseIt)
{
    HookEvent start = event(Name::sessionStart);
    start.cwd = "/home/dev/app";
    start.tty = "/dev/pts/3";
    start.ttyOwnerPID = 4242;
    start.terminalEnv = {{"TERM_PROGRAM", "kitty"}};
    adapter->apply(start);
    EXPECT_EQ(session().agent, AgentKind::claudeCode);
    EXPECT_EQ(session().cwd, "/home/dev/app");
    EXPECT_EQ(session().terminal.tty, "/dev/pts/3");
    EXPECT_EQ(session().terminal.ownerPID, 4242);
    EXPECT_EQ(session().startedAt, clock.now());

    HookEvent bare = event(Name::userPromptSubmit);
    bare.prompt = "fix the build";
    bare.permissionMode = "plan";
    adapter->apply(bare);
    bare.prompt = "and the tests";
    adapter->apply(bare);
    EXPECT_EQ(session().cwd, "/home/dev/app");
    EXPECT_EQ(session().terminal.ownerPID, 4242);
    EXPECT_EQ(session().terminal.env.at("TERM_PROGRAM"), "kitty");
    EXPECT_EQ(session().permissionMode, "plan");
    EXPECT_EQ(session().firstPrompt, "fix the build");

    adapter->apply(event(Name::sessionStart, "other"));
    // A session whose first event has no folder gets the text unknown.
    EXPECT_EQ(session("claude:other").cwd, "unknown");
}

// Each hook event is one write of the store, which tells its listeners once; a session's first
// event, a held request among them, still raises its start and then what the event calls for.
TEST_F(HookAdapterTest, EachHookEventWritesTheStoreOnce)
{
    // Listens on the store itself, so the counts show how many writes each event caused.
    int changes = 0;
    std::vector<AlertSignal> alerts;
    QObject::connect(&store, &SessionStore::sessionsChanged, &store, [&changes] { ++changes; });
    QObject::connect(&store, &SessionStore::alertRaised, &store,
                     [&alerts](AlertSignal signal) { alerts.push_back(signal); });

    // A held request as a session's very first event makes a single write but raises two alerts:
    // sessionStarted, then attention.
    const auto first = hold(toolEvent(Name::permissionRequest, "Bash", ToolDetail::Bash{"make", {}, false}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(alerts, (std::vector<AlertSignal>{AlertSignal::sessionStarted, AlertSignal::attention}));
    EXPECT_TRUE(session().status.is<SessionStatus::NeedsPermission>());

    // A session's first event being a prompt is also a single write.
    adapter->apply(event(Name::userPromptSubmit, "s2"));
    EXPECT_EQ(changes, 2);
    // A held request for a session that already exists adds exactly one more write.
    const auto second =
        hold(toolEvent(Name::permissionRequest, "Bash", ToolDetail::Bash{"ls", {}, false}, "s2"));
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(session("claude:s2").status.is<SessionStatus::NeedsPermission>());
}

// The binder runs only after a short gathering pause. A session is bound to an application once:
// later owners update ownerPID but neither rebind it nor ask the registry again.
TEST_F(HookAdapterTest, SessionIsBoundToItsTerminalApplicationOnce)
{
    RecordingAppRegistry registry;
    constexpr pid_t kitty = 3'999'001; // beyond any live pid, so it has no ancestors
    registry.add(RunningApp{kitty, "net.kovidgoyal.kitty", "kitty", true});
    registry.add(RunningApp{3'999'002, "org.gnome.Terminal", "Terminal", true});
    registry.add(RunningApp{3'999'003, "tool", std::nullopt, false});
    TerminalBinder binder(registry);
    HookAdapter bound(store, testEngine(), std::make_unique<FakeProfile>(kClaudeLike),
                      HookAdapter::Services{clock, clock, watcher, dispatcher, workers, &binder});

    HookEvent owned = event(Name::sessionStart, "owned");
    owned.ttyOwnerPID = kitty;
    bound.apply(owned);
    // Terminal lookups run only after this gathering pause and on the worker pool, hence the
    // advance followed by the wait.
    clock.advance(HookAdapter::kTerminalLookupGathering);
    ASSERT_TRUE(waitUntil([&] { return session("claude:owned").terminal.appName.has_value(); }));
    EXPECT_EQ(session("claude:owned").terminal.appName, "kitty");
    EXPECT_EQ(session("claude:owned").terminal.bundleID, "net.kovidgoyal.kitty");

    // Without an owner, the first regular application among the hook client's ancestors.
    HookEvent hosted = event(Name::sessionStart, "hosted");
    // The first ancestor's application is not a regular one, since its last field is false, so the
    // lookup moves on to 3'999'002. That pid becomes the owner.
    hosted.ancestorPIDs = {3'999'003, 3'999'002};
    bound.apply(hosted);
    clock.advance(HookAdapter::kTerminalLookupGathering);
    ASSERT_TRUE(waitUntil([&] { return session("claude:hosted").terminal.appName.has_value(); }));
    EXPECT_EQ(session("claude:hosted").terminal.ownerPID, 3'999'002);
    EXPECT_EQ(session("claude:hosted").terminal.appName, "Terminal");

    // Once bound, another owner does not move the session to another application.
    const auto askedBefore = registry.asked().size();
    // A new owner pid is recorded, but the bound application stays and no lookup runs.
    hosted.ttyOwnerPID = kitty;
    bound.apply(hosted);
    clock.advance(HookAdapter::kTerminalLookupGathering);
    drain(workers);
    EXPECT_EQ(session("claude:hosted").terminal.ownerPID, kitty);
    EXPECT_EQ(session("claude:hosted").terminal.appName, "Terminal");
    EXPECT_EQ(registry.asked().size(), askedBefore);
}

// With many sessions reporting at once, their lookups do not each take a worker: those asked for
// within a short pause of each other, or while a batch runs, run together, in bounded batches, and
// each session gets its own terminal.
TEST_F(HookAdapterTest, TerminalLookupsAskedWhileOneRunsRunTogetherAfterIt)
{
    // With four threads in the pool, any limit of one lookup at a time has to come from the
    // adapter, not from the pool.
    workers.setMaxThreadCount(4);
    GatedAppRegistry registry;
    // Three more sessions than a batch holds, so at least two batches are needed.
    constexpr int kSessions = int(HookAdapter::kTerminalLookupsPerBatch) + 3;
    constexpr pid_t kFirstTerminal = 3'999'031; // beyond any live pid, so none has ancestors
    for (int i = 0; i < kSessions; ++i)
        registry.add(RunningApp{kFirstTerminal + i, "org.example.term" + std::to_string(i),
                                "Term " + std::to_string(i), true});
    TerminalBinder binder(registry);
    HookAdapter bound(store, testEngine(), std::make_unique<FakeProfile>(kClaudeLike),
                      HookAdapter::Services{clock, clock, watcher, dispatcher, workers, &binder});
    const auto id = [](int i) { return "s" + std::to_string(i); };
    for (int i = 0; i < kSessions; ++i) {
        HookEvent start = event(Name::sessionStart, id(i));
        start.ttyOwnerPID = kFirstTerminal + i;
        bound.apply(start);
    }
    clock.advance(HookAdapter::kTerminalLookupGathering);
    // Waits until the first batch is blocked in the registry; its other lookups and any later
    // batch must not have started.
    ASSERT_TRUE(waitUntil([&] { return registry.waiting() > 0; }));
    // Give the pool the time to start anything else it was handed.
    std::this_thread::sleep_for(50ms);
    // One caller blocked and one active thread show that the sessions share a batch and that
    // batches run one after another.
    EXPECT_EQ(registry.waiting(), 1);
    EXPECT_EQ(workers.activeThreadCount(), 1);

    // Releasing the gate lets every batch finish, and each session must end up with its own
    // application.
    registry.open();
    for (int i = 0; i < kSessions; ++i) {
        SCOPED_TRACE(id(i));
        ASSERT_TRUE(waitUntil([&] { return session("claude:" + id(i)).terminal.appName.has_value(); }));
        EXPECT_EQ(session("claude:" + id(i)).terminal.appName, "Term " + std::to_string(i));
        EXPECT_EQ(session("claude:" + id(i)).terminal.bundleID, "org.example.term" + std::to_string(i));
    }
}

// A lookup still gathering is dropped when its session ends, and when the adapter stops.
TEST_F(HookAdapterTest, AWaitingTerminalLookupIsDroppedWithItsSessionAndWhenTheAdapterStops)
{
    RecordingAppRegistry registry;
    TerminalBinder binder(registry);
    HookAdapter bound(store, testEngine(), std::make_unique<FakeProfile>(kClaudeLike),
                      HookAdapter::Services{clock, clock, watcher, dispatcher, workers, &binder});
    HookEvent ended = event(Name::sessionStart, "ended");
    ended.ttyOwnerPID = 3'999'041; // beyond any live pid: no ancestors to walk
    bound.apply(ended);
    // The session ends within the gathering pause, so its pending lookup is dropped before it
    // reaches the registry.
    bound.apply(event(Name::sessionEnd, "ended"));
    clock.advance(HookAdapter::kTerminalLookupGathering);
    drain(workers);
    EXPECT_TRUE(registry.asked().empty()) << "the ended session's terminal is not looked up";

    HookEvent started = event(Name::sessionStart, "stopped");
    started.ttyOwnerPID = 3'999'042;
    bound.apply(started);
    // Stopping the adapter drops a lookup that is still gathering.
    bound.stop();
    clock.advance(HookAdapter::kTerminalLookupGathering);
    drain(workers);
    EXPECT_TRUE(registry.asked().empty()) << "nothing is looked up once stopped";
}

// A session whose terminal cannot be found: a busy agent's events do not look it up again each
// time. The next prompt does, or an event after a pause that doubles while lookups keep failing.
TEST_F(HookAdapterTest, ATerminalThatWasNotFoundIsLookedUpAgainOnAPromptOrAfterAPause)
{
    RecordingAppRegistry registry;
    TerminalBinder binder(registry);
    HookAdapter bound(store, testEngine(), std::make_unique<FakeProfile>(kClaudeLike),
                      HookAdapter::Services{clock, clock, watcher, dispatcher, workers, &binder});
    constexpr pid_t kNoApplication = 3'999'021; // beyond any live pid: no ancestors to walk
    std::size_t lookups = 0;
    std::size_t lastAsked = 0;
    // Sends one event with an owner that maps to no application. It counts a lookup whenever the
    // registry was asked more times than before.
    const auto send = [&](Name name) {
        HookEvent made = toolEvent(name, "Bash");
        made.ttyOwnerPID = kNoApplication;
        bound.apply(made);
        // Past the pause in which lookups gather; the retry is judged when the event comes.
        clock.advance(HookAdapter::kTerminalLookupGathering);
        drain(workers);
        const std::size_t asked = registry.asked().size();
        lookups += asked > lastAsked ? 1 : 0;
        lastAsked = asked;
    };
    send(Name::sessionStart);
    EXPECT_EQ(lookups, 1u);
    for (int i = 0; i < 20; ++i)
        send(i % 2 ? Name::postToolUse : Name::preToolUse);
    EXPECT_EQ(lookups, 1u) << "not again on every event";

    // Once the first retry pause has passed, an ordinary event looks the terminal up again.
    clock.advance(HookAdapter::kTerminalRetryFirst);
    send(Name::preToolUse);
    EXPECT_EQ(lookups, 2u) << "after the first pause";
    // A prompt retries at once, with no pause.
    send(Name::userPromptSubmit);
    EXPECT_EQ(lookups, 3u) << "on a prompt";
    // Three failures: the pause is now four times the first.
    clock.advance(4 * HookAdapter::kTerminalRetryFirst - 1ms);
    // One millisecond short of the pause, so no lookup yet.
    send(Name::preToolUse);
    EXPECT_EQ(lookups, 3u);
    clock.advance(1ms);
    // The pause has now elapsed in full, so this event retries.
    send(Name::preToolUse);
    EXPECT_EQ(lookups, 4u);
    EXPECT_FALSE(session().terminal.appName.has_value());
}

// The agent runs inside a tmux pane, so none of its ancestors is a terminal. The binder has to ask
// the tmux server which client is attached and bind to that client's application.
TEST_F(HookAdapterTest, SessionInsideTmuxIsBoundToTheTerminalOfAnAttachedClient)
{
    RecordingProcessRunner runner;
    // The recorded reply lists an attached client with pid 3999011, which is the terminal
    // registered below.
    runner.respond(RecordingProcessRunner::tmuxServer("$1", "3999011 1700000500 $1\n"));
    CommandLookup lookup(runner, "/bin/sh");
    Tmux tmux(runner, lookup);
    // Skipped where no tmux program is found, since the binder needs one to run.
    if (!tmux.executable())
        GTEST_SKIP() << "tmux is not installed";
    RecordingAppRegistry registry;
    registry.add(RunningApp{3'999'011, "org.example.Terminal", "Terminal", true});
    TerminalBinder binder(registry, &tmux);
    HookAdapter bound(store, testEngine(), std::make_unique<FakeProfile>(kClaudeLike),
                      HookAdapter::Services{clock, clock, watcher, dispatcher, workers, &binder});

    // The agent in the pane descends from the tmux server, not from any terminal.
    const pid_t agent = ::getpid();
    HookEvent start = event(Name::sessionStart);
    start.ttyOwnerPID = agent;
    // The TMUX and TMUX_PANE variables are what mark the session as running inside tmux.
    start.terminalEnv = {{"TMUX", "/tmp/tmux-1000/default,77,1"}, {"TMUX_PANE", "%4"}};
    bound.apply(start);
    clock.advance(HookAdapter::kTerminalLookupGathering);
    ASSERT_TRUE(waitUntil([&] { return session().terminal.appName.has_value(); }));
    EXPECT_EQ(session().terminal.appName, "Terminal");
    EXPECT_EQ(session().terminal.bundleID, "org.example.Terminal");
    EXPECT_EQ(session().terminal.ownerPID, agent); // the sweep still watches the agent
}

// A table at its bound whose four oldest sessions are this agent's: the agent of one that went keeps
// reporting. Its ordinary events bring nothing back and push nobody out; a prompt, a request for the
// user or a start brings it back, and the next oldest makes room.
TEST_F(HookAdapterTest, ASessionThatWentForRoomComesBackOnlyWhenItsAgentStartsWorkAgain)
{
    // The four early sessions start one second apart, so early-0 is the oldest and early-1 the
    // next.
    const auto base = clock.now();
    for (int i = 0; i < 4; ++i) {
        clock.setWallTime(base + std::chrono::seconds(i));
        adapter->apply(event(Name::sessionStart, "early-" + std::to_string(i)));
    }
    clock.setWallTime(base + 10s);
    // Fills the store up to its bound with later idle sessions, so the next new session forces an
    // eviction.
    for (std::size_t i = 0; store.sessions().size() < SessionStore::kMaxLiveSessions; ++i) {
        Session filler;
        filler.id = "claude:fill-" + std::to_string(i);
        filler.status = SessionStatus::Idle{};
        filler.updatedAt = clock.now();
        store.upsert(filler);
    }
    // The newcomer pushes out the oldest session, early-0.
    adapter->apply(event(Name::sessionStart, "newcomer"));
    ASSERT_TRUE(store.wasEvicted("claude:early-0"));

    // Ordinary events for the evicted session return false, recreate nothing, and push no other
    // session out.
    for (const Name name : {Name::preToolUse, Name::postToolUse, Name::notification, Name::stop,
                            Name::subagentStart, Name::sessionEnd})
        EXPECT_FALSE(adapter->apply(toolEvent(name, "Bash", std::nullopt, "early-0")));
    EXPECT_EQ(store.session("claude:early-0"), nullptr);
    EXPECT_FALSE(store.wasEvicted("claude:early-1"));
    EXPECT_EQ(store.sessions().size(), SessionStore::kMaxLiveSessions);

    std::unique_ptr<WaitingClient> held;
    // Each way brings early-i back and evicts early-(i+1), which is then the oldest. The request
    // way keeps its client in held so the decision stays held.
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> ways = {
        {"a prompt", [&](const std::string& id) { adapter->apply(event(Name::userPromptSubmit, id)); }},
        {"a request",
         [&](const std::string& id) {
             held = hold(toolEvent(Name::permissionRequest, "Bash", std::nullopt, id));
         }},
        {"a start", [&](const std::string& id) { adapter->apply(event(Name::sessionStart, id)); }},
    };
    for (std::size_t i = 0; i < ways.size(); ++i) {
        SCOPED_TRACE(ways[i].first);
        ways[i].second("early-" + std::to_string(i));
        EXPECT_NE(store.session("claude:early-" + std::to_string(i)), nullptr);
        EXPECT_FALSE(store.wasEvicted("claude:early-" + std::to_string(i)));
        EXPECT_TRUE(store.wasEvicted("claude:early-" + std::to_string(i + 1)));
    }
    // early-1's held request survives the return of early-2, which pushed out early-3 instead.
    EXPECT_TRUE(adapter->holdsDecision("claude:early-1"));
}

// Subagent starts and stops change the list of running subagents and the done count, but not the
// session's status.
TEST_F(HookAdapterTest, SubagentsAreCountedWithoutMovingTheStatus)
{
    adapter->apply(event(Name::userPromptSubmit));
    HookEvent start = event(Name::subagentStart);
    start.agentID = "a1";
    start.agentType = "Explore";
    adapter->apply(start);
    // The same agent id starting twice is counted once.
    adapter->apply(start);
    HookEvent unnamed = event(Name::subagentStart);
    unnamed.agentID = "a2";
    adapter->apply(unnamed);
    ASSERT_EQ(session().runningSubagents.size(), 2u);
    EXPECT_EQ(session().runningSubagents[0].name, "Explore");
    // A start without a type gets the default name subagent.
    EXPECT_EQ(session().runningSubagents[1].name, "subagent");

    HookEvent subagentTool = toolEvent(Name::preToolUse, "Grep");
    subagentTool.agentID = "a2";
    subagentTool.activity = "Search TODO";
    // A tool event from a known subagent updates that subagent's activity, not the session's
    // status.
    adapter->apply(subagentTool);
    EXPECT_EQ(session().runningSubagents[1].activity, "Search TODO");
    EXPECT_EQ(session().status, SessionStatus(SessionStatus::Working{kThinking}));

    // A tool of a subagent that was never announced moves the main session.
    subagentTool.agentID = "stranger";
    adapter->apply(subagentTool);
    EXPECT_EQ(session().status, SessionStatus(SessionStatus::Working{"Search TODO"}));

    // A stop with no id removes the oldest running subagent.
    adapter->apply(event(Name::subagentStop)); // no id: the oldest run
    EXPECT_EQ(session().runningSubagents.size(), 1u);
    EXPECT_EQ(session().runningSubagents[0].id, "a2");
    HookEvent stop = event(Name::subagentStop);
    stop.agentID = "a2";
    adapter->apply(stop);
    adapter->apply(stop); // nothing left to remove: still counted
    EXPECT_TRUE(session().runningSubagents.empty());
    // Three stops were counted: the one without an id, the a2 stop, and the repeated a2 stop that
    // removed nothing.
    EXPECT_EQ(session().subagentsDone, 3);

    adapter->apply(start);
    // A new prompt resets the done count to zero but keeps the subagent still running.
    adapter->apply(event(Name::userPromptSubmit));
    EXPECT_EQ(session().subagentsDone, 0);
    EXPECT_EQ(session().runningSubagents.size(), 1u);
}

TEST_F(HookAdapterTest, IdleDoneTimerInfersDoneForAnAgentWithoutStopEvents)
{
    // Only profiles with this trait get the timer. Without it, as the later test shows, a working
    // session stays working.
    remake({.infersDoneWhenIdle = true});
    adapter->apply(event(Name::userPromptSubmit));
    adapter->applyTranscript(withAssistantText(std::string(130, 'x')), "claude:s1");
    // The timer runs 25 seconds from the last event. Restarted at 20 s, it fires at 45 s, not at
    // 25 s.
    clock.advance(20s);
    adapter->apply(toolEvent(Name::postToolUse, "read_file")); // any event restarts the 25 seconds
    clock.advance(20s);
    EXPECT_TRUE(session().status.is<SessionStatus::Working>());
    clock.advance(5s);
    // A 130-character reply is cut to 119 characters plus an ellipsis, 120 in all. After firing,
    // the timer is gone.
    EXPECT_EQ(session().status, SessionStatus(SessionStatus::Done{std::string(119, 'x') + "\u2026"}));
    EXPECT_FALSE(adapter->hasIdleDoneTimer("claude:s1"));

    // A text of exactly 120 characters stays whole; line feeds become spaces.
    adapter->apply(event(Name::userPromptSubmit));
    adapter->applyTranscript(withAssistantText("a\nb" + std::string(117, 'c')), "claude:s1");
    clock.advance(25s);
    EXPECT_EQ(session().status, SessionStatus(SessionStatus::Done{"a b" + std::string(117, 'c')}));

    // A question or a stop before the 25 seconds cancels the timer.
    adapter->apply(event(Name::userPromptSubmit));
    EXPECT_TRUE(adapter->hasIdleDoneTimer("claude:s1"));
    // A question cancels the pending timer, so 30 seconds later the session is still waiting.
    adapter->apply(toolEvent(Name::preToolUse, "ask", ToolDetail::Question{oneQuestion("Which?")}));
    EXPECT_FALSE(adapter->hasIdleDoneTimer("claude:s1"));
    clock.advance(30s);
    EXPECT_TRUE(session().status.is<SessionStatus::WaitingForInput>());
}

TEST_F(HookAdapterTest, AgentsThatStopThemselvesGetNoIdleTimer)
{
    adapter->apply(event(Name::userPromptSubmit));
    EXPECT_FALSE(adapter->hasIdleDoneTimer("claude:s1"));
    clock.advance(60s);
    EXPECT_TRUE(session().status.is<SessionStatus::Working>());
}

// Ending a session closes its held client at once without a reply and removes the session exactly
// two seconds later.
TEST_F(HookAdapterTest, EndedSessionIsRemovedTwoSecondsLaterUnlessItCameBack)
{
    auto client = hold(toolEvent(Name::preToolUse, "Bash", ToolDetail::parse("Bash", {{"command", "ls"}})));
    adapter->apply(event(Name::sessionEnd));
    EXPECT_TRUE(session().status.is<SessionStatus::Ended>());
    EXPECT_EQ(client->outcome(), ""); // closed at once, without a reply
    clock.advance(1999ms);
    EXPECT_TRUE(store.session("claude:s1"));
    clock.advance(1ms);
    EXPECT_FALSE(store.session("claude:s1"));

    // A prompt between the end and the removal brings the session back for good.
    adapter->apply(event(Name::sessionEnd, "s2"));
    clock.advance(1s);
    // A prompt arriving one second after the end brings the session back, so the removal due at
    // two seconds no longer happens.
    adapter->apply(event(Name::userPromptSubmit, "s2"));
    clock.advance(5s);
    ASSERT_TRUE(store.session("claude:s2"));
    EXPECT_TRUE(session("claude:s2").status.is<SessionStatus::Working>());
}

// At the one-minute sweep the adapter removes its own sessions whose owner pid is gone or never
// reaped. It keeps sessions whose owner lives, whose pid is out of range, or that have no pid.
TEST_F(HookAdapterTest, StaleSweepRemovesOldAndOrphanedSessionsOfItsOwnAgentOnly)
{
    FakeProfile* codexProfile = nullptr;
    auto codex = makeAdapter(testEngine(AgentKind::codex, "codex"), codexProfile);

    HookEvent orphan = event(Name::sessionStart, "orphan");
    orphan.ttyOwnerPID = test::goneProcessID();
    adapter->apply(orphan);
    // Its terminal closed, the agent ended mid-prompt, and nothing reaped it.
    const test::UnreapedProcess endedAgent;
    HookEvent unreaped = event(Name::userPromptSubmit, "unreaped");
    unreaped.ttyOwnerPID = endedAgent.pid();
    adapter->apply(unreaped);
    HookEvent alive = event(Name::sessionStart, "alive");
    alive.ttyOwnerPID = ::getpid();
    adapter->apply(alive);
    HookEvent outOfRange = event(Name::sessionStart, "odd");
    // A negative owner pid; the session is still in the store after the one-minute sweep.
    outOfRange.ttyOwnerPID = -5;
    adapter->apply(outOfRange);
    adapter->apply(event(Name::sessionStart, "quiet"));
    auto held = hold(toolEvent(Name::preToolUse, "Bash", std::nullopt, "quiet"));

    HookEvent codexEvent = event(Name::sessionStart, "c1");
    codexEvent.engine = "codex";
    codexEvent.ttyOwnerPID = orphan.ttyOwnerPID;
    codex->apply(codexEvent);
    auto codexHeld = std::make_unique<WaitingClient>(
        [&] {
            HookEvent request = codexEvent;
            request.name = Name::permissionRequest;
            request.decisionID = "d";
            return request;
        }(),
        hangups);
    // This request is held by the codex adapter, which must let go of it when it sweeps its own
    // session.
    codex->receive(codexHeld->decision);

    clock.advance(60s);
    EXPECT_FALSE(store.session("claude:orphan"));
    EXPECT_FALSE(store.session("claude:unreaped")) << "no \"Thinking…\" card for an agent that has ended";
    EXPECT_TRUE(store.session("claude:alive"));
    EXPECT_TRUE(store.session("claude:odd"));
    EXPECT_TRUE(store.session("claude:quiet"));
    EXPECT_FALSE(store.session("codex:c1")); // swept by its own adapter, which let go of its request
    EXPECT_EQ(codexHeld->outcome(), "");
    EXPECT_FALSE(codex->holdsDecision("codex:c1"));

    // Without its adapter, a codex session is left alone by the remaining adapter even after six
    // hours. The adapter's own sessions, live owner or held request included, are gone by then.
    codex.reset();
    Session foreign;
    foreign.id = "codex:c2";
    foreign.agent = AgentKind::codex;
    foreign.terminal.ownerPID = orphan.ttyOwnerPID;
    store.upsert(foreign);
    clock.advance(6h);
    // Another agent's session is left to its own adapter.
    EXPECT_TRUE(store.session("codex:c2"));
    EXPECT_FALSE(store.session("claude:alive"));
    EXPECT_FALSE(store.session("claude:quiet"));
    EXPECT_EQ(held->outcome(), "");
    EXPECT_FALSE(adapter->holdsDecision("claude:quiet"));
}

// Ending a session drops its transcript tailer and any plan kept for it, so the same agent session
// id starting again has nothing from before.
TEST_F(HookAdapterTest, EndingOrSweepingASessionForgetsEverythingKeptForIt)
{
    TemporaryFolder folder;
    const auto transcript = folder.path() / "t.jsonl";
    std::ofstream(transcript) << "";
    profile->parser = TranscriptParser::parse;
    HookEvent start = event(Name::sessionStart);
    start.transcriptPath = transcript.string();
    adapter->apply(start);
    HookEvent oldPlan = toolEvent(Name::preToolUse, "ExitPlanMode", ToolDetail::Plan{"old plan"});
    oldPlan.rawPlan = "old plan";
    adapter->apply(oldPlan);
    EXPECT_TRUE(adapter->hasTailer("claude:s1"));

    adapter->apply(event(Name::sessionEnd));
    EXPECT_FALSE(adapter->hasTailer("claude:s1"));
    // Past the two-second removal, so the next start makes a fresh session.
    clock.advance(2s);

    // The same agent session id starting again is a fresh session: no old plan, a new baseline.
    adapter->apply(start);
    EXPECT_TRUE(adapter->hasTailer("claude:s1"));
    HookEvent plan = toolEvent(Name::preToolUse, "ExitPlanMode");
    plan.rawPlan = std::nullopt;
    adapter->apply(plan);
    auto client = hold(toolEvent(Name::preToolUse, "ExitPlanMode"));
    // Approving the new plan sends no input field in the reply, so the old plan text was not kept.
    ASSERT_TRUE(adapter->resolveDecision(ControlAction::approvePlan(std::nullopt), "claude:s1"));
    EXPECT_FALSE(client->replyJson().contains("input"));
}

// A session that leaves the store by eviction or direct removal has its tailer, idle timer and
// held request dropped, just as one that ends.
TEST_F(HookAdapterTest, ASessionThatLeavesTheStoreOtherwiseIsForgottenToo)
{
    TemporaryFolder folder;
    const auto transcript = folder.path() / "t.jsonl";
    std::ofstream(transcript) << "";
    remake({.infersDoneWhenIdle = true});
    profile->parser = TranscriptParser::parse;
    for (const std::string id : {"capped", "removed"}) {
        HookEvent start = event(Name::sessionStart, id);
        start.transcriptPath = transcript.string();
        adapter->apply(start);
        adapter->apply(event(Name::userPromptSubmit, id));
        EXPECT_TRUE(adapter->hasTailer("claude:" + id));
        EXPECT_TRUE(adapter->hasIdleDoneTimer("claude:" + id));
    }
    auto held = hold(toolEvent(Name::preToolUse, "Bash", std::nullopt, "removed"));

    // Past its cap the store drops the oldest working session, which is ours.
    clock.advance(1s);
    // Working sessions at a later time fill the store to its cap. One more insert evicts the
    // oldest working session, capped.
    for (int i = 0; store.sessions().size() < SessionStore::kMaxLiveSessions; ++i) {
        Session other;
        other.id = "other:w" + std::to_string(i);
        other.status = SessionStatus::Working{};
        other.updatedAt = clock.now();
        store.upsert(other);
    }
    Session oneMore;
    oneMore.id = "other:one-more";
    store.upsert(oneMore);
    ASSERT_FALSE(store.session("claude:capped"));
    EXPECT_FALSE(adapter->hasTailer("claude:capped"));
    EXPECT_FALSE(adapter->hasIdleDoneTimer("claude:capped"));

    // A removal from outside the adapter must still close the held client, without a reply.
    store.remove("claude:removed");
    EXPECT_FALSE(adapter->hasTailer("claude:removed"));
    EXPECT_FALSE(adapter->hasIdleDoneTimer("claude:removed"));
    EXPECT_FALSE(adapter->holdsDecision("claude:removed"));
    EXPECT_EQ(held->outcome(), "");
}

// Nothing is written at 540 seconds and the config appears by 600, the tenth tick if ticks come
// each minute. Deleting the config brings it back ten ticks later.
TEST_F(HookAdapterTest, HooksAreHealedOnEveryTenthTick)
{
    const auto config = home.path() / ".codex" / "hooks.json";
    clock.advance(540s);
    drain(workers);
    EXPECT_FALSE(std::filesystem::exists(config));
    clock.advance(60s);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(config); }));
    EXPECT_TRUE(HookInstaller::hooksInstalled(profile->target));

    std::filesystem::remove(config);
    clock.advance(540s);
    drain(workers);
    EXPECT_FALSE(std::filesystem::exists(config));
    clock.advance(60s);
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(config); }));
}

// Only the adapter's own restored working sessions become idle, and those with a transcript path
// get a tailer again. Waiting sessions and other agents' sessions keep their state.
TEST_F(HookAdapterTest, RestoredWorkingSessionsBecomeIdleAndAreTailedAgain)
{
    profile->parser = TranscriptParser::parse;
    Session working;
    working.id = "claude:r1";
    working.status = SessionStatus::Working{"$ make"};
    working.transcriptPath = (home.path() / "r1.jsonl").string();
    store.upsert(working);
    Session waiting = working;
    waiting.id = "claude:r2";
    waiting.status = SessionStatus::WaitingForInput{oneQuestion("Which?")};
    waiting.transcriptPath.reset();
    store.upsert(waiting);
    Session other = working;
    other.id = "codex:r3";
    other.agent = AgentKind::codex;
    store.upsert(other);

    adapter->resumeRestoredSessions();
    EXPECT_TRUE(session("claude:r1").status.is<SessionStatus::Idle>());
    EXPECT_TRUE(adapter->hasTailer("claude:r1"));
    EXPECT_TRUE(session("claude:r2").status.is<SessionStatus::WaitingForInput>());
    EXPECT_FALSE(adapter->hasTailer("claude:r2"));
    EXPECT_TRUE(session("codex:r3").status.is<SessionStatus::Working>());
    EXPECT_FALSE(adapter->hasTailer("codex:r3"));
}

// The tailer reads the transcript and sets the context usage and the title from it. The expected
// window size comes from the named model.
TEST_F(HookAdapterTest, TailerFollowsTheTranscriptIntoTheSession)
{
    TemporaryFolder folder;
    const auto transcript = folder.path() / "t.jsonl";
    std::ofstream(transcript)
        << R"({"type":"assistant","message":{"model":"claude-sonnet-4-5","content":[{"type":"text","text":"All done."}],)"
           R"("usage":{"input_tokens":50000}}})"
        << "\n"
        << R"({"type":"ai-title","aiTitle":"Fix the build"})"
        << "\n";
    profile->parser = TranscriptParser::parse;
    HookEvent start = event(Name::sessionStart);
    start.transcriptPath = transcript.string();
    adapter->apply(start);
    ASSERT_TRUE(waitUntil([&] { return session().context.has_value(); }));
    EXPECT_EQ(session().context, (ContextUsage{50000, 200000, "claude-sonnet-4-5"}));
    EXPECT_EQ(session().aiTitle, "Fix the build");

    // A later event with another path does not replace the tailer.
    start.transcriptPath = (folder.path() / "other.jsonl").string();
    // A later event naming another transcript leaves the existing tailer in place.
    adapter->apply(start);
    EXPECT_TRUE(adapter->hasTailer("claude:s1"));
}

// stop() takes the adapter's resolver out of the dispatcher, cancels its idle timers and marks it
// stopped.
TEST_F(HookAdapterTest, StoppedAdapterWithdrawsItsResolverAndTimers)
{
    EXPECT_EQ(dispatcher.resolver(AgentKind::claudeCode), adapter.get());
    remake({.infersDoneWhenIdle = true});
    EXPECT_TRUE(adapter->isStarted());
    adapter->apply(event(Name::userPromptSubmit));
    adapter->stop();
    EXPECT_EQ(dispatcher.resolver(AgentKind::claudeCode), nullptr);
    EXPECT_FALSE(adapter->isStarted());
    EXPECT_FALSE(adapter->hasIdleDoneTimer("claude:s1"));
}
