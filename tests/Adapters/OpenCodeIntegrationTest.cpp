/*
 * Integration tests for the adapter, run against a scripted server on loopback. Each test
 * registers that server as discovered under this process's pid, starts the adapter, and pushes
 * events down the two event-stream paths. It then checks the session store, the requests the
 * adapter holds, and the replies posted back. Retry, idle and discovery timers run on the
 * fixture's clock, so tests advance it instead of sleeping, and `waitUntil` covers work that
 * finishes on later turns of the event loop. Decisions go through the dispatcher, as the panel
 * sends them, so the dispatcher's repeat window applies to a second identical decision.
 */
#include "Adapters/OpenCodeAdapterFixture.h"
#include "Adapters/OpenCodeEventStream.h"
#include "Adapters/ScriptedOpenCodeServer.h"
#include "support/WaitUntil.h"
#include "support/base/RecordedInput.h"

#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace {

// These are the two stream paths. `attach` waits for one open stream on each, so every attached
// adapter reads both the original API and v2.
const std::string kOriginal = "/event";
const std::string kV2 = "/api/event";

// Builds a `session.created` event, with `envelope` naming the key that holds the payload:
// "properties" on the original API and "data" on v2. For example, `created("ses_T", "properties")`
// yields
// `{"type":"session.created","properties":{"sessionID":"ses_T","info":{"id":"ses_T","directory":"/proj",...}}}`.
// Later tests compare `cwd` against that "/proj".
std::string created(const std::string& id, const char* envelope)
{
    return R"({"type":"session.created",")" + std::string(envelope) + R"(":{"sessionID":")" + id +
           R"(","info":{"id":")" + id + R"(","directory":"/proj","title":"New session"}}})";
}

// The adapter against a scripted server, found by discovery as this process.
class OpenCodeIntegrationTest : public OpenCodeAdapterFixture
{
  protected:
    // Makes `target` the only discovered server, with this pid and its port. `acceptsIPv4` is
    // false only for the server that listens on IPv6 loopback alone.
    void attach(ScriptedOpenCodeServer& target, bool acceptsIPv4 = true)
    {
        ASSERT_TRUE(target.isListening());
        setServers(std::vector<OpenCodeServer>{OpenCodeServer{getpid(), target.port(), acceptsIPv4}});
        adapter->start();
        // Waits until each path has exactly one open stream, so the test's first `send` finds both
        // streams connected.
        ASSERT_TRUE(
            waitUntil([&] { return target.openStreams(kOriginal) == 1 && target.openStreams(kV2) == 1; }));
    }

    // Hands the action to the dispatcher as the panel would, keyed by store id ("opencode:" plus
    // the server's session id). It returns false only when the store has no such session. It does
    // not report whether the reply was accepted; tests check posts and `holdsRequest` for that.
    bool decide(const ControlAction& action, const std::string& id)
    {
        const Session* shown = store.session(id);
        if (!shown)
            return false;
        dispatcher.performNow(action, *shown);
        return true;
    }

    // True only for a session that exists and whose status asks for the user. A missing session
    // reads as false, so `!waitsForUser` also holds once a session is removed.
    bool waitsForUser(const std::string& id) const
    {
        const Session* shown = store.session(id);
        return shown && shown->status.asksForUser();
    }

    // The base URL under which the adapter keys its streams, used with `adapter->stream`. It
    // assumes `server` listens on 127.0.0.1.
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port()); }

    // Shared by most tests. The IPv6 and redirect tests make their own servers beside it.
    ScriptedOpenCodeServer server;
};

