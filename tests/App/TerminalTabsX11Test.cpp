// The jump and the glance in terminals with tabs: those that say which tab is which over the
// session bus (gnome-terminal with its search integration, konsole, tilix, terminator) and those
// whose tabs only the accessibility tree shows (xfce4-terminal, lxterminal, sakura, terminator,
// gnome-terminal at Debian 12's defaults), and qterminal, which tells its tabs on the bus but does not
// choose them there, each at its defaults, on a private X server and a private session bus with the
// accessibility bus it starts.

#include "Attention/GlanceWatcher.h"
#include "Core/CommandLookup.h"
#include "Core/QtScheduler.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "Core/SystemClock.h"
#include "Platform/Linux/AtspiAccessibilityTree.h"
#include "Platform/Linux/LinuxAppRegistry.h"
#include "Platform/Linux/LinuxProcessRunner.h"
#include "Platform/Linux/LinuxWindowSystem.h"
#include "Platform/Linux/QtSessionBus.h"
#include "Shared/ProcReader.h"
#include "Shared/ProcessTree.h"
#include "Shared/TerminalCatalog.h"
#include "Terminal/AccessibleTabs.h"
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
#include <functional>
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

// A tmux server of the test's own, on its own socket, holding session "work" of `sleep 600`; it ends
// with the test.
class TmuxServer
{
  public:
    TmuxServer(ProcessRunner& runner, std::string tmux, std::string socket)
        : m_runner(runner), m_tmux(std::move(tmux)), m_socket(std::move(socket))
    {
        m_started =
            run({"-f", "/dev/null", "new-session", "-d", "-s", "work", "-x", "80", "-y", "24", "sleep 600"})
                .succeeded();
    }
    ~TmuxServer() { run({"kill-server"}); }

    bool started() const { return m_started; }
    ProcessResult run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"-S", m_socket});
        return m_runner.run({m_tmux, arguments});
    }
    std::string ask(const std::string& format, const std::string& target = {})
    {
        std::vector<std::string> arguments{"display-message", "-p"};
        if (!target.empty())
            arguments.insert(arguments.end(), {"-t", target});
        arguments.push_back(format);
        return trimmed(run(arguments).output);
    }
    // A terminal's command that shows the session.
    std::vector<std::string> attach() const
    {
        return {"/usr/bin/env", "-u", "TMUX", m_tmux, "-S", m_socket, "attach-session", "-t", "work"};
    }
    // The finished session of an agent in `pane`, as its hook client tells it: the pane's process,
    // its tmux variables and its terminal device.
    Session agentIn(const std::string& pane)
    {
        Session session;
        session.id = "claude:3f2a9c1e-1111";
        session.cwd = "/home/me/project";
        session.status = SessionStatus::Done{};
        session.terminal.env = {{"TMUX_PANE", pane}, {"TMUX", m_socket + "," + ask("#{pid}") + ",0"}};
        const pid_t pid = static_cast<pid_t>(std::stol(ask("#{pane_pid}", pane)));
        session.terminal.ownerPID = pid;
        session.terminal.tty = AccessibleTabs::terminalOf(pid);
        return session;
    }

  private:
    ProcessRunner& m_runner;
    std::string m_tmux;
    std::string m_socket;
    bool m_started = false;
};

// The glance watching one finished session, on a clock the test moves.
struct GlanceAt
{
    GlanceAt(const fs::path& home, const Session& session, const TerminalBinder& binder,
             WindowSystem& windows, QThreadPool& workers, TerminalTabs& tabs)
        : silence(home / "silence.json"), store(clock, clock, home / "sessions.json", &silence),
          watcher({store, binder, windows, clock, clock, workers, &tabs}), m_workers(workers),
          m_id(session.id)
    {
        store.disablePersistence();
        store.upsert(session);
        watcher.start();
    }
    ~GlanceAt() { watcher.stop(); }

    void look() { test::lookForTheDwell(clock, m_workers); }
    bool read() const { return store.session(m_id)->doneSeenAt.has_value(); }

    test::ManualScheduler clock;
    SilenceRuleStore silence;
    SessionStore store;
    GlanceWatcher watcher;

