// The real application in a GNOME Shell Wayland session as a login starts it: XWayland there, our
// extension on, no toolkit platform chosen. The bar hangs below the top bar; GNOME's own pointer,
// moved as a mouse moves it, opens the panel over the bar and closes it on leaving; the status menu
// in the top bar opens Settings; a user's global Qt choice of Wayland changes none of it.

#include "support/GnomeShellHome.h"
#include "support/HeadlessDesktop.h"
#include "support/WaitUntil.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QImage>
#include <QProcess>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

using namespace velquist;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

void prepareHome(const fs::path& home)
{
    test::prepareGnomeShellHome(home);
    fs::create_directories(home / ".config/Velquist");
    std::ofstream(home / ".config/Velquist/defaults.json") << R"({"IntroMoviePlayed": true})";
}

class AppOnGnomeWaylandTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!desktop.isRunning())
            GTEST_SKIP() << "headless GNOME Shell with XWayland cannot start here: " << desktop.failure();
        bus = desktop.bus(QStringLiteral("test"));
        // The shell answers its screenshot interface to the screenshot tool's name.
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.gnome.Screenshot")));
        ASSERT_TRUE(desktop.leaveOverview());
        shots = desktop.userFolder("shots");
        ASSERT_TRUE(plugInPointer());
    }

    // What the screen shows now, as the shell composes it.
    QImage screen()
    {
        const fs::path path = shots / ("screen-" + std::to_string(++m_shots) + ".png");
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
            QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("Screenshot"));
        call << false << false << QString::fromStdString(path.string());
        bus.call(call);
        QImage image(QString::fromStdString(path.string()));
        std::error_code ignored;
        fs::remove(path, ignored);
        return image;
    }
    static bool dark(const QImage& image, int x, int y)
    {
        const QColor pixel = image.pixelColor(x, y);
        return std::max({pixel.red(), pixel.green(), pixel.blue()}) < 30;
    }
    // Collapsed: the bar's dark tab just below the 32-px top bar, the desktop beside and below it.
    bool collapsedBelowTopBar()
    {
        const QImage image = screen();
        const int middle = kScreenWidth / 2;
        return !image.isNull() && dark(image, middle, 45) && !dark(image, middle, 75) &&
               !dark(image, middle - 80, 45) && !dark(image, middle + 80, 45);
    }
    // Open: the panel spans most of the screen's middle below the top bar.
    bool open()
    {
        const QImage image = screen();
        return !image.isNull() && dark(image, 400, 150) && dark(image, 880, 150);
    }

    // GNOME's own pointer, driven through the compositor's remote-desktop interface. The headless
    // seat has no pointer of its own; the session brings one, on newer shells only with its first
    // motion, as a mouse plugged in. The seat then tells its clients it has a pointer, XWayland
    // among them, which makes its own from it: an X window crossed before that never hears of it. A
    // user's mouse is there before any program starts, and so is this one: moved once, and waited
    // for until the session's X server has it.
    bool plugInPointer()
    {
        const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
        const QDBusReply<QDBusObjectPath> session = bus.call(
            QDBusMessage::createMethodCall(service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                           service, QStringLiteral("CreateSession")));
        if (!session.isValid())
            return false;
        m_remote = session.value().path();
        return bus.call(QDBusMessage::createMethodCall(
                            service, m_remote, service + QStringLiteral(".Session"), QStringLiteral("Start")))
                       .type() == QDBusMessage::ReplyMessage &&
               moveBy({{4000, 0}}) && test::waitUntil([&] { return xServerHasPointer(); }, 30s);
    }

    // Whether the session's X server has a pointer of its own, enabled (XWayland names it after the
    // seat's: "xwayland-pointer:15").
    bool xServerHasPointer()
    {
        xcb_connection_t* c = xConnection();
        if (!c)
            return false;
        std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        const std::unique_ptr<xcb_input_xi_query_device_reply_t, decltype(&std::free)> devices(
            xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr),
            &std::free);
        if (!devices)
            return false;
        for (auto info = xcb_input_xi_query_device_infos_iterator(devices.get()); info.rem;
             xcb_input_xi_device_info_next(&info)) {
            const std::string name(xcb_input_xi_device_info_name(info.data),
                                   std::size_t(xcb_input_xi_device_info_name_length(info.data)));
            if (info.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER && info.data->enabled &&
                name.starts_with("xwayland-pointer"))
                return true;
        }
        return false;
    }

    // A connection to the session's X server, with the cookie the compositor wrote for its clients.
    xcb_connection_t* xConnection()
    {
        if (m_x && !xcb_connection_has_error(m_x.get()))
            return m_x.get();
        // Each entry: a 16-bit family, then its address, display number, authorization name and
        // data, each a 16-bit big-endian length and that many bytes.
        std::ifstream file(desktop.xAuthority(), std::ios::binary);
        const auto field = [&] {
            unsigned char length[2] = {};
            file.read(reinterpret_cast<char*>(length), 2);
            std::string text(std::size_t(length[0] << 8 | length[1]), '\0');
            file.read(text.data(), std::streamsize(text.size()));
            return text;
        };
        std::string name;
        std::string data;
        while (file && name != "MIT-MAGIC-COOKIE-1") {
            file.ignore(2);
            field();
            field();
            name = field();
            data = field();
        }
        if (!file)
            return nullptr;
        xcb_auth_info_t cookie{int(name.size()), name.data(), int(data.size()), data.data()};
        m_x.reset(xcb_connect_to_display_with_auth_info(desktop.xDisplay().c_str(), &cookie, nullptr));
        return xcb_connection_has_error(m_x.get()) ? nullptr : m_x.get();
    }

    // Moves GNOME's own pointer as a mouse does: to the top-right corner, where the shell keeps no
    // hot corner, then to `to`.
    bool movePointer(QPoint to)
    {
        return moveBy({{4000, 0}, {0, -4000}, {to.x() - (kScreenWidth - 1.0), qreal(to.y())}});
    }
    // Each step a relative motion of the remote-desktop session's pointer.
    bool moveBy(std::initializer_list<QPointF> steps)
    {
        const QString session = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
        for (const QPointF step : steps) {
            QDBusMessage motion =
                QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), m_remote,
                                               session, QStringLiteral("NotifyPointerMotionRelative"));
            motion << step.x() << step.y();
            if (bus.call(motion).type() != QDBusMessage::ReplyMessage)
                return false;
        }
        return true;
    }
    // Where the shell has its pointer and what is under it, for a failure's message.
    std::string shellPointer()
    {
        const QDBusReply<QString> reply = helper(QStringLiteral("Pointer"), {});
        return (reply.isValid() ? reply.value() : reply.error().message()).toStdString();
    }

    void launch(std::vector<std::string> environment = {})
    {
        std::vector<std::string> argv = {"/usr/bin/env"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.push_back(VELQUIST_APP_PATH);
        ASSERT_GT(desktop.launch(argv), 0);
    }
    // Whether the session's X server has a window named `name`.
    bool xWindowNamed(const QString& name)
    {
        QProcess search;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(desktop.xDisplay()));
        environment.insert(QStringLiteral("XAUTHORITY"), QString::fromStdString(desktop.xAuthority()));
        search.setProcessEnvironment(environment);
        search.start(QStringLiteral("/usr/bin/xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        return search.waitForFinished(10'000) &&
               search.readAllStandardOutput().contains(
                   (QLatin1Char('"') + name + QStringLiteral("\": (")).toUtf8());
    }
    QDBusMessage helper(const QString& method, const QList<QVariant>& arguments)
    {
        return test::askTestHelper(bus, method, arguments);
    }

    test::HeadlessDesktop desktop{test::HeadlessDesktop::Kind::gnomeShellXWayland, prepareHome};
    QDBusConnection bus{QString()};
    fs::path shots;

  private:
    int m_shots = 0;
    QString m_remote;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_x{nullptr, &xcb_disconnect};
};

} // namespace