TEST_F(OpenCodeIntegrationTest, TerminalPermissionOnTheOriginalApiIsHeldAndAnsweredThere)
{
    attach(server);
    // The session is created first, so the permission lands on a session the store already knows.
    server.send(kOriginal, created("ses_T", "properties"));
    server.send(
        kOriginal,
        R"({"id":"evt_1","type":"permission.asked","properties":{"id":"per_1","sessionID":"ses_T","permission":"bash","patterns":["ls"],"metadata":{},"always":[]}})");
    ASSERT_TRUE(waitUntil([&] { return waitsForUser("opencode:ses_T"); }));
    EXPECT_EQ(session("opencode:ses_T").status.as<SessionStatus::NeedsPermission>()->request.summary, "bash");

    // An approval for one time posts "once" under the request id (per_1), not the session id.
    ASSERT_TRUE(decide(ControlAction::approve(GrantScope::once), "opencode:ses_T"));
    ASSERT_TRUE(waitUntil([&] { return !server.posts().empty(); }));
    EXPECT_EQ(server.posts()[0].path, "/permission/per_1/reply");
    EXPECT_EQ(server.posts()[0].body, R"({"reply":"once"})");
    // The release follows the accepted post, so it is awaited before the status is checked to be
    // back at Idle.
    ASSERT_TRUE(waitUntil([&] { return !adapter->holdsRequest("opencode:ses_T"); }));
    EXPECT_EQ(session("opencode:ses_T").status, SessionStatus(SessionStatus::Idle{}));
    EXPECT_EQ(session("opencode:ses_T").lastActivity, "Allowed from notch");
}

// Each request is answered on the API it came from, under the path and in the words that API takes.
TEST_F(OpenCodeIntegrationTest, AnswerIsPostedWhereItsApiTakesIt)
{
    // Each row pairs the stream and envelope an event arrives on with the path, body and activity
    // expected once it is decided.
    struct Case
    {
        const char* name;
        std::string stream;
        const char* envelope;
        std::string id;
        std::string asked;
        ControlAction action;
        std::string path;
        std::string body;
        std::string activity;
    };
    // v2 nests the reply under the session (/api/session/ses_B/permission/per_2/reply), and a deny
    // is worded "reject". For the question, `answer({{1, 0}})` picks options 1 then 0, posted as
    // labels in that order: ["Blue","Red"].
    const Case cases[] = {
        {"permission on the new API, denied", kV2, "data", "ses_B",
         R"({"type":"permission.v2.asked","data":{"id":"per_2","sessionID":"ses_B","action":"edit","resources":[]}})",
         ControlAction::deny(), "/api/session/ses_B/permission/per_2/reply", R"({"reply":"reject"})",
         "Denied from notch"},
        {"question on the original API, answered", kOriginal, "properties", "ses_Q",
         R"({"type":"question.asked","properties":{"id":"que_1","sessionID":"ses_Q","questions":[{"question":"Which?","header":"H","options":[{"label":"Red","description":""},{"label":"Blue","description":""}],"multiple":true}]}})",
         ControlAction::answer({{1, 0}}), "/question/que_1/reply", R"({"answers":[["Blue","Red"]]})",
         "Answered from notch"},
    };
    attach(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sessionId = "opencode:" + c.id;
        // Posts from earlier rows stay on the server, so each row waits for the count to grow past
        // this value and reads only the last post.
        const std::size_t postsBefore = server.posts().size();
        server.send(c.stream, created(c.id, c.envelope));
        server.send(c.stream, c.asked);
        ASSERT_TRUE(waitUntil([&] { return waitsForUser(sessionId); }));

        ASSERT_TRUE(decide(c.action, sessionId));
        ASSERT_TRUE(waitUntil([&] { return server.posts().size() > postsBefore; }));
        EXPECT_EQ(server.posts().back().path, c.path);
        EXPECT_EQ(server.posts().back().body, c.body);
        ASSERT_TRUE(waitUntil([&] { return !waitsForUser(sessionId); }));
        EXPECT_EQ(session(sessionId).lastActivity, c.activity);
    }
}

TEST_F(OpenCodeIntegrationTest, AnswerGivenInTheTerminalReleasesTheRequest)
{
    attach(server);
    server.send(kOriginal, created("ses_T", "properties"));
    server.send(
        kOriginal,
        R"({"type":"permission.asked","properties":{"id":"per_1","sessionID":"ses_T","permission":"bash"}})");
    ASSERT_TRUE(waitUntil([&] { return waitsForUser("opencode:ses_T"); }));
    // The user answered in the terminal. The stream's `permission.replied` for per_1 releases the
    // request without any post.
    server.send(
        kOriginal,
        R"({"type":"permission.replied","properties":{"sessionID":"ses_T","requestID":"per_1","reply":"always"}})");
    ASSERT_TRUE(waitUntil([&] { return !waitsForUser("opencode:ses_T"); }));
    EXPECT_EQ(session("opencode:ses_T").lastActivity, "Resolved");
    // Nothing is held any more, so a late decision from the panel is refused and posts nothing.
    EXPECT_FALSE(adapter->resolveDecision(ControlAction::deny(), "opencode:ses_T"));
    EXPECT_TRUE(server.posts().empty());
}

