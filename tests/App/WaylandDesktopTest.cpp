#include "Attention/GlanceWatcher.h"
#include "Core/CommandLookup.h"
#include "Core/QtScheduler.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "Platform/Linux/CompositorFrontmostApplication.h"
#include "Platform/Linux/GnomeShellExtension.h"
#include "Platform/Linux/GnomeShellStatusItem.h"
#include "Platform/Linux/GnomeShellWindowSystem.h"
#include "Platform/Linux/KWinWindowSystem.h"
#include "Platform/Linux/LinuxAppRegistry.h"
#include "Platform/Linux/LinuxProcessRunner.h"
#include "Platform/Linux/QtSessionBus.h"
#include "Platform/Linux/SwayWindowSystem.h"
#include "Shared/ProcReader.h"
#include "Shared/ProcessTree.h"
#include "Shared/TerminalCatalog.h"
#include "Terminal/JumpController.h"
#include "Terminal/MultiplexerFocus.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalFocusRegistry.h"
#include "UI/StatusItemController.h"
#include "Windows/FullScreenWatcher.h"
#include "support/GlanceLook.h"
#include "support/GnomeShellHome.h"
#include "support/HeadlessDesktop.h"
#include "support/ManualScheduler.h"
#include "support/NotingShell.h"
#include "support/RecordingProcessRunner.h"
#include "support/RecordingScreenGrabber.h"
#include "support/RecordingScreenProvider.h"
#include "support/RecordingUrlOpener.h"
#include "support/SwaySession.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QThreadPool>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

// One Wayland desktop as the tests drive it: its window system, a native terminal opened on a
// given desktop, and full screen entered and left as the user would with the keyboard.
class Desktop
{
  public:
    virtual ~Desktop() = default;
    // Why the desktop cannot be tried here; empty when it runs.
    virtual std::string unavailable() const = 0;
    virtual WindowSystem& windows() = 0;
    // Opens a terminal titled `title` on desktop `desktop` (from 0) and returns its pid.
    virtual pid_t terminal(const std::string& title, int desktop) = 0;
    virtual bool setFullScreen(pid_t pid, bool on) = 0;
    virtual QRect output() const { return {0, 0, 1280, 800}; }
    // Makes `session` the one of an agent in `terminal`, as the hook client would relay it.
    virtual void runIn(Session& session, pid_t terminal) { session.terminal.ownerPID = terminal; }
    // The bus of the desktop's terminals, for those that choose their tab over it.
    virtual SessionBus* bus() { return nullptr; }
};

class SwayDesktop final : public Desktop
{
  public:
    SwayDesktop()
    {
        if (sway.isRunning())
            m_windows = std::make_unique<SwayWindowSystem>(sway.socketPath());
    }
    std::string unavailable() const override
    {
        if (::access("/usr/bin/foot", X_OK) != 0)
            return "foot is not installed";
        return sway.isRunning() ? std::string() : "headless sway cannot start here: " + sway.failure();
    }
    WindowSystem& windows() override { return *m_windows; }
    pid_t terminal(const std::string& title, int desktop) override
    {
        m_windows->runCommandText("workspace " + std::to_string(desktop + 1));
        return sway.launch({"/usr/bin/foot", "--title=" + title, "/bin/sleep", "300"});
    }
    bool setFullScreen(pid_t pid, bool on) override
    {
        return m_windows->runCommandText("[pid=" + std::to_string(pid) + "] fullscreen " +
                                         (on ? "enable" : "disable"));
    }
    QRect output() const override { return sway.outputRect().value_or(QRect()); }

  private:
    test::SwaySession sway;
    std::unique_ptr<SwayWindowSystem> m_windows;
};

