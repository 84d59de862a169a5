/*
 * Drives SwayWindowSystem over a socket served by FakeSway, which answers each message type with
 * the reply set by reply(), records every request, and can push bytes to the event subscription.
 * The tests cover turning the tree into WindowInfo values, giving empty answers when the
 * compositor is absent, garbled or abandoned, and focusing by container id. They also cover acting
 * on events only once they arrive whole, and deriving each output's work area from its visible
 * workspace, which is read only once a change handler is set. The last test needs a real sway
 * session and skips without one.
 */
#include "Platform/Linux/SwayWindowSystem.h"

#include "support/FakeSway.h"
#include "support/SwaySession.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velquist;

namespace {

using test::FakeSway;

// Keeps the order, so comparisons also check the order that windowsOf and shownWindows return.
std::vector<WindowId> ids(const std::vector<WindowInfo>& windows)
{
    std::vector<WindowId> result;
    for (const auto& window : windows)
        result.push_back(window.id);
    return result;
}

} // namespace

TEST(SwayWindowSystemTest, ReadsWindowsFromTheTree)
{
    test::TemporaryFolder folder;
    FakeSway sway(folder.path());
    // The recorded tree is the fixture whose contents the assertions below spell out.
    sway.reply(SwayWindowSystem::getTree, FakeSway::recordedTree);
    SwayWindowSystem windows(sway.path());
    ASSERT_TRUE(windows.canListWindows());
    EXPECT_TRUE(windows.canActivateWindows());

    // The focused window is container 7, fullscreen at 1920x1080 on desktop 2.
    const auto active = windows.activeWindow();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->id, 7u);
    EXPECT_EQ(active->pid, 103);
    EXPECT_EQ(active->title, "~/work: 3f2a9c1e claude");
    EXPECT_EQ(active->windowClass, "foot");
    EXPECT_EQ(active->desktop, 2u);
    EXPECT_TRUE(active->isFullScreen);
    EXPECT_EQ(active->frame, QRect(0, 0, 1920, 1080));

    // Both windows of one terminal, the most recently focused first, on a workspace not shown.
    EXPECT_EQ(ids(windows.windowsOf(101)), (std::vector<WindowId>{6, 4}));
    EXPECT_EQ(windows.windowsOf(101).front().desktop, 1u);
    const auto xterm = windows.windowsOf(102);
    ASSERT_EQ(xterm.size(), 1u);
    EXPECT_EQ(xterm[0].instance, "xterm");
    EXPECT_EQ(xterm[0].windowClass, "XTerm");
    // A hidden scratchpad window is listed but on no desktop; a window without a title has none.
    ASSERT_EQ(windows.windowsOf(500).size(), 1u);
    EXPECT_EQ(windows.windowsOf(500)[0].desktop, std::nullopt);
    EXPECT_EQ(windows.window(8)->title, std::nullopt);
    EXPECT_TRUE(windows.windowsOf(999).empty());
    // Container 10 is a workspace node in the tree, and window() finds only windows.
    EXPECT_FALSE(windows.window(10)) << "a workspace is no window";

    // Only windows on visible workspaces are shown, 7 then 8; the scratchpad window 500 and the
    // windows of 101 are left out.
    EXPECT_EQ(ids(windows.shownWindows()), (std::vector<WindowId>{7, 8}));
    EXPECT_FALSE(windows.shownWindows()[1].isFullScreen);
}

TEST(SwayWindowSystemTest, AbandonedQueriesAreNotAsked)
{
    test::TemporaryFolder folder;
    FakeSway sway(folder.path());
    sway.reply(SwayWindowSystem::getTree, FakeSway::recordedTree);
    SwayWindowSystem windows(sway.path());
    ASSERT_FALSE(windows.shownWindows().empty());
    // Counts what the reads so far have sent, so the check below proves nothing more goes to the
    // socket.
    const auto asked = sway.requests().size();

    // After abandonQueries, listing gives empty and activate gives false without sending a
    // request.
    windows.abandonQueries();
    EXPECT_TRUE(windows.shownWindows().empty());
    EXPECT_FALSE(windows.activate(7));
    EXPECT_EQ(sway.requests().size(), asked);
}