TEST_F(OpenCodeIntegrationTest, RefusedReplyLeavesTheRequestHeld)
{
    attach(server);
    // Every reply from now on is answered with 404.
    server.postStatus = 404;
    server.send(kV2, R"({"type":"permission.v2.asked","data":{"id":"per_9","sessionID":"ses_B"}})");
    ASSERT_TRUE(waitUntil([&] { return waitsForUser("opencode:ses_B"); }));
    // Stderr is captured around the decision and `settle()`, so the trace of the refused reply
    // falls inside the capture.
    testing::internal::CaptureStderr();
    const bool decided = decide(ControlAction::approve(GrantScope::once), "opencode:ses_B");
    const bool posted = waitUntil([&] { return !server.posts().empty(); });
    settle();
    const std::string traces = testing::internal::GetCapturedStderr();
    // Asserted only after `GetCapturedStderr`, so the capture is always ended before the test can
    // stop.
    ASSERT_TRUE(decided && posted);
#ifndef NDEBUG
    // The refusal's trace says which session it was about.
    EXPECT_NE(traces.find("reply for OpenCode session ses_B got HTTP 404"), std::string::npos) << traces;
#endif
    // A refused reply leaves the request held and still shown, so it can be answered again.
    EXPECT_TRUE(adapter->holdsRequest("opencode:ses_B"));
    EXPECT_TRUE(waitsForUser("opencode:ses_B"));

    server.postStatus = 200;
    // The same approval is repeated, so the clock first passes the dispatcher's repeat window.
    clock.advance(ActionDispatcher::kRepeatWindow);
    ASSERT_TRUE(decide(ControlAction::approve(GrantScope::once), "opencode:ses_B"));
    ASSERT_TRUE(waitUntil([&] { return !adapter->holdsRequest("opencode:ses_B"); }));
}

TEST_F(OpenCodeIntegrationTest, SessionGrantAnswersLaterRequestsByItself)
{
    attach(server);
    server.send(kV2, created("ses_G", "data"));
    server.send(kV2, R"({"type":"permission.v2.asked","data":{"id":"per_1","sessionID":"ses_G"}})");
    ASSERT_TRUE(waitUntil([&] { return waitsForUser("opencode:ses_G"); }));
    // A session-wide grant is given to the first request.
    ASSERT_TRUE(decide(ControlAction::approve(GrantScope::session), "opencode:ses_G"));
    ASSERT_TRUE(waitUntil([&] { return !waitsForUser("opencode:ses_G"); }));

    // The later request is answered by the grant alone. Its post is the second, worded "once"
    // under its own request id, and the session never waits for the user.
    server.send(kV2, R"({"type":"permission.v2.asked","data":{"id":"per_2","sessionID":"ses_G"}})");
    ASSERT_TRUE(waitUntil([&] { return server.posts().size() == 2; }));
    EXPECT_EQ(server.posts()[1].path, "/api/session/ses_G/permission/per_2/reply");
    EXPECT_EQ(server.posts()[1].body, R"({"reply":"once"})");
    EXPECT_FALSE(waitsForUser("opencode:ses_G"));
    EXPECT_EQ(session("opencode:ses_G").lastActivity, "Auto-approved");
}