TEST_F(AppOnGnomeWaylandTest, TheBarSitsBelowTheTopBarOpensUnderGnomesPointerAndItsStatusMenuOpensSettings)
{
    for (const char* platform : {"", "QT_QPA_PLATFORM=wayland"}) {
        SCOPED_TRACE(*platform ? platform : "no platform chosen");
        if (*platform) {
            // The same session, the application started again by a user whose Qt programs all run
            // on Wayland.
            helper(QStringLiteral("ChooseStatusEntry"), {QStringLiteral("Quit Velquist")});
            ASSERT_TRUE(test::waitUntil([&] { return !xWindowNamed(QStringLiteral("Velquist")); }, 30s));
            launch({platform});
        } else {
            launch();
        }
        ASSERT_TRUE(test::waitUntil([&] { return collapsedBelowTopBar(); }, 60s))
            << "the bar hangs below the top bar\n"
            << desktop.log();

        ASSERT_TRUE(movePointer({kScreenWidth / 2, 45}));
        EXPECT_TRUE(test::waitUntil([&] { return open(); }, 10s))
            << "hovering the bar opens the panel; the shell's pointer: " << shellPointer();
        ASSERT_TRUE(movePointer({kScreenWidth / 2, kScreenHeight - 100}));
        EXPECT_TRUE(test::waitUntil([&] { return collapsedBelowTopBar(); }, 10s))
            << "leaving it closes it; the shell's pointer: " << shellPointer();

        const auto shown = [&] {
            const QDBusReply<QString> reply = helper(QStringLiteral("StatusItem"), {});
            return reply.isValid() ? reply.value().toStdString() : reply.error().message().toStdString();
        };
        ASSERT_TRUE(
            test::waitUntil([&] { return shown().find("\"onPanel\":true") != std::string::npos; }, 30s))
            << shown();
        const QString settings = QStringLiteral("Settings \u2014 Velquist");
        EXPECT_FALSE(xWindowNamed(settings)) << "nothing opens by itself";
        const QDBusReply<bool> found =
            helper(QStringLiteral("ChooseStatusEntry"), {QStringLiteral("Settings…")});
        ASSERT_TRUE(found.isValid() && found.value()) << found.error().message().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return xWindowNamed(settings); }, 30s))
            << "Settings… opens the settings window";
    }
}