// KWin with konsole, its own terminal; what the user does with the keyboard is done by a script.
class KWinDesktop final : public Desktop
{
  public:
    KWinDesktop() : m_session(test::HeadlessDesktop::Kind::kwin)
    {
        if (!m_session.isRunning())
            return;
        m_bus = m_session.bus(QStringLiteral("test"));
        m_sessionBus = std::make_unique<QtSessionBus>(m_session.bus(QStringLiteral("tabs")));
        m_windows = std::make_unique<KWinWindowSystem>(m_session.bus(QStringLiteral("app")),
                                                       m_session.userFolder("velquist-kwin"));
        m_notes = m_session.userFolder("shells");
    }
    std::string unavailable() const override
    {
        if (::access("/usr/bin/konsole", X_OK) != 0)
            return "konsole is not installed";
        return m_session.isRunning() ? std::string()
                                     : "headless KWin cannot start here: " + m_session.failure();
    }
    WindowSystem& windows() override { return *m_windows; }
    pid_t terminal(const std::string& title, int desktop) override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"), QStringLiteral("org.kde.KWin"),
            QStringLiteral("setCurrentDesktop"));
        call << desktop + 1;
        m_bus.call(call);
        // The window title is what the shell sets, as an agent's terminal title is.
        const auto note = m_notes / ("shell-" + std::to_string(m_shells.size()));
        const pid_t pid =
            m_session.launch({"/usr/bin/konsole", "-p", "LocalTabTitleFormat=%w", "-e", "/bin/sh", "-c",
                              "printf '\\033]0;%s\\007' \"$0\"; " + test::notingShell(note), title});
        m_shells[pid] = note;
        return pid;
    }
    // konsole chooses its tab from the variables it gives the shell, over its bus.
    void runIn(Session& session, pid_t terminal) override
    {
        const pid_t shell = m_shells.count(terminal) ? test::notedPid(m_shells.at(terminal)) : 0;
        ASSERT_GT(shell, 0) << "the shell in konsole " << terminal << " never ran";
        session.terminal.ownerPID = shell;
        const std::vector<std::string_view> names(std::begin(TerminalCatalog::relayedVariables),
                                                  std::end(TerminalCatalog::relayedVariables));
        for (auto& [name, value] : ProcReader::environment(shell, names))
            session.terminal.env.emplace(std::move(name), std::move(value));
        ASSERT_TRUE(session.terminal.env.count("KONSOLE_DBUS_SESSION")) << "konsole gave its shell no tab";
    }
    SessionBus* bus() override { return m_sessionBus.get(); }
    bool setFullScreen(pid_t pid, bool on) override
    {
        // KWin 6 lists its windows with windowList, KWin 5 with clientList.
        return runScript("var l = workspace.windowList ? workspace.windowList() : workspace.clientList(); "
                         "for (var i = 0; i < l.length; ++i) if (l[i].pid === " +
                         std::to_string(pid) + ") l[i].fullScreen = " + (on ? "true" : "false") + ";");
    }

  private:
    // KWin reads a started script's file later, on a thread of its own: the script stays loaded
    // and its file in place until the session ends, as unloading it or removing the file at once
    // could leave it never run.
    bool runScript(const std::string& text)
    {
        if (m_scriptFolder.empty())
            m_scriptFolder = m_session.userFolder("scripts");
        const std::string name = "velquist-test-" + std::to_string(++m_scripts);
        const auto file = m_scriptFolder / (name + ".js");
        std::ofstream(file) << text;
        const auto scripting = [this](const QString& method, const QList<QVariant>& arguments) {
            QDBusMessage call =
                QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                               QStringLiteral("org.kde.kwin.Scripting"), method);
            call.setArguments(arguments);
            return m_bus.call(call);
        };
        const QDBusReply<int> id =
            scripting(QStringLiteral("loadScript"),
                      {QString::fromStdString(file.string()), QString::fromStdString(name)});
        return id.isValid() && id.value() >= 0 &&
               scripting(QStringLiteral("start"), {}).type() == QDBusMessage::ReplyMessage;
    }

    test::HeadlessDesktop m_session;
    QDBusConnection m_bus{QString()};
    std::unique_ptr<QtSessionBus> m_sessionBus;
    std::unique_ptr<KWinWindowSystem> m_windows;
    std::filesystem::path m_notes;
    std::map<pid_t, std::filesystem::path> m_shells;
    std::filesystem::path m_scriptFolder;
    int m_scripts = 0;
};

// GNOME Shell with our extension enabled before it starts, as after logging in again, and a test
// extension of its own for what the user does with the keyboard; foot as the native terminal.
class GnomeDesktop final : public Desktop
{
  public:
    GnomeDesktop() : m_session(test::HeadlessDesktop::Kind::gnomeShell, test::prepareGnomeShellHome)
    {
        if (!m_session.isRunning())
            return;
        m_bus = m_session.bus(QStringLiteral("test"));
        m_windows = std::make_unique<GnomeShellWindowSystem>(m_session.bus(QStringLiteral("app")), keyFile());
        m_answering = test::waitUntil([this] { return m_windows->canListWindows(); }, 60s);
    }
    std::string unavailable() const override
    {
        if (::access("/usr/bin/foot", X_OK) != 0)
            return "foot is not installed";
        if (!m_session.isRunning())
            return "headless GNOME Shell cannot start here: " + m_session.failure();
        return m_answering ? std::string() : "the extension never answered: " + m_session.log();
    }
    WindowSystem& windows() override { return *m_windows; }
    pid_t terminal(const std::string& title, int desktop) override
    {
        helper(QStringLiteral("SwitchWorkspace"), {desktop});
        return m_session.launch({"/usr/bin/foot", "--title=" + title, "/bin/sleep", "300"});
    }
    bool setFullScreen(pid_t pid, bool on) override
    {
        const QDBusReply<bool> found = helper(QStringLiteral("SetFullScreen"), {static_cast<int>(pid), on});
        return found.isValid() && found.value();
    }