TEST(SwayWindowSystemTest, AMissingOrGarbledCompositorGivesNothingRatherThanGuesses)
{
    test::TemporaryFolder folder;
    FakeSway sway(folder.path());
    sway.reply(SwayWindowSystem::getTree, FakeSway::recordedTree);
    // With garbled set, no reply can be used, so every query below comes back empty or false.
    sway.garbled = true;
    SwayWindowSystem garbled(sway.path());
    EXPECT_FALSE(garbled.activeWindow());
    // askActiveWindow keeps "no answer" apart from "answered, nothing focused" through its
    // answered flag.
    EXPECT_FALSE(garbled.askActiveWindow().answered) << "no answer is not \"nothing has the focus\"";
    EXPECT_TRUE(garbled.shownWindows().empty());
    EXPECT_FALSE(garbled.activate(7));

    // A path with nothing listening: the connection fails, so watching is not offered and lists
    // are empty.
    SwayWindowSystem gone((folder.path() / "nothing.sock").string());
    EXPECT_FALSE(gone.canWatchActiveWindow());
    EXPECT_TRUE(gone.windowsOf(101).empty());

    // An empty path claims none of the capabilities.
    SwayWindowSystem none("");
    EXPECT_FALSE(none.canListWindows());
    EXPECT_FALSE(none.canActivateWindows());
    EXPECT_FALSE(none.canWatchActiveWindow());
}

TEST(SwayWindowSystemTest, ActivatesByContainerIdAndReportsTheCompositorsAnswer)
{
    test::TemporaryFolder folder;
    FakeSway sway(folder.path());
    SwayWindowSystem windows(sway.path());
    // Each reply() sets the answer to the next runCommand; the second one makes activate report
    // failure.
    sway.reply(SwayWindowSystem::runCommand, R"([{"success": true}])");
    EXPECT_TRUE(windows.activate(4));
    sway.reply(SwayWindowSystem::runCommand, R"([{"success": false, "error": "No matching node."}])");
    EXPECT_FALSE(windows.activate(99));
    // Id 0 sends no request, which is why exactly two were recorded.
    EXPECT_FALSE(windows.activate(0));
    const auto requests = sway.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The command is the criteria [con_id=N] followed by focus, sent as a runCommand message.
    EXPECT_EQ(requests[0],
              std::pair(std::uint32_t{SwayWindowSystem::runCommand}, std::string("[con_id=4] focus")));
    EXPECT_EQ(requests[1].second, "[con_id=99] focus");
}

TEST(SwayWindowSystemTest, FollowsWindowEventsFromItsSubscription)
{
    test::TemporaryFolder folder;
    FakeSway sway(folder.path());
    SwayWindowSystem windows(sway.path());
    // Watching opens its own subscription; the test waits until the fake has received it.
    ASSERT_TRUE(windows.canWatchActiveWindow());
    ASSERT_TRUE(test::waitUntil([&] { return sway.subscribed(); }));
    // The subscription asks for exactly these four event kinds, in this order.
    EXPECT_EQ(sway.subscribedTo(), R"(["window","workspace","output","barconfig_update"])");
    QSignalSpy active(&windows, &WindowSystem::activeWindowChanged);
    QSignalSpy stacking(&windows, &WindowSystem::stackingChanged);

    const std::uint32_t windowEvent = 0x80000003u;
    const std::uint32_t workspaceEvent = 0x80000000u;
    // One event cut in two writes counts once, when it is whole.
    const std::string focus =
        SwayWindowSystem::frame(windowEvent, R"({"change": "focus", "container": {"id": 4}})");
    // The first 9 bytes alone are not a whole frame, so activeWindowChanged must not fire yet.
    sway.send(focus.substr(0, 9));
    test::settle();
    EXPECT_EQ(active.count(), 0);
    sway.send(focus.substr(9));
    // A window focus event raises activeWindowChanged but not stackingChanged.
    ASSERT_TRUE(test::waitUntil([&] { return active.count() == 1; }));
    EXPECT_EQ(stacking.count(), 0);

    // Three frames arrive in one write and must be split apart; together they raise
    // stackingChanged twice and activeWindowChanged once more.
    sway.send(SwayWindowSystem::frame(windowEvent, R"({"change": "fullscreen_mode"})") +
              SwayWindowSystem::frame(windowEvent, R"({"change": "title"})") +
              SwayWindowSystem::frame(workspaceEvent, R"({"change": "focus"})"));
    ASSERT_TRUE(test::waitUntil([&] { return stacking.count() == 2; }));
    EXPECT_EQ(active.count(), 2) << "a title change is no change of window";
}

