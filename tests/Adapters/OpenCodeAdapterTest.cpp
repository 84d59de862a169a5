/*
 * Drives OpenCodeAdapter through the fixture by handing it updates directly, as if a server had
 * streamed them, and checks the sessions the store ends with and what the adapter still holds or
 * remembers. Sessions are keyed "opencode:" plus the server's session id, and a permission or
 * question is held per session until it is resolved, replaced, removed or dropped by the store.
 * Further tests run discovery on the fixture's workers against the manual clock, reconcile the
 * adapter's streams with the servers found, and check its registration with the dispatcher. The
 * static reply builders are tested on their own, turning a control action and a pending prompt
 * into an exact URL and JSON body, or into no reply.
 */
#include "Adapters/OpenCodeAdapterFixture.h"
#include "Adapters/OpenCodeEventStream.h"
#include "Core/CommandLookup.h"
#include "Terminal/TerminalBinder.h"
#include "support/RecordingAppRegistry.h"
#include "support/RecordingProcessRunner.h"
#include "support/WaitUntil.h"
#include "support/base/SleeperWithEnvironment.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;
using Update = OpenCodeUpdate;

namespace {

// The same base the fixture's feed() uses by default.
const std::string kServer = "http://127.0.0.1:4096";
// The store key of ses_A: the adapter prefixes server session ids with "opencode:".
const std::string kSession = "opencode:ses_A";

// Options are Red and Blue for the first question and S, M and L for the second, so the option
// indexes in the reply tests map onto these labels.
AgentInquiry twoQuestions()
{
    return AgentInquiry{{
        AgentQuestion{"Colour?",
                      {QuestionOption{"Red", std::nullopt}, QuestionOption{"Blue", std::nullopt}},
                      std::nullopt,
                      false},
        AgentQuestion{"Sizes?",
                      {QuestionOption{"S", std::nullopt}, QuestionOption{"M", std::nullopt},
                       QuestionOption{"L", std::nullopt}},
                      std::nullopt,
                      true},
    }};
}

// The tool detail a bash call with this command parses to; tests compare it, and its title, with
// what a held permission shows.
ToolDetail bash(const std::string& command)
{
    return ToolDetail::parse("bash", nlohmann::json{{"command", command}});
}

class OpenCodeAdapterTest : public OpenCodeAdapterFixture
{
};

TEST_F(OpenCodeAdapterTest, FirstSessionEventMakesAnIdleSessionLaterOnesMoveOnlyItsFolder)
{
    // Moving the clock first makes startedAt differ from the clock's initial time, so the check
    // shows it is stamped when the session is made.
    clock.advance(5s);
    feed(Update::Upsert{"ses_A", "/proj", "New session"});
    const Session& made = session();
    EXPECT_EQ(made.agent, AgentKind::opencode);
    EXPECT_EQ(made.cwd, "/proj");
    EXPECT_EQ(made.status, SessionStatus(SessionStatus::Idle{}));
    EXPECT_EQ(made.lastActivity, "New session");
    // feed() passes 4242 as the server's pid, which becomes the session's owner.
    EXPECT_EQ(made.terminal.ownerPID, 4242);
    EXPECT_EQ(made.startedAt, clock.now());

    // A second Upsert for the same id changes the folder but keeps the first activity text, so the
    // new title does not show.
    feed(Update::Upsert{"ses_A", "/elsewhere", "Renamed"});
    EXPECT_EQ(session().cwd, "/elsewhere");
    EXPECT_EQ(session().lastActivity, "New session");
    // An Upsert without a folder still makes the session, with cwd "unknown".
    feed(Update::Upsert{"ses_B", std::nullopt, std::nullopt});
    EXPECT_EQ(session("opencode:ses_B").cwd, "unknown");
}

TEST_F(OpenCodeAdapterTest, NewSessionIsBoundToTheApplicationItsServerRunsIn)
{
    // The registry holds an app whose pid is the same 4242 the update passes as the server's pid;
    // binding finishes asynchronously, hence the wait.
    RecordingAppRegistry registry;
    registry.add(RunningApp{4242, "org.example.Terminal", "Terminal", true});
    TerminalBinder binder(registry);
    OpenCodeAdapter bound(store, OpenCodeAdapter::Services{clock, clock, dispatcher, workers, &binder,
                                                           folder.path() / "settings.json",
                                                           [] { return std::vector<OpenCodeServer>{}; }});
    bound.apply(OpenCodeUpdate{Update::Upsert{"ses_A", "/proj", std::nullopt}}, kServer, 4242,
                OpenCodeApi::v2);
    ASSERT_TRUE(waitUntil([&] { return session().terminal.appName.has_value(); }));
    EXPECT_EQ(session().terminal.appName, "Terminal");
    EXPECT_EQ(session().terminal.bundleID, "org.example.Terminal");
}

// An OpenCode server in a tmux pane descends from the tmux server, not from a terminal: it is bound
// as a hook agent there is, through the client attached to its session, and keeps the variables
// that name its pane (and a screen window) for the jump and the glance.
TEST_F(OpenCodeAdapterTest, AServerInsideTmuxIsBoundToTheTerminalOfTheAttachedClient)
{
    RecordingProcessRunner runner;
    // The runner answers tmux queries with a canned reply; the registered app's pid is the number
    // in that reply and not the server's, so only the path through the attached client can bind
    // the terminal.
    runner.respond(RecordingProcessRunner::tmuxServer("$1", "3000003 1700000500 $1\n"));
    CommandLookup lookup(runner, "/bin/sh");
    Tmux tmux(runner, lookup);
    // The lookup goes through a real tmux executable, so the test is skipped where none is found.
    if (!tmux.executable())
        GTEST_SKIP() << "tmux is not installed";
    RecordingAppRegistry registry;
    registry.add(RunningApp{3000003, "org.example.Terminal", "Terminal", true});
    TerminalBinder binder(registry, &tmux);
    // A real sleeping process with these variables stands for the server; its pid goes into the
    // update so the binder reads its environment.
    const SleeperWithEnvironment server(
        {"TMUX=/tmp/tmux-1000/default,77,1", "TMUX_PANE=%4", "STY=123.work", "WINDOW=2", "HOME=/home/me"});
    OpenCodeAdapter bound(store, OpenCodeAdapter::Services{clock, clock, dispatcher, workers, &binder,
                                                           folder.path() / "settings.json",
                                                           [] { return std::vector<OpenCodeServer>{}; }});
    bound.apply(OpenCodeUpdate{Update::Upsert{"ses_A", "/proj", std::nullopt}}, kServer, server.pid(),
                OpenCodeApi::v2);
    ASSERT_TRUE(waitUntil([&] { return session().terminal.appName.has_value(); }));
    EXPECT_EQ(session().terminal.appName, "Terminal");
    EXPECT_EQ(session().terminal.bundleID, "org.example.Terminal");
    // HOME is in the process's environment but absent from the expected map.
    EXPECT_EQ(session().terminal.env, (TerminalEnvironment{{"TMUX", "/tmp/tmux-1000/default,77,1"},
                                                           {"TMUX_PANE", "%4"},
                                                           {"STY", "123.work"},
                                                           {"WINDOW", "2"}}))
        << "only the terminal's variables";
}

TEST_F(OpenCodeAdapterTest, IdleGivesADoneSummaryOfTheLastTextUnlessARequestIsHeld)
{
    feed(Update::Upsert{"ses_A", "/p", std::nullopt});
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "line " + std::to_string(i) + " x\n";
    feed(Update::AssistantText{"ses_A", text.substr(0, 130)});
    feed(Update::Idle{"ses_A"});
    const auto* done = session().status.as<SessionStatus::Done>();
    ASSERT_TRUE(done);
    ASSERT_TRUE(done->summary);
    EXPECT_EQ(done->summary->find('\n'), std::string::npos);
    EXPECT_EQ(*done->summary, [&] {
        std::string flat = text.substr(0, 119);
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        return flat + "\u2026";
    }());

    // Once a permission is held, Idle does not replace NeedsPermission.
    feed(Update::PermissionAsked{"ses_A", "per_1", "bash", std::nullopt});
    feed(Update::Idle{"ses_A"});
    EXPECT_TRUE(session().status.is<SessionStatus::NeedsPermission>());
}

TEST_F(OpenCodeAdapterTest, PermissionShowsTheRememberedToolOfItsCall)
{
    feed(Update::Upsert{"ses_A", "/p", std::nullopt});
    // A tool call with an id is shown as Working and also remembered under that id.
    feed(Update::ToolActivity{"ses_A", "$ rm -rf build", bash("rm -rf build"), "call_1"});
    EXPECT_EQ(session().status, SessionStatus(SessionStatus::Working{"$ rm -rf build"}));

    // The permission names call_1, so the request takes the remembered tool: its title serves as
    // both name and summary, and always-allow is not offered.
    feed(Update::PermissionAsked{"ses_A", "per_1", "bash", "call_1"});
    const auto* asked = session().status.as<SessionStatus::NeedsPermission>();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->request.toolName, bash("rm -rf build").title());
    EXPECT_EQ(asked->request.summary, bash("rm -rf build").title());
    EXPECT_EQ(asked->request.tool, bash("rm -rf build"));
    EXPECT_FALSE(asked->request.supportsAlwaysAllow);
    EXPECT_TRUE(adapter->holdsRequest(kSession));