TEST_F(OpenCodeIntegrationTest, DroppedStreamReconnectsWithoutDuplicatingSessions)
{
    attach(server);
    server.send(kOriginal, created("ses_T", "properties"));
    // The same session is announced on both streams, so the store must fold the two into one
    // session.
    server.send(kV2, created("ses_T", "data"));
    server.send(
        kOriginal,
        R"({"type":"permission.asked","properties":{"id":"per_1","sessionID":"ses_T","permission":"bash"}})");
    ASSERT_TRUE(waitUntil([&] { return waitsForUser("opencode:ses_T"); }));

    // The list is set before the cut, so the list fetched on reconnect still names per_1 and the
    // request stays held.
    server.lists["/permission"] = R"([{"id":"per_1","sessionID":"ses_T","permission":"bash"}])";
    server.dropStreams();
    const OpenCodeEventStream* original = adapter->stream(base(), OpenCodeApi::original);
    const OpenCodeEventStream* v2 = adapter->stream(base(), OpenCodeApi::v2);
    ASSERT_TRUE(original);
    ASSERT_TRUE(v2);
    // Both streams must have seen the cut before the clock moves, or a late one waits for a retry
    // time that has already gone by.
    ASSERT_TRUE(waitUntil([&] { return !original->isReading() && !v2->isReading(); }));
    settle();
    // Until the clock moves, the original path has had only its first stream request: a reconnect
    // waits for the retry delay.
    EXPECT_EQ(server.streamRequests(kOriginal), 1);
    // One first-retry delay is enough for both streams to ask again, giving two requests and one
    // open stream on each path.
    clock.advance(OpenCodeEventStream::kFirstRetryDelay);
    ASSERT_TRUE(waitUntil([&] {
        return server.streamRequests(kOriginal) == 2 && server.streamRequests(kV2) == 2 &&
               server.openStreams(kOriginal) == 1 && server.openStreams(kV2) == 1;
    }));
    ASSERT_TRUE(waitUntil([&] { return original->isReading() && v2->isReading(); }));

    server.send(kOriginal, created("ses_T", "properties"));
    server.send(kV2, created("ses_T", "data"));
    // The two streams are two connections: the original's "created", with the old folder, may be
    // read after the move sent on the other one, so the move is sent until it shows.
    ASSERT_TRUE(waitUntil([&] {
        server.send(kV2, R"({"type":"session.updated","data":{"info":{"id":"ses_T","directory":"/moved"}}})");
        return waitUntil([&] { return session("opencode:ses_T").cwd == "/moved"; }, 500ms);
    }));
    // Two connections and repeated "created" events still leave one session, and the held request
    // survives the reconnect.
    EXPECT_EQ(store.sessions().size(), 1u);
    EXPECT_TRUE(waitsForUser("opencode:ses_T"));
    EXPECT_TRUE(adapter->holdsRequest("opencode:ses_T"));
}

// A user who starts the application while OpenCode already waits sees the request, once, also when
// the stream tells of it as well; it is answered where it was asked.
TEST_F(OpenCodeIntegrationTest, RequestsWaitingBeforeAttachAreShownOnce)
{
    // Both lists are filled before attach, so the adapter's first list calls find the waiting
    // requests.
    server.lists["/permission"] =
        R"([{"id":"per_1","sessionID":"ses_P","permission":"bash","patterns":["touch x"],"metadata":{"command":"touch x"},"always":["touch *"],"tool":{"messageID":"msg_1","callID":"call_1"}}])";
    server.lists["/question"] =
        R"([{"id":"que_1","sessionID":"ses_Q","questions":[{"question":"Which?","header":"H","options":[{"label":"Red","description":""},{"label":"Blue","description":""}]}]}])";
    attach(server);
    ASSERT_TRUE(waitUntil([&] { return waitsForUser("opencode:ses_P") && waitsForUser("opencode:ses_Q"); }));
    // The call's own part came before the application looked: the request's command is shown.
    const PermissionRequest& waiting =
        session("opencode:ses_P").status.as<SessionStatus::NeedsPermission>()->request;
    ASSERT_TRUE(waiting.tool);
    EXPECT_EQ(*waiting.tool, ToolDetail(ToolDetail::Bash{"touch x", std::nullopt, false}));
    EXPECT_EQ(waiting.summary, waiting.tool->title());
    EXPECT_EQ(session("opencode:ses_Q").lastActivity, "Which?");
    // Each list is fetched once on attach: the original permission and question lists, and the v2
    // permission list.
    EXPECT_EQ(server.streamRequests("/permission"), 1);
    EXPECT_EQ(server.streamRequests("/question"), 1);
    EXPECT_EQ(server.streamRequests("/api/permission/request"), 1);

    // The stream repeats per_1 and then describes its session. The folder updates, but no second
    // request or session appears: still two sessions.
    server.send(
        kOriginal,
        R"({"type":"permission.asked","properties":{"id":"per_1","sessionID":"ses_P","permission":"bash"}})");
    server.send(kOriginal, created("ses_P", "properties"));
    ASSERT_TRUE(waitUntil([&] { return session("opencode:ses_P").cwd == "/proj"; }));
    EXPECT_EQ(store.sessions().size(), 2u);

    // `answer({{1}})` picks option 1 of the first question, posted as ["Blue"].
    ASSERT_TRUE(decide(ControlAction::answer({{1}}), "opencode:ses_Q"));
    ASSERT_TRUE(decide(ControlAction::approve(GrantScope::once), "opencode:ses_P"));
    ASSERT_TRUE(waitUntil([&] { return server.posts().size() == 2; }));
    // The two replies are posted independently, so they are compared as a set rather than in
    // order.
    std::set<std::pair<std::string, std::string>> posted;
    for (const auto& post : server.posts())
        posted.emplace(post.path, post.body);
    EXPECT_EQ(posted, (std::set<std::pair<std::string, std::string>>{
                          {"/permission/per_1/reply", R"({"reply":"once"})"},
                          {"/question/que_1/reply", R"({"answers":[["Blue"]]})"}}));
}

