/*
 * Tests the X11 pointer source against a throwaway Xvfb server driven by xdotool, and with no
 * server at all. position() can be read at any time, but moved and buttonPressed only arrive while
 * at least one PointerSource::Interest is alive; nested interests keep the watch open until the
 * last one ends. Server pixels are divided by the attached screen's device pixel ratio before they
 * are reported. Tests skip where Xvfb or xdotool is missing.
 */
#include "Platform/Linux/LinuxPointerSource.h"

#include "support/RecordingScreenProvider.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velquist;

TEST(LinuxPointerSourceTest, WithoutAServerNothingIsTracked)
{
    // An empty display name and one that no server listens on both give a source that can neither
    // track nor watch, and holding an Interest on it is still allowed.
    for (const char* display : {"", ":9731"}) {
        test::RecordingScreenProvider screens;
        LinuxPointerSource pointer(display, screens);
        const PointerSource::Interest interest(pointer);
        EXPECT_FALSE(pointer.canTrackPosition()) << display;
        EXPECT_FALSE(pointer.canWatchPointer()) << display;
        EXPECT_EQ(pointer.position(), std::nullopt) << display;
    }
}

TEST(LinuxPointerSourceTest, ReportsMovesAndPressesOnlyWhileSomeoneIsInterested)
{
    test::XServer x;
    // This first absolute move proves that xdotool can reach the server, and it puts the pointer
    // at a known place before the test begins.
    if (!x.isRunning() || x.run({"xdotool", "mousemove", "1", "1"}) != 0)
        GTEST_SKIP() << "no Xvfb or xdotool";
    test::RecordingScreenProvider screens;
    // The source maps server coordinates through the attached screens, so it is given one screen.
    screens.attached = {ScreenInfo{}};
    screens.attached.front().geometry = QRect(0, 0, 640, 480);
    LinuxPointerSource pointer(x.display(), screens);
    ASSERT_TRUE(pointer.canTrackPosition());
    ASSERT_TRUE(pointer.canWatchPointer());
    QSignalSpy moves(&pointer, &PointerSource::moved);
    QSignalSpy presses(&pointer, &PointerSource::buttonPressed);

    // This absolute move happens with no Interest held. position() still reads the pointer, but
    // settle() then shows that no moved signal was sent.
    ASSERT_EQ(x.run({"xdotool", "mousemove", "30", "40"}), 0);
    EXPECT_EQ(pointer.position(), QPoint(30, 40));
    test::settle();
    EXPECT_TRUE(moves.isEmpty());

    {
        const PointerSource::Interest outer(pointer);
        const PointerSource::Interest inner(pointer);
        // Syncing first means the relative move below comes after the watch is in place.
        x.sync();
        // Relative moves go through the input devices, as a hand on the mouse does.
        ASSERT_EQ(x.run({"xdotool", "mousemove_relative", "--", "70", "80"}), 0);
        // From (30,40), a relative move of (70,80) ends at (100,120). Waiting on the last reported
        // point tolerates any moves reported on the way.
        ASSERT_TRUE(test::waitUntil(
            [&] { return !moves.isEmpty() && moves.last().at(0).toPoint() == QPoint(100, 120); }));

        struct Case
        {
            const char* button;
            std::optional<Qt::MouseButton> reported;
        };
        // X numbers the wheel scrolling up as button 4. It is clicked but not reported as a press,
        // so three presses are expected, in the order left, right, middle.
        const Case cases[] = {
            {"1", Qt::LeftButton}, {"3", Qt::RightButton}, {"4", std::nullopt}, {"2", Qt::MiddleButton}};
        for (const auto& c : cases)
            ASSERT_EQ(x.run({"xdotool", "click", c.button}), 0);
        std::vector<Qt::MouseButton> expected;
        for (const auto& c : cases) {
            if (c.reported)
                expected.push_back(*c.reported);
        }
        // Waiting for at least the expected count and then settling catches a late extra press,
        // such as one for button 4.
        ASSERT_TRUE(test::waitUntil([&] { return presses.size() >= static_cast<int>(expected.size()); }));
        test::settle();
        ASSERT_EQ(presses.size(), static_cast<int>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Each buttonPressed carries the point first and the button second. Every click
            // happens where the relative move left the pointer.
            EXPECT_EQ(presses.at(static_cast<int>(i)).at(1).value<Qt::MouseButton>(), expected[i]);
            EXPECT_EQ(presses.at(static_cast<int>(i)).at(0).toPoint(), QPoint(100, 120));
        }
    }

    // The last interest ended: the server stops sending.
    x.sync();
    // The spies are cleared once the last Interest has ended, so any signal seen below came from a
    // move or click made with nobody watching.
    moves.clear();
    presses.clear();
    ASSERT_EQ(x.run({"xdotool", "mousemove_relative", "--", "5", "6", "click", "1"}), 0);
    // This is a fixed wait rather than waitUntil, because the expected outcome is that nothing
    // arrives.
    test::settle(std::chrono::milliseconds(300));
    EXPECT_TRUE(moves.isEmpty());
    EXPECT_TRUE(presses.isEmpty());
}

TEST(LinuxPointerSourceTest, ReportsDesktopPixelsOfAScaledScreen)
{
    // A 3840x2160 server shown by Qt at 200 %: the screen is 1920x1080 desktop pixels.
    test::XServer x("3840x2160x24");
    if (!x.isRunning() || x.run({"xdotool", "mousemove", "1", "1"}) != 0)
        GTEST_SKIP() << "no Xvfb or xdotool";
    test::RecordingScreenProvider screens;
    screens.attached = {ScreenInfo{}};
    screens.attached.front().geometry = QRect(0, 0, 1920, 1080);
    // A ratio of 2 halves server pixels: xdotool's (3000,1001) is reported as (1500,500), with the
    // half pixel dropped.
    screens.attached.front().devicePixelRatio = 2;
    LinuxPointerSource pointer(x.display(), screens);
    QSignalSpy moves(&pointer, &PointerSource::moved);
    QSignalSpy presses(&pointer, &PointerSource::buttonPressed);
    const PointerSource::Interest interest(pointer);
    x.sync();

    ASSERT_EQ(x.run({"xdotool", "mousemove", "3000", "1001"}), 0);
    EXPECT_EQ(pointer.position(), QPoint(1500, 500));
    // The relative move goes to server pixel (3010,1021), which is reported as (1505,510). The
    // click that follows is reported at that same point.
    ASSERT_EQ(x.run({"xdotool", "mousemove_relative", "--", "10", "20", "click", "1"}), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !presses.isEmpty(); }));
    EXPECT_EQ(presses.last().at(0).toPoint(), QPoint(1505, 510));
    EXPECT_EQ(moves.last().at(0).toPoint(), QPoint(1505, 510));
}