    // An unknown call id falls back to "a tool" as the name and to the permission's own name as
    // summary and activity; this request replaces the first.
    feed(Update::PermissionAsked{"ses_A", "per_2", "edit", "call_unknown"});
    asked = session().status.as<SessionStatus::NeedsPermission>();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->request.toolName, "a tool");
    EXPECT_EQ(asked->request.summary, "edit");
    EXPECT_EQ(session().lastActivity, "edit");
}

TEST_F(OpenCodeAdapterTest, HeldPermissionShowsTheInputOfItsCallThatArrivesLater)
{
    // As a server sends it: the call's "pending" part has no input yet, the permission follows,
    // and the "running" part with the command comes after it.
    feed(Update::Upsert{"ses_A", "/p", std::nullopt}, OpenCodeApi::original);
    // The first part of call_abc carries an empty input, so the permission that follows has no
    // command to show yet.
    feed(Update::ToolActivity{"ses_A", "bash", ToolDetail::parse("bash", nlohmann::json::object()),
                              "call_abc"},
         OpenCodeApi::original);
    feed(Update::PermissionAsked{"ses_A", "per_1", "bash", "call_abc"}, OpenCodeApi::original);
    // A part for a different call must not change the held request's tool.
    feed(Update::ToolActivity{"ses_A", "$ ls", bash("ls"), "call_other"}, OpenCodeApi::original);
    EXPECT_NE(session().status.as<SessionStatus::NeedsPermission>()->request.tool, bash("ls"));

    // The later part of call_abc brings the command, which updates the held request's tool and
    // summary and the session's activity while the request stays held.
    feed(Update::ToolActivity{"ses_A", "$ ls -la", bash("ls -la"), "call_abc"}, OpenCodeApi::original);
    const auto* asked = session().status.as<SessionStatus::NeedsPermission>();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->request.tool, bash("ls -la"));
    EXPECT_EQ(asked->request.summary, bash("ls -la").title());
    EXPECT_EQ(session().lastActivity, bash("ls -la").title());
    EXPECT_TRUE(adapter->holdsRequest(kSession));
}