  private:
    QThreadPool& m_workers;
    std::string m_id;
};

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
        // As the application hands them to its jump.
        controller.setTabs(&tabs);
    }
    void TearDown() override { workers.waitForDone(); }

    // gnome-terminal exports the search provider that selects a tab only where the desktop's search
    // integration is on (Debian ships it off), as a user turns it on; its server reads it as it starts.
    void turnOnSearchIntegration()
    {
        std::ofstream(home.path() / "config/glib-2.0/settings/keyfile")
            << "[org/gnome/terminal/legacy]\nshell-integration-enabled=true\n";
    }
    // Window one with two tabs (the second opened from the first, as a user does), then window two
    // with two alike, each once the window manager has focused it; each tab's shell noted in `tab-a`,
    // `tab-b`, `window-c` and `tab-d`.
    struct GnomeTerminalDesktop
    {
        std::unique_ptr<test::ChildProcess> first;
        std::unique_ptr<test::ChildProcess> second;
        Session a;
        Session b;
        Session c;
        Session d;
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
        std::string innerD = noted("tab-d");
        innerD.replace(innerD.find("$$"), 2, "\\$\\$");
        desktop.second =
            start({"/usr/bin/gnome-terminal", "--", "/bin/sh", "-c",
                   "gnome-terminal --tab -- /bin/sh -c \"" + innerD + "\"; " + noted("window-c")});
        desktop.c = agent("claude:cccccccc-3", notedPid("window-c"));
        desktop.d = agent("claude:dddddddd-4", notedPid("tab-d"));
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

    // `program` at its defaults, its shell (and each new tab's) one that notes its pid in the next of
    // `tab-1`, `tab-2`, ...: the terminals take the user's shell from SHELL, terminator from the
    // password database, so it is given the shell as its command.
    std::unique_ptr<test::ChildProcess> startWithNotingShells(const std::string& program,
                                                              std::vector<std::string> options = {})
    {
        const fs::path script = home.path() / "noting-shell";
        if (!fs::exists(script)) {
            const std::string notes = home.path().string();
            std::ofstream(script) << "#!/bin/sh\nfor i in 1 2 3 4 5 6 7 8; do\n  if mkdir '" << notes
                                  << "/slot-'$i 2>/dev/null; then\n    echo $$ > '" << notes
                                  << "/tab-'$i.tmp && mv '" << notes << "/tab-'$i.tmp '" << notes
                                  << "/tab-'$i\n    exec sleep 600\n  fi\ndone\nexec sleep 600\n";
            fs::permissions(script, fs::perms::owner_all);
        }
        std::vector<std::string> argv{"/usr/bin/env", "SHELL=" + script.string(), "/usr/bin/" + program};
        argv.insert(argv.end(), options.begin(), options.end());
        if (program != "terminator")
            return start(argv);
        argv.insert(argv.end(), {"-x", script.string()});
        const int before = notedTabs();
        return startTerminator(argv, [&] { return notedTabs() > before; });
    }
    // How many of `tab-1`, `tab-2`, ... the noting shells have written.
    int notedTabs() const
    {
        int count = 0;
        while (fs::exists(home.path() / ("tab-" + std::to_string(count + 1))))
            ++count;
        return count;
    }
    // terminator run as `argv` in the test's desktop session. Debian 12's looks through every
    // process as it starts and dies with a traceback when one ends meanwhile: it is started again (a
    // bounded number of times) while it exits with an error before its shell has run (`shellRan`).
    std::unique_ptr<test::ChildProcess> startTerminator(const std::vector<std::string>& argv,
                                                        const std::function<bool()>& shellRan)
    {
        constexpr int attempts = 3;
        for (int attempt = 1;; ++attempt) {
            auto terminator = start(argv);
            bool failed = false;
            test::waitUntil([&] { return shellRan() || (failed = terminator->endedWithError()); }, 60s);
            if (!failed || attempt == attempts)
                return terminator;
            std::cout << "[ retry    ] terminator failed as it started; starting it again\n";
        }
    }
    // terminator running `/bin/sh -c` of a shell that notes its pid in `name`, with `options`.
    std::unique_ptr<test::ChildProcess> startTerminatorNoting(const std::string& name,
                                                              std::vector<std::string> options = {})
    {
        std::vector<std::string> argv{"/usr/bin/terminator"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"-e", "/bin/sh -c \"" + noted(name) + "\""});
        return startTerminator(argv, [&] { return fs::exists(home.path() / name); });
    }
    // A new tab in the window in front, as the user opens one.
    std::unique_ptr<test::ChildProcess> openTab(const std::string& program)
    {
        if (program == "terminator")
            return startWithNotingShells(program, {"--new-tab"});
        press("ctrl+shift+t");
        return nullptr;
    }
    // Keys pressed as the user presses them, in the window in front.
    void press(const std::string& keys)
    {
        ASSERT_TRUE(runner.run({"/usr/bin/env", {"DISPLAY=" + x.display(), "/usr/bin/xdotool", "key", keys}})
                        .succeeded());
    }
    // The tab in front of the window of `pid` that holds `count` tabs, as the accessibility tree shows it.
    std::optional<int> selectedTab(pid_t pid, std::size_t count)
    {
        for (const auto& window : tree.windowsOf(pid)) {
            if (window.tabs.size() != count)
                continue;
            for (std::size_t i = 0; i < window.tabs.size(); ++i)
                if (window.tabs[i].selected)
                    return static_cast<int>(i);
        }
        return std::nullopt;
    }
    // No window of `pid` still carries a title marker.
    bool titlesAreClean(pid_t pid)
    {
        bool clean = true;
        for (const auto& window : windows.windowsOf(pid))
            clean = clean && (!window.title || window.title->find("velquist-tab-") == std::string::npos);
        for (const auto& window : tree.windowsOf(pid)) {
            clean = clean && window.name.find("velquist-tab-") == std::string::npos;
            for (const auto& tab : window.tabs)
                clean = clean && tab.name.find("velquist-tab-") == std::string::npos;
        }
        if (!clean) {
            for (const auto& window : tree.windowsOf(pid)) {
                std::cout << "window \"" << window.name << "\":";
                for (const auto& tab : window.tabs)
                    std::cout << " \"" << tab.name << "\"";
                std::cout << "\n";
            }
        }
        return clean;
    }
    // What the glance learns of `target` in the window in front.
    TerminalTabs::Front glance(const RunningApp& app, const Session& target)
    {
        const auto shown = active();
        return shown ? tabs.front(app, target.terminal.env, shown->id, target.terminal.tty.value_or(""))
                     : TerminalTabs::Front::unknown;
    }
    // Whether the jump reached the session's surface without a note, and how long it took.
    bool timedJump(const Session& target, const std::string& what)
    {
        const auto started = std::chrono::steady_clock::now();
        const auto [reached, note] = jumpWithNote(target);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        std::cout << "[ jump     ] " << what << " " << target.id << ": " << took.count() << " ms\n";
        EXPECT_EQ(note, std::nullopt) << what;
        return reached;
    }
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
    AtspiAccessibilityTree tree{sessionBus};
    SystemClock clock;
    AccessibleTabs accessibleTabs{tree, clock};
    TerminalTabs tabs{windows, &sessionBus, &accessibleTabs};
    TerminalFocusRegistry strategies{
        TerminalTools{runner, windows, urls, {}, &sessionBus, workers, &accessibleTabs}};
    QtScheduler scheduler;
    JumpController controller{{binder, windows, multiplexer, strategies, urls, scheduler, workers}};
};

} // namespace

