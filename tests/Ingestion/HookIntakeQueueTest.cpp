#include "Ingestion/HookIntakeQueue.h"
#include "Ingestion/SocketConnection.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velquist;
using Name = HookEvent::Name;

namespace {

HookEvent event(Name name, const std::string& session, const std::string& tool = "Bash",
                std::optional<std::string> agent = std::nullopt)
{
    HookEvent made;
    made.name = name;
    made.sessionID = session;
    if (name == Name::preToolUse || name == Name::postToolUse || name == Name::permissionRequest)
        made.toolName = tool;
    made.agentID = std::move(agent);
    return made;
}

std::vector<std::uint64_t> ids(const HookIntakeQueue::Batch& batch)
{
    std::vector<std::uint64_t> taken;
    for (const auto& delivery : batch.deliveries)
        taken.push_back(delivery.id);
    return taken;
}

// Both ends of a connection: the queue owns one, the test watches the other for its close.
struct Pair
{
    Pair()
    {
        int ends[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
        connection = std::make_shared<SocketConnection>(FileDescriptor(ends[0]));
        peer = ends[1];
    }
    ~Pair() { ::close(peer); }
    bool peerSeesClose() const
    {
        char byte = 0;
        return ::recv(peer, &byte, 1, MSG_DONTWAIT) == 0;
    }
    std::shared_ptr<SocketConnection> connection;
    int peer = -1;
};

} // namespace

// Events of one session, pushed in order with ids 1, 2, ...: what is delivered; the rest were merged
// away and wait no more.
TEST(HookIntakeQueueTest, ToolEventsOfASessionMergeAndTransitionsStay)
{
    struct Case
    {
        const char* what;
        std::vector<HookEvent> pushed;
        std::vector<std::uint64_t> delivered;
    };
    HookEvent question = event(Name::preToolUse, "s", "AskUserQuestion");
    HookEvent plan = event(Name::preToolUse, "s", "ExitPlanMode");
    const std::vector<Case> cases = {
        {"starts of tools: the latest wins",
         {event(Name::preToolUse, "s"), event(Name::preToolUse, "s"), event(Name::preToolUse, "s")},
         {3}},
        {"start and end alternate: the latest of each, in order",
         {event(Name::preToolUse, "s"), event(Name::postToolUse, "s"), event(Name::preToolUse, "s"),
          event(Name::postToolUse, "s")},
         {3, 4}},
        {"an end of another tool does not replace the end that settles a held request",
         {event(Name::postToolUse, "s", "Read"), event(Name::postToolUse, "s", "Bash")},
         {1, 2}},
        {"transitions are never merged",
         {event(Name::sessionStart, "s"), event(Name::userPromptSubmit, "s"), event(Name::stop, "s"),
          event(Name::userPromptSubmit, "s"), event(Name::stop, "s"), event(Name::sessionEnd, "s")},
         {1, 2, 3, 4, 5, 6}},
        {"a transition between tool events keeps both sides",
         {event(Name::preToolUse, "s"), event(Name::stop, "s"), event(Name::preToolUse, "s")},
         {1, 2, 3}},
        {"questions and plans stay",
         {question, event(Name::preToolUse, "s"), plan, event(Name::preToolUse, "s")},
         {1, 2, 3, 4}},
        {"a subagent's tools do not replace the session's own",
         {event(Name::preToolUse, "s"), event(Name::preToolUse, "s", "Bash", "agent-1"),
          event(Name::preToolUse, "s")},
         {1, 2, 3}},
    };
    for (const auto& testCase : cases) {
        HookIntakeQueue queue;
        std::uint64_t id = 0;
        for (const auto& pushed : testCase.pushed)
            queue.push(++id, pushed);
        const auto batch = queue.take(1000);
        EXPECT_EQ(ids(batch), testCase.delivered) << testCase.what;
        EXPECT_EQ(queue.eventCount(), 0u) << testCase.what;
    }
}

TEST(HookIntakeQueueTest, AMergedEventKeepsWhatTheOlderToldOfTheTerminal)
{
    HookIntakeQueue queue;
    HookEvent first = event(Name::preToolUse, "s");
    first.cwd = "/project";
    first.tty = "pts/4";
    first.ancestorPIDs = {10, 1};
    HookEvent second = event(Name::preToolUse, "s");
    second.cwd = "/project/sub";
    queue.push(1, first);
    queue.push(2, second);
    const auto batch = queue.take(10);
    ASSERT_EQ(batch.deliveries.size(), 1u);
    EXPECT_EQ(batch.deliveries[0].event.cwd, "/project/sub");
    EXPECT_EQ(batch.deliveries[0].event.tty, "pts/4");
    EXPECT_EQ(batch.deliveries[0].event.ancestorPIDs, (std::vector<int>{10, 1}));
}

TEST(HookIntakeQueueTest, ADecisionGoesAheadOfOtherSessionsButAfterItsOwnEvents)
{
    HookIntakeQueue queue;
    for (int i = 0; i < 100; ++i)
        queue.push(static_cast<std::uint64_t>(i + 1),
                   event(Name::sessionStart, "other-" + std::to_string(i)));
    queue.push(500, event(Name::userPromptSubmit, "mine"));
    queue.push(501, event(Name::preToolUse, "mine"));
    Pair pair;
    HookEvent request = event(Name::permissionRequest, "mine");
    request.decisionID = "d";
    queue.pushDecision(502, request, pair.connection);

    const auto first = queue.take(3);
    EXPECT_EQ(ids(first), (std::vector<std::uint64_t>{500, 501, 502}));
    ASSERT_TRUE(first.deliveries.back().connection);
    EXPECT_TRUE(first.more);
    // The others follow, oldest first, a batch at a time.
    const auto second = queue.take(10);
    EXPECT_EQ(second.deliveries.front().id, 1u);
    EXPECT_EQ(second.deliveries.size(), 10u);
}

// The parser pool ends parses in any order: the request may be queued before the tool start its
// agent sent just before it, and other sessions' events may come in between. Ids are the order the
// requests ended in.
TEST(HookIntakeQueueTest, ARequestNeverOvertakesItsSessionsEarlierEventsWhateverOrderParsesEnd)
{
    HookEvent request = event(Name::permissionRequest, "mine");
    request.decisionID = "d";
    struct Step
    {
        std::uint64_t id;
        bool decision;
    };
    // 1: another session's start, 2: my tool start, 3: my request, 4: another session's tool start.
    const std::vector<std::vector<Step>> pushOrders = {
        {{3, true}, {2, false}, {1, false}, {4, false}}, {{3, true}, {4, false}, {1, false}, {2, false}},
        {{4, false}, {3, true}, {2, false}, {1, false}}, {{1, false}, {3, true}, {2, false}, {4, false}},
        {{2, false}, {3, true}, {4, false}, {1, false}},
    };
    for (const auto& order : pushOrders) {
        HookIntakeQueue queue;
        for (std::uint64_t id = 1; id <= 4; ++id)
            queue.admit(id);
        Pair pair;
        std::vector<std::uint64_t> delivered;
        std::string what;
        for (const Step& step : order) {
            what += std::to_string(step.id) + ' ';
            if (step.decision)
                queue.pushDecision(step.id, request, pair.connection);
            else if (step.id == 2)
                queue.push(step.id, event(Name::preToolUse, "mine"));
            else
                queue.push(step.id, event(step.id == 1 ? Name::sessionStart : Name::preToolUse, "other"));
            // The main thread takes between any two parses.
            for (const auto& delivery : queue.take(1000).deliveries)
                delivered.push_back(delivery.id);
        }
        const auto mine = std::find(delivered.begin(), delivered.end(), 2u);
        const auto asked = std::find(delivered.begin(), delivered.end(), 3u);
        ASSERT_EQ(delivered.size(), 4u) << what;
        EXPECT_LT(mine, asked) << "pushed " << what;
        EXPECT_LT(std::find(delivered.begin(), delivered.end(), 1u),
                  std::find(delivered.begin(), delivered.end(), 4u))
            << "pushed " << what;
    }
}

TEST(HookIntakeQueueTest, NothingWaitsBehindARequestThatCouldNotBeParsed)
{
    HookIntakeQueue queue;
    queue.admit(1);
    queue.admit(2);
    EXPECT_FALSE(queue.push(2, event(Name::sessionStart, "a")));
    EXPECT_TRUE(queue.take(10).deliveries.empty());
    EXPECT_TRUE(queue.abandon(1));
    EXPECT_EQ(ids(queue.take(10)), (std::vector<std::uint64_t>{2}));
}

// A request waiting behind other sessions' backlog is taken by a turn that only looks for requests,
// and its session's later events stay queued behind it.
TEST(HookIntakeQueueTest, TakingRequestsLeavesTheBacklogAndLaterEventsInPlace)
{
    HookIntakeQueue queue;
    for (std::uint64_t id = 1; id <= 50; ++id)
        queue.push(id, event(Name::sessionStart, "other-" + std::to_string(id)));
    queue.push(51, event(Name::preToolUse, "mine"));
    Pair pair;
    HookEvent request = event(Name::permissionRequest, "mine");
    request.decisionID = "d";
    queue.pushDecision(52, request, pair.connection);
    queue.push(53, event(Name::notification, "mine"));
    const auto decisions = queue.takeDecisions();
    EXPECT_EQ(ids(decisions), (std::vector<std::uint64_t>{51, 52}));
    EXPECT_TRUE(decisions.more);
    EXPECT_EQ(queue.eventCount(), 51u);
    const auto rest = queue.take(1000);
    EXPECT_EQ(rest.deliveries.back().id, 53u);
    EXPECT_EQ(queue.sessionCount(), 0u);
}

TEST(HookIntakeQueueTest, MergingLeavesOneSessionInTheOrderOnce)
{
    HookIntakeQueue queue;
    for (std::uint64_t id = 1; id <= 1000; ++id)
        queue.push(id, event(Name::preToolUse, "busy"));
    EXPECT_EQ(queue.eventCount(), 1u);
    EXPECT_EQ(queue.sessionCount(), 1u);
    EXPECT_EQ(ids(queue.take(10)), (std::vector<std::uint64_t>{1000}));
    EXPECT_EQ(queue.sessionCount(), 0u);
    const HookIntakeQueue::Tally tally = queue.tally();
    EXPECT_EQ(tally.handedOut, 1u);
    EXPECT_EQ(tally.merged, 999u);
    EXPECT_EQ(tally.refused, 0u);
}

// Busy sessions whose tool events merge, taken a little at a time and around a request: a session
// stays in the order while it has events waiting and only then, whatever merged into what.
TEST(HookIntakeQueueTest, MergesLeaveNoStaleSessionsInTheOrder)
{
    HookIntakeQueue queue;
    std::uint64_t id = 0;
    Pair pair;
    for (int round = 0; round < 200; ++round) {
        for (const char* session : {"a", "b", "c"}) {
            queue.push(++id, event(Name::preToolUse, session, "Read"));
            queue.push(++id, event(Name::postToolUse, session, "Read"));
            queue.push(++id, event(Name::preToolUse, session, round % 2 ? "Read" : "Edit"));
        }
        EXPECT_EQ(queue.sessionCount(), 3u) << "round " << round;
        EXPECT_LE(queue.eventCount(), 6u) << "round " << round;
        if (round == 100) {
            HookEvent request = event(Name::permissionRequest, "b");
            request.decisionID = "d";
            queue.pushDecision(++id, request, pair.connection);
            // The request takes its session's events with it; the session has none left.
            queue.takeDecisions();
            EXPECT_EQ(queue.sessionCount(), 2u);
            queue.push(++id, event(Name::preToolUse, "b"));
        }
        if (round % 50 == 49) {
            // One session's worth at a time.
            queue.take(1);
            EXPECT_EQ(queue.sessionCount(), 2u) << "round " << round;
        }
    }
    queue.take(1000);
    EXPECT_EQ(queue.sessionCount(), 0u);
    EXPECT_EQ(queue.eventCount(), 0u);
}

TEST(HookIntakeQueueTest, TheQueueIsBoundedAndARequestItCannotHoldIsPassedBack)
{
    HookIntakeQueue queue(HookIntakeQueue::Limits{.maxEvents = 3, .maxBytes = 64 * 1024, .maxDecisions = 1});
    HookIntakeQueue::Outcome outcome{};
    queue.push(1, event(Name::preToolUse, "a"), &outcome);
    queue.push(2, event(Name::preToolUse, "b"), &outcome);
    queue.push(3, event(Name::preToolUse, "c"), &outcome);
    EXPECT_EQ(outcome, HookIntakeQueue::Outcome::queued);
    queue.push(4, event(Name::preToolUse, "x"), &outcome);
    EXPECT_EQ(outcome, HookIntakeQueue::Outcome::refused);
    // A full queue still takes what merges into what it holds.
    queue.push(5, event(Name::preToolUse, "c"), &outcome);
    EXPECT_EQ(outcome, HookIntakeQueue::Outcome::merged);
    EXPECT_EQ(queue.eventCount(), 3u);
    // Starts, prompts and stops are bounded by the bytes they hold, not by their number.
    for (std::uint64_t id = 10; id < 40; ++id) {
        const Name name = id % 3 == 0   ? Name::sessionStart
                          : id % 3 == 1 ? Name::userPromptSubmit
                                        : Name::stop;
        queue.push(id, event(name, "s" + std::to_string(id)), &outcome, 100);
        EXPECT_EQ(outcome, HookIntakeQueue::Outcome::queued);
    }
    queue.push(40, event(Name::sessionStart, "huge"), &outcome, 64 * 1024);
    EXPECT_EQ(outcome, HookIntakeQueue::Outcome::refused);
    EXPECT_EQ(queue.refusedCount(), 2u);

    Pair held;
    Pair passedBack;
    HookEvent request = event(Name::permissionRequest, "z");
    request.decisionID = "d";
    queue.pushDecision(6, request, held.connection, &outcome);
    EXPECT_EQ(outcome, HookIntakeQueue::Outcome::queued);
    queue.pushDecision(7, request, passedBack.connection, &outcome);
    EXPECT_EQ(outcome, HookIntakeQueue::Outcome::refused);
    // Closed without a reply: the hook client falls back as when the application is away.
    EXPECT_TRUE(passedBack.peerSeesClose());
    EXPECT_FALSE(held.peerSeesClose());
    EXPECT_EQ(queue.decisionCount(), 1u);

    queue.clear();
    EXPECT_TRUE(held.peerSeesClose());
    EXPECT_EQ(queue.eventCount(), 0u);
}

TEST(HookIntakeQueueTest, OnlyThePushThatFindsTheQueueIdleAsksForATake)
{
    HookIntakeQueue queue;
    EXPECT_TRUE(queue.push(1, event(Name::sessionStart, "a")));
    EXPECT_FALSE(queue.push(2, event(Name::sessionStart, "b")));
    const auto batch = queue.take(1);
    EXPECT_TRUE(batch.more);
    EXPECT_FALSE(queue.push(4, event(Name::sessionStart, "c")));
    EXPECT_FALSE(queue.take(10).more);
    EXPECT_TRUE(queue.push(5, event(Name::sessionStart, "d")));
}

// While the taker gathers, only a decision asks for a take. An event that comes between the
// taker's last empty take and the end of its gathering is not left waiting: ending the gathering
// asks for the take it missed.
TEST(HookIntakeQueueTest, WhileGatheringOnlyADecisionAsksForATakeAndEndingItMissesNothing)
{
    HookIntakeQueue queue;
    queue.startGathering();
    EXPECT_FALSE(queue.push(1, event(Name::sessionStart, "a")));
    EXPECT_TRUE(queue.pushDecision(2, event(Name::permissionRequest, "b"), nullptr));
    EXPECT_FALSE(queue.pushDecision(3, event(Name::permissionRequest, "c"), nullptr)) << "a take is asked";
    EXPECT_EQ(ids(queue.take(10)), (std::vector<std::uint64_t>{2, 3, 1}));

    EXPECT_TRUE(queue.take(10).deliveries.empty());
    EXPECT_FALSE(queue.push(4, event(Name::stop, "a")));
    EXPECT_TRUE(queue.stopGathering());
    EXPECT_EQ(ids(queue.take(10)), (std::vector<std::uint64_t>{4}));

    // Ended with nothing waiting, the next event asks for a take as before.
    queue.startGathering();
    EXPECT_FALSE(queue.stopGathering());
    EXPECT_TRUE(queue.push(5, event(Name::stop, "b")));
}
