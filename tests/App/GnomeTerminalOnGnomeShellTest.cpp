// gnome-terminal left at its defaults on GNOME Shell, as most users have it, on Wayland with our
// extension on and on X11: one window with two tabs and a second window. The jump brings each
// session's window and tab, the glance reads a session once its window and tab are in front, and a
// request of a session opens the panel while another of gnome-terminal's windows or tabs is in front.

#include "Attention/GlanceWatcher.h"
#include "Core/AttentionCoordinator.h"
#include "Core/CommandLookup.h"
#include "Core/QtScheduler.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "Core/SystemClock.h"
#include "Platform/FrontmostApplication.h"
#include "Platform/Linux/AtspiAccessibilityTree.h"
#include "Platform/Linux/CompositorFrontmostApplication.h"
#include "Platform/Linux/GnomeShellWindowSystem.h"
#include "Platform/Linux/LinuxAppRegistry.h"
#include "Platform/Linux/LinuxProcessRunner.h"
#include "Platform/Linux/LinuxWindowSystem.h"
#include "Platform/Linux/QtSessionBus.h"
#include "Platform/Linux/X11FrontmostApplication.h"
#include "Shared/ProcReader.h"
#include "Shared/TerminalCatalog.h"
#include "Terminal/AccessibleTabs.h"
#include "Terminal/BinderTerminalApps.h"
#include "Terminal/JumpController.h"
#include "Terminal/MultiplexerFocus.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalFocusRegistry.h"
#include "Terminal/TerminalTabs.h"
#include "support/DesktopProbes.h"
#include "support/GlanceLook.h"
#include "support/GnomeShellHome.h"
#include "support/GnomeTerminalDefaults.h"
#include "support/HeadlessDesktop.h"
#include "support/ManualScheduler.h"
#include "support/MemoryDefaults.h"
#include "support/NotingShell.h"
#include "support/RecordingProcessRunner.h"
#include "support/RecordingUrlOpener.h"
#include "support/RelayedSession.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"
#include "support/base/TemporaryFolder.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThreadPool>
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

enum class Shell { wayland, x11 };

// Why the jump at these defaults cannot bring gnome-terminal's window and tab, or empty where it
// can.
std::string jumpCannotBringWindowAndTab()
{
    if (!test::gnomeTerminalTabsWithoutSearch)
        return "the application does not choose gnome-terminal's window and tab through the accessibility "
               "tree (test::gnomeTerminalTabsWithoutSearch)";
    return {};
}

class GnomeTerminalOnGnomeShellTest : public ::testing::TestWithParam<Shell>
{
  protected:
    void SetUp() override
    {
        if (::access("/usr/libexec/gnome-terminal-server", X_OK) != 0)
            GTEST_SKIP() << "gnome-terminal is not installed";
        if (GetParam() == Shell::x11) {
            x = std::make_unique<test::XServer>("1280x800x24");
            if (!x->isRunning())
                GTEST_SKIP() << "no Xvfb";
        }
        desktop = std::make_unique<test::HeadlessDesktop>(
            GetParam() == Shell::x11 ? test::HeadlessDesktop::Kind::gnomeShellX11
                                     : test::HeadlessDesktop::Kind::gnomeShell,
            test::prepareGnomeShellHome, x ? x->display() : std::string());
        if (!desktop->isRunning())
            GTEST_SKIP() << "GNOME Shell cannot start here: " << desktop->failure();
        bus = desktop->bus(QStringLiteral("test"));
        if (x) {
            windows = std::make_unique<LinuxWindowSystem>(x->display());
        } else {
            auto shell = std::make_unique<GnomeShellWindowSystem>(
                desktop->bus(QStringLiteral("app")), desktop->runtimeFolder() / "velquist/gnome-shell-key");
            ASSERT_TRUE(test::waitUntil([&] { return shell->canListWindows(); }, 60s))
                << "the extension never answered: " << desktop->log();
            windows = std::move(shell);
        }
        ASSERT_TRUE(desktop->leaveOverview());
        sessionBus = std::make_unique<QtSessionBus>(desktop->bus(QStringLiteral("tabs")));
        registry =
            std::make_unique<LinuxAppRegistry>(*windows, LinuxAppRegistry::Options::forHome(home.path()));
        binder = std::make_unique<TerminalBinder>(*registry);
        // The accessibility bus as the application finds it on the desktop: org.a11y.Bus on the
        // session bus.
        tree = std::make_unique<AtspiAccessibilityTree>(*sessionBus);
        accessibleTabs = std::make_unique<AccessibleTabs>(*tree, systemClock);
        tabs = std::make_unique<TerminalTabs>(*windows, sessionBus.get(), accessibleTabs.get());
        strategies = std::make_unique<TerminalFocusRegistry>(
            TerminalTools{runner, *windows, urls, {}, sessionBus.get(), workers, accessibleTabs.get()});
        controller = std::make_unique<JumpController>(
            JumpController::Services{*binder, *windows, multiplexer, *strategies, urls, scheduler, workers});
        controller->setTabs(tabs.get());
        startGnomeTerminal();
    }
    void TearDown() override { workers.waitForDone(); }