TEST(SwayWindowSystemTest, EachOutputsWorkAreaIsItsVisibleWorkspace)
{
    // Two active outputs and an inactive DP-2 with an empty rectangle, which yields no work area
    // in any row.
    const auto outputs = nlohmann::json::parse(R"([
        {"name": "eDP-1", "active": true, "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}},
        {"name": "HDMI-A-1", "active": true, "rect": {"x": 1920, "y": 0, "width": 2560, "height": 1440}},
        {"name": "DP-2", "active": false, "rect": {"x": 0, "y": 0, "width": 0, "height": 0}}])");
    struct Case
    {
        const char* name;
        const char* workspaces;
        std::vector<WorkArea> areas;
    };
    // Each work area pairs an output's rectangle with its visible workspace's rectangle; hidden
    // workspaces are ignored, and an output with no visible workspace keeps its full rectangle, as
    // the "{}" row shows for both outputs.
    const Case cases[] = {
        {"a bar along the top of the first output only",
         R"([{"name": "1", "output": "eDP-1", "visible": true,
              "rect": {"x": 0, "y": 30, "width": 1920, "height": 1050}},
             {"name": "2", "output": "eDP-1", "visible": false,
              "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}},
             {"name": "3", "output": "HDMI-A-1", "visible": true,
              "rect": {"x": 1920, "y": 0, "width": 2560, "height": 1440}}])",
         {{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050)},
          {QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1440)}}},
        {"a bar along the bottom",
         R"([{"name": "1", "output": "eDP-1", "visible": true,
              "rect": {"x": 0, "y": 0, "width": 1920, "height": 1050}}])",
         {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1050)},
          {QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1440)}}},
        {"no workspaces answered",
         "{}",
         {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)},
          {QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1440)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SwayWindowSystem::workAreasFrom(outputs, nlohmann::json::parse(c.workspaces)), c.areas);
    }
    // An outputs answer that is an object rather than a list yields no work areas at all.
    EXPECT_TRUE(SwayWindowSystem::workAreasFrom(nlohmann::json::parse(R"({"error": 1})"), {}).empty());
}

TEST(SwayWindowSystemTest, FollowsTheWorkAreasOnceFollowed)
{
    test::TemporaryFolder folder;
    FakeSway sway(folder.path());
    sway.reply(
        SwayWindowSystem::getOutputs,
        R"([{"name": "eDP-1", "active": true, "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}}])");
    sway.reply(
        SwayWindowSystem::getWorkspaces,
        R"([{"output": "eDP-1", "visible": true, "rect": {"x": 0, "y": 30, "width": 1920, "height": 1050}}])");
    SwayWindowSystem windows(sway.path());
    ASSERT_TRUE(test::waitUntil([&] { return sway.subscribed(); }));
    EXPECT_TRUE(windows.canReadWorkAreas());
    const auto outputReads = [&] {
        const auto requests = sway.requests();
        return std::count_if(requests.begin(), requests.end(), [](const auto& request) {
            return request.first == SwayWindowSystem::getOutputs;
        });
    };
    EXPECT_EQ(outputReads(), 0) << "nothing is read before someone follows the work areas";
    int changes = 0;
    // Setting a handler starts following; workAreas() then reads outputs and workspaces from the
    // fake.
    windows.setChangeHandler([&] { ++changes; });
    EXPECT_EQ(windows.workAreas(),
              (std::vector<WorkArea>{{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050)}}));

    // The bar goes: sway says its configuration changed.
    sway.reply(
        SwayWindowSystem::getWorkspaces,
        R"([{"output": "eDP-1", "visible": true, "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}}])");
    // The fake now answers workspaces with the full height, so the handler fires and the next
    // workAreas() reads the bar's strip as gone.
    sway.send(SwayWindowSystem::frame(0x80000004u, R"({"id": "bar-0", "mode": "invisible"})"));
    ASSERT_TRUE(test::waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(windows.workAreas(),
              (std::vector<WorkArea>{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)}}));
    // An empty handler stops following.
    windows.setChangeHandler({});
}

TEST(SwayWindowSystemTest, ASwaybarAlongTheTopIsLeftOutOfTheOutputsWorkArea)
{
    // SwaySession starts a real sway with this bar configuration; without one the test is skipped.
    test::SwaySession session("bar {\n    position top\n}\n");
    if (!session.isRunning())
        GTEST_SKIP() << session.failure();
    const auto output = session.outputRect();
    ASSERT_TRUE(output.has_value());
    // The bar starts after the compositor: each try reads afresh, as a new follower does.
    std::vector<WorkArea> areas;
    // Each try builds a fresh SwayWindowSystem and sets a handler before reading, since work areas
    // are read only while followed.
    const bool barTaken = test::waitUntil([&] {
        SwayWindowSystem windows(session.socketPath());
        windows.setChangeHandler([] {});
        areas = windows.workAreas();
        windows.setChangeHandler({});
        return areas.size() == 1 && areas.front().area.top() > output->top();
    });
    ASSERT_TRUE(barTaken) << "the bar never took its strip";
    EXPECT_EQ(areas.front().screen, *output);
    const QRect area = areas.front().area;
    // The strip must be between 10 and 60 pixels high, the size of a bar rather than a whole
    // screen.
    EXPECT_GT(area.top() - output->top(), 10);
    EXPECT_LT(area.top() - output->top(), 60);
    // The gaps around the workspace are no panel of the desktop.
    EXPECT_EQ(area.left(), output->left());
    EXPECT_EQ(area.right(), output->right());
    EXPECT_EQ(area.bottom(), output->bottom());
}