    test::HeadlessDesktop& session() { return m_session; }
    GnomeShellWindowSystem& gnomeWindows() { return *m_windows; }
    // Where the extension keeps the key it answers to.
    std::filesystem::path keyFile() const { return m_session.runtimeFolder() / "velquist/gnome-shell-key"; }
    // Asks the test's own extension in the shell (org.velquist.TestHelper).
    QDBusMessage helper(const QString& method, const QList<QVariant>& arguments)
    {
        return test::askTestHelper(m_bus, method, arguments);
    }

  private:
    test::HeadlessDesktop m_session;
    QDBusConnection m_bus{QString()};
    std::unique_ptr<GnomeShellWindowSystem> m_windows;
    bool m_answering = false;
};

enum class Kind { sway, kwin, gnome };

class WaylandDesktopTest : public ::testing::TestWithParam<Kind>
{
  protected:
    void SetUp() override
    {
        switch (GetParam()) {
        case Kind::sway:
            desktop = std::make_unique<SwayDesktop>();
            break;
        case Kind::kwin:
            desktop = std::make_unique<KWinDesktop>();
            break;
        case Kind::gnome:
            desktop = std::make_unique<GnomeDesktop>();
            break;
        }
        if (const std::string why = desktop->unavailable(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(windows().canWatchActiveWindow());
    }
    void TearDown() override { workers.waitForDone(); }

    WindowSystem& windows() { return desktop->windows(); }
    bool activeIs(pid_t pid)
    {
        const auto active = windows().activeWindow();
        return active && active->pid == pid;
    }
    // Every question to the desktop below may go unanswered on a loaded machine (a compositor busy
    // past the window system's time-out answers nothing): each is asked again until it is answered,
    // never read once.

    // The window of `pid`, once the desktop lists it.
    WindowInfo windowOf(pid_t pid)
    {
        std::vector<WindowInfo> listed;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                listed = windows().windowsOf(pid);
                return !listed.empty();
            },
            60s))
            << "no window of pid " << pid << " was listed";
        return listed.empty() ? WindowInfo{} : listed.front();
    }
    // Brings the window of `pid` forward and waits until it is active. A window asked for before the
    // desktop is ready to give it focus stays where it is: asked again until it comes.
    bool bringForward(pid_t pid)
    {
        return test::waitUntil(
            [&] {
                if (activeIs(pid))
                    return true;
                if (const auto listed = windows().windowsOf(pid); !listed.empty())
                    windows().activate(listed.front().id);
                return false;
            },
            60s);
    }
    // A terminal, waited for until it is listed and, brought forward, active.
    pid_t terminal(const std::string& title, int on = 0)
    {
        const pid_t pid = desktop->terminal(title, on);
        EXPECT_GT(pid, 0);
        // Listed with the title its shell set (konsole adds its own name after it).
        EXPECT_TRUE(test::waitUntil(
            [&] {
                const auto listed = windows().windowsOf(pid);
                return listed.size() == 1 && listed[0].title && listed[0].title->starts_with(title);
            },
            60s))
            << "terminal window \"" << title << "\" never appeared";
        EXPECT_TRUE(bringForward(pid)) << "\"" << title << "\" never became active";
        return pid;
    }

    test::TemporaryFolder home;
    std::unique_ptr<Desktop> desktop;
    QThreadPool workers;
};

} // namespace