TEST_F(OpenCodeAdapterTest, ToolActivityWhileWaitingIsOnlyRemembered)
{
    feed(Update::Upsert{"ses_A", "/p", std::nullopt});
    // The first question's text becomes the session's activity.
    feed(Update::QuestionAsked{"ses_A", "que_1", twoQuestions()});
    EXPECT_EQ(session().lastActivity, "Colour?");
    // While the session waits for answers, neither tool activity nor Busy changes its status; the
    // call is only added to the remembered tools.
    feed(Update::ToolActivity{"ses_A", "$ ls", bash("ls"), "call_7"});
    feed(Update::Busy{"ses_A"});
    EXPECT_EQ(session().status, SessionStatus(SessionStatus::WaitingForInput{twoQuestions()}));
    EXPECT_EQ(adapter->rememberedToolCount(), 1u);
}

TEST_F(OpenCodeAdapterTest, ToolHistoryKeepsTheNewest256Calls)
{
    feed(Update::Upsert{"ses_A", "/p", std::nullopt});
    // 257 calls, call_0 to call_256, one past the limit.
    for (int i = 0; i <= 256; ++i)
        feed(Update::ToolActivity{"ses_A", "x", bash("cmd " + std::to_string(i)),
                                  "call_" + std::to_string(i)});
    EXPECT_EQ(adapter->rememberedToolCount(), 256u);
    // call_0 was the oldest and was evicted, so its request falls back to "a tool"; call_1 is
    // still remembered with its own tool.
    feed(Update::PermissionAsked{"ses_A", "per_1", "bash", "call_0"});
    EXPECT_EQ(session().status.as<SessionStatus::NeedsPermission>()->request.toolName, "a tool");
    feed(Update::PermissionAsked{"ses_A", "per_2", "bash", "call_1"});
    EXPECT_EQ(session().status.as<SessionStatus::NeedsPermission>()->request.tool, bash("cmd 1"));
}

