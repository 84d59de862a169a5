/*
 * Drives CompositorFrontmostApplication against a fake compositor on a socket in a temporary
 * folder. Each test scripts the tree reply, sends focus or close events, and waits for the tracked
 * window and its process id to follow. The helpers build a one-workspace tree of two windows and
 * pick the command requests out of everything sent. A ManualScheduler handed in as the retry hook
 * lets one test count and step the retries that follow unusable replies.
 */
#include "Platform/Linux/CompositorFrontmostApplication.h"

#include "Platform/Linux/SwayWindowSystem.h"
#include "support/FakeSway.h"
#include "support/ManualScheduler.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QCoreApplication>
#include <algorithm>
#include <gtest/gtest.h>

using namespace velquist;
using test::FakeSway;

namespace {

// One workspace of two windows, `focused` the one with the focus.
std::string treeFocusing(int focused)
{
    // Windows 4 and 7 get process ids 100 + id, so 104 and 107; passing 0 focuses neither window.
    std::string nodes;
    for (const int id : {4, 7}) {
        nodes += std::string(nodes.empty() ? "" : ",") + R"({"id": )" + std::to_string(id) +
                 R"(, "type": "con", "pid": )" + std::to_string(100 + id) +
                 R"(, "app_id": "foot", "focused": )" + (id == focused ? "true" : "false") +
                 R"(, "visible": true, "nodes": []})";
    }
    // The tree is a root holding one workspace that holds the two windows.
    return R"({"id": 1, "type": "root", "nodes": [{"id": 10, "type": "workspace", "name": "1", "num": 1, "nodes": [)" +
           nodes + "]}]}";
}

// The commands the compositor was sent, in order.
std::vector<std::string> commands(const FakeSway& sway)
{
    std::vector<std::string> result;
    // requests() gives (type, payload) pairs in the order received; only run-command payloads are
    // kept, so tree reads are dropped.
    for (const auto& [type, payload] : sway.requests()) {
        if (type == SwayWindowSystem::runCommand)
            result.push_back(payload);
    }
    return result;
}

} // namespace

TEST(CompositorFrontmostApplicationTest, FollowsTheFocusEventsOfTheCompositor)
{
    test::TemporaryFolder folder;
    FakeSway sway(folder.path());
    sway.reply(SwayWindowSystem::getTree, treeFocusing(7));
    SwayWindowSystem windows(sway.path());
    ASSERT_TRUE(test::waitUntil([&] { return sway.subscribed(); }));
    CompositorFrontmostApplication frontmost(windows);
    ASSERT_TRUE(frontmost.canTellFrontmost());
    EXPECT_TRUE(frontmost.canReturnFocus());

    // The first tree read comes without any event; its focused window 7 maps to pid 107.
    ASSERT_TRUE(test::waitUntil([&] { return frontmost.activeWindow() == 7u; }));
    EXPECT_EQ(frontmost.frontmostPid(), 107);

    // The reply is set before the event so the tree read that the event brings sees window 4
    // focused.
    sway.reply(SwayWindowSystem::getTree, treeFocusing(4));
    sway.send(SwayWindowSystem::frame(0x80000003u, R"({"change": "focus"})"));
    ASSERT_TRUE(test::waitUntil([&] { return frontmost.activeWindow() == 4u; }));
    EXPECT_EQ(frontmost.frontmostPid(), 104);

    sway.reply(SwayWindowSystem::getTree, treeFocusing(0));
    sway.send(SwayWindowSystem::frame(0x80000003u, R"({"change": "close"})"));
    // With no window focused, activeWindow becomes empty and frontmostPid has no value.
    ASSERT_TRUE(test::waitUntil([&] { return !frontmost.activeWindow(); }));
    EXPECT_FALSE(frontmost.frontmostPid());
}