// A request listed before any event described its session names the session's folder at once, as
// the server describes the session on the request's API (recorded from OpenCode 1.19.5). A session
// the server cannot describe keeps "No folder" until an event names it.
TEST_F(OpenCodeIntegrationTest, RequestsFromTheListsNameTheirFolderAtOnce)
{
    // Loads a recorded session description and sets its id, inside "data" when the recording has
    // that envelope and at the top level otherwise. This lets one recording describe any session.
    const auto described = [](const char* recording, const std::string& id) {
        nlohmann::json session = recordedInput(std::string("opencode-1.19.5/") + recording);
        (session.contains("data") ? session["data"] : session)["id"] = id;
        return session.dump();
    };
    // ses_X has no description among the lists, so looking it up finds nothing.
    server.lists["/permission"] = R"([{"id":"per_1","sessionID":"ses_P","permission":"bash"},)"
                                  R"({"id":"per_2","sessionID":"ses_X","permission":"bash"}])";
    server.lists["/api/question/request"] =
        R"({"data":[{"id":"que_1","sessionID":"ses_Q","questions":[{"question":"Which?","header":"H","options":[{"label":"Red","description":""}]}]}]})";
    server.lists["/session/ses_P"] = described("session.json", "ses_P");
    server.lists["/api/session/ses_Q"] = described("session-v2.json", "ses_Q");
    attach(server);
    ASSERT_TRUE(waitUntil([&] {
        return waitsForUser("opencode:ses_P") && waitsForUser("opencode:ses_Q") &&
               waitsForUser("opencode:ses_X");
    }));
    ASSERT_TRUE(waitUntil([&] {
        return session("opencode:ses_P").cwd == "/tmp/agh/oc/proj" &&
               session("opencode:ses_Q").cwd == "/tmp/agh/oc/proj";
    }));
    // Waits until the lookup for ses_X was made, then settles, so "unknown" is checked after the
    // failed description rather than before it.
    ASSERT_TRUE(waitUntil([&] { return server.streamRequests("/session/ses_X") == 1; }));
    settle();
    EXPECT_EQ(session("opencode:ses_X").cwd, "unknown");
    EXPECT_TRUE(waitsForUser("opencode:ses_P"));
}

