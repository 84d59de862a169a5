// The real application under a desktop that keeps its own panel along the top of the screen (a dock
// window reserving its strip, with openbox; Xfce's own panel at its defaults with xfwm4; GNOME
// Shell's top bar on X11): the bar hangs below that panel, leaving its clock in sight, hovering it
// there opens the panel, and when the desktop's panel goes the bar moves up to the edge.

#include "GnomeOnX.h"
#include "PanelOnX.h"
#include "support/ChildProcess.h"
#include "support/GnomeShellHome.h"
#include "support/HeadlessDesktop.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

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

// Xfce as a user starts it: xfwm4, and xfce4-panel taking the configuration it ships (its first
// start asks which to take; Xfce's session answers the default, as this does).
class XfcePanelX11Test : public test::PanelOnX
{
  protected:
    XfcePanelX11Test() : PanelOnX({kScreenWidth, kScreenHeight}) {}

    void SetUp() override
    {
        for (const char* program : {"/usr/bin/xfwm4", "/usr/bin/xfce4-panel", "/usr/bin/xdotool"})
            if (::access(program, X_OK) != 0)
                GTEST_SKIP() << program << " is not installed";
        if (!x.isRunning() || !bus.isRunning())
            GTEST_SKIP() << "no Xvfb or dbus-daemon";
        const std::vector<std::string> session{"/usr/bin/env", "HOME=" + wmHome.path().string(),
                                               "XDG_CONFIG_HOME=" + (wmHome.path() / "config").string(),
                                               "DBUS_SESSION_BUS_ADDRESS=" + bus.address().toStdString(),
                                               "XFCE_PANEL_MIGRATE_DEFAULT=1"};
        const auto run = [&](const std::string& program) {
            std::vector<std::string> argv = session;
            argv.push_back(program);
            return std::make_unique<test::ChildProcess>(argv, x.display());
        };
        windowManager = run("/usr/bin/xfwm4");
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return x.property(x.root(), x.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).size() == 4;
            },
            60s))
            << "xfwm4 never started";
        panelProcess = run("/usr/bin/xfce4-panel");
    }
    void TearDown() override
    {
        PanelOnX::TearDown();
        panelProcess.reset();
        windowManager.reset();
    }

    // The top of the work area the desktop publishes, once its panel has reserved its strip.
    int workAreaTop()
    {
        const std::string value = x.property(x.root(), x.atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL);
        return value.size() < 16 ? 0 : int(reinterpret_cast<const std::uint32_t*>(value.data())[1]);
    }

    // The status items xfce4-panel's tray hosts for the application: those registered with its
    // watcher by the application's process, and the icons embedded in it (small windows of ours whose
    // parent is not the root).
    int trayItems()
    {
        QDBusConnection watch = bus.connect(QStringLiteral("velquist-tray-count"));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.kde.StatusNotifierWatcher")
             << QStringLiteral("RegisteredStatusNotifierItems");
        const QDBusMessage reply = watch.call(call);
        int items = 0;
        for (const QString& item :
             reply.arguments().value(0).value<QDBusVariant>().variant().toStringList()) {
            const QDBusReply<uint> owner =
                watch.interface()->servicePid(item.section(QLatin1Char('/'), 0, 0));
            items += owner.isValid() && qint64(owner.value()) == app.processId();
        }
        xcb_connection_t* c = x.connection();
        std::vector<xcb_window_t> pending{x.root()};
        while (!pending.empty()) {
            const xcb_window_t parent = pending.back();
            pending.pop_back();
            test::Freed<xcb_query_tree_reply_t> tree{
                xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr)};
            if (!tree.reply)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.reply);
            for (int i = 0; i < xcb_query_tree_children_length(tree.reply); ++i) {
                pending.push_back(children[i]);
                if (parent == x.root() ||
                    x.property(children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).find("velquist") != 0)
                    continue;
                test::Freed<xcb_get_window_attributes_reply_t> attributes{
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr)};
                test::Freed<xcb_get_geometry_reply_t> geometry{
                    xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr)};
                items += attributes.reply && attributes.reply->map_state == XCB_MAP_STATE_VIEWABLE &&
                         geometry.reply && geometry.reply->width <= 64 && geometry.reply->height <= 64;
            }
        }
        return items;
    }

    test::PrivateBus bus;
    std::unique_ptr<test::ChildProcess> windowManager;
    std::unique_ptr<test::ChildProcess> panelProcess;
};

class GnomeTopBarX11Test : public test::PanelOnX
{
  protected:
    GnomeTopBarX11Test() : PanelOnX({1920, 1080}) {}