TEST(CompositorFrontmostApplicationTest, AReadTheCompositorDidNotAnswerKeepsTheWindowAndAsksAgain)
{
    test::TemporaryFolder folder;
    FakeSway sway(folder.path());
    sway.reply(SwayWindowSystem::getTree, treeFocusing(7));
    SwayWindowSystem windows(sway.path());
    ASSERT_TRUE(test::waitUntil([&] { return sway.subscribed(); }));
    test::ManualScheduler scheduler;
    // The retry hook is given a delay and a callback; sending it to the scheduler makes each retry
    // wait for advance instead of real time.
    CompositorFrontmostApplication frontmost(
        windows, [&scheduler](auto delay, auto ask) { scheduler.schedule(delay, std::move(ask)); });
    ASSERT_TRUE(test::waitUntil([&] { return frontmost.activeWindow() == 7u; }));
    // Counts the tree requests so far, projecting each request pair onto its type.
    const auto trees = [&sway] {
        return std::ranges::count(sway.requests(), SwayWindowSystem::getTree,
                                  &std::pair<std::uint32_t, std::string>::first);
    };

    // The focus moves, and the read it brings gets no answer it can use: that says nothing of the
    // focus, so the window read last stays until an answer comes.
    sway.reply(SwayWindowSystem::getTree, treeFocusing(4));
    // With garbled set the fake gives no usable answer, so the read that the focus event brings
    // fails.
    sway.garbled = true;
    sway.send(SwayWindowSystem::frame(0x80000003u, R"({"change": "focus"})"));
    // One failed read leaves one retry pending, and window 7 with pid 107 stays as it was.
    ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() == 1; })) << "not asked again";
    EXPECT_EQ(frontmost.activeWindow(), 7u);
    EXPECT_EQ(frontmost.frontmostPid(), 107);
    scheduler.advance(CompositorFrontmostApplication::askAgainAfter);
    // A retry that is still garbled schedules the next one, so exactly one is pending at a time.
    ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() == 1; }));
    EXPECT_EQ(frontmost.activeWindow(), 7u);

    sway.garbled = false;
    scheduler.advance(CompositorFrontmostApplication::askAgainAfter);
    // Once the fake answers properly, the pending retry reads window 4.
    ASSERT_TRUE(test::waitUntil([&] { return frontmost.activeWindow() == 4u; }));
    EXPECT_EQ(frontmost.frontmostPid(), 104);

    // A compositor that never answers is asked again only so often after each change it reports.
    const auto before = trees();
    sway.garbled = true;
    sway.send(SwayWindowSystem::frame(0x80000003u, R"({"change": "focus"})"));
    // Each of the maxAsksAgain retries is awaited and run. Together with the read the event itself
    // brought, that makes maxAsksAgain + 1 tree reads; a limit of 3, for example, would give 4.
    for (int ask = 1; ask <= CompositorFrontmostApplication::maxAsksAgain; ++ask) {
        ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() == 1; })) << ask;
        scheduler.advance(CompositorFrontmostApplication::askAgainAfter);
    }
    ASSERT_TRUE(test::waitUntil(
        [&] { return trees() == before + CompositorFrontmostApplication::maxAsksAgain + 1; }));
    // An answer after that comes with the next change; the last unanswered read asked for nothing more.
    sway.garbled = false;
    sway.reply(SwayWindowSystem::getTree, treeFocusing(0));
    sway.send(SwayWindowSystem::frame(0x80000003u, R"({"change": "close"})"));
    ASSERT_TRUE(test::waitUntil([&] { return !frontmost.activeWindow(); }));
    QCoreApplication::processEvents();
    // After the limit no retry is left pending, and the close event's successful read schedules
    // none.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(CompositorFrontmostApplicationTest, HandsFocusBackWithoutTheCallerWaitingForTheCompositor)
{
    test::TemporaryFolder folder;
    FakeSway sway(folder.path());
    sway.reply(SwayWindowSystem::getTree, treeFocusing(7));
    sway.reply(SwayWindowSystem::runCommand, R"([{"success": true}])");
    SwayWindowSystem windows(sway.path());
    CompositorFrontmostApplication frontmost(windows);
    ASSERT_TRUE(test::waitUntil([&] { return frontmost.activeWindow() == 7u; }));

    // The compositor stalls on the request: the main thread goes on with its queue meanwhile.
    sway.hold();
    // activate returns at once: the queued lambda runs while the fake still holds the request,
    // which holdsWaitingClient confirms.
    frontmost.activate(4);
    bool queuedRan = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(test::waitUntil([&] { return queuedRan && sway.holdsRequest(); }));
    EXPECT_TRUE(sway.holdsWaitingClient()) << "the queued call ran while the request was still unanswered";

    // Requests made meanwhile fold into the last one.
    frontmost.activate(5);
    frontmost.activate(7);
    sway.release();
    ASSERT_TRUE(test::waitUntil([&] { return commands(sway).size() == 2; }));
    EXPECT_EQ(commands(sway), (std::vector<std::string>{"[con_id=4] focus", "[con_id=7] focus"}));
}

TEST(CompositorFrontmostApplicationTest, WithoutTheCompositorsEventsNothingIsToldOrAsked)
{
    test::TemporaryFolder folder;
    // The socket path does not exist, so the window system has no compositor to read from or
    // subscribe to.
    SwayWindowSystem gone((folder.path() / "nothing.sock").string());
    CompositorFrontmostApplication frontmost(gone);
    EXPECT_FALSE(frontmost.canTellFrontmost());
    EXPECT_FALSE(frontmost.canReturnFocus());
    EXPECT_FALSE(frontmost.activeWindow());
    // activate must still return with no compositor, and nothing becomes frontmost.
    frontmost.activate(4);
    EXPECT_FALSE(frontmost.frontmostPid());
}
