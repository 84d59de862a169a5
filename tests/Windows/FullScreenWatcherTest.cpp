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

// Two screens, a desktop of the test's windows, and a watcher of them that counts its reports.
struct WatchedDesktop
{
    WatchedDesktop() { screens.attached = {kLeft, kRight}; }

    test::RecordingScreenProvider screens;
    test::RecordingWindowSystem windows;
    test::ManualScheduler scheduler;
    QThreadPool workers;
    int changes = 0;
    FullScreenWatcher watcher{windows, screens, [this] { ++changes; }, workers, scheduler};
};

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
    WatchedDesktop d;

    d.windows.restack({windowAt(1, kRight.geometry)});
    test::drain(d.workers);
    EXPECT_TRUE(d.watcher.coveredScreenIDs().empty()) << "nothing is read before start";

    d.watcher.start();
    test::drain(d.workers);
    EXPECT_EQ(d.watcher.coveredScreenIDs(), std::set<std::string>{PanelWorld::idOf(kRight)});
    EXPECT_EQ(d.changes, 1);

    d.windows.restack({windowAt(1, kRight.geometry), windowAt(2, {0, 0, 200, 200})});
    test::drain(d.workers);
    EXPECT_EQ(d.changes, 1) << "the same result calls nothing";

    d.windows.restack({windowAt(1, kRight.geometry), windowAt(3, kLeft.geometry)});
    ASSERT_TRUE(test::waitUntil([&] { return d.changes == 2; }));
    EXPECT_EQ(d.watcher.coveredScreenIDs().size(), 2u);

    d.windows.setWindows({});
    d.windows.setActive(5);
    ASSERT_TRUE(test::waitUntil([&] { return d.changes == 3; })) << "an activation reads the windows too";
    EXPECT_TRUE(d.watcher.coveredScreenIDs().empty());

    d.windows.restack({windowAt(3, kLeft.geometry)});
    ASSERT_TRUE(test::waitUntil([&] { return d.changes == 4; }));
    d.watcher.stop();
    EXPECT_TRUE(d.watcher.coveredScreenIDs().empty());
    EXPECT_EQ(d.changes, 4) << "stopping empties the set without calling back";
    d.windows.restack({windowAt(4, kRight.geometry)});
    test::drain(d.workers);
    EXPECT_TRUE(d.watcher.coveredScreenIDs().empty());

    // A reading under way when the watcher stops is not applied after it.
    d.watcher.start();
    d.watcher.stop();
    test::drain(d.workers);
    EXPECT_TRUE(d.watcher.coveredScreenIDs().empty());
    EXPECT_EQ(d.changes, 4);
}

// A window system stalled past its time-out says nothing of its windows: the set stays as last
// answered, and the reading is asked again a while later, since the change it followed (a window
// growing to full screen) may be the last one to come.
TEST(FullScreenWatcherTest, AReadingThatGotNoAnswerKeepsTheSetAndIsAskedAgain)
{
    WatchedDesktop d;
    const std::set<std::string> right{PanelWorld::idOf(kRight)};
    const std::set<std::string> left{PanelWorld::idOf(kLeft)};
    d.windows.setWindows({windowAt(1, kRight.geometry)});
    d.watcher.start();
    test::drain(d.workers);
    ASSERT_EQ(d.watcher.coveredScreenIDs(), right);

    // The window moves to the left screen; the reading after it gets no answer.
    d.windows.setAnswering(false);
    d.windows.restack({windowAt(1, kLeft.geometry)});
    test::drain(d.workers);
    EXPECT_EQ(d.watcher.coveredScreenIDs(), right) << "no answer is not a desktop without windows";
    EXPECT_EQ(d.changes, 1);
    // The window system answers again, and nothing more changes on the desktop.
    d.windows.setAnswering(true);
    d.scheduler.advance(FullScreenWatcher::askAgainAfter - 1ms);
    test::drain(d.workers);
    EXPECT_EQ(d.watcher.coveredScreenIDs(), right) << "asked again only a while later";
    d.scheduler.advance(1ms);
    test::drain(d.workers);
    EXPECT_EQ(d.watcher.coveredScreenIDs(), left);
    EXPECT_EQ(d.changes, 2);

    // One that stays silent is asked a bounded number of times.
    d.windows.setAnswering(false);
    d.windows.restack({});
    test::drain(d.workers);
    const int asked = d.windows.shownAsked();
    for (int tick = 0; tick < 3 * FullScreenWatcher::maxAsksAgain; ++tick) {
        d.scheduler.advance(FullScreenWatcher::askAgainAfter);
        test::drain(d.workers);
    }
    EXPECT_EQ(d.windows.shownAsked(), asked + FullScreenWatcher::maxAsksAgain);
    EXPECT_EQ(d.watcher.coveredScreenIDs(), left);
    // A change asks at once, and again later, until it answers.
    d.windows.restack({});
    test::drain(d.workers);
    EXPECT_EQ(d.windows.shownAsked(), asked + FullScreenWatcher::maxAsksAgain + 1);
    d.windows.setAnswering(true);
    d.scheduler.advance(FullScreenWatcher::askAgainAfter);
    test::drain(d.workers);
    EXPECT_TRUE(d.watcher.coveredScreenIDs().empty());
    EXPECT_EQ(d.changes, 3);

    // Stopping ends the asking.
    d.windows.setAnswering(false);
    d.windows.restack({windowAt(1, kLeft.geometry)});
    test::drain(d.workers);
    d.watcher.stop();
    const int beforeStop = d.windows.shownAsked();
    d.scheduler.advance(10 * FullScreenWatcher::askAgainAfter);
    test::drain(d.workers);
    EXPECT_EQ(d.windows.shownAsked(), beforeStop);
}