// While a stream was down, one request was answered in OpenCode and another was asked: the
// reconnected stream's lists release the one and show the other. A request answered here is not
// brought back by a list that still names it.
TEST_F(OpenCodeIntegrationTest, ReconnectCatchesUpWithWhatChangedMeanwhile)
{
    attach(server);
    server.send(
        kOriginal,
        R"({"type":"permission.asked","properties":{"id":"per_1","sessionID":"ses_T","permission":"bash"}})");
    server.send(
        kOriginal,
        R"({"type":"permission.asked","properties":{"id":"per_2","sessionID":"ses_H","permission":"edit"}})");
    ASSERT_TRUE(waitUntil([&] { return waitsForUser("opencode:ses_T") && waitsForUser("opencode:ses_H"); }));
    // ses_H is denied here before the cut; per_1 on ses_T stays held.
    ASSERT_TRUE(decide(ControlAction::deny(), "opencode:ses_H"));
    ASSERT_TRUE(waitUntil([&] { return !adapter->holdsRequest("opencode:ses_H"); }));

    // The list after the cut names per_2, already answered here, adds per_3, and omits per_1,
    // which was answered in the terminal meanwhile.
    server.lists["/permission"] =
        R"([{"id":"per_2","sessionID":"ses_H","permission":"edit"},{"id":"per_3","sessionID":"ses_U","permission":"webfetch"}])";
    server.dropStreams();
    const OpenCodeEventStream* original = adapter->stream(base(), OpenCodeApi::original);
    ASSERT_TRUE(original);
    ASSERT_TRUE(waitUntil([&] { return !original->isReading(); }));
    settle();
    clock.advance(OpenCodeEventStream::kFirstRetryDelay);
    // A second fetch of the permission list shows the reconnect ran its catch-up.
    ASSERT_TRUE(waitUntil([&] { return server.streamRequests("/permission") == 2; }));
    ASSERT_TRUE(waitUntil([&] { return waitsForUser("opencode:ses_U"); }));
    // per_1 is missing from the list, so it is released and marked "Resolved".
    ASSERT_TRUE(waitUntil([&] { return !waitsForUser("opencode:ses_T"); }));
    EXPECT_EQ(session("opencode:ses_T").lastActivity, "Resolved");
    EXPECT_FALSE(adapter->holdsRequest("opencode:ses_T"));
    // per_2 is still listed, but a request answered here is not shown again; its activity keeps
    // the panel's wording.
    EXPECT_FALSE(waitsForUser("opencode:ses_H"));
    EXPECT_EQ(session("opencode:ses_H").lastActivity, "Denied from notch");
}

TEST_F(OpenCodeIntegrationTest, FailingStreamBacksOffWithinItsBound)
{
    // Every stream request fails with 500. `attach` is not used because it waits for open streams.
    server.streamStatus = 500;
    setServers(std::vector<OpenCodeServer>{OpenCodeServer{getpid(), server.port(), true}});
    adapter->start();
    ASSERT_TRUE(waitUntil([&] { return server.streamRequests(kV2) == 1; }));
    const OpenCodeEventStream* stream = adapter->stream(base(), OpenCodeApi::v2);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(waitUntil([&] { return !stream->isReading(); }));

    // Waits of 2, 4, 8 and 16 seconds, then 30 at most.
    const std::chrono::milliseconds waits[] = {2s, 4s, 8s, 16s, 30s, 30s};
    // Counts the stream requests so far; the first was made on start.
    int expected = 1;
    for (const auto wait : waits) {
        EXPECT_EQ(stream->retryDelay(), wait);
        // One millisecond short of each wait, no new request is made; the last millisecond
        // triggers it. For the first wait: at 1999 ms there is still 1 request, at 2000 ms there
        // are 2.
        clock.advance(wait - 1ms);
        settle(20ms);
        EXPECT_EQ(server.streamRequests(kV2), expected);
        clock.advance(1ms);
        ++expected;
        ASSERT_TRUE(
            waitUntil([&] { return server.streamRequests(kV2) == expected && !stream->isReading(); }));
    }

    // A good answer starts the ladder over.
    server.streamStatus = 200;
    // After the ladder the delay sits at 30 s, so advancing 30 s reaches the next attempt, which
    // now succeeds.
    clock.advance(30s);
    ASSERT_TRUE(waitUntil([&] { return server.openStreams(kV2) == 1; }));
    server.send(kV2, created("ses_A", "data"));
    ASSERT_TRUE(waitUntil([&] { return store.session("opencode:ses_A") != nullptr; }));
    // Once the good stream has delivered an event, the next failure would again wait only the
    // first delay.
    EXPECT_EQ(stream->retryDelay(), OpenCodeEventStream::kFirstRetryDelay);
}

