// The real application under a desktop that keeps its own panel along the top of the screen (a dock
// window reserving its strip, as xfce4-panel does, with openbox; GNOME Shell's top bar on X11): the
// bar hangs below that panel, leaving its clock in sight, hovering it there opens the panel, and
// when the desktop's panel goes the bar moves up to the edge.

#include "GnomeOnX.h"
#include "PanelOnX.h"
#include "support/HeadlessDesktop.h"

#include <array>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
constexpr int kTopPanel = 32;

class TopPanelX11Test : public test::PanelOnX
{
  protected:
    TopPanelX11Test() : PanelOnX({kScreenWidth, kScreenHeight}) {}

    // A panel along the top edge that reserves its strip, as a desktop's own panel does.
    xcb_window_t makeTopPanel()
    {
        xcb_connection_t* c = x.connection();
        const xcb_window_t dock =
            x.makeWindow(::getpid(), "panel", "Panel", false, "_NET_WM_WINDOW_TYPE_DOCK");
        const std::array<std::uint32_t, 4> frame{0, 0, kScreenWidth, kTopPanel};
        xcb_configure_window(c, dock,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             frame.data());
        const std::array<std::uint32_t, 12> strut{0, 0, kTopPanel, 0, 0, 0, 0, 0, 0, kScreenWidth - 1, 0, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, x.atom("_NET_WM_STRUT_PARTIAL"),
                            XCB_ATOM_CARDINAL, 32, std::uint32_t(strut.size()), strut.data());
        xcb_map_window(c, dock);
        x.sync();
        return dock;
    }
};

class GnomeTopBarX11Test : public test::PanelOnX
{
  protected:
    GnomeTopBarX11Test() : PanelOnX({1920, 1080}) {}

    void SetUp() override
    {
        if (!x.isRunning())
            GTEST_SKIP() << "no Xvfb";
        desktop = std::make_unique<test::HeadlessDesktop>(test::HeadlessDesktop::Kind::gnomeShellX11, nullptr,
                                                          x.display());
        if (!desktop->isRunning())
            GTEST_SKIP() << "GNOME Shell on X11 cannot start here: " << desktop->failure();
    }

    // How many light pixels of the clock's text show in the middle of the top bar.
    int clockInk()
    {
        const QImage shot = screenshot(x, screenSize);
        int light = 0;
        for (int y = 4; y < 28; ++y)
            for (int column = 1920 / 2 - 120; column < 1920 / 2 + 120; ++column)
                light += qGray(shot.pixel(column, y)) > 180;
        return light;
    }

    std::unique_ptr<test::HeadlessDesktop> desktop;
};

} // namespace

TEST_F(GnomeTopBarX11Test, TheClockStaysInSightAndHoveringTheBarBelowItOpensThePanel)
{
    ASSERT_TRUE(test::waitUntil([&] { return test::workAreaTop(x) > 0; }, 30s)) << desktop->log();
    const int topBar = *test::workAreaTop(x);
    ASSERT_TRUE(test::leaveGnomeOverview(*desktop));
    ASSERT_TRUE(test::waitUntil([&] { return clockInk() > 20; })) << "the top bar shows its clock";

    ASSERT_TRUE(startApplication()) << app.readAllStandardError().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return panel() && panel()->top() == topBar; }, 30s))
        << "the panel's window hangs from the bottom of the top bar";
    ASSERT_TRUE(test::waitUntil([&] { return notch() && notch()->top() == topBar; }));
    EXPECT_GT(clockInk(), 20) << "the clock stays in sight";

    // Past the time the overview's leaving animation takes.
    test::settle(1s);
    moveTo(1920 / 2, topBar + 8);
    EXPECT_TRUE(test::waitUntil([&] { return isOpen(); }, 10s)) << "hovering the bar opens the panel";
    EXPECT_GT(clockInk(), 20) << "the open panel leaves the clock in sight too";
    moveTo(1920 / 2, 1000);
    EXPECT_TRUE(test::waitUntil([&] { return !isOpen(); }, 10s)) << "leaving it closes it";
}

TEST_F(TopPanelX11Test, TheBarHangsBelowTheDesktopsTopPanelAndFollowsItWhenItGoes)
{
    const xcb_window_t dock = makeTopPanel();
    ASSERT_TRUE(startApplication()) << app.readAllStandardError().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return panel() && panel()->top() == kTopPanel; }, 30s))
        << "the panel's window hangs from the bottom of the desktop's panel";
    ASSERT_TRUE(test::waitUntil([&] { return isCollapsed(); }));
    EXPECT_EQ(notch()->top(), kTopPanel) << "the bar covers nothing of the desktop's panel";

    moveTo(kScreenWidth / 2, kTopPanel / 2);
    test::settle(800ms);
    EXPECT_TRUE(isCollapsed()) << "the desktop's own panel is not the bar";
    moveTo(kScreenWidth / 2, kTopPanel + 5);
    EXPECT_TRUE(test::waitUntil([&] { return isOpen(); }, 10s)) << "hovering the bar opens the panel";
    moveTo(kScreenWidth / 2, kScreenHeight - 50);
    EXPECT_TRUE(test::waitUntil([&] { return isCollapsed(); }, 10s)) << "leaving it closes it";

    xcb_destroy_window(x.connection(), dock);
    x.sync();
    EXPECT_TRUE(test::waitUntil([&] { return panel() && panel()->top() == 0; }, 10s))
        << "with the desktop's panel gone the bar hangs from the screen's edge";
}
