// The jump and the glance in terminals with tabs that say which tab is which over the session bus:
// gnome-terminal and konsole, on a private X server and a private session bus.

#include "Attention/GlanceWatcher.h"
#include "Core/CommandLookup.h"
#include "Core/QtScheduler.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "Platform/Linux/LinuxAppRegistry.h"
#include "Platform/Linux/LinuxProcessRunner.h"
#include "Platform/Linux/LinuxWindowSystem.h"
#include "Platform/Linux/QtSessionBus.h"
#include "Shared/ProcReader.h"
#include "Shared/ProcessTree.h"
#include "Shared/TerminalCatalog.h"
#include "Terminal/BinderTerminalApps.h"
#include "Terminal/JumpController.h"
#include "Terminal/MultiplexerFocus.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalFocusRegistry.h"
#include "Terminal/TerminalTabs.h"
#include "support/ChildProcess.h"
#include "support/GlanceLook.h"
#include "support/GnomeTerminalDefaults.h"
#include "support/ManualScheduler.h"
#include "support/NotingShell.h"
#include "support/PrivateBus.h"
#include "support/RecordingUrlOpener.h"
#include "support/RelayedSession.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"
#include "support/base/TemporaryFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QThreadPool>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

class TerminalTabsX11Test : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!x.isRunning() || !bus.isRunning() || !x.startWindowManager(home.path()))
            GTEST_SKIP() << "no Xvfb, openbox or dbus-daemon";
        fs::create_directories(home.path() / "run");
        fs::permissions(home.path() / "run", fs::perms::owner_all);
        // The desktop's settings start at the distribution's defaults.
        fs::create_directories(home.path() / "config/glib-2.0/settings");
        session = {"DISPLAY=" + x.display(),
                   "DBUS_SESSION_BUS_ADDRESS=" + bus.address().toStdString(),
                   "HOME=" + home.path().string(),
                   "LANG=C.UTF-8",
                   "XDG_RUNTIME_DIR=" + (home.path() / "run").string(),
                   "XDG_CONFIG_HOME=" + (home.path() / "config").string(),
                   "GSETTINGS_BACKEND=keyfile",
                   "QT_QPA_PLATFORM=xcb"};
        // Terminal servers the bus starts get the desktop's environment too.
        std::vector<std::string> update{"/usr/bin/env"};
        update.insert(update.end(), session.begin(), session.end());
        update.push_back("/usr/bin/dbus-update-activation-environment");
        update.insert(update.end(), session.begin(), session.end());
        ASSERT_EQ(runner.run({update.front(), {update.begin() + 1, update.end()}}).code, 0);
    }
    void TearDown() override { workers.waitForDone(); }

    // gnome-terminal exports the search provider that selects a tab only where the desktop's search
    // integration is on (Debian ships it off), as a user turns it on; its server reads it as it starts.
    void turnOnSearchIntegration()
    {
        std::ofstream(home.path() / "config/glib-2.0/settings/keyfile")
            << "[org/gnome/terminal/legacy]\nshell-integration-enabled=true\n";
    }
    // Window one with two tabs (the second opened from the first, as a user does), then window two,
    // each once the window manager has focused it; each tab's shell noted in `tab-a`, `tab-b` and
    // `window-c`.
    struct GnomeTerminalDesktop
    {
        std::unique_ptr<test::ChildProcess> first;
        std::unique_ptr<test::ChildProcess> second;
        Session a;
        Session b;
        Session c;
        RunningApp server;
        WindowId windowOne = 0;
        WindowId windowTwo = 0;
    };
    std::optional<GnomeTerminalDesktop> startGnomeTerminal()
    {
        GnomeTerminalDesktop desktop;
        // Each tab's own shell notes its own pid: the first tab's shell must not expand the second's "$$".
        std::string inner = noted("tab-b");
        inner.replace(inner.find("$$"), 2, "\\$\\$");
        desktop.first = start({"/usr/bin/gnome-terminal", "--", "/bin/sh", "-c",
                               "gnome-terminal --tab -- /bin/sh -c \"" + inner + "\"; " + noted("tab-a")});
        desktop.a = agent("claude:aaaaaaaa-1", notedPid("tab-a"));
        desktop.b = agent("claude:bbbbbbbb-2", notedPid("tab-b"));
        EXPECT_TRUE(desktop.a.terminal.env.count("GNOME_TERMINAL_SCREEN")) << "gnome-terminal did not start";
        EXPECT_TRUE(desktop.b.terminal.env.count("GNOME_TERMINAL_SCREEN"));
        const auto server = binder.resolveApp(desktop.a.terminal.ownerPID.value_or(0));
        if (!server || desktop.a.terminal.env.count("GNOME_TERMINAL_SCREEN") == 0 ||
            desktop.b.terminal.env.count("GNOME_TERMINAL_SCREEN") == 0)
            return std::nullopt;
        desktop.server = *server;
        const auto newWindow = [&](const std::vector<WindowId>& known) {
            std::optional<WindowId> found;
            test::waitUntil(
                [&] {
                    for (const auto& window : windows.windowsOf(server->pid))
                        if (std::find(known.begin(), known.end(), window.id) == known.end())
                            found = window.id;
                    return found && active() && active()->id == *found;
                },
                60s);
            return found.value_or(0);
        };
        desktop.windowOne = newWindow({});
        desktop.second = start({"/usr/bin/gnome-terminal", "--", "/bin/sh", "-c", noted("window-c")});
        desktop.c = agent("claude:cccccccc-3", notedPid("window-c"));
        desktop.windowTwo = newWindow({desktop.windowOne});
        if (desktop.windowOne == 0 || desktop.windowTwo == 0)
            return std::nullopt;
        return desktop;
    }

    // `argv` run in the test's desktop session.
    std::unique_ptr<test::ChildProcess> start(std::vector<std::string> argv)
    {
        std::vector<std::string> line{"/usr/bin/env"};
        line.insert(line.end(), session.begin(), session.end());
        line.insert(line.end(), argv.begin(), argv.end());
        return std::make_unique<test::ChildProcess>(line, x.display());
    }
    // A shell command that notes its pid in `name` once it runs, then stays.
    std::string noted(const std::string& name) const { return test::notingShell(home.path() / name); }
    // The pid a shell noted, once it has.
    pid_t notedPid(const std::string& name) const { return test::notedPid(home.path() / name); }
    // The session of an agent that runs as `pid`, with the terminal variables the hook client relays.
    static Session agent(const std::string& id, pid_t pid) { return test::relayedSession(id, pid); }
    std::optional<WindowInfo> active() const { return windows.activeWindow(); }
    bool jump(const Session& target) { return jumpWithNote(target).first; }
    // Whether the jump reached the session's surface, and what it said where it fell short.
    std::pair<bool, std::optional<JumpNote>> jumpWithNote(const Session& target)
    {
        std::optional<bool> result;
        std::optional<JumpNote> note;
        controller.focus(
            target, [&result](bool focused) { result = focused; }, [&note](JumpNote told) { note = told; });
        // The jump's own longest wait bounds it; the machine's load only slows it.
        const bool ended = test::waitUntil([&result] { return result.has_value(); }, 60s);
        return {ended && *result, note};
    }
    // gnome-terminal's index of the tab in front of its window `path`.
    std::optional<int> gnomeActiveTab(const std::string& service, const std::string& path)
    {
        const auto reply =
            sessionBus.call({service, path, "org.gtk.Actions", "Describe", {QStringLiteral("active-tab")}});
        if (!reply || reply->size() != 1 || reply->front().toList().size() != 3)
            return std::nullopt;
        const auto state = reply->front().toList().at(2).toList();
        return state.size() == 1 ? std::optional(state.front().toInt()) : std::nullopt;
    }

    test::XServer x;
    test::TemporaryFolder home;
    test::PrivateBus bus;
    std::vector<std::string> session;
    LinuxWindowSystem windows{x.display()};
    // The installed applications' desktop entries name the terminals, as on the user's desktop.
    LinuxAppRegistry registry{windows, LinuxAppRegistry::Options::forHome(home.path())};
    LinuxProcessRunner runner;
    CommandLookup lookup{runner};
    Tmux tmux{runner, lookup};
    TerminalBinder binder{registry, &tmux};
    MultiplexerFocus multiplexer{tmux};
    test::RecordingUrlOpener urls;
    QtSessionBus sessionBus{bus.connect(QStringLiteral("velquist-tabs-test"))};
    QThreadPool workers;
    TerminalFocusRegistry strategies{TerminalTools{runner, windows, urls, {}, &sessionBus, workers}};
    QtScheduler scheduler;
    JumpController controller{{binder, windows, multiplexer, strategies, urls, scheduler, workers}};
};

} // namespace

