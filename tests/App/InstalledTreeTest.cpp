#include "Platform/Linux/XdgAutostartLoginItem.h"
#include "Shared/HomePaths.h"
#include "support/AppOnX.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"
#include "support/base/TemporaryFolder.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace velquist;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kAppId = "org.velquist.Velquist";

// Runs a program to its end; its exit code, or -1 when it could not run or did not finish.
int runToEnd(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10'000) || !process.waitForFinished(300'000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

struct WindowIdentity
{
    std::string windowClass; // the second part of WM_CLASS
    bool hasIcon = false;    // _NET_WM_ICON set
    std::string name;        // WM_NAME, for a failure's message
};

// What a dock or task switcher reads of each window on screen that the process `pid` made.
std::vector<WindowIdentity> windowsOf(const test::XServer& x, qint64 pid)
{
    xcb_connection_t* c = x.connection();
    std::vector<WindowIdentity> found;
    std::vector<xcb_window_t> pending{x.root()};
    while (!pending.empty()) {
        const xcb_window_t window = pending.back();
        pending.pop_back();
        if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            pending.insert(pending.end(), children, children + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        const std::string owner = x.property(window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        const std::string wmClass = x.property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        if (owner.size() != 4 || *reinterpret_cast<const std::uint32_t*>(owner.data()) != pid ||
            wmClass.empty())
            continue;
        // Only what is on screen: Qt keeps unmapped helper windows of its own.
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable)
            continue;
        const std::size_t split = wmClass.find('\0');
        found.push_back(
            {split == std::string::npos ? std::string() : std::string(wmClass.c_str() + split + 1),
             !x.property(window, x.atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL).empty(),
             x.property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING)});
    }
    return found;
}

// The value of `key` in a desktop entry's text; empty when it has none.
std::string entryValue(const std::string& text, const std::string& key)
{
    const std::size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + key.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
}

} // namespace

TEST(InstalledTreeTest, StartsFromItsPrefixWithItsResourcesAndStartsItselfAtLogin)
{
    test::TemporaryFolder prefix;
    QString output;
    ASSERT_EQ(runToEnd(VELQUIST_CMAKE_COMMAND,
                       {"--install", VELQUIST_BUILD_DIR, "--prefix", q(prefix.path())}, &output),
              0)
        << output.toStdString();

    const fs::path share = prefix.path() / "share";
    const fs::path program = prefix.path() / "bin" / "velquist";
    for (const fs::path& file :
         {program, prefix.path() / "bin" / "quorvel", share / "velquist/Characters/velq/manifest.json",
          share / "icons/hicolor/256x256/apps/velquist.png",
          share / "applications" / (std::string(kAppId) + ".desktop"),
          share / "metainfo" / (std::string(kAppId) + ".metainfo.xml")})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    int sounds = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(share / "velquist/sounds", ec))
        sounds += entry.path().extension() == ".wav" ? 1 : 0;
    EXPECT_GE(sounds, 4);

    // The menu's entry starts the program where it was installed, and both files pass the
    // desktop's own checks.
    const fs::path entry = share / "applications" / (std::string(kAppId) + ".desktop");
    const std::string desktop = test::readFile(entry);
    EXPECT_NE(desktop.find("\nExec=" + XdgAutostartLoginItem::execArgument(program.string()) + "\n"),
              std::string::npos)
        << desktop;
    EXPECT_NE(desktop.find("\nStartupNotify=false\n"), std::string::npos) << desktop;
    EXPECT_EQ(runToEnd("desktop-file-validate", {q(entry)}, &output), 0) << output.toStdString();
    EXPECT_EQ(
        runToEnd("appstreamcli",
                 {"validate", "--no-net", q(share / "metainfo" / (std::string(kAppId) + ".metainfo.xml"))},
                 &output),
        0)
        << output.toStdString();

    test::XServer x;
    test::TemporaryFolder home;
    if (!x.isRunning() || !x.startWindowManager(home.path()))
        GTEST_SKIP() << "no Xvfb or openbox";
    // An earlier release's login entry, from where it was installed then, with an argument the
    // user added.
    const fs::path autostart = HomePaths(home.path()).autostartEntry();
    home.write(".config/autostart/velquist.desktop", "[Desktop Entry]\nType=Application\nName=Velquist\n"
                                                     "Exec=\"/usr/local/bin/velquist\" --verbose\n"
                                                     "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    test::AppOnX app(program, x, home.path());
    // Its traces (on in the tests) say where the program found its resources.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return app.errors().find("with resources in " + (share / "velquist").string()) !=
                   std::string::npos;
        },
        20s))
        << app.errors();
    ASSERT_TRUE(
        test::waitUntil([&] { return fs::exists(home.path() / ".local/share/Velquist/notch.sock"); }, 20s))
        << app.errors();
    EXPECT_NE(app.errors().find("window system: X11, as DISPLAY="), std::string::npos) << app.errors();

    // It now starts the installed program at login, with the user's argument.
    {
        const std::string earlier = test::readFile(autostart);
        EXPECT_EQ(entryValue(earlier, "Exec"),
                  XdgAutostartLoginItem::execArgument(program.string()) + " --verbose")
            << earlier;
        EXPECT_EQ(entryValue(earlier, "TryExec"), program.string()) << earlier;
        EXPECT_EQ(entryValue(earlier, "X-GNOME-Autostart-enabled"), "true") << earlier;
        EXPECT_EQ(runToEnd("desktop-file-validate", {q(autostart)}, &output), 0) << output.toStdString();
    }

    // Each window says it belongs to the menu's entry, and carries the application's icon.
    std::vector<WindowIdentity> windows;
    ASSERT_TRUE(
        test::waitUntil([&] { return !(windows = windowsOf(x, app.process().processId())).empty(); }, 20s));
    ASSERT_FALSE(entryValue(desktop, "StartupWMClass").empty()) << desktop;
    for (const WindowIdentity& window : windows) {
        EXPECT_EQ(window.windowClass, entryValue(desktop, "StartupWMClass"));
        EXPECT_TRUE(window.hasIcon) << window.name;
    }

    // Launch at login writes what the running program reports as itself: the installed program.
    const fs::path running = fs::read_symlink("/proc/" + std::to_string(app.process().processId()) + "/exe");
    EXPECT_EQ(running, program);
    XdgAutostartLoginItem loginItem(running, autostart);
    ASSERT_TRUE(loginItem.enable().ok());
    const std::string login = test::readFile(autostart);
    EXPECT_NE(login.find("\nExec=" + XdgAutostartLoginItem::execArgument(program.string()) + "\n"),
              std::string::npos)
        << login;
    EXPECT_EQ(entryValue(login, "TryExec"), program.string()) << "no entry naming a removed program";
    EXPECT_EQ(runToEnd("desktop-file-validate", {q(autostart)}, &output), 0) << output.toStdString();

    ::kill(static_cast<pid_t>(app.process().processId()), SIGTERM);
    EXPECT_TRUE(app.process().waitForFinished(10'000));
    EXPECT_EQ(app.process().exitCode(), 0);
}