TEST_P(WaylandDesktopTest, JumpsInARowEachRaiseTheSessionsTerminalOnItsOwnDesktop)
{
    LinuxAppRegistry registry(windows(), LinuxAppRegistry::Options::forHome(home.path()));
    test::RecordingProcessRunner runner;
    CommandLookup lookup(runner);
    Tmux tmux(runner, lookup);
    TerminalBinder binder(registry, &tmux);
    MultiplexerFocus multiplexer(tmux);
    test::RecordingUrlOpener urls;
    TerminalFocusRegistry strategies(TerminalTools{runner, windows(), urls, {}, desktop->bus(), workers});
    QtScheduler scheduler;
    JumpController controller({binder, windows(), multiplexer, strategies, urls, scheduler, workers});
    CompositorFrontmostApplication frontmost(windows());

    const pid_t first = terminal("first", 0);
    const pid_t second = terminal("second", 1);
    ASSERT_NE(windowOf(first).desktop, windowOf(second).desktop);

    std::map<pid_t, Session> sessions;
    for (const pid_t terminal : {first, second}) {
        Session& session = sessions[terminal];
        session.id = "claude:3f2a9c1e-1111";
        session.cwd = "/home/me/project";
        desktop->runIn(session, terminal);
    }
    ASSERT_FALSE(HasFatalFailure());
    std::vector<long> took;
    for (int jump = 0; jump < 20; ++jump) {
        const pid_t target = jump % 2 ? first : second;
        const Session& session = sessions.at(target);
        const auto started = std::chrono::steady_clock::now();
        std::optional<bool> result;
        controller.focus(session, [&result](bool focused) { result = focused; });
        ASSERT_TRUE(test::waitUntil([&result] { return result.has_value(); }, 60s));
        // False would be a question the desktop never answered.
        EXPECT_EQ(result, true) << "jump " << jump;
        EXPECT_TRUE(test::waitUntil([&] { return activeIs(target); }, 60s))
            << "jump " << jump << ": window of pid " << target << " never became active";
        took.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count());
        // The frontmost application follows the compositor's focus events.
        EXPECT_TRUE(test::waitUntil([&] { return frontmost.frontmostPid() == target; }, 60s))
            << "jump " << jump;
    }
    std::cout << "jumps took (ms):";
    for (const long ms : took)
        std::cout << ' ' << ms;
    std::cout << '\n';
}

TEST_P(WaylandDesktopTest, GlanceMarksAFinishedSessionReadAfterItsDwell)
{
    LinuxAppRegistry registry(windows(), LinuxAppRegistry::Options::forHome(home.path()));
    TerminalBinder binder(registry);
    test::ManualScheduler scheduler;
    SilenceRuleStore silence(home.path() / "silence.json");
    SessionStore store(scheduler, scheduler, home.path() / "sessions.json", &silence);
    store.disablePersistence();

    const pid_t matching = terminal("~/work: 3f2a9c1e claude");
    const pid_t other = terminal("~/elsewhere: 77777777");
    for (const auto& [id, owner] :
         {std::pair{"claude:3f2a9c1e-1111", matching}, std::pair{"claude:5d5d5d5d-2222", other}}) {
        Session session;
        session.id = id;
        session.cwd = "/work";
        session.status = SessionStatus::Done{};
        session.terminal.ownerPID = owner;
        store.upsert(std::move(session));
    }
    GlanceWatcher watcher({store, binder, windows(), scheduler, scheduler, workers});
    watcher.start();

    const auto lookAt = [&](pid_t pid) {
        ASSERT_TRUE(bringForward(pid));
        test::lookForTheDwell(scheduler, workers);
    };
    // The other terminal's title names neither session key. A terminal with tabs (konsole) may
    // show another tab, so both stay unread; one without (foot) shows its only session.
    const auto app = registry.application(other);
    ASSERT_TRUE(app);
    const bool noTabs = TerminalCatalog::showsNoTabs(app->identifier);
    lookAt(other);
    EXPECT_FALSE(store.session("claude:3f2a9c1e-1111")->doneSeenAt);
    EXPECT_EQ(store.session("claude:5d5d5d5d-2222")->doneSeenAt.has_value(), noTabs) << app->identifier;
    lookAt(matching);
    EXPECT_TRUE(store.session("claude:3f2a9c1e-1111")->doneSeenAt);
    EXPECT_EQ(store.session("claude:5d5d5d5d-2222")->doneSeenAt.has_value(), noTabs);
    watcher.stop();
}