TEST_F(TerminalTabsX11Test, GnomeTerminalAtItsDefaultsSaysWhatWouldLetItChooseTheTab)
{
    if (::access("/usr/bin/gnome-terminal", X_OK) != 0)
        GTEST_SKIP() << "no gnome-terminal";
    if (test::gnomeTerminalSearchIsOnByDefault())
        GTEST_SKIP() << "this gnome-terminal ships its search integration on: at its defaults the jump is "
                        "GnomeTerminalWithItsSearchIntegrationOnJumpsToEachTabAndEachWindow";
    const auto desktop = startGnomeTerminal();
    ASSERT_TRUE(desktop);
    // Nothing gnome-terminal exports at its defaults tells which window and tab hold a screen, and
    // its windows' titles name no session: the card says what would let the jump choose them.
    for (const Session* target : {&desktop->a, &desktop->c, &desktop->b}) {
        SCOPED_TRACE(target->id);
        windows.activate(desktop->windowOne == active().value_or(WindowInfo{}).id ? desktop->windowTwo
                                                                                  : desktop->windowOne);
        EXPECT_EQ(jumpWithNote(*target), std::pair(false, std::optional(JumpNote::gnomeTerminalSearchOff)));
        EXPECT_TRUE(active() && active()->pid == desktop->server.pid) << "one of its windows still comes";
    }

    // One process runs both windows: a request of a session in one of them is no request whose
    // window is in front while the other is, and which holds the session is not known.
    BinderTerminalApps apps(binder, workers, &windows);
    bool lookedUp = false;
    QObject context;
    apps.lookUp(*desktop->c.terminal.ownerPID, desktop->c.terminal.env, &context, [&] { lookedUp = true; });
    ASSERT_TRUE(test::waitUntil([&] { return lookedUp; }));
    const auto app = apps.cached(*desktop->c.terminal.ownerPID);
    ASSERT_TRUE(app && *app);
    EXPECT_EQ((*app)->pid, desktop->server.pid);
    EXPECT_EQ(apps.cachedWindow(*desktop->c.terminal.ownerPID), std::nullopt);
}

