// The real application under the window managers that composite the screen and draw shadows
// themselves, GNOME Shell on X11 (Mutter) and KWin on X11: the panel's window is a dock, and
// collapsed nothing of it shows beyond the bar: a screenshot of its 840 x 600 window below the bar
// matches the desktop without it.

#include "GnomeOnX.h"
#include "PanelOnX.h"
#include "support/HeadlessDesktop.h"

#include <QProcess>
#include <QString>

#include <array>
#include <csignal>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

enum class Desktop { gnomeShell, kwin };

class PanelUnderCompositingWmX11Test : public test::PanelOnX, public ::testing::WithParamInterface<Desktop>
{
  protected:
    PanelUnderCompositingWmX11Test() : PanelOnX({1920, 1080}) {}

    void SetUp() override
    {
        if (!x.isRunning())
            GTEST_SKIP() << "no Xvfb";
        if (GetParam() == Desktop::gnomeShell) {
            desktop = std::make_unique<test::HeadlessDesktop>(test::HeadlessDesktop::Kind::gnomeShellX11,
                                                              nullptr, x.display());
            if (!desktop->isRunning())
                GTEST_SKIP() << "GNOME Shell on X11 cannot start here: " << desktop->failure();
            return;
        }
        for (const char* program : {"/usr/bin/kwin_x11", "/usr/bin/dbus-run-session"})
            if (::access(program, X_OK) != 0)
                GTEST_SKIP() << program << " is not installed";
        // KWin as a session starts it: on a bus of its own, its settings in a home of its own.
        const fs::path runtime = wmHome.path() / "run";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        QProcessEnvironment environment = childEnvironment();
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(wmHome.path().string()));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // No crash handler: a KWin that loses its display must not start itself again.
        environment.insert(QStringLiteral("KDE_DEBUG"), QStringLiteral("1"));
        kwin.setProcessEnvironment(environment);
        kwin.setProcessChannelMode(QProcess::MergedChannels);
        // A group of its own, so the bus and KWin end together.
        kwin.setChildProcessModifier([] { ::setsid(); });
        kwin.start(QStringLiteral("/usr/bin/dbus-run-session"),
                   {QStringLiteral("--"), QStringLiteral("kwin_x11")});
        ASSERT_TRUE(kwin.waitForStarted(10'000));
        ASSERT_TRUE(test::waitUntil([&] { return compositing(); }, 30s))
            << "KWin never took the screen: " << kwin.readAll().toStdString();
        // Without a desktop shell KWin shows black, as the bar is: a desktop window of one colour
        // stands in for the wallpaper.
        xcb_connection_t* c = x.connection();
        const xcb_window_t wallpaper =
            x.makeWindow(::getpid(), "desktop", "Desktop", false, "_NET_WM_WINDOW_TYPE_DESKTOP");
        const std::uint32_t blue = 0x003a7d;
        xcb_change_window_attributes(c, wallpaper, XCB_CW_BACK_PIXEL, &blue);
        const std::array<std::uint32_t, 4> whole{0, 0, std::uint32_t(screenSize.width()),
                                                 std::uint32_t(screenSize.height())};
        xcb_configure_window(c, wallpaper,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             whole.data());
        xcb_map_window(c, wallpaper);
        x.sync();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return test::isColour(test::screenshot(x, screenSize), screenSize.width() / 2,
                                      screenSize.height() / 2, QColor(0x00, 0x3a, 0x7d));
            },
            20s))
            << "KWin never showed the stand-in wallpaper";
    }
    void TearDown() override
    {
        PanelOnX::TearDown();
        if (kwin.state() != QProcess::NotRunning) {
            ::kill(-pid_t(kwin.processId()), SIGKILL);
            kwin.waitForFinished(5000);
        }
    }

    bool compositing()
    {
        xcb_connection_t* c = x.connection();
        test::Freed<xcb_get_selection_owner_reply_t> owner{
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, x.atom("_NET_WM_CM_S0")), nullptr)};
        return owner.reply && owner.reply->owner != XCB_WINDOW_NONE;
    }

    // What the screen shows once it stopped changing (an animation ended).
    QImage settledScreen()
    {
        QImage last;
        QImage now;
        test::waitUntil(
            [&] {
                now = test::screenshot(x, screenSize);
                const bool same = now == last;
                last = now;
                return same;
            },
            10s);
        return now;
    }

    // What the screen shows once the compositor has drawn all of it again. Mutter 48 on Xvfb may
    // leave the server's screen showing an older frame (the overview it has left) until something
    // on the screen changes: a window of the test's own covers the screen and goes first.
    QImage redrawnScreen()
    {
        xcb_connection_t* c = x.connection();
        const xcb_window_t cover = xcb_generate_id(c);
        const QColor green(0x00, 0xff, 0x00);
        const std::array<std::uint32_t, 2> values{0x00ff00, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, x.root(), 0, 0, std::uint16_t(screenSize.width()),
                          std::uint16_t(screenSize.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values.data());
        xcb_map_window(c, cover);
        x.sync();
        const QPoint middle(screenSize.width() / 2, screenSize.height() / 2);
        const auto covered = [&] {
            return test::isColour(test::screenshot(x, screenSize), middle.x(), middle.y(), green);
        };
        EXPECT_TRUE(test::waitUntil(covered, 10s)) << "the cover never showed";
        xcb_destroy_window(c, cover);
        x.sync();
        EXPECT_TRUE(test::waitUntil([&] { return !covered(); }, 10s)) << "the cover never went";
        return settledScreen();
    }

    // Pixels of `area` that differ between two screenshots by more than a rounding.
    static int changedPixels(const QImage& before, const QImage& after, QRect area)
    {
        int changed = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int column = area.left(); column <= area.right(); ++column) {
                const QRgb a = before.pixel(column, y);
                const QRgb b = after.pixel(column, y);
                changed += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                               std::abs(qBlue(a) - qBlue(b)) >
                           12;
            }
        return changed;
    }

    std::unique_ptr<test::HeadlessDesktop> desktop;
    QProcess kwin;
};

} // namespace