TEST_F(OpenCodeIntegrationTest, OverlongLineIsDroppedAndTheStreamGoesOn)
{
    attach(server);
    // `sendRaw` writes the frame as given. Its payload is 10 bytes longer than `kMaxLineBytes`, so
    // the whole line is too long.
    server.sendRaw(kV2, "data: {\"type\":\"session.created\",\"data\":{\"x\":\"" +
                            std::string(OpenCodeEventStream::kMaxLineBytes + 10, 'x') + "\"}}\n\n");
    // The event after the overlong line is still read, and exactly one line counts as dropped.
    server.send(kV2, R"({"type":"permission.v2.asked","data":{"id":"per_1","sessionID":"ses_L"}})");
    ASSERT_TRUE(waitUntil([&] { return waitsForUser("opencode:ses_L"); }));
    EXPECT_EQ(adapter->stream(base(), OpenCodeApi::v2)->droppedLines(), 1u);
}

TEST_F(OpenCodeIntegrationTest, StreamWithoutBytesForAMinuteIsMadeAgain)
{
    attach(server);
    // No bytes arrive during the idle timeout, so the v2 stream stops reading.
    clock.advance(OpenCodeEventStream::kIdleTimeout);
    const OpenCodeEventStream* stream = adapter->stream(base(), OpenCodeApi::v2);
    ASSERT_TRUE(waitUntil([&] { return !stream->isReading(); }));
    clock.advance(OpenCodeEventStream::kFirstRetryDelay);
    // After one retry delay the path has seen a second stream request and has a stream open again.
    ASSERT_TRUE(waitUntil([&] { return server.streamRequests(kV2) == 2 && server.openStreams(kV2) >= 1; }));
}

TEST_F(OpenCodeIntegrationTest, ServerOnlyOnIPv6LoopbackIsReachedThere)
{
    // Listens only on IPv6 loopback. The test is skipped where that address cannot be bound.
    ScriptedOpenCodeServer v6(QHostAddress::LocalHostIPv6);
    if (!v6.isListening())
        GTEST_SKIP() << "no IPv6 loopback here";
    attach(v6, false);
    v6.send(
        kOriginal,
        R"({"type":"permission.asked","properties":{"id":"per_6","sessionID":"ses_6","permission":"bash"}})");
    ASSERT_TRUE(waitUntil([&] { return waitsForUser("opencode:ses_6"); }));
    // An "always" grant is posted as `{"reply":"always"}` on the original API.
    ASSERT_TRUE(decide(ControlAction::approve(GrantScope::always), "opencode:ses_6"));
    ASSERT_TRUE(waitUntil([&] { return !v6.posts().empty(); }));
    EXPECT_EQ(v6.posts()[0].path, "/permission/per_6/reply");
    EXPECT_EQ(v6.posts()[0].body, R"({"reply":"always"})");
}

TEST_F(OpenCodeIntegrationTest, ServerGoneEndsItsSessions)
{
    attach(server);
    server.send(kOriginal, created("ses_T", "properties"));
    ASSERT_TRUE(waitUntil([&] { return store.session("opencode:ses_T") != nullptr; }));
    // Discovery now finds no server. Advancing one discovery interval lets the adapter notice,
    // drop the server's sessions and close both of its streams.
    setServers(std::vector<OpenCodeServer>{});
    clock.advance(OpenCodeAdapter::kDiscoveryInterval);
    ASSERT_TRUE(waitUntil([&] { return store.session("opencode:ses_T") == nullptr; }));
    EXPECT_TRUE(adapter->serverBases().empty());
    ASSERT_TRUE(
        waitUntil([&] { return server.openStreams(kOriginal) == 0 && server.openStreams(kV2) == 0; }));
}

} // namespace