TEST_F(TerminalTabsX11Test, GnomeTerminalWithItsSearchIntegrationOnJumpsToEachTabAndEachWindow)
{
    if (::access("/usr/bin/gnome-terminal", X_OK) != 0)
        GTEST_SKIP() << "no gnome-terminal";
    turnOnSearchIntegration();
    const auto desktop = startGnomeTerminal();
    ASSERT_TRUE(desktop);
    const std::string service = desktop->a.terminal.env.at("GNOME_TERMINAL_SERVICE");
    const auto pathOne = windows.busObjectPath(desktop->windowOne);
    ASSERT_TRUE(pathOne);

    struct Step
    {
        const Session* session;
        WindowId window;
        std::optional<int> tab;
    };
    for (const Step& step :
         {Step{&desktop->a, desktop->windowOne, 0}, Step{&desktop->c, desktop->windowTwo, {}},
          Step{&desktop->b, desktop->windowOne, 1}, Step{&desktop->a, desktop->windowOne, 0},
          Step{&desktop->c, desktop->windowTwo, {}}, Step{&desktop->b, desktop->windowOne, 1}}) {
        SCOPED_TRACE(step.session->id);
        EXPECT_TRUE(jump(*step.session));
        EXPECT_TRUE(test::waitUntil([&] { return active() && active()->id == step.window; }, 30s));
        if (step.tab) {
            EXPECT_TRUE(test::waitUntil([&] { return gnomeActiveTab(service, *pathOne) == step.tab; }, 30s));
        }
    }
}

TEST_F(TerminalTabsX11Test, KonsoleJumpsToEachOfTwoTabs)
{
    if (::access("/usr/bin/konsole", X_OK) != 0)
        GTEST_SKIP() << "no konsole";
    const auto konsole = start({"/usr/bin/konsole", "--separate", "-e", "/bin/sh", "-c", noted("tab-1")});
    const Session one = agent("claude:aaaaaaaa-1", notedPid("tab-1"));
    ASSERT_TRUE(one.terminal.env.count("KONSOLE_DBUS_WINDOW")) << "konsole did not start";
    const std::string service = one.terminal.env.at("KONSOLE_DBUS_SERVICE");
    const std::string window = one.terminal.env.at("KONSOLE_DBUS_WINDOW");
    // A second tab, as the user opens one.
    const auto opened = sessionBus.call({service, window, "org.kde.konsole.Window", "newSession", {}});
    ASSERT_TRUE(opened && opened->size() == 1);
    const int second = opened->front().toInt();
    const auto shell = sessionBus.call(
        {service, "/Sessions/" + std::to_string(second), "org.kde.konsole.Session", "processId", {}});
    ASSERT_TRUE(shell && shell->size() == 1);
    Session two;
    ASSERT_TRUE(test::waitUntil([&] {
        two = agent("claude:bbbbbbbb-2", static_cast<pid_t>(shell->front().toInt()));
        return two.terminal.env.count("KONSOLE_DBUS_SESSION") > 0;
    }));
    const auto current = [&] {
        const auto reply = sessionBus.call({service, window, "org.kde.konsole.Window", "currentSession", {}});
        return reply && reply->size() == 1 ? reply->front().toInt() : -1;
    };
    for (const Session* target :
         {&one, static_cast<const Session*>(&two), &one, static_cast<const Session*>(&two)}) {
        SCOPED_TRACE(target->id);
        EXPECT_TRUE(jump(*target));
        EXPECT_EQ("/Sessions/" + std::to_string(current()), target->terminal.env.at("KONSOLE_DBUS_SESSION"));
    }
}