TEST_F(TerminalTabsX11Test, GnomeTerminalAtItsDefaultsJumpsToEachTabAndEachWindowThroughTheAccessibilityTree)
{
    if (::access("/usr/bin/gnome-terminal", X_OK) != 0)
        GTEST_SKIP() << "no gnome-terminal";
    if (test::gnomeTerminalSearchIsOnByDefault())
        GTEST_SKIP() << "this gnome-terminal ships its search integration on: at its defaults the jump is "
                        "GnomeTerminalWithItsSearchIntegrationOnJumpsToEachTabAndEachWindow";
    const auto desktop = startGnomeTerminal();
    ASSERT_TRUE(desktop);
    const Session& d = desktop->d;
    const std::string service = desktop->a.terminal.env.at("GNOME_TERMINAL_SERVICE");
    const auto pathOne = windows.busObjectPath(desktop->windowOne);
    const auto pathTwo = windows.busObjectPath(desktop->windowTwo);
    ASSERT_TRUE(pathOne && pathTwo);
    ASSERT_TRUE(test::waitUntil([&] { return gnomeActiveTab(service, *pathTwo) == 1; }, 30s));
    // Nothing gnome-terminal exports over the session bus at its defaults tells which window and tab
    // hold a screen: the accessibility tree does, by a title marker written to the tab's terminal.
    struct Step
    {
        const Session* session;
        const Session* hidden;
        WindowId window;
        const std::string& path;
        int tab;
    };
    for (const Step& step : {Step{&desktop->a, &desktop->b, desktop->windowOne, *pathOne, 0},
                             Step{&desktop->c, &d, desktop->windowTwo, *pathTwo, 0},
                             Step{&desktop->b, &desktop->a, desktop->windowOne, *pathOne, 1},
                             Step{&d, &desktop->c, desktop->windowTwo, *pathTwo, 1},
                             Step{&desktop->a, &d, desktop->windowOne, *pathOne, 0},
                             Step{&desktop->c, &desktop->b, desktop->windowTwo, *pathTwo, 0}}) {
        SCOPED_TRACE(step.session->id);
        EXPECT_TRUE(timedJump(*step.session, "gnome-terminal at its defaults"));
        EXPECT_TRUE(test::waitUntil([&] { return active() && active()->id == step.window; }, 30s));
        EXPECT_EQ(gnomeActiveTab(service, step.path), step.tab);
        EXPECT_TRUE(test::waitUntil([&] { return titlesAreClean(desktop->server.pid); }, 10s))
            << "a marker stayed";
        EXPECT_EQ(glance(desktop->server, *step.session), TerminalTabs::Front::session);
        EXPECT_EQ(glance(desktop->server, *step.hidden), TerminalTabs::Front::other);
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
    TmuxServer tmuxServer(runner, *tmuxPath, (home.path() / "tmux.sock").string());
    ASSERT_TRUE(tmuxServer.started());
    ASSERT_TRUE(tmuxServer.run({"new-window", "-t", "work", "sleep 600"}).succeeded());
    const auto shownPane = [&] {
        return trimmed(tmuxServer.run({"list-clients", "-F", "#{pane_id}"}).output);
    };

    std::vector<std::string> argv{"/usr/bin/gnome-terminal", "--"};
    const auto attach = tmuxServer.attach();
    argv.insert(argv.end(), attach.begin(), attach.end());
    const auto terminal = start(argv);
    ASSERT_TRUE(test::waitUntil([&] { return !shownPane().empty(); }, 60s)) << "no client attached";

    // The agent in the first window's pane; its window's title names nothing.
    TerminalTabs busTabs(windows, &sessionBus);
    GlanceAt glance(home.path(), tmuxServer.agentIn("%0"), binder, windows, workers, busTabs);

    ASSERT_EQ(shownPane(), "%1");
    glance.look();
    EXPECT_FALSE(glance.read()) << "the other tmux window is selected";
    ASSERT_TRUE(tmuxServer.run({"select-window", "-t", "work:0"}).succeeded());
    ASSERT_TRUE(test::waitUntil([&] { return shownPane() == "%0"; }));
    glance.look();
    EXPECT_TRUE(glance.read());
}

TEST_F(TerminalTabsX11Test, LxterminalStartedWithACommandTellsItsWindowsApart)
{
    if (::access("/usr/bin/lxterminal", X_OK) != 0)
        GTEST_SKIP() << "no lxterminal";
    // One lxterminal process serves every window and names none to its shells: the accessibility
    // tree tells which holds the session.
    const auto first = start({"/usr/bin/lxterminal", "-e", "/bin/sh", "-c", noted("one")});
    const Session one = agent("claude:aaaaaaaa-1", notedPid("one"));
    const auto server = binder.resolveApp(one.terminal.ownerPID.value_or(0));
    ASSERT_TRUE(server) << "lxterminal did not start";
    ASSERT_TRUE(test::waitUntil([&] { return windows.windowsOf(server->pid).size() == 1; }, 60s));
    const WindowId windowOne = windows.windowsOf(server->pid).front().id;
    EXPECT_EQ(jumpWithNote(one), std::pair(true, std::optional<JumpNote>()));
    EXPECT_TRUE(active() && active()->id == windowOne);

    const auto second = start({"/usr/bin/lxterminal", "-e", "/bin/sh", "-c", noted("two")});
    const Session two = agent("claude:bbbbbbbb-2", notedPid("two"));
    const auto sameServer = binder.resolveApp(two.terminal.ownerPID.value_or(0));
    ASSERT_TRUE(sameServer && sameServer->pid == server->pid) << "the second window has a process of its own";
    ASSERT_TRUE(test::waitUntil([&] { return windows.windowsOf(server->pid).size() == 2; }, 60s));
    for (const Session* target : {&one, &two, &one}) {
        SCOPED_TRACE(target->id);
        EXPECT_EQ(jumpWithNote(*target), std::pair(true, std::optional<JumpNote>()));
        EXPECT_EQ(active() && active()->id == windowOne, target == &one);
    }
}

TEST_F(TerminalTabsX11Test, TilixJumpsToEachOfTwoSessionsAndTheGlanceReadsItsOwn)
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
    const auto app = binder.resolveApp(one.terminal.ownerPID.value_or(0));
    ASSERT_TRUE(app && one.terminal.tty && !one.terminal.tty->empty());
    // One session: its window is its tab.
    ASSERT_TRUE(test::waitUntil([&] { return active() && active()->pid == app->pid; }, 60s));
    EXPECT_EQ(glance(*app, one), TerminalTabs::Front::onlyTab);
    // A second session in the same window, as the user adds one.
    const auto second =
        start({"/usr/bin/tilix", "--action=app-new-session", "-e", "/bin/sh", "-c", titled("two")});
    const Session two = agent("claude:bbbbbbbb-2", notedPid("two"));
    ASSERT_TRUE(two.terminal.env.count("TILIX_ID"));
    const auto shows = [&](const std::string& title) {
        return test::waitUntil([&] { return active() && active()->title == "Tilix: " + title; }, 30s);
    };
    ASSERT_TRUE(shows("two"));
    for (const auto& [target, other, title] :
         {std::tuple(&one, &two, "one"), std::tuple(&two, &one, "two"), std::tuple(&one, &two, "one")}) {
        SCOPED_TRACE(target->id);
        EXPECT_TRUE(jump(*target));
        EXPECT_TRUE(shows(title));
        EXPECT_EQ(glance(*app, *target), TerminalTabs::Front::session);
        EXPECT_EQ(glance(*app, *other), TerminalTabs::Front::other);
        EXPECT_TRUE(shows(title)) << "a marker stayed";
    }
}