TEST_P(WaylandDesktopTest, AFullScreenWindowHidesThePanelUntilItLeavesFullScreen)
{
    const QRect output = desktop->output();
    ASSERT_FALSE(output.isEmpty());
    test::RecordingScreenProvider screens;
    ScreenInfo screen;
    screen.connector = QStringLiteral("HEADLESS-1");
    screen.geometry = output;
    screen.availableGeometry = output;
    screens.attached = {screen};
    int changes = 0;
    QtScheduler scheduler;
    FullScreenWatcher watcher(
        windows(), screens, [&changes] { ++changes; }, workers, scheduler);
    watcher.start();

    // What the desktop shows, for a failure message.
    const auto shownNow = [this] {
        std::ostringstream text;
        for (const auto& window : windows().shownWindows())
            text << " [pid " << window.pid << " at " << window.frame.x() << "," << window.frame.y() << " "
                 << window.frame.width() << "x" << window.frame.height()
                 << (window.isFullScreen ? " full screen]" : "]");
        return text.str();
    };
    const pid_t pid = terminal("video");
    const WindowId id = windowOf(pid).id;
    EXPECT_TRUE(watcher.coveredScreenIDs().empty());
    ASSERT_TRUE(desktop->setFullScreen(pid, true));
    // The watcher hears of it from the compositor's own report, not from being asked.
    ASSERT_TRUE(test::waitUntil([&] { return !watcher.coveredScreenIDs().empty(); }, 60s)) << shownNow();
    // A compositor may report the state before the window has grown to the output (GNOME Shell
    // does): the frame is waited for, not read at once.
    std::vector<WindowInfo> shown;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            shown = windows().shownWindows();
            return shown.size() == 1 && shown[0].frame == output;
        },
        60s))
        << shownNow();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].isFullScreen);
    EXPECT_EQ(shown[0].frame, output);

    ASSERT_TRUE(desktop->setFullScreen(pid, false));
    ASSERT_TRUE(test::waitUntil([&] { return watcher.coveredScreenIDs().empty(); }, 60s)) << shownNow();
    std::optional<WindowInfo> left;
    EXPECT_TRUE(test::waitUntil([&] { return (left = windows().window(id)).has_value(); }, 60s))
        << shownNow();
    EXPECT_FALSE(left && left->isFullScreen);
    EXPECT_GE(changes, 2);
}

INSTANTIATE_TEST_SUITE_P(Desktops, WaylandDesktopTest, ::testing::Values(Kind::sway, Kind::kwin, Kind::gnome),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             switch (info.param) {
                             case Kind::sway:
                                 return std::string("Sway");
                             case Kind::kwin:
                                 return std::string("KWin");
                             case Kind::gnome:
                                 return std::string("GnomeShell");
                             }
                             return std::string();
                         });

