/*
 * Checks three X11 desktop probes: idle time through the XScreenSaver extension, the frontmost
 * application through the window manager's active window, and mirroring through XRandR outputs.
 * The live tests run against a virtual server from the test support and skip when Xvfb cannot be
 * started. The idle probe takes an injected scheduler, so a sample can be aged by moving the
 * clock. The idle and mirroring probes take a thread pool for their reads, and mirroring answers
 * through a callback tied to a QObject context. The mirroring rule is also checked on its own, as
 * a pure function over lists of outputs.
 */
#include "Platform/Linux/X11FrontmostApplication.h"
#include "Platform/Linux/XRandrMirroring.h"
#include "Platform/Linux/XScreenSaverIdle.h"
#include "support/ManualScheduler.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"

#include <QObject>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;
using velquist::test::XServer;

namespace {

// What a window manager publishes: the window that has the user's attention (0 for none).
void setActiveWindow(XServer& x, xcb_window_t window)
{
    // The property holds one 32-bit window id and replaces any earlier value, so writing 0 leaves
    // no active window.
    xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, x.root(), x.atom("_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &window);
    // Syncs so the property is on the server before the probe is polled.
    x.sync();
}

TEST(X11DesktopProbesTest, WithoutADisplayEveryProbeSaysItCannotTell)
{
    test::ManualScheduler clock;
    QThreadPool workers;
    XScreenSaverIdle idle("", clock, workers);
    X11FrontmostApplication frontmost("");
    XRandrMirroring mirroring("", workers);
    // When a probe cannot tell, its readers fall back to 0 idle seconds and no frontmost pid.
    EXPECT_FALSE(idle.canReadIdleTime());
    EXPECT_EQ(idle.seconds(), 0);
    EXPECT_FALSE(frontmost.canTellFrontmost());
    EXPECT_EQ(frontmost.frontmostPid(), std::nullopt);
    EXPECT_FALSE(mirroring.canDetectMirroring());
    std::optional<std::optional<bool>> answer;
    QObject context;
    // The answer is checked right after the call with no wait, so without a display the callback
    // runs before queryMirroring returns. The outer optional records that it ran, and the inner
    // nullopt means unknown.
    mirroring.queryMirroring(&context, [&](std::optional<bool> mirrored) { answer = mirrored; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);
}

TEST(X11DesktopProbesTest, IdleTimeIsReadFromTheServerAndAgedBetweenSamples)
{
    XServer x;
    if (!x.isRunning())
        GTEST_SKIP() << "no Xvfb";
    test::ManualScheduler clock;
    QThreadPool workers;
    XScreenSaverIdle idle(x.display(), clock, workers);
    // value_or(0) counts a failed sample as not yet idle, so the wait lasts until the server
    // reports at least 0.3 s.
    ASSERT_TRUE(test::waitUntil([&] { return idle.sample().value_or(0) >= 0.3; }));
    EXPECT_TRUE(idle.canReadIdleTime());

    // A read answers from the last sample, aged by the injected clock.
    idle.refresh();
    // seconds() is polled after refresh rather than read once, waiting until the refreshed sample
    // reaches 0.3 s.
    ASSERT_TRUE(test::waitUntil([&] { return idle.seconds() >= 0.3; }));
    const double before = idle.seconds();
    clock.advance(200s);
    // No new sample is taken, so seconds() is the stored sample plus the clock's advance: 0.35
    // before gives about 200.35 after.
    EXPECT_NEAR(idle.seconds(), before + 200, 0.01);

    // A synthetic key press resets the server's idle counter; a nonzero exit means xdotool could
    // not run.
    if (x.run({"xdotool", "key", "shift"}) != 0)
        GTEST_SKIP() << "no xdotool";
    // value_or(99) makes a failed sample fail the check instead of passing it.
    EXPECT_LT(idle.sample().value_or(99), 0.3);
}

TEST(X11DesktopProbesTest, TheFrontmostApplicationFollowsTheActiveWindow)
{
    XServer x;
    if (!x.isRunning())
        GTEST_SKIP() << "no Xvfb";
    X11FrontmostApplication frontmost(x.display());
    EXPECT_TRUE(frontmost.canTellFrontmost());
    // Before any _NET_ACTIVE_WINDOW is set, the probe can tell but finds no frontmost pid.
    EXPECT_EQ(frontmost.frontmostPid(), std::nullopt);

    // The probe answers with the pid the active window carries: 4321 for the terminal and this
    // process's own pid for the editor.
    const auto terminal = x.makeWindow(4321, "term", "Term", true);
    const auto editor = x.makeWindow(::getpid(), "editor", "Editor", true);
    setActiveWindow(x, terminal);
    EXPECT_TRUE(test::waitUntil([&] { return frontmost.frontmostPid() == 4321; }));
    setActiveWindow(x, editor);
    EXPECT_TRUE(test::waitUntil([&] { return frontmost.frontmostPid() == ::getpid(); }));
    // Clearing the property to 0 brings the answer back to nullopt.
    setActiveWindow(x, 0);
    EXPECT_TRUE(test::waitUntil([&] { return frontmost.frontmostPid() == std::nullopt; }));
}

TEST(X11DesktopProbesTest, AServerWithOneOutputMirrorsNothing)
{
    XServer x;
    if (!x.isRunning())
        GTEST_SKIP() << "no Xvfb";
    QThreadPool workers;
    XRandrMirroring mirroring(x.display(), workers);
    // readOutputs answers at once; Xvfb gives exactly one lit output, as wide as the root screen.
    const auto outputs = mirroring.readOutputs();
    ASSERT_TRUE(outputs);
    ASSERT_EQ(outputs->size(), 1u);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.connection())).data;
    EXPECT_EQ(outputs->front().width, screen->width_in_pixels);
    std::optional<std::optional<bool>> answer;
    QObject context;
    mirroring.queryMirroring(&context, [&](std::optional<bool> mirrored) { answer = mirrored; });
    // With a display, the callback comes later, so the test waits for it.
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, false);
}

TEST(X11DesktopProbesTest, MirroringIsOneCrtcOnTwoOutputsOrTwoCrtcsAtOnePlace)
{
    using Output = XRandrMirroring::Output;
    // Output fields are crtc, x, y, width and height, as the cases show.
    struct Case
    {
        const char* name;
        std::vector<Output> outputs;
        std::optional<bool> mirrored;
    };
    // Mirrored means any two outputs share a crtc or a top-left corner, whatever their sizes, and
    // no output gives nullopt. The "below" case differs only in y (0 against 1080), so it is not
    // mirrored. In the last case the third output matches the first, not its neighbour.
    const Case cases[] = {
        {"no lit output", {}, std::nullopt},
        {"one", {{1, 0, 0, 1920, 1080}}, false},
        {"side by side", {{1, 0, 0, 1920, 1080}, {2, 1920, 0, 1920, 1080}}, false},
        {"same crtc", {{1, 0, 0, 1920, 1080}, {1, 0, 0, 1920, 1080}}, true},
        {"same area", {{1, 0, 0, 1920, 1080}, {2, 0, 0, 1920, 1080}}, true},
        {"same place, other size", {{1, 0, 0, 1920, 1080}, {2, 0, 0, 1280, 720}}, true},
        {"below", {{1, 0, 0, 1920, 1080}, {2, 0, 1080, 1920, 1080}}, false},
        {"third mirrors the first", {{1, 0, 0, 800, 600}, {2, 800, 0, 800, 600}, {3, 0, 0, 800, 600}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XRandrMirroring::isMirrored(c.outputs), c.mirrored) << c.name;
}

} // namespace