TEST_P(PanelUnderCompositingWmX11Test, ThePanelIsADockAndCollapsedShowsNothingBeyondTheBar)
{
    if (desktop) {
        ASSERT_TRUE(test::waitUntil([&] { return test::workAreaTop(x) > 0; }, 30s)) << desktop->log();
        ASSERT_TRUE(test::leaveGnomeOverview(*desktop));
    }
    // Past the overview's leaving animation, the desktop as it is without the application.
    const QImage without = redrawnScreen();

    ASSERT_TRUE(startApplication()) << app.readAllStandardError().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return panel() && isCollapsed(); }, 30s));
    std::optional<xcb_window_t> window;
    for (const auto& [id, frame] : test::unmanagedWindowsOf(x, app.processId()))
        if (frame == *panel())
            window = id;
    ASSERT_TRUE(window);
    const std::string types = x.property(*window, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    ASSERT_EQ(types.size(), sizeof(xcb_atom_t));
    EXPECT_EQ(*reinterpret_cast<const xcb_atom_t*>(types.data()), x.atom("_NET_WM_WINDOW_TYPE_DOCK"));

    // The bar and the glow around it take the window's top 48 pixels; nothing below them is drawn,
    // no shadow of the whole window either (which would also fall just outside it). GNOME may show
    // a notice of its own there after it started, which stays while the user is idle: the pointer
    // moves far from the bar, as a user's would, until the notice goes or the time is up.
    const QRect below = panel()->adjusted(-24, 48, 24, 24).intersected(QRect(QPoint(0, 0), screenSize));
    const QRect bar(panel()->center().x() - 60, panel()->top(), 120, 20);
    QImage with;
    int changed = 0;
    int shown = 0;
    const bool clear = test::waitUntil(
        [&, step = 0]() mutable {
            moveTo(screenSize.width() - 200 - (++step % 2) * 40, screenSize.height() - 200);
            with = settledScreen();
            changed = changedPixels(without, with, below);
            shown = changedPixels(without, with, bar);
            return changed == 0 && shown > 0;
        },
        30s);
    EXPECT_TRUE(clear) << changed << " of " << below.width() * below.height()
                       << " pixels around and below the bar changed";
    EXPECT_GT(shown, 0) << "the bar itself never showed";
}

INSTANTIATE_TEST_SUITE_P(Desktops, PanelUnderCompositingWmX11Test,
                         ::testing::Values(Desktop::gnomeShell, Desktop::kwin),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return info.param == Desktop::gnomeShell ? "GnomeShell" : "KWin";
                         });