TEST_F(TerminalTabsX11Test, TmuxInsideGnomeTerminalGlancesOnlyWhileItsPaneIsShown)
{
    const auto tmuxPath = lookup.find("tmux", {"/usr/local/bin/tmux", "/usr/bin/tmux"});
    if (::access("/usr/bin/gnome-terminal", X_OK) != 0 || !tmuxPath)
        GTEST_SKIP() << "no gnome-terminal or tmux";
    const std::string socket = (home.path() / "tmux.sock").string();
    const auto tmuxRun = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"-S", socket});
        return runner.run({*tmuxPath, arguments});
    };
    ASSERT_TRUE(
        tmuxRun({"-f", "/dev/null", "new-session", "-d", "-s", "work", "-x", "80", "-y", "24", "sleep 600"})
            .succeeded());
    ASSERT_TRUE(tmuxRun({"new-window", "-t", "work", "sleep 600"}).succeeded());
    const struct ServerDone
    {
        std::function<void()> end;
        ~ServerDone() { end(); }
    } serverDone{[&] { tmuxRun({"kill-server"}); }};
    const std::string serverPid = trimmed(tmuxRun({"display-message", "-p", "#{pid}"}).output);
    const auto shownPane = [&] { return trimmed(tmuxRun({"list-clients", "-F", "#{pane_id}"}).output); };

    const auto terminal = start({"/usr/bin/gnome-terminal", "--", "/usr/bin/env", "-u", "TMUX", *tmuxPath,
                                 "-S", socket, "attach-session", "-t", "work"});
    ASSERT_TRUE(test::waitUntil([&] { return !shownPane().empty(); }, 60s)) << "no client attached";

    test::ManualScheduler clock;
    SilenceRuleStore silence(home.path() / "silence.json");
    SessionStore store(clock, clock, home.path() / "sessions.json", &silence);
    store.disablePersistence();
    // The agent in the first window's pane; its window's title names nothing.
    Session session;
    session.id = "claude:3f2a9c1e-1111";
    session.cwd = "/home/me/project";
    session.status = SessionStatus::Done{};
    session.terminal.env = {{"TMUX_PANE", "%0"}, {"TMUX", socket + "," + serverPid + ",0"}};
    session.terminal.ownerPID =
        std::stoll(trimmed(tmuxRun({"display-message", "-p", "-t", "%0", "#{pane_pid}"}).output));
    store.upsert(session);
    TerminalTabs tabs(windows, &sessionBus);
    GlanceWatcher watcher({store, binder, windows, clock, clock, workers, &tabs});
    watcher.start();
    const auto look = [&] { test::lookForTheDwell(clock, workers); };
    const auto read = [&] { return store.session(session.id)->doneSeenAt.has_value(); };

    ASSERT_EQ(shownPane(), "%1");
    look();
    EXPECT_FALSE(read()) << "the other tmux window is selected";
    ASSERT_TRUE(tmuxRun({"select-window", "-t", "work:0"}).succeeded());
    ASSERT_TRUE(test::waitUntil([&] { return shownPane() == "%0"; }));
    look();
    EXPECT_TRUE(read());
    watcher.stop();
}