    // gnome-terminal's server as the desktop starts it, then window one with two tabs (the second
    // opened from the first, as a user does) and window two, each once it is in front; each tab's
    // shell notes itself in `tab-a`, `tab-b` and `window-c`.
    void startGnomeTerminal()
    {
        ASSERT_GT(desktop->launch({"/usr/libexec/gnome-terminal-server"}), 0);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return bus.interface()->isServiceRegistered(QStringLiteral("org.gnome.Terminal")).value();
            },
            60s))
            << desktop->log();
        notes = desktop->userFolder("shells");
        std::string inner = test::notingShell(notes / "tab-b");
        inner.replace(inner.find("$$"), 2, "\\$\\$");
        ASSERT_GT(desktop->launch({"/usr/bin/gnome-terminal", "--", "/bin/sh", "-c",
                                   "gnome-terminal --tab -- /bin/sh -c \"" + inner + "\"; " +
                                       test::notingShell(notes / "tab-a")}),
                  0);
        a = agent("claude:aaaaaaaa-1", "tab-a");
        b = agent("claude:bbbbbbbb-2", "tab-b");
        ASSERT_TRUE(a.terminal.env.count("GNOME_TERMINAL_SCREEN")) << "gnome-terminal did not start";
        ASSERT_TRUE(b.terminal.env.count("GNOME_TERMINAL_SCREEN"));
        const auto app = binder->resolveApp(a.terminal.ownerPID.value_or(0));
        ASSERT_TRUE(app && app->identifier == "org.gnome.Terminal");
        server = *app;
        windowOne = newWindow({});
        ASSERT_GT(desktop->launch({"/usr/bin/gnome-terminal", "--", "/bin/sh", "-c",
                                   test::notingShell(notes / "window-c")}),
                  0);
        c = agent("claude:cccccccc-3", "window-c");
        windowTwo = newWindow({windowOne});
        ASSERT_NE(windowOne, 0u);
        ASSERT_NE(windowTwo, 0u);
        pathOne = windows->busObjectPath(windowOne).value_or("");
        ASSERT_FALSE(pathOne.empty()) << "window one carries no object path";
    }
    // The window of gnome-terminal that came last, once it is in front.
    WindowId newWindow(const std::vector<WindowId>& known)
    {
        std::optional<WindowId> found;
        test::waitUntil(
            [&] {
                for (const auto& window : windows->windowsOf(server.pid))
                    if (std::find(known.begin(), known.end(), window.id) == known.end())
                        found = window.id;
                if (found && activeId() != found)
                    windows->activate(*found);
                return found && activeId() == found;
            },
            60s);
        return found.value_or(0);
    }
    // The session of an agent run by the shell that noted itself in `note`, with the terminal
    // variables the hook client relays.
    Session agent(const std::string& id, const std::string& note)
    {
        Session session = test::relayedSession(id, test::notedPid(notes / note));
        session.status = SessionStatus::Done{};
        return session;
    }

    std::optional<WindowId> activeId() const
    {
        const auto active = windows->activeWindow();
        return active ? std::optional(active->id) : std::nullopt;
    }
    // The index of the tab in front of window one, as gnome-terminal tells it.
    std::optional<int> tabInFront()
    {
        const auto reply = sessionBus->call(
            {"org.gnome.Terminal", pathOne, "org.gtk.Actions", "Describe", {QStringLiteral("active-tab")}});
        if (!reply || reply->size() != 1 || reply->front().toList().size() != 3)
            return std::nullopt;
        const auto state = reply->front().toList().at(2).toList();
        return state.size() == 1 ? std::optional(state.front().toInt()) : std::nullopt;
    }
    // The user clicks tab `index` of window one.
    void chooseTab(int index)
    {
        ASSERT_TRUE(sessionBus->call({"org.gnome.Terminal",
                                      pathOne,
                                      "org.gtk.Actions",
                                      "Activate",
                                      {QStringLiteral("active-tab"), QVariantList{index}, QVariantMap()}}));
        ASSERT_TRUE(test::waitUntil([&] { return tabInFront() == index; }));
    }
    // The user brings `window` forward; on X11 through the shell, as a request of another client to
    // activate a window is not obeyed there for a window of the application in front.
    void bringForward(WindowId window)
    {
        if (x) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.velquist.TestHelper"), QStringLiteral("/org/velquist/TestHelper"),
                QStringLiteral("org.velquist.TestHelper"), QStringLiteral("ActivateWindow"));
            call << QStringLiteral("0x%1").arg(window, 0, 16);
            const QDBusMessage found = bus.call(call);
            ASSERT_TRUE(found.type() == QDBusMessage::ReplyMessage && found.arguments().value(0).toBool())
                << "the shell has no window " << window;
        } else {
            windows->activate(window);
        }
        ASSERT_TRUE(test::waitUntil([&] { return activeId() == window; }, 30s))
            << "window " << window << " never came; active: " << activeId().value_or(0) << "\n"
            << desktop->log();
    }
    // Whether the jump reached the session's surface, and what it said where it fell short.
    std::pair<bool, std::optional<JumpNote>> jump(const Session& target)
    {
        std::optional<bool> result;
        std::optional<JumpNote> note;
        controller->focus(
            target, [&result](bool focused) { result = focused; }, [&note](JumpNote told) { note = told; });
        const bool ended = test::waitUntil([&result] { return result.has_value(); }, 60s);
        return {ended && *result, note};
    }

    std::unique_ptr<test::XServer> x;
    std::unique_ptr<test::HeadlessDesktop> desktop;
    QDBusConnection bus{QString()};
    std::unique_ptr<WindowSystem> windows;
    test::TemporaryFolder home;
    std::filesystem::path notes;
    std::unique_ptr<QtSessionBus> sessionBus;
    std::unique_ptr<AtspiAccessibilityTree> tree;
    SystemClock systemClock;
    std::unique_ptr<AccessibleTabs> accessibleTabs;
    std::unique_ptr<LinuxAppRegistry> registry;
    std::unique_ptr<TerminalBinder> binder;
    std::unique_ptr<TerminalTabs> tabs;
    test::RecordingProcessRunner runner;
    CommandLookup lookup{runner};
    Tmux tmux{runner, lookup};
    MultiplexerFocus multiplexer{tmux};
    test::RecordingUrlOpener urls;
    QThreadPool workers;
    std::unique_ptr<TerminalFocusRegistry> strategies;
    QtScheduler scheduler;
    std::unique_ptr<JumpController> controller;

    RunningApp server;
    Session a;
    Session b;
    Session c;
    WindowId windowOne = 0;
    WindowId windowTwo = 0;
    std::string pathOne;
};

} // namespace