TEST_F(TerminalTabsX11Test, TerminatorTellsItsFocusedTerminalAndTheJumpChoosesItsTab)
{
    if (::access("/usr/bin/terminator", X_OK) != 0)
        GTEST_SKIP() << "no terminator";
    TerminalTabs tabs(windows, &sessionBus);
    controller.setTabs(&tabs);
    const auto terminator = startTerminatorNoting("one");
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

    // A second tab, opened as the user opens one, takes the focus; terminator's bus offers no way to
    // give it back to the first, its tab list in the accessibility tree does.
    const auto tab = startTerminatorNoting("two", {"--new-tab"});
    ASSERT_NE(notedPid("two"), 0);
    ASSERT_TRUE(
        test::waitUntil([&] { return tabs.front(*app, one.terminal.env, 0) == TerminalTabs::Front::other; }));
    EXPECT_EQ(jumpWithNote(one), std::pair(true, std::optional<JumpNote>()));
    EXPECT_TRUE(test::waitUntil(
        [&] { return tabs.front(*app, one.terminal.env, 0) == TerminalTabs::Front::session; }));
    controller.setTabs(nullptr);
}

namespace {

// The terminals whose tabs only the accessibility tree shows, as installed: one window, a second tab
// opened as the user opens one.
class TabsInTheAccessibilityTree : public TerminalTabsX11Test,
                                   public ::testing::WithParamInterface<std::string>
{
};

} // namespace