TEST_F(OpenCodeAdapterTest, ResolvedReleasesOnlyTheHeldRequest)
{
    feed(Update::Upsert{"ses_A", "/p", std::nullopt});
    feed(Update::PermissionAsked{"ses_A", "per_1", "bash", std::nullopt});
    // The second permission replaces the first as the held request.
    feed(Update::PermissionAsked{"ses_A", "per_2", "edit", std::nullopt});
    // A late notice about the replaced request does not release the newer one.
    feed(Update::Resolved{"ses_A", "per_1"}, OpenCodeApi::original);
    EXPECT_TRUE(adapter->holdsRequest(kSession));
    EXPECT_TRUE(session().status.is<SessionStatus::NeedsPermission>());

    // Resolving the held id releases it; the status returns to Idle with "Resolved" as activity.
    feed(Update::Resolved{"ses_A", "per_2"}, OpenCodeApi::original);
    EXPECT_FALSE(adapter->holdsRequest(kSession));
    EXPECT_EQ(session().status, SessionStatus(SessionStatus::Idle{}));
    EXPECT_EQ(session().lastActivity, "Resolved");

    // With nothing held, a Resolved that names no request leaves the Working status the tool
    // activity set.
    feed(Update::ToolActivity{"ses_A", "$ ls", std::nullopt, std::nullopt});
    feed(Update::Resolved{"ses_A", std::nullopt});
    EXPECT_TRUE(session().status.is<SessionStatus::Working>());
}

TEST_F(OpenCodeAdapterTest, ARequestForASessionNotSeenYetShowsIt)
{
    // A terminal session made before the stream was opened announces itself only by its events.
    feed(Update::PermissionAsked{"ses_Z", "per_1", "bash", std::nullopt}, OpenCodeApi::original);
    const Session& shown = session("opencode:ses_Z");
    EXPECT_TRUE(shown.status.is<SessionStatus::NeedsPermission>());
    EXPECT_EQ(shown.cwd, "unknown");
    // Activity of an unknown session does not make one.
    feed(Update::ToolActivity{"ses_Y", "$ ls", std::nullopt, std::nullopt});
    feed(Update::Idle{"ses_Y"});
    EXPECT_EQ(store.session("opencode:ses_Y"), nullptr);
}

TEST_F(OpenCodeAdapterTest, ContextLimitFollowsTheObservedTokens)
{
    // The test expects 250000 tokens with a model to give a limit of 1000000, and 1000 tokens
    // without a model to give 200000 with the model cleared.
    feed(Update::Upsert{"ses_A", "/p", std::nullopt});
    feed(Update::Context{"ses_A", 250000, "anthropic/some-model"});
    EXPECT_EQ(session().context, (ContextUsage{250000, 1000000, "anthropic/some-model"}));
    feed(Update::Context{"ses_A", 1000, std::nullopt});
    EXPECT_EQ(session().context, (ContextUsage{1000, 200000, std::nullopt}));
}

TEST_F(OpenCodeAdapterTest, RemovedForgetsTheSession)
{
    feed(Update::Upsert{"ses_A", "/p", std::nullopt});
    feed(Update::PermissionAsked{"ses_A", "per_1", "bash", std::nullopt});
    // Removal drops the session and its held request, so a later deny finds nothing and
    // resolveDecision returns false.
    feed(Update::Removed{"ses_A"});
    EXPECT_EQ(store.session(kSession), nullptr);
    EXPECT_FALSE(adapter->holdsRequest(kSession));
    EXPECT_FALSE(adapter->resolveDecision(ControlAction::deny(), kSession));
}