TEST_F(OpenCodeIntegrationTest, RedirectsAreNotFollowedByTheStreamNorByAReply)
{
    ScriptedOpenCodeServer elsewhere;
    const std::string elsewhereBase = "http://127.0.0.1:" + std::to_string(elsewhere.port());
    // The server answers with a redirect to `elsewhere`, so `elsewhere` would see any request that
    // followed it.
    server.redirectTo = elsewhereBase;
    setServers(std::vector<OpenCodeServer>{OpenCodeServer{getpid(), server.port(), true}});
    adapter->start();
    ASSERT_TRUE(
        waitUntil([&] { return server.streamRequests(kV2) >= 1 && server.streamRequests(kOriginal) >= 1; }));
    settle();
    EXPECT_EQ(elsewhere.streamRequests(kV2) + elsewhere.streamRequests(kOriginal), 0);

    // Streams that are answered; then the server sends the decision elsewhere.
    server.redirectTo.clear();
    // With redirects off, a full maximum retry delay covers whatever wait the failed streams were
    // in, so they reconnect.
    clock.advance(OpenCodeEventStream::kMaxRetryDelay);
    ASSERT_TRUE(waitUntil([&] { return server.openStreams(kV2) == 1; }));
    server.send(kV2, R"({"type":"permission.v2.asked","data":{"id":"per_1","sessionID":"ses_R"}})");
    ASSERT_TRUE(waitUntil([&] { return waitsForUser("opencode:ses_R"); }));
    // Redirects are turned on again only for the reply.
    server.redirectTo = elsewhereBase;
    ASSERT_TRUE(decide(ControlAction::approve(GrantScope::once), "opencode:ses_R"));
    ASSERT_TRUE(waitUntil([&] { return !server.posts().empty(); }));
    settle();
    EXPECT_TRUE(elsewhere.posts().empty());
    // The redirected reply is not followed and counts as not accepted, so the request stays held,
    // as with a refused reply.
    EXPECT_TRUE(adapter->holdsRequest("opencode:ses_R"));
}

TEST_F(OpenCodeIntegrationTest, AFastStreamIsReadATurnAtATimeWithinItsBuffer)
{
    attach(server);
    const OpenCodeEventStream* stream = adapter->stream(base(), OpenCodeApi::v2);
    // Megabytes of events written at once, as a server that outpaces the main thread does; each
    // moves the session's activity.
    std::string flood;
    std::size_t line = 0;
    // Builds more than 2 MiB of events. `100000 + i` keeps six digits throughout, so every event
    // has the same size and `line` is exact for all of them.
    for (int i = 0; flood.size() < 2u * 1024 * 1024; ++i) {
        const std::string event =
            "data: " +
            std::string(
                R"({"type":"message.part.updated","data":{"sessionID":"ses_F","part":{"type":"tool","tool":"bash","callID":"c","state":{"input":{"command":"ls )") +
            std::to_string(100000 + i) + R"("}}}}})" + "\n\n";
        line = event.size();
        flood += event;
    }
    server.send(kV2, created("ses_F", "data"));
    server.sendRaw(kV2, flood);
    // This request comes after the flood, so it is shown only once all of the flood has been read.
    server.send(kV2, R"({"type":"permission.v2.asked","data":{"id":"per_1","sessionID":"ses_F"}})");

    // Counted between turns of the event loop: a marker posted at the first event of a turn runs
    // only once the stream has let go of the thread.
    std::size_t sinceTurn = 0;
    std::size_t mostInOneTurn = 0;
    std::size_t mostBuffered = 0;
    bool markerPending = false;
    QObject context;
    // Each store change counts as one event read. The first change of a turn queues a marker that
    // resets the count once the event loop gets control back, so `sinceTurn` measures one turn.
    QObject::connect(&store, &SessionStore::sessionsChanged, &context, [&] {
        ++sinceTurn;
        mostInOneTurn = std::max(mostInOneTurn, sinceTurn);
        mostBuffered = std::max(mostBuffered, stream->bufferedBytes());
        if (!markerPending) {
            markerPending = true;
            QMetaObject::invokeMethod(
                &context,
                [&] {
                    markerPending = false;
                    sinceTurn = 0;
                },
                Qt::QueuedConnection);
        }
    });
    ASSERT_TRUE(waitUntil([&] { return waitsForUser("opencode:ses_F"); }, 60s));
    // A turn reads one slice; a notice of new bytes may add a second before the marker runs.
    EXPECT_LE(mostInOneTurn, 2 * (static_cast<std::size_t>(OpenCodeEventStream::kBytesPerTurn) / line + 1));
    // The buffer never exceeds its own limit plus one slice in flight.
    EXPECT_LE(mostBuffered, static_cast<std::size_t>(OpenCodeEventStream::kReadBufferBytes +
                                                     OpenCodeEventStream::kBytesPerTurn));
}