TEST_P(TabsInTheAccessibilityTree, EachTabIsChosenAndTheGlanceReadsItsOwn)
{
    const std::string program = GetParam();
    if (::access(("/usr/bin/" + program).c_str(), X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "no " << program << " or xdotool";
    const auto terminal = startWithNotingShells(program);
    const Session a = agent("claude:aaaaaaaa-1", notedPid("tab-1"));
    const auto app = binder.resolveApp(a.terminal.ownerPID.value_or(0));
    ASSERT_TRUE(app && !a.terminal.tty->empty()) << program << " did not start";
    ASSERT_TRUE(test::waitUntil([&] { return active() && active()->pid == app->pid; }, 60s));

    // One tab: the window is the tab, chosen without a note, and read by the glance.
    EXPECT_TRUE(timedJump(a, program + " one tab"));
    EXPECT_EQ(glance(*app, a), TerminalTabs::Front::onlyTab);

    const auto tab = openTab(program);
    const Session b = agent("claude:bbbbbbbb-2", notedPid("tab-2"));
    ASSERT_NE(b.terminal.ownerPID.value_or(0), 0) << "no second tab";
    ASSERT_TRUE(test::waitUntil([&] { return selectedTab(app->pid, 2) == 1; }, 30s));
    for (const auto& [target, other, tab] :
         {std::tuple(&a, &b, 0), std::tuple(&b, &a, 1), std::tuple(&a, &b, 0), std::tuple(&b, &a, 1)}) {
        SCOPED_TRACE(target->id);
        EXPECT_TRUE(timedJump(*target, program + " two tabs"));
        EXPECT_EQ(selectedTab(app->pid, 2), tab);
        EXPECT_TRUE(test::waitUntil([&] { return titlesAreClean(app->pid); }, 10s)) << "a marker stayed";
        EXPECT_EQ(glance(*app, *target), TerminalTabs::Front::session);
        EXPECT_EQ(glance(*app, *other), TerminalTabs::Front::other);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TabsInTheAccessibilityTree,
                         ::testing::Values("xfce4-terminal", "lxterminal", "sakura", "terminator"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

// Two windows of a program that runs them all in one process and names neither to its shells.
class WindowsInTheAccessibilityTree : public TerminalTabsX11Test,
                                      public ::testing::WithParamInterface<std::string>
{
};

TEST_P(WindowsInTheAccessibilityTree, EachWindowGetsItsOwnJump)
{
    const std::string program = GetParam();
    if (::access(("/usr/bin/" + program).c_str(), X_OK) != 0)
        GTEST_SKIP() << "no " << program;
    const auto first = startWithNotingShells(program);
    const Session one = agent("claude:aaaaaaaa-1", notedPid("tab-1"));
    const auto app = binder.resolveApp(one.terminal.ownerPID.value_or(0));
    ASSERT_TRUE(app) << program << " did not start";
    ASSERT_TRUE(test::waitUntil([&] { return windows.windowsOf(app->pid).size() == 1; }, 60s));
    const WindowId windowOne = windows.windowsOf(app->pid).front().id;
    const auto second = startWithNotingShells(program);
    const Session two = agent("claude:bbbbbbbb-2", notedPid("tab-2"));
    const auto sameApp = binder.resolveApp(two.terminal.ownerPID.value_or(0));
    ASSERT_TRUE(sameApp && sameApp->pid == app->pid) << "the second window has a process of its own";
    ASSERT_TRUE(test::waitUntil([&] { return windows.windowsOf(app->pid).size() == 2; }, 60s));
    WindowId windowTwo = 0;
    for (const auto& window : windows.windowsOf(app->pid))
        if (window.id != windowOne)
            windowTwo = window.id;
    for (const auto& [target, window] : {std::pair(&one, windowOne), std::pair(&two, windowTwo),
                                         std::pair(&one, windowOne), std::pair(&two, windowTwo)}) {
        SCOPED_TRACE(target->id);
        EXPECT_TRUE(timedJump(*target, program + " two windows"));
        EXPECT_TRUE(test::waitUntil([&] { return active() && active()->id == window; }, 30s));
        EXPECT_TRUE(test::waitUntil([&] { return titlesAreClean(app->pid); }, 10s)) << "a marker stayed";
        EXPECT_EQ(glance(*app, *target), TerminalTabs::Front::session);
        EXPECT_EQ(glance(*app, target == &one ? two : one), TerminalTabs::Front::other);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, WindowsInTheAccessibilityTree,
                         ::testing::Values("lxterminal", "terminator"),
                         [](const auto& info) { return info.param; });

TEST_F(TerminalTabsX11Test, QterminalAtItsDefaultsChoosesEachTabThroughWhatItTellsOnTheBus)
{
    if (::access("/usr/bin/qterminal", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "no qterminal or xdotool";
    // Qt shows its widgets on the tree only while the accessibility bus says assistive technology is
    // on, and the desktop's defaults leave it off: its process's own objects on the bus tell the tabs.
    const auto enabled = sessionBus.call({"org.a11y.Bus",
                                          "/org/a11y/bus",
                                          "org.freedesktop.DBus.Properties",
                                          "Get",
                                          {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")}});
    ASSERT_TRUE(enabled && enabled->size() == 1);
    EXPECT_FALSE(enabled->front().toBool());
    const auto terminal = startWithNotingShells("qterminal");
    const Session a = agent("claude:aaaaaaaa-1", notedPid("tab-1"));
    const auto started = binder.resolveApp(a.terminal.ownerPID.value_or(0));
    ASSERT_TRUE(started && !a.terminal.tty->empty()) << "qterminal did not start";
    ASSERT_TRUE(test::waitUntil([&] { return active() && active()->pid == started->pid; }, 60s));
    // Told apart from its drop-down form by its window.
    const auto app = binder.resolveApp(a.terminal.ownerPID.value_or(0));
    ASSERT_TRUE(app && app->identifier == "qterminal");
    EXPECT_TRUE(tree.windowsOf(app->pid).empty());

    // One tab: the window is the tab, chosen without a marker or a note, and read by the glance.
    const auto titleNow = [&] {
        const auto shown = windows.windowsOf(app->pid);
        return shown.size() == 1 ? shown.front().title.value_or("") : std::string();
    };
    ASSERT_TRUE(test::waitUntil([&] { return !titleNow().empty(); }, 30s));
    const std::string firstTitle = titleNow();
    EXPECT_TRUE(timedJump(a, "qterminal one tab"));
    EXPECT_EQ(glance(*app, a), TerminalTabs::Front::onlyTab);

    press("ctrl+shift+t");
    const Session b = agent("claude:bbbbbbbb-2", notedPid("tab-2"));
    ASSERT_NE(b.terminal.ownerPID.value_or(0), 0) << "no second tab";
    // The tab in front, by its place among the window's tabs.
    const std::string service = "org.lxqt.QTerminal-" + std::to_string(app->pid);
    const auto frontTab = [&]() -> std::optional<int> {
        const auto window =
            sessionBus.call({service, "/", "org.lxqt.QTerminal.Process", "getActiveWindow", {}});
        if (!window || window->size() != 1)
            return std::nullopt;
        const std::string path = window->front().toString().toStdString();
        const auto tabs = sessionBus.call({service, path, "org.lxqt.QTerminal.Window", "getTabs", {}});
        const auto current =
            sessionBus.call({service, path, "org.lxqt.QTerminal.Window", "getActiveTab", {}});
        if (!tabs || !current || tabs->size() != 1 || current->size() != 1)
            return std::nullopt;
        const QVariantList list = tabs->front().toList();
        const auto at = std::find(list.begin(), list.end(), current->front());
        return at == list.end() ? std::nullopt : std::optional(static_cast<int>(at - list.begin()));
    };
    ASSERT_TRUE(test::waitUntil([&] { return frontTab() == 1; }, 30s));
    const std::string secondTitle = titleNow();
    for (const auto& [target, tab, title] :
         {std::tuple(&a, 0, &firstTitle), std::tuple(&b, 1, &secondTitle), std::tuple(&a, 0, &firstTitle),
          std::tuple(&b, 1, &secondTitle)}) {
        SCOPED_TRACE(target->id);
        EXPECT_TRUE(timedJump(*target, "qterminal two tabs"));
        EXPECT_EQ(frontTab(), tab);
        EXPECT_TRUE(active() && active()->pid == app->pid);
        // Its own title back, no marker left.
        EXPECT_TRUE(test::waitUntil([&] { return titleNow() == *title; }, 10s)) << titleNow();
    }

    // A second window of the same process, as the user opens one: each jump brings its own window.
    const WindowId windowOne = windows.windowsOf(app->pid).front().id;
    press("ctrl+shift+n");
    const Session c = agent("claude:cccccccc-3", notedPid("tab-3"));
    ASSERT_NE(c.terminal.ownerPID.value_or(0), 0) << "no second window";
    ASSERT_TRUE(test::waitUntil([&] { return windows.windowsOf(app->pid).size() == 2; }, 30s));
    WindowId windowTwo = 0;
    for (const auto& window : windows.windowsOf(app->pid))
        if (window.id != windowOne)
            windowTwo = window.id;
    for (const auto& [target, window, tab] : {std::tuple(&a, windowOne, 0), std::tuple(&c, windowTwo, 0),
                                              std::tuple(&b, windowOne, 1), std::tuple(&c, windowTwo, 0)}) {
        SCOPED_TRACE(target->id);
        EXPECT_TRUE(timedJump(*target, "qterminal two windows"));
        EXPECT_TRUE(test::waitUntil([&] { return active() && active()->id == window; }, 30s));
        EXPECT_TRUE(test::waitUntil([&] { return frontTab() == tab; }, 10s));
        EXPECT_TRUE(test::waitUntil([&] {
            for (const auto& shown : windows.windowsOf(app->pid))
                if (!shown.title || shown.title->find("velquist-tab-") != std::string::npos)
                    return false;
            return true;
        })) << "a marker stayed";
    }
}

TEST_F(TerminalTabsX11Test, TmuxInsideXfce4TerminalGlancesOnlyWhileItsTabIsInFront)
{
    const auto tmuxPath = lookup.find("tmux", {"/usr/local/bin/tmux", "/usr/bin/tmux"});
    if (::access("/usr/bin/xfce4-terminal", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0 ||
        !tmuxPath)
        GTEST_SKIP() << "no xfce4-terminal, xdotool or tmux";
    TmuxServer tmuxServer(runner, *tmuxPath, (home.path() / "tmux.sock").string());
    ASSERT_TRUE(tmuxServer.started());
    const auto clientPid = [&] {
        return trimmed(tmuxServer.run({"list-clients", "-F", "#{client_pid}"}).output);
    };

    // The first tab shows the tmux session; the second, opened as the user opens one, a shell.
    std::vector<std::string> options{"-x"};
    const auto attach = tmuxServer.attach();
    options.insert(options.end(), attach.begin(), attach.end());
    const auto terminal = startWithNotingShells("xfce4-terminal", options);
    ASSERT_TRUE(test::waitUntil([&] { return !clientPid().empty(); }, 60s)) << "no client attached";
    const auto app = binder.resolveApp(static_cast<pid_t>(std::stol(clientPid())));
    ASSERT_TRUE(app && app->identifier == "xfce4-terminal");
    ASSERT_TRUE(test::waitUntil([&] { return active() && active()->pid == app->pid; }, 60s));
    const auto tab = openTab("xfce4-terminal");
    ASSERT_NE(notedPid("tab-1"), 0) << "no second tab";
    ASSERT_TRUE(test::waitUntil([&] { return selectedTab(app->pid, 2) == 1; }, 30s));

    GlanceAt glance(home.path(), tmuxServer.agentIn("%0"), binder, windows, workers, tabs);
    glance.look();
    EXPECT_FALSE(glance.read()) << "the shell's tab is in front";
    EXPECT_TRUE(titlesAreClean(app->pid));
    // The user brings the tmux tab forward.
    const auto shown = tree.windowsOf(app->pid);
    const auto tabbed =
        std::find_if(shown.begin(), shown.end(), [](const auto& w) { return w.tabs.size() == 2; });
    ASSERT_NE(tabbed, shown.end());
    ASSERT_TRUE(tree.selectTab(*tabbed, 0));
    glance.look();
    EXPECT_TRUE(glance.read());
}