TEST_F(OpenCodeAdapterTest, ASessionTheStoreDropsTakesItsHeldRequestAlong)
{
    feed(Update::Upsert{"ses_A", "/p", std::nullopt});
    feed(Update::PermissionAsked{"ses_A", "per_1", "bash", std::nullopt});
    // Removing through the store, not through an update, drops the adapter's held request the same
    // way.
    store.remove(kSession);
    EXPECT_FALSE(adapter->holdsRequest(kSession));
    EXPECT_FALSE(adapter->resolveDecision(ControlAction::deny(), kSession));
}

TEST_F(OpenCodeAdapterTest, ServerGoneRemovesItsSessionsButAFailedScanKeepsThem)
{
    adapter->reconcile({OpenCodeServer{10, 4096, true}, OpenCodeServer{11, 4097, false}});
    EXPECT_EQ(adapter->serverBases(),
              (std::vector<std::string>{"http://127.0.0.1:4096", "http://[::1]:4097"}));
    // Each base has one stream per API: v2 listens on /api/event, the original API on /event.
    ASSERT_TRUE(adapter->stream("http://[::1]:4097", OpenCodeApi::v2));
    EXPECT_EQ(adapter->stream("http://[::1]:4097", OpenCodeApi::v2)->eventURL().toString(),
              "http://[::1]:4097/api/event");
    EXPECT_EQ(adapter->stream("http://[::1]:4097", OpenCodeApi::original)->eventURL().toString(),
              "http://[::1]:4097/event");
    // Session A lives on the first server and holds a request; session B lives on the second.
    feed(Update::Upsert{"ses_A", "/p", std::nullopt}, OpenCodeApi::original, "http://127.0.0.1:4096");
    feed(Update::PermissionAsked{"ses_A", "per_1", "bash", std::nullopt}, OpenCodeApi::original,
         "http://127.0.0.1:4096");
    feed(Update::Upsert{"ses_B", "/q", std::nullopt}, OpenCodeApi::v2, "http://[::1]:4097");

    // A scan that returns no list stands for an unreadable socket table; after the first scan and
    // another one interval later, both servers, session A and its request are all kept.
    setServers(std::nullopt);
    adapter->start();
    ASSERT_TRUE(waitUntil([&] { return !adapter->isDiscovering(); }));
    clock.advance(OpenCodeAdapter::kDiscoveryInterval);
    ASSERT_TRUE(waitUntil([&] { return scans >= 2 && !adapter->isDiscovering(); }));
    EXPECT_NE(store.session(kSession), nullptr);
    EXPECT_TRUE(adapter->holdsRequest(kSession));
    EXPECT_EQ(adapter->serverBases().size(), 2u);

    // A scan that finds only the second server removes the first server's stream together with
    // session A and its held request, and leaves session B.
    setServers(std::vector<OpenCodeServer>{OpenCodeServer{11, 4097, false}});
    clock.advance(OpenCodeAdapter::kDiscoveryInterval);
    ASSERT_TRUE(waitUntil([&] { return adapter->serverBases().size() == 1; }));
    EXPECT_EQ(store.session(kSession), nullptr);
    EXPECT_FALSE(adapter->holdsRequest(kSession));
    EXPECT_NE(store.session("opencode:ses_B"), nullptr);
}

TEST_F(OpenCodeAdapterTest, ADiscoveryStillRunningIsNotStartedAgain)
{
    std::atomic<bool> release{false};
    std::atomic<int> calls{0};
    // Each scan blocks on `release` until the test sets it, so the first one stays running while
    // the clock passes.
    OpenCodeAdapter slow(
        store,
        OpenCodeAdapter::Services{clock, clock, dispatcher, workers, nullptr, folder.path() / "s.json", [&] {
                                      ++calls;
                                      release.wait(false);
                                      return std::optional<std::vector<OpenCodeServer>>{};
                                  }});
    slow.start();
    EXPECT_TRUE(slow.isDiscovering());
    // Three intervals pass and discover() is called directly while the first scan is still
    // blocked; calls stays at 1, so none of these started another.
    clock.advance(OpenCodeAdapter::kDiscoveryInterval * 3);
    slow.discover();
    release = true;
    release.notify_all();
    drain(workers);
    EXPECT_FALSE(slow.isDiscovering());
    EXPECT_EQ(calls, 1);
    // The next interval after the scan ended starts exactly one more.
    clock.advance(OpenCodeAdapter::kDiscoveryInterval);
    drain(workers);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(slow.isDiscovering());
    // stop() leaves the adapter registered as the dispatcher's resolver for its kind; only
    // destroying it clears that, as the next test shows.
    slow.stop();
    EXPECT_EQ(dispatcher.resolver(AgentKind::opencode), &slow);
}

