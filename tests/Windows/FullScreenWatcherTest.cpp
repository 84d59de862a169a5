#include "Windows/FullScreenWatcher.h"

#include "Windows/PanelWorld.h"
#include "support/ManualScheduler.h"
#include "support/WaitUntil.h"

#include <QThreadPool>
#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono_literals;
using test::PanelWorld;

namespace {

WindowInfo windowAt(WindowId id, QRect frame)
{
    WindowInfo window = test::RecordingWindowSystem::makeWindow(id, 10, "w");
    window.frame = frame;
    return window;
}

const ScreenInfo kLeft = PanelWorld::screen("eDP-1", {0, 0, 1440, 900});
const ScreenInfo kRight = PanelWorld::screen("HDMI-1", {1440, 0, 1920, 1080});

} // namespace

TEST(FullScreenWatcherTest, AWindowCoversAScreenWhenItSpansItWithinTwoPixels)
{
    struct Case
    {
        const char* name;
        QRect frame;
        bool coversLeft;
    };
    const Case cases[] = {
        {"exactly the screen", {0, 0, 1440, 900}, true},
        {"larger than the screen", {-10, -10, 1460, 920}, true},
        {"two short on every side", {2, 2, 1436, 896}, true},
        {"three short at the top", {0, 3, 1440, 897}, false},
        {"three short at the right", {0, 0, 1437, 900}, false},
        {"a zoomed window below a top bar", {0, 28, 1440, 872}, false},
        {"on the other screen", {1440, 0, 1920, 1080}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto covered = FullScreenWatcher::covered({kLeft, kRight}, {windowAt(1, c.frame)});
        EXPECT_EQ(covered.contains(PanelWorld::idOf(kLeft)), c.coversLeft);
    }
}

TEST(FullScreenWatcherTest, AScaledScreenIsCoveredByAWindowOfItsDevicePixels)
{
    // 3840x2160 at 200 %: the desktop sees 1920x1080, the server's windows count 3840x2160.
    ScreenInfo scaled = PanelWorld::screen("eDP-1", {0, 0, 1920, 1080});
    scaled.devicePixelRatio = 2;
    EXPECT_TRUE(FullScreenWatcher::covered({scaled}, {windowAt(1, {0, 0, 3840, 2160})})
                    .contains(PanelWorld::idOf(scaled)));
    EXPECT_TRUE(FullScreenWatcher::covered({scaled}, {windowAt(1, {0, 0, 1920, 1080})}).empty())
        << "a quarter of the screen covers nothing";
}

TEST(FullScreenWatcherTest, FollowsTheStackingWhileWatchingAndReportsOnlyChanges)
{
    test::RecordingScreenProvider screens;
    screens.attached = {kLeft, kRight};
    test::RecordingWindowSystem windows;
    test::ManualScheduler scheduler;
    QThreadPool workers;
    int changes = 0;
    FullScreenWatcher watcher(
        windows, screens, [&] { ++changes; }, workers, scheduler);

    windows.restack({windowAt(1, kRight.geometry)});
    test::drain(workers);
    EXPECT_TRUE(watcher.coveredScreenIDs().empty()) << "nothing is read before start";

    watcher.start();
    test::drain(workers);
    EXPECT_EQ(watcher.coveredScreenIDs(), std::set<std::string>{PanelWorld::idOf(kRight)});
    EXPECT_EQ(changes, 1);

    windows.restack({windowAt(1, kRight.geometry), windowAt(2, {0, 0, 200, 200})});
    test::drain(workers);
    EXPECT_EQ(changes, 1) << "the same result calls nothing";

    windows.restack({windowAt(1, kRight.geometry), windowAt(3, kLeft.geometry)});
    ASSERT_TRUE(test::waitUntil([&] { return changes == 2; }));
    EXPECT_EQ(watcher.coveredScreenIDs().size(), 2u);

    windows.setWindows({});
    windows.setActive(5);
    ASSERT_TRUE(test::waitUntil([&] { return changes == 3; })) << "an activation reads the windows too";
    EXPECT_TRUE(watcher.coveredScreenIDs().empty());

    windows.restack({windowAt(3, kLeft.geometry)});
    ASSERT_TRUE(test::waitUntil([&] { return changes == 4; }));
    watcher.stop();
    EXPECT_TRUE(watcher.coveredScreenIDs().empty());
    EXPECT_EQ(changes, 4) << "stopping empties the set without calling back";
    windows.restack({windowAt(4, kRight.geometry)});
    test::drain(workers);
    EXPECT_TRUE(watcher.coveredScreenIDs().empty());

    // A reading under way when the watcher stops is not applied after it.
    watcher.start();
    watcher.stop();
    test::drain(workers);
    EXPECT_TRUE(watcher.coveredScreenIDs().empty());
    EXPECT_EQ(changes, 4);
}

// A window system stalled past its time-out says nothing of its windows: the set stays as last
// answered, and the reading is asked again a while later, since the change it followed (a window
// growing to full screen) may be the last one to come.
TEST(FullScreenWatcherTest, AReadingThatGotNoAnswerKeepsTheSetAndIsAskedAgain)
{
    test::RecordingScreenProvider screens;
    screens.attached = {kLeft, kRight};
    test::RecordingWindowSystem windows;
    test::ManualScheduler scheduler;
    QThreadPool workers;
    int changes = 0;
    FullScreenWatcher watcher(
        windows, screens, [&] { ++changes; }, workers, scheduler);
    const std::set<std::string> right{PanelWorld::idOf(kRight)};
    const std::set<std::string> left{PanelWorld::idOf(kLeft)};
    windows.setWindows({windowAt(1, kRight.geometry)});
    watcher.start();
    test::drain(workers);
    ASSERT_EQ(watcher.coveredScreenIDs(), right);

    // The window moves to the left screen; the reading after it gets no answer.
    windows.setAnswering(false);
    windows.restack({windowAt(1, kLeft.geometry)});
    test::drain(workers);
    EXPECT_EQ(watcher.coveredScreenIDs(), right) << "no answer is not a desktop without windows";
    EXPECT_EQ(changes, 1);
    // The window system answers again, and nothing more changes on the desktop.
    windows.setAnswering(true);
    scheduler.advance(FullScreenWatcher::askAgainAfter - 1ms);
    test::drain(workers);
    EXPECT_EQ(watcher.coveredScreenIDs(), right) << "asked again only a while later";
    scheduler.advance(1ms);
    test::drain(workers);
    EXPECT_EQ(watcher.coveredScreenIDs(), left);
    EXPECT_EQ(changes, 2);

    // One that stays silent is asked a bounded number of times.
    windows.setAnswering(false);
    windows.restack({});
    test::drain(workers);
    const int asked = windows.shownAsked();
    for (int tick = 0; tick < 3 * FullScreenWatcher::maxAsksAgain; ++tick) {
        scheduler.advance(FullScreenWatcher::askAgainAfter);
        test::drain(workers);
    }
    EXPECT_EQ(windows.shownAsked(), asked + FullScreenWatcher::maxAsksAgain);
    EXPECT_EQ(watcher.coveredScreenIDs(), left);
    // A change asks at once, and again later, until it answers.
    windows.restack({});
    test::drain(workers);
    EXPECT_EQ(windows.shownAsked(), asked + FullScreenWatcher::maxAsksAgain + 1);
    windows.setAnswering(true);
    scheduler.advance(FullScreenWatcher::askAgainAfter);
    test::drain(workers);
    EXPECT_TRUE(watcher.coveredScreenIDs().empty());
    EXPECT_EQ(changes, 3);

    // Stopping ends the asking.
    windows.setAnswering(false);
    windows.restack({windowAt(1, kLeft.geometry)});
    test::drain(workers);
    watcher.stop();
    const int beforeStop = windows.shownAsked();
    scheduler.advance(10 * FullScreenWatcher::askAgainAfter);
    test::drain(workers);
    EXPECT_EQ(windows.shownAsked(), beforeStop);
}