TEST_P(GnomeTerminalOnGnomeShellTest, EachJumpBringsTheSessionsWindowAndTab)
{
    if (const std::string why = jumpCannotBringWindowAndTab(); !why.empty())
        GTEST_SKIP() << why;
    struct Step
    {
        const Session* session;
        WindowId window;
        std::optional<int> tab;
    };
    for (const Step& step : {Step{&a, windowOne, 0}, Step{&c, windowTwo, {}}, Step{&b, windowOne, 1},
                             Step{&a, windowOne, 0}, Step{&c, windowTwo, {}}, Step{&b, windowOne, 1}}) {
        SCOPED_TRACE(step.session->id);
        EXPECT_EQ(jump(*step.session), std::pair(true, std::optional<JumpNote>()));
        EXPECT_TRUE(test::waitUntil([&] { return activeId() == step.window; }, 30s))
            << "the session's window is not the active one\n"
            << desktop->log();
        if (step.tab) {
            EXPECT_TRUE(test::waitUntil([&] { return tabInFront() == step.tab; }, 30s))
                << "its tab is not the current one";
        }
    }
}

// mutter takes a request to activate a window without the X server's time for a client's fault.
TEST_P(GnomeTerminalOnGnomeShellTest, AWindowIsAskedForAtTheServersTime)
{
    if (!x)
        GTEST_SKIP() << "a request of the X window manager";
    // Each window was asked for, and came, as the fixture opened it.
    EXPECT_FALSE(desktop->logContains("_NET_ACTIVE_WINDOW message with a timestamp of 0")) << desktop->log();
}