// Our extension in GNOME Shell itself: only the holder of its key is answered, each monitor's work
// area is given, and the status menu sits in the top bar, where choosing an entry reaches the
// application and nothing else can choose one for it.
TEST(GnomeShellExtensionInShellTest, AnswersOnlyTheApplicationAndCarriesItsStatusMenu)
{
    GnomeDesktop desktop;
    if (const std::string why = desktop.unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const QString windowsName = QStringLiteral("org.velquist.Windows");
    const QString accessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
    QDBusConnection stranger = desktop.session().bus(QStringLiteral("stranger"));
    for (const char* key : {"", "0123-not-the-key"}) {
        QDBusMessage list = QDBusMessage::createMethodCall(
            windowsName, QStringLiteral("/org/velquist/Windows"), windowsName, QStringLiteral("List"));
        list << QString::fromLatin1(key);
        EXPECT_EQ(stranger.call(list).errorName(), accessDenied) << "key \"" << key << "\"";
    }
    QDBusMessage activate = QDBusMessage::createMethodCall(
        windowsName, QStringLiteral("/org/velquist/Windows"), windowsName, QStringLiteral("Activate"));
    activate << QString() << QStringLiteral("1");
    EXPECT_EQ(stranger.call(activate).errorName(), accessDenied);
    // The application, holding the key, is answered.
    // The top bar takes its place once the shell has finished starting.
    std::vector<WorkArea> areas;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            areas = desktop.gnomeWindows().workAreas();
            return areas.size() == 1 && areas[0].area.top() > 0;
        },
        30s));
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].screen, QRect(0, 0, 1280, 800));
    EXPECT_GT(areas[0].area.top(), 0) << "below the top bar";
    EXPECT_EQ(areas[0].area.bottom(), 799);
    EXPECT_EQ(areas[0].area.width(), 1280);

    // The application's status menu, with no tray on this desktop, goes to the top bar.
    GnomeShellStatusItem item(desktop.session().bus(QStringLiteral("app-status")), desktop.keyFile());
    ASSERT_TRUE(item.isAvailable());
    QStringList chosen;
    QObject::connect(&item, &ShellStatusItem::activated, [&chosen](const QString& id) { chosen << id; });
    int settingsOpened = 0;
    StatusItemController::Services services;
    services.iconName = QStringLiteral("velquist-status-symbolic");
    services.openSettings = [&settingsOpened] { ++settingsOpened; };
    services.trayAvailable = [] { return false; };
    services.shellItem = &item;
    test::ManualScheduler scheduler;
    test::RecordingScreenGrabber screen;
    StatusItemController controller(std::move(services), scheduler, screen);
    const auto shown = [&desktop] {
        const QDBusReply<QString> reply = desktop.helper(QStringLiteral("StatusItem"), {});
        return reply.isValid() ? reply.value() : reply.error().message();
    };
    const QString expected = QStringLiteral(
        R"({"onPanel":true,"icon":"velquist-status-symbolic","entries":["!Velquist dev","!Check for Updates…","-",)"
        R"("Install Claude Code Hooks…","Grant Window Access…","Replay Intro","-","Privacy Mode","-","Settings…",)"
        R"("Quit Velquist"]})");
    EXPECT_TRUE(test::waitUntil([&] { return shown() == expected; }, 30s)) << shown().toStdString();

    const QDBusReply<bool> found =
        desktop.helper(QStringLiteral("ChooseStatusEntry"), {QStringLiteral("Settings…")});
    ASSERT_TRUE(found.isValid() && found.value()) << found.error().message().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return settingsOpened == 1; }, 30s));
    ASSERT_EQ(chosen.size(), 1);

    // Another process sends a choice of its own: refused, and nothing is chosen.
    QDBusMessage forged =
        QDBusMessage::createMethodCall(desktop.session().bus(QStringLiteral("app-status")).baseService(),
                                       QString::fromLatin1(GnomeShellStatusItem::path),
                                       QStringLiteral("org.velquist.StatusMenu"), QStringLiteral("Activate"));
    forged << chosen.front();
    const QDBusPendingCall refused = stranger.asyncCall(forged);
    ASSERT_TRUE(test::waitUntil([&] { return refused.isFinished(); }));
    EXPECT_EQ(refused.error().name(), accessDenied);
    test::settle();
    EXPECT_EQ(chosen.size(), 1);
    EXPECT_EQ(settingsOpened, 1);

    item.hide();
    EXPECT_TRUE(test::waitUntil([&] { return shown() == QStringLiteral("{}"); }, 30s))
        << shown().toStdString();

    // An item goes with the application that showed it, when the application leaves the bus.
    {
        GnomeShellStatusItem leaving(desktop.session().bus(QStringLiteral("app-leaving")), desktop.keyFile());
        leaving.show(QStringLiteral("velquist-status-symbolic"),
                     {{QStringLiteral("0"), QStringLiteral("Settings…"), true, std::nullopt}});
        ASSERT_TRUE(test::waitUntil([&] { return shown() != QStringLiteral("{}"); }, 30s));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("app-leaving"));
    EXPECT_TRUE(test::waitUntil([&] { return shown() == QStringLiteral("{}"); }, 30s))
        << shown().toStdString();
}

// A gnome-terminal window is listed with the object path its actions are reached at on the bus.
TEST(GnomeShellExtensionInShellTest, AGnomeTerminalWindowCarriesItsObjectPath)
{
    if (::access("/usr/libexec/gnome-terminal-server", X_OK) != 0)
        GTEST_SKIP() << "gnome-terminal is not installed";
    GnomeDesktop desktop;
    if (const std::string why = desktop.unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const QString appId = QStringLiteral("org.velquist.TestTerminal");
    const pid_t server =
        desktop.session().launch({"/usr/libexec/gnome-terminal-server", "--app-id", appId.toStdString()});
    ASSERT_GT(server, 0);
    QDBusConnection bus = desktop.session().bus(QStringLiteral("test"));
    ASSERT_TRUE(test::waitUntil([&] { return bus.interface()->isServiceRegistered(appId).value(); }, 60s))
        << desktop.session().log();
    ASSERT_GT(desktop.session().launch(
                  {"/usr/bin/gnome-terminal", "--app-id", appId.toStdString(), "--", "/bin/sleep", "300"}),
              0);
    std::optional<std::string> path;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const auto windows = desktop.windows().windowsOf(server);
            path = windows.empty() ? std::nullopt : desktop.windows().busObjectPath(windows.front().id);
            return path.has_value();
        },
        60s));
    EXPECT_EQ(path.value_or(""), "/org/velquist/TestTerminal/window/1");
}