TEST_F(OpenCodeAdapterTest, StartRegistersAndStopEndsEveryStream)
{
    adapter->start();
    EXPECT_EQ(dispatcher.resolver(AgentKind::opencode), adapter.get());
    adapter->reconcile({OpenCodeServer{10, 4096, true}});
    ASSERT_EQ(adapter->serverBases().size(), 1u);
    // stop() ends every stream, and a reconcile after it opens none.
    adapter->stop();
    EXPECT_TRUE(adapter->serverBases().empty());
    adapter->reconcile({OpenCodeServer{10, 4096, true}});
    EXPECT_TRUE(adapter->serverBases().empty());
    // Waits out the discovery start() began, since the scan lambda reads the fixture's members,
    // before the adapter is destroyed.
    waitUntil([&] { return !adapter->isDiscovering(); });
    adapter.reset();
    EXPECT_EQ(dispatcher.resolver(AgentKind::opencode), nullptr);
}

// One row of the reply table: an empty url means buildReply must give no reply, and the row's body
// and note are then empty.
struct ReplyCase
{
    const char* name;
    ControlAction action;
    OpenCodeAdapter::PendingPrompt prompt;
    std::optional<std::string> url;
    std::string body;
    std::string note;
};

TEST(OpenCodeRepliesTest, DecisionsBecomeExactRequests)
{
    // The second field is false for permissions and true for questions, which also carry
    // twoQuestions().
    const auto permission = [](OpenCodeApi api) {
        return OpenCodeAdapter::PendingPrompt{"per_1", false, std::nullopt, api, std::nullopt};
    };
    const auto question = [](OpenCodeApi api) {
        return OpenCodeAdapter::PendingPrompt{"que_1", true, twoQuestions(), api, std::nullopt};
    };
    // v2 puts the session under /api/session before the prompt's path; the original API's URLs
    // have no session part, as the rows below show.
    const std::string v2Permission = kServer + "/api/session/ses_A/permission/per_1/reply";
    const std::string v2Question = kServer + "/api/session/ses_A/question/que_1/reply";
    // The session scope is sent as "once", and only the always scope as "always"; answers are
    // option indexes turned into labels in the order given. Actions that do not fit the prompt, an
    // index past the options or below zero, an empty selection, or too few lists give no reply.
    const ReplyCase cases[] = {
        {"v2 once", ControlAction::approve(GrantScope::once), permission(OpenCodeApi::v2), v2Permission,
         R"({"reply":"once"})", "Allowed from notch"},
        {"v2 session", ControlAction::approve(GrantScope::session), permission(OpenCodeApi::v2), v2Permission,
         R"({"reply":"once"})", "Allowed (session) from notch"},
        {"v2 always", ControlAction::approve(GrantScope::always), permission(OpenCodeApi::v2), v2Permission,
         R"({"reply":"always"})", "Allowed (always) from notch"},
        {"v2 deny", ControlAction::deny(), permission(OpenCodeApi::v2), v2Permission, R"({"reply":"reject"})",
         "Denied from notch"},
        {"v2 answer", ControlAction::answer({{0}, {1, 2}}), question(OpenCodeApi::v2), v2Question,
         R"({"answers":[["Red"],["M","L"]]})", "Answered from notch"},
        {"original once", ControlAction::approve(GrantScope::once), permission(OpenCodeApi::original),
         kServer + "/permission/per_1/reply", R"({"reply":"once"})", "Allowed from notch"},
        {"original deny", ControlAction::deny(), permission(OpenCodeApi::original),
         kServer + "/permission/per_1/reply", R"({"reply":"reject"})", "Denied from notch"},
        {"original answer keeps the selection order", ControlAction::answer({{1}, {2, 0}}),
         question(OpenCodeApi::original), kServer + "/question/que_1/reply",
         R"({"answers":[["Blue"],["L","S"]]})", "Answered from notch"},
        {"deny on a question", ControlAction::deny(), question(OpenCodeApi::v2), std::nullopt, "", ""},
        {"approve on a question", ControlAction::approve(GrantScope::once), question(OpenCodeApi::v2),
         std::nullopt, "", ""},
        {"answer on a permission", ControlAction::answer({{0}}), permission(OpenCodeApi::v2), std::nullopt,
         "", ""},
        {"deny with a message", ControlAction::denyWithMessage("no"), permission(OpenCodeApi::v2),
         std::nullopt, "", ""},
        {"plan approval", ControlAction::approvePlan(std::nullopt), permission(OpenCodeApi::v2), std::nullopt,
         "", ""},
        {"index past the options", ControlAction::answer({{2}, {0}}), question(OpenCodeApi::v2), std::nullopt,
         "", ""},
        {"empty selection", ControlAction::answer({{0}, {}}), question(OpenCodeApi::v2), std::nullopt, "",
         ""},
        {"negative index", ControlAction::answer({{-1}, {0}}), question(OpenCodeApi::v2), std::nullopt, "",
         ""},
        {"too few lists", ControlAction::answer({{0}}), question(OpenCodeApi::v2), std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        const auto reply = OpenCodeAdapter::buildReply(c.action, c.prompt, kServer, kSession);
        // ASSERT stops at the first row whose presence is wrong; rows without a reply are checked
        // only for that.
        ASSERT_EQ(reply.has_value(), c.url.has_value()) << c.name;
        if (!reply)
            continue;
        EXPECT_EQ(reply->url.toString().toStdString(), *c.url) << c.name;
        EXPECT_EQ(reply->body, c.body) << c.name;
        EXPECT_EQ(reply->note, c.note) << c.name;
    }
}

TEST(OpenCodeRepliesTest, IdsAreEscapedAsPathParts)
{
    // The "opencode:" prefix is dropped from the session id and each id is percent-encoded as one
    // path part, so "/", " ", "?" and "#" cannot change the URL's structure; the fourth argument
    // picks a permission (false) or a question (true).
    EXPECT_EQ(OpenCodeAdapter::replyURL(kServer, OpenCodeApi::v2, false, "opencode:a/b c", "per?x#1")
                  .toString(QUrl::FullyEncoded)
                  .toStdString(),
              kServer + "/api/session/a%2Fb%20c/permission/per%3Fx%231/reply");
    EXPECT_EQ(OpenCodeAdapter::replyURL("http://[::1]:5", OpenCodeApi::original, true, "plain", "q/1")
                  .toString(QUrl::FullyEncoded)
                  .toStdString(),
              "http://[::1]:5/question/q%2F1/reply");
}

TEST(OpenCodeRepliesTest, AnswerLabelsOfNoInquiry)
{
    // No inquiry gives no labels at all; an empty inquiry with no answers gives an empty list.
    EXPECT_EQ(OpenCodeAdapter::answerLabels(std::nullopt, {}), std::nullopt);
    EXPECT_EQ(OpenCodeAdapter::answerLabels(AgentInquiry{}, {}), (std::vector<std::vector<std::string>>{}));
}

} // namespace

TEST_F(OpenCodeAdapterTest, NothingIsKeptForASessionTheStoreDoesNotHold)
{
    // A server may name any session id, at any rate: a text or a tool of one that never became a
    // session must not stay behind.
    for (int i = 0; i < 50; ++i) {
        const std::string id = "ses_ghost" + std::to_string(i);
        feed(Update::AssistantText{id, std::string(4096, 'x')});
        feed(Update::ToolActivity{id, "$ ls", bash("ls"), "call_" + std::to_string(i)});
    }
    EXPECT_EQ(adapter->rememberedTextCount(), 0u);
    EXPECT_EQ(adapter->rememberedToolCount(), 0u);

    // Once the session exists, its text and its tool are each remembered once.
    feed(Update::Upsert{"ses_A", "/p", std::nullopt});
    feed(Update::AssistantText{"ses_A", "All done."});
    feed(Update::ToolActivity{"ses_A", "$ ls", bash("ls"), "call_a"});
    EXPECT_EQ(adapter->rememberedTextCount(), 1u);
    EXPECT_EQ(adapter->rememberedToolCount(), 1u);
}