    void SetUp() override
    {
        if (!x.isRunning())
            GTEST_SKIP() << "no Xvfb";
        desktop = std::make_unique<test::HeadlessDesktop>(
            test::HeadlessDesktop::Kind::gnomeShellX11,
            withExtension() ? test::prepareGnomeShellHome
                            : std::function<void(const std::filesystem::path&)>(),
            x.display());
        if (!desktop->isRunning())
            GTEST_SKIP() << "GNOME Shell on X11 cannot start here: " << desktop->failure();
    }

    // Whether the user turned our extension on.
    virtual bool withExtension() const { return false; }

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

// GNOME on Xorg with our extension on: no tray there, so the status item is the extension's.
class GnomeStatusItemX11Test : public GnomeTopBarX11Test
{
  protected:
    bool withExtension() const override { return true; }

    // Asks the tests' helper extension in the shell.
    QDBusMessage helper(const QString& method, const QList<QVariant>& arguments)
    {
        return test::askTestHelper(desktop->bus(QStringLiteral("velquist-helper")), method, arguments);
    }
    // The top-level windows the window manager lists with their titles.
    std::vector<std::string> windowTitles()
    {
        std::vector<std::string> titles;
        const std::string list = x.property(x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        for (std::size_t at = 0; at + 4 <= list.size(); at += 4)
            titles.push_back(x.property(*reinterpret_cast<const xcb_window_t*>(list.data() + at),
                                        x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING")));
        return titles;
    }
};

} // namespace

TEST_F(GnomeStatusItemX11Test, TheStatusItemShowsInTheTopBarAndItsSettingsEntryOpensSettings)
{
    // The application joins the desktop's session as a login would start it.
    extraEnvironment = {
        {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(desktop->busAddress())},
        {QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(desktop->runtimeFolder().string())},
        {QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME")},
        {QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11")}};
    ASSERT_TRUE(startApplication()) << app.readAllStandardError().toStdString();
    const auto shown = [&] {
        const QDBusReply<QString> reply = helper(QStringLiteral("StatusItem"), {});
        return reply.isValid() ? reply.value().toStdString() : reply.error().message().toStdString();
    };
    ASSERT_TRUE(test::waitUntil([&] { return shown().find("\"onPanel\":true") != std::string::npos; }, 60s))
        << shown() << "\n"
        << app.readAllStandardError().toStdString();
    EXPECT_NE(shown().find("\"Settings…\""), std::string::npos) << shown();

    const auto settingsShown = [&] {
        const auto titles = windowTitles();
        return std::find(titles.begin(), titles.end(), "Settings \u2014 Velquist") != titles.end();
    };
    EXPECT_FALSE(settingsShown()) << "nothing opens by itself";
    const QDBusReply<bool> found = helper(QStringLiteral("ChooseStatusEntry"), {QStringLiteral("Settings…")});
    ASSERT_TRUE(found.isValid() && found.value()) << found.error().message().toStdString();
    EXPECT_TRUE(test::waitUntil(settingsShown, 30s)) << "Settings… opens the settings window";
}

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

TEST_F(XfcePanelX11Test, TheBarHangsBelowXfcesPanelAtItsDefaults)
{
    ASSERT_TRUE(test::waitUntil([&] { return workAreaTop() > 0; }, 60s)) << "xfce4-panel reserved no strip";
    const int panelBottom = workAreaTop();
    ASSERT_TRUE(startApplication()) << app.readAllStandardError().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return panel() && panel()->top() == panelBottom; }, 30s))
        << "the panel's window hangs from the bottom of xfce4-panel";
    // Collapsed, the bar is as tall as the panel it hangs from.
    const auto collapsed = [&] {
        const auto area = notch();
        return area && area->top() == panelBottom && area->width() < 500 && area->height() == panelBottom;
    };
    ASSERT_TRUE(test::waitUntil(collapsed)) << "the bar covers nothing of xfce4-panel";

    moveTo(kScreenWidth / 2, panelBottom + 5);
    EXPECT_TRUE(test::waitUntil([&] { return isOpen(); }, 10s)) << "hovering the bar opens the panel";
    moveTo(60, kScreenHeight - 120);
    EXPECT_TRUE(test::waitUntil(collapsed, 10s)) << "leaving it closes it";
}

// On the panel's session bus, as in the user's session, the application shows one status item in
// the panel's tray.
TEST_F(XfcePanelX11Test, TheTrayShowsOneStatusItem)
{
    extraEnvironment.emplace_back(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    ASSERT_TRUE(test::waitUntil([&] { return workAreaTop() > 0; }, 60s)) << "xfce4-panel reserved no strip";
    ASSERT_TRUE(startApplication()) << app.readAllStandardError().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return trayItems() > 0; }, 30s)) << "no status item in the tray";
    // A second item would come with the first: registered and embedded in the same start.
    test::settle(std::chrono::milliseconds(500));
    EXPECT_EQ(trayItems(), 1);
}