// Which of gnome-terminal's windows holds a session, and which of a window's tabs is in front, are
// told by nothing it exports at its defaults: that is read through the accessibility tree.
TEST_P(GnomeTerminalOnGnomeShellTest, GlanceReadsASessionOnceItsWindowAndTabAreInFront)
{
    test::ManualScheduler clock;
    SilenceRuleStore silence(home.path() / "silence.json");
    SessionStore store(clock, clock, home.path() / "sessions.json", &silence);
    store.disablePersistence();
    for (const Session* session : {&a, &b, &c})
        store.upsert(*session);
    GlanceWatcher watcher({store, *binder, *windows, clock, clock, workers, tabs.get()});
    watcher.start();
    const auto read = [&] {
        std::vector<bool> seen;
        for (const Session* session : {&a, &b, &c})
            seen.push_back(store.session(session->id)->doneSeenAt.has_value());
        return seen;
    };

    chooseTab(1);
    bringForward(windowTwo);
    test::lookForTheDwell(clock, workers);
    EXPECT_EQ(read(), (std::vector{false, false, true})) << "window two shows c";
    bringForward(windowOne);
    test::lookForTheDwell(clock, workers);
    EXPECT_EQ(read(), (std::vector{false, true, true})) << "window one shows b";
    chooseTab(0);
    test::lookForTheDwell(clock, workers);
    EXPECT_EQ(read(), (std::vector{true, true, true})) << "window one shows a";
    watcher.stop();
}

// One process runs every gnome-terminal window: the request is held back only for the session's
// own window and tab, never for another window or tab of the same program.
TEST_P(GnomeTerminalOnGnomeShellTest, ARequestOpensThePanelWhileAnotherWindowOrTabIsInFront)
{
    std::unique_ptr<FrontmostApplication> frontmost;
    if (x)
        frontmost = std::make_unique<X11FrontmostApplication>(x->display());
    else
        frontmost = std::make_unique<CompositorFrontmostApplication>(*windows);
    BinderTerminalApps apps(*binder, workers, windows.get(), tabs.get());
    struct Case
    {
        const char* what;
        WindowId front;
        int tab;
    };
    for (const Case& shown : {Case{"the other window in front", windowTwo, 0},
                              Case{"its window in front, showing the other tab", windowOne, 1}}) {
        SCOPED_TRACE(shown.what);
        chooseTab(shown.tab);
        bringForward(shown.front);
        ASSERT_TRUE(test::waitUntil([&] { return frontmost->frontmostWindow() == shown.front; }, 30s));

        test::ManualScheduler clock;
        test::MemoryDefaults defaults;
        test::RecordingSystemIdle idle;
        test::RecordingScreenLock lock;
        SilenceRuleStore silence(home.path() / "silence.json");
        SessionStore store(clock, clock, home.path() / "sessions.json", &silence);
        store.disablePersistence();
        AttentionCoordinator coordinator(store, defaults, clock, clock, {idle, lock, *frontmost, apps});
        QObject::connect(&store, &SessionStore::alertRaised, &coordinator,
                         &AttentionCoordinator::handleAlert);
        Session asking = a;
        asking.status = SessionStatus::Working{};
        store.upsert(asking);
        store.update(asking.id, [](Session& session) {
            session.status =
                SessionStatus::NeedsPermission{PermissionRequest{"Bash", "ls", std::nullopt, false}};
        });
        EXPECT_TRUE(test::waitUntil(
            [&] { return coordinator.desiredPresentation() == PanelPresentation::expanded; }, 30s));
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, GnomeTerminalOnGnomeShellTest, ::testing::Values(Shell::wayland, Shell::x11),
                         [](const ::testing::TestParamInfo<Shell>& info) {
                             return info.param == Shell::x11 ? std::string("X11") : std::string("Wayland");
                         });
