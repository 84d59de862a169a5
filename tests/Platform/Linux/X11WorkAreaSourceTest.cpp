/*
 * Checks how panel struts become per-monitor work areas. fromStruts is pure: from the monitors,
 * the root size and the struts, it returns one WorkArea (screen and usable area) per monitor, in
 * monitor order, or nothing when no strut reserves space. strutFrom turns a raw property of 4 or
 * 12 values into a 12-value strut. The live test drives a source against Xvfb, where a dock
 * window's strut counts once the window is in the client list, and a change handler counts the
 * updates.
 */
#include "Platform/Linux/X11WorkAreaSource.h"

#include "support/WaitUntil.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

using namespace velquist;

namespace {

using Strut = X11WorkAreaSource::Strut;

// Along the top of the root from x `start` to `end`, `height` tall.
Strut top(std::uint32_t height, std::uint32_t start, std::uint32_t end)
{
    // The fields follow _NET_WM_STRUT_PARTIAL: left, right, top and bottom thickness, then start
    // and end pairs for the left, right, top and bottom edges, so the top's x range sits at 8 and
    // 9.
    return Strut{0, 0, height, 0, 0, 0, 0, 0, start, end, 0, 0};
}

// The same for the bottom edge: thickness at 3 and x range at 10 and 11, measured up from the
// root's bottom.
Strut bottom(std::uint32_t height, std::uint32_t start, std::uint32_t end)
{
    return Strut{0, 0, 0, height, 0, 0, 0, 0, 0, 0, start, end};
}

} // namespace

TEST(X11WorkAreaSourceTest, EachMonitorLosesOnlyWhatThePanelsOnItReserve)
{
    // Two 1920x1080 monitors side by side, and a third below the first.
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1920, 1080);
    const QRect below(0, 1080, 1920, 1080);
    const std::vector<QRect> monitors{left, right, below};
    // The root is the bounding box of the monitors, so the square right of the lower monitor (x
    // 1920 to 3839, y 1080 to 2159) belongs to no monitor.
    const QSize root(3840, 2160);

    struct Case
    {
        const char* name;
        std::vector<Strut> struts;
        std::vector<QRect> areas; // empty: nothing reported
    };
    // A strut only trims the monitors its range overlaps. A 32-pixel top panel on x 0–1919 leaves
    // the left monitor 1080 − 32 = 1048 tall. A bottom strut counts up from the root's bottom at
    // 2160: 40 reserves y 2120–2159 on the lower monitor. 1100 on x 1920–3839 reserves from y 1060
    // down, cutting the right monitor to 1060 while the rest falls in the empty corner.
    const Case cases[] = {
        {"no panel", {}, {}},
        {"a panel that reserves nothing (hidden automatically)", {top(0, 0, 1919)}, {}},
        {"a 32-pixel top panel on the first monitor",
         {top(32, 0, 1919)},
         {QRect(0, 32, 1920, 1048), right, below}},
        {"a top panel on the right monitor only",
         {top(32, 1920, 3839)},
         {left, QRect(1920, 32, 1920, 1048), below}},
        {"a top panel along the whole root",
         {top(28, 0, 3839)},
         {QRect(0, 28, 1920, 1052), QRect(1920, 28, 1920, 1052), below}},
        {"a bottom panel on the lower monitor",
         {bottom(40, 0, 1919)},
         {left, right, QRect(0, 1080, 1920, 1040)}},
        {"a bottom panel of the root's empty corner stops at the right monitor's bottom",
         {bottom(1100, 1920, 3839)},
         {left, QRect(1920, 0, 1920, 1060), below}},
        {"a top panel and a bottom panel",
         {top(32, 0, 1919), bottom(40, 0, 1919)},
         {QRect(0, 32, 1920, 1048), right, QRect(0, 1080, 1920, 1040)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Result i pairs with monitors[i]. An empty result skips the loop, so an empty list is
        // compared.
        const auto result = X11WorkAreaSource::fromStruts(monitors, root, c.struts);
        std::vector<QRect> areas;
        for (std::size_t i = 0; i < result.size(); ++i) {
            EXPECT_EQ(result[i].screen, monitors[i]);
            areas.push_back(result[i].area);
        }
        EXPECT_EQ(areas, c.areas);
    }
}

TEST(X11WorkAreaSourceTest, AStrutOfFourValuesReservesWholeEdgesAndAnythingElseNothing)
{
    const QSize root(1920, 1080);
    // Four values are left, right, top and bottom thickness over whole edges. Their ranges expand
    // to 0..1079 vertically and 0..1919 horizontally, the root size less one.
    EXPECT_EQ(X11WorkAreaSource::strutFrom({0, 0, 32, 0}, root),
              (Strut{0, 0, 32, 0, 0, 1079, 0, 1079, 0, 1919, 0, 1919}));
    const Strut partial = top(32, 10, 20);
    // Twelve values come back unchanged.
    EXPECT_EQ(X11WorkAreaSource::strutFrom(std::vector<std::uint32_t>(partial.begin(), partial.end()), root),
              partial);
    // Zero or three values give no strut.
    EXPECT_FALSE(X11WorkAreaSource::strutFrom({}, root));
    EXPECT_FALSE(X11WorkAreaSource::strutFrom({0, 0, 32}, root));
}

TEST(X11WorkAreaSourceTest, FollowsAPanelThatComesAndGoes)
{
    test::XServer x("1280x800x24");
    if (!x.isRunning())
        GTEST_SKIP() << "no Xvfb";
    X11WorkAreaSource source(x.display());
    EXPECT_TRUE(source.canReadWorkAreas());
    EXPECT_TRUE(source.workAreas().empty()) << "no panel: nothing to report";
    int changes = 0;
    source.setChangeHandler([&] { ++changes; });

    const xcb_window_t panel = x.makeWindow(::getpid(), "panel", "Panel", true, "_NET_WM_WINDOW_TYPE_DOCK");
    const Strut strut = top(32, 0, 1279);
    // The strut is written as 12 cardinals before the panel is listed, so the first counted change
    // already sees it.
    xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, panel, x.atom("_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, std::uint32_t(strut.size()), strut.data());
    // A window manager lists the panel among its clients once it manages it.
    x.setClientList({panel});
    // One change is counted when the client list gains the panel.
    ASSERT_TRUE(test::waitUntil([&] { return changes == 1; }));
    ASSERT_EQ(source.workAreas().size(), 1u);
    // The screen is the whole 1280x800 root, and the area loses 32 rows: 800 − 32 = 768.
    EXPECT_EQ(source.workAreas().front(), (WorkArea{QRect(0, 0, 1280, 800), QRect(0, 32, 1280, 768)}));

    // Clicks change the root's other properties; they are not a change of the work areas.
    x.setActiveWindow(panel);
    // Had the active-window change counted, changes would reach 2 with the panel still listed, and
    // the emptiness check below would fail.
    x.setClientList({});
    ASSERT_TRUE(test::waitUntil([&] { return changes == 2; }));
    EXPECT_TRUE(source.workAreas().empty()) << "the panel went";
}

TEST(X11WorkAreaSourceTest, WithoutAnXServerNothingIsRead)
{
    X11WorkAreaSource source("");
    // Built without an X server, as the test's name says, the source cannot read and reports no
    // areas.
    EXPECT_FALSE(source.canReadWorkAreas());
    EXPECT_TRUE(source.workAreas().empty());
}