TEST_F(TerminalTabsX11Test, LxterminalSaysWhenItCannotChooseTheTabOrTheWindow)
{
    if (::access("/usr/bin/lxterminal", X_OK) != 0)
        GTEST_SKIP() << "no lxterminal";
    // One lxterminal process serves every window; it names no window to its shells and tells no tab.
    const auto first = start({"/usr/bin/lxterminal", "-e", "/bin/sh", "-c", noted("one")});
    const Session one = agent("claude:aaaaaaaa-1", notedPid("one"));
    const auto server = binder.resolveApp(one.terminal.ownerPID.value_or(0));
    ASSERT_TRUE(server) << "lxterminal did not start";
    ASSERT_TRUE(test::waitUntil([&] { return windows.windowsOf(server->pid).size() == 1; }, 60s));
    EXPECT_EQ(jumpWithNote(one), std::pair(false, std::optional(JumpNote::tabNotChosen)));
    EXPECT_TRUE(active() && active()->pid == server->pid) << "its window still comes";

    const auto second = start({"/usr/bin/lxterminal", "-e", "/bin/sh", "-c", noted("two")});
    const Session two = agent("claude:bbbbbbbb-2", notedPid("two"));
    const auto sameServer = binder.resolveApp(two.terminal.ownerPID.value_or(0));
    ASSERT_TRUE(sameServer && sameServer->pid == server->pid) << "the second window has a process of its own";
    ASSERT_TRUE(test::waitUntil([&] { return windows.windowsOf(server->pid).size() == 2; }, 60s));
    for (const Session* target : {&one, &two}) {
        SCOPED_TRACE(target->id);
        EXPECT_EQ(jumpWithNote(*target), std::pair(false, std::optional(JumpNote::windowNotChosen)));
    }
}

TEST_F(TerminalTabsX11Test, TilixJumpsToEachOfTwoSessions)
{
    if (::access("/usr/bin/tilix", X_OK) != 0)
        GTEST_SKIP() << "no tilix";
    // Each shell names its terminal, and tilix titles its window after the terminal in front.
    const auto titled = [&](const std::string& title) {
        return "printf '\\033]2;" + title + "\\007'; " + noted(title);
    };
    const auto first = start({"/usr/bin/tilix", "-e", "/bin/sh", "-c", titled("one")});
    const Session one = agent("claude:aaaaaaaa-1", notedPid("one"));
    ASSERT_TRUE(one.terminal.env.count("TILIX_ID")) << "tilix did not start";
    // A second session in the same window, as the user adds one.
    const auto second =
        start({"/usr/bin/tilix", "--action=app-new-session", "-e", "/bin/sh", "-c", titled("two")});
    const Session two = agent("claude:bbbbbbbb-2", notedPid("two"));
    ASSERT_TRUE(two.terminal.env.count("TILIX_ID"));
    const auto shows = [&](const std::string& title) {
        return test::waitUntil([&] { return active() && active()->title == "Tilix: " + title; }, 30s);
    };
    ASSERT_TRUE(shows("two"));
    for (const auto& [target, title] :
         {std::pair(&one, "one"), std::pair(&two, "two"), std::pair(&one, "one")}) {
        SCOPED_TRACE(target->id);
        EXPECT_TRUE(jump(*target));
        EXPECT_TRUE(shows(title));
    }
}

TEST_F(TerminalTabsX11Test, TerminatorJumpsOnlyWhereItsFocusedTerminalIsTheSessions)
{
    if (::access("/usr/bin/terminator", X_OK) != 0)
        GTEST_SKIP() << "no terminator";
    TerminalTabs tabs(windows, &sessionBus);
    controller.setTabs(&tabs);
    const auto terminator = start({"/usr/bin/terminator", "-e", "/bin/sh -c \"" + noted("one") + "\""});
    const Session one = agent("claude:aaaaaaaa-1", notedPid("one"));
    ASSERT_TRUE(one.terminal.env.count("TERMINATOR_UUID")) << "terminator did not start";
    const auto app = binder.resolveApp(one.terminal.ownerPID.value_or(0));
    ASSERT_TRUE(app && app->identifier == "terminator");
    // The shell runs before terminator's window is mapped and its terminal takes the focus.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return !windows.windowsOf(app->pid).empty() &&
                   tabs.front(*app, one.terminal.env, 0) == TerminalTabs::Front::session;
        },
        60s));
    EXPECT_EQ(jumpWithNote(one), std::pair(true, std::optional<JumpNote>()));

    // A second tab, opened as the user opens one, takes the focus; terminator offers no way to give
    // it back to the first.
    const auto tab = start({"/usr/bin/terminator", "--new-tab", "-e", "/bin/sh -c \"" + noted("two") + "\""});
    ASSERT_NE(notedPid("two"), 0);
    ASSERT_TRUE(
        test::waitUntil([&] { return tabs.front(*app, one.terminal.env, 0) == TerminalTabs::Front::other; }));
    EXPECT_EQ(jumpWithNote(one), std::pair(false, std::optional(JumpNote::tabNotChosen)));
    controller.setTabs(nullptr);
}
