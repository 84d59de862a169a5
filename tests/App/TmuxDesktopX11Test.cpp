#include "Attention/GlanceWatcher.h"

#include "Actions/ActionDispatcher.h"
#include "Adapters/OpenCodeAdapter.h"

#include "Core/CommandLookup.h"
#include "Core/QtScheduler.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "Platform/Linux/LinuxAppRegistry.h"
#include "Platform/Linux/LinuxProcessRunner.h"
#include "Platform/Linux/LinuxWindowSystem.h"
#include "Shared/MachineLoad.h"
#include "Shared/ProcReader.h"
#include "Shared/ProcessTree.h"
#include "Terminal/GnuScreen.h"
#include "Terminal/JumpController.h"
#include "Terminal/KittyStrategy.h"
#include "Terminal/MultiplexerFocus.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalFocusRegistry.h"
#include "Terminal/TerminalRebinder.h"
#include "support/ChildProcess.h"
#include "support/GlanceLook.h"
#include "support/ManualScheduler.h"
#include "support/NotingShell.h"
#include "support/RecordingUrlOpener.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"
#include "support/base/TemporaryFolder.h"

#include <QThreadPool>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A jump's answer and how long it took to come; no answer when none came within `patience`.
struct TimedJump
{
    std::optional<bool> result;
    std::chrono::milliseconds took{};
};
TimedJump timedJump(JumpController& controller, const Session& session,
                    std::chrono::milliseconds patience = std::chrono::seconds(30))
{
    TimedJump jump;
    const auto started = std::chrono::steady_clock::now();
    controller.focus(session, [&](bool focused) {
        jump.took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        jump.result = focused;
    });
    test::waitUntil([&jump] { return jump.result.has_value(); }, patience);
    return jump;
}

// A desktop as a user has it: openbox on a private X server, and a tmux server of the test's own
// (session "work": window 0 split into panes %0 and %1, window 1 with pane %2, the current one)
// that an xterm attaches to when the test says.
class TmuxDesktopX11Test : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const auto found = lookup.find("tmux", {"/usr/local/bin/tmux", "/usr/bin/tmux"});
        if (!x.isRunning() || !found || ::access("/usr/bin/xterm", X_OK) != 0 ||
            !x.startWindowManager(home.path()))
            GTEST_SKIP() << "no Xvfb, openbox, xterm or tmux";
        tmuxPath = *found;
        socket = (home.path() / "tmux.sock").string();
        ASSERT_TRUE(
            tmux({"-f", "/dev/null", "new-session", "-d", "-s", "work", "-x", "80", "-y", "24", "sleep 600"})
                .succeeded());
        ASSERT_TRUE(tmux({"split-window", "-t", "work:0", "sleep 600"}).succeeded());
        ASSERT_TRUE(tmux({"new-window", "-t", "work", "sleep 600"}).succeeded());
        serverPid = trimmed(tmux({"display-message", "-p", "#{pid}"}).output);
    }

    void TearDown() override
    {
        // Workers of a jump or a glance may still use the objects below.
        workers.waitForDone();
        terminal.reset();
        if (!socket.empty())
            tmux({"kill-server"});
    }

    // A kitty window's command: its shell says what kitty told it (its address and window id)
    // into `name`, read back by `announced`.
    std::string announce(const std::string& name) const
    {
        return "echo \"$KITTY_LISTEN_ON $KITTY_WINDOW_ID\" > '" + (home.path() / name).string() +
               "'; exec sleep 600";
    }
    std::pair<std::string, std::string> announced(const std::string& name) const
    {
        std::ifstream in(home.path() / name);
        std::string listen, id;
        in >> listen >> id;
        return {listen, id};
    }

    ProcessResult tmux(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"-S", socket});
        return runner.run({tmuxPath, arguments});
    }
    // The pane the attached client shows: the active pane of its session's active window.
    std::string shownPane() { return trimmed(tmux({"list-clients", "-F", "#{pane_id}"}).output); }
    bool activeIs(pid_t pid) const
    {
        const auto active = windows.activeWindow();
        return active && active->pid == pid;
    }

    // An xterm with a tmux client attached to the test's server, in front.
    void attachTerminal()
    {
        terminal = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"/usr/bin/xterm", "-T", "tmux client", "-e", "/usr/bin/env", "-u",
                                     "TMUX", tmuxPath, "-S", socket, "attach-session", "-t", "work"},
            x.display());
        ASSERT_TRUE(test::waitUntil([&] { return !shownPane().empty() && activeIs(terminal->pid()); }));
    }

    // The session of an agent running in `pane`, as the hook client relays it.
    Session paneSession(const std::string& id, const std::string& pane)
    {
        Session session;
        session.id = id;
        session.cwd = "/home/me/project";
        session.terminal.env = {{"TMUX_PANE", pane}, {"TMUX", socket + "," + serverPid + ",0"}};
        session.terminal.ownerPID =
            std::stoll(trimmed(tmux({"display-message", "-p", "-t", pane, "#{pane_pid}"}).output));
        return session;
    }

    test::XServer x;
    test::TemporaryFolder home;
    LinuxWindowSystem windows{x.display()};
    LinuxAppRegistry registry{windows, {{home.path()}, "C"}};
    LinuxProcessRunner runner;
    CommandLookup lookup{runner};
    Tmux tmuxTool{runner, lookup};
    TerminalBinder binder{registry, &tmuxTool};
    QThreadPool workers;
    std::string tmuxPath;
    std::string socket;
    std::string serverPid;
    std::unique_ptr<test::ChildProcess> terminal;
};

} // namespace

TEST_F(TmuxDesktopX11Test, GlanceMarksATmuxSessionReadOnlyWhileItsOwnPaneIsShown)
{
    test::ManualScheduler scheduler;
    SilenceRuleStore silence(home.path() / "silence.json");
    SessionStore store(scheduler, scheduler, home.path() / "sessions.json", &silence);
    store.disablePersistence();
    Session session = paneSession("claude:3f2a9c1e-1111", "%1");
    session.status = SessionStatus::Done{};
    store.upsert(session);
    attachTerminal();
    ASSERT_EQ(shownPane(), "%2");

    GlanceWatcher watcher({store, binder, windows, scheduler, scheduler, workers});
    watcher.start();
    const auto look = [&] { test::lookForTheDwell(scheduler, workers); };
    const auto read = [&] { return store.session(session.id)->doneSeenAt.has_value(); };

    // The terminal is in front, but shows another window of the session, then the other pane.
    look();
    EXPECT_FALSE(read());
    ASSERT_TRUE(tmux({"select-window", "-t", "work:0"}).succeeded());
    ASSERT_TRUE(tmux({"select-pane", "-t", "%0"}).succeeded());
    ASSERT_TRUE(test::waitUntil([&] { return shownPane() == "%0"; }));
    look();
    EXPECT_FALSE(read());
    EXPECT_TRUE(watcher.isWatching()) << "switching panes changes no window: the watch goes on";

    ASSERT_TRUE(tmux({"select-pane", "-t", "%1"}).succeeded());
    ASSERT_TRUE(test::waitUntil([&] { return shownPane() == "%1"; }));
    look();
    EXPECT_TRUE(read());
    watcher.stop();
}

TEST_F(TmuxDesktopX11Test, ATerminalAttachedAfterTheLastEventIsFoundWhenLookedFor)
{
    test::ManualScheduler scheduler;
    SilenceRuleStore silence(home.path() / "silence.json");
    SessionStore store(scheduler, scheduler, home.path() / "sessions.json", &silence);
    store.disablePersistence();
    const Session session = paneSession("claude:3f2a9c1e-1111", "%0");
    store.upsert(session);
    TerminalRebinder rebinder(store, binder, workers);

    // No client yet: nothing to bind, and nothing pretends otherwise.
    rebinder.lookUpAll();
    test::drain(workers);
    EXPECT_FALSE(store.session(session.id)->terminal.appName);

    attachTerminal();
    rebinder.lookUp(session.id);
    ASSERT_TRUE(test::waitUntil([&] { return store.session(session.id)->terminal.appName.has_value(); }));
    EXPECT_EQ(store.session(session.id)->terminal.appName, "XTerm");
    EXPECT_EQ(store.session(session.id)->terminal.bundleID, "xterm");
}

TEST_F(TmuxDesktopX11Test, AHundredJumpsAcrossXtermsTmuxPanesAndKittyWindowsLandEveryTime)
{
    QtScheduler scheduler;
    MultiplexerFocus multiplexer(tmuxTool);
    test::RecordingUrlOpener urls;
    const auto locate = [](const std::string& name, const RunningApp&) -> std::optional<std::string> {
        const std::string path = "/usr/bin/" + name;
        return ::access(path.c_str(), X_OK) == 0 ? std::optional(path) : std::nullopt;
    };
    TerminalFocusRegistry strategies(TerminalTools{runner, windows, urls, locate, nullptr, workers});
    JumpController controller({binder, windows, multiplexer, strategies, urls, scheduler, workers});

    const test::ChildProcess first({"/usr/bin/xterm", "-T", "first", "-e", "sleep", "600"}, x.display());
    ASSERT_TRUE(test::waitUntil([&] { return activeIs(first.pid()); }));
    const test::ChildProcess second({"/usr/bin/xterm", "-T", "second", "-e", "sleep", "600"}, x.display());
    ASSERT_TRUE(test::waitUntil([&] { return activeIs(second.pid()); }));
    attachTerminal();

    struct Target
    {
        Session session;
        pid_t terminal;
        std::string pane; // empty outside tmux
        WindowId window;  // the window that must be in front, where the process has several; else 0
    };
    std::vector<Target> targets;
    for (const auto* plain : {&first, &second}) {
        Session session;
        session.id = "claude:plain-" + std::to_string(plain->pid());
        session.cwd = "/home/me/project";
        session.terminal.ownerPID = plain->pid();
        targets.push_back({session, plain->pid(), "", 0});
    }
    for (const std::string pane : {"%0", "%1", "%2"})
        targets.push_back({paneSession("claude:pane-" + pane, pane), terminal->pid(), pane, 0});

    // kitty, where it is installed: two OS windows of one process, told apart by its remote control.
    // Their titles cannot tell them apart: kitty's -T names every OS window of the process.
    std::unique_ptr<test::ChildProcess> kitty;
    if (::access("/usr/bin/kitty", X_OK) == 0) {
        const std::string address = "unix:" + (home.path() / "kitty.sock").string();
        kitty = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"/usr/bin/kitty", "-o", "allow_remote_control=yes", "--listen-on",
                                     address, "sh", "-c", announce("one")},
            x.display());
        ASSERT_TRUE(test::waitUntil([&] {
            return !announced("one").second.empty() && activeIs(kitty->pid());
        })) << "kitty did not start";
        const auto [listen, firstId] = announced("one");
        ASSERT_TRUE(test::waitUntil([&] {
            return runner
                .run({"/usr/bin/kitty",
                      {"@", "--to", listen, "launch", "--type=os-window", "sh", "-c", announce("two")}})
                .succeeded();
        }));
        ASSERT_TRUE(test::waitUntil([&] { return !announced("two").second.empty(); }));
        ASSERT_TRUE(test::waitUntil([&] { return windows.windowsOf(kitty->pid()).size() == 2; }));
        // The X window of each kitty window, as kitty lists its OS windows.
        // A loaded machine can keep kitty's answer past the runner's deadline: ask again.
        nlohmann::json listed;
        ASSERT_TRUE(test::waitUntil([&] {
            listed = nlohmann::json::parse(runner.run({"/usr/bin/kitty", {"@", "--to", listen, "ls"}}).output,
                                           nullptr, false);
            return listed.is_array();
        }));
        const auto platformWindow = [&](const std::string& kittyWindow) -> WindowId {
            for (const auto& os : listed)
                for (const auto& tab : os.value("tabs", nlohmann::json::array()))
                    for (const auto& window : tab.value("windows", nlohmann::json::array()))
                        if (std::to_string(window.value("id", -1)) == kittyWindow)
                            return os.value("platform_window_id", WindowId(0));
            return 0;
        };
        for (const std::string name : {"one", "two"}) {
            Session session;
            session.id = "claude:kitty-" + name;
            session.cwd = "/home/me/project";
            session.terminal.ownerPID = kitty->pid();
            session.terminal.env = {{"KITTY_LISTEN_ON", listen}, {"KITTY_WINDOW_ID", announced(name).second}};
            const WindowId window = platformWindow(announced(name).second);
            ASSERT_NE(window, 0u) << "kitty did not list window " << announced(name).second;
            targets.push_back({session, kitty->pid(), "", window});
        }
        ASSERT_NE(targets[targets.size() - 1].window, targets[targets.size() - 2].window);
    }

    // The jump's own bound: its two waits for the window manager, each poll waiting for the server's
    // answer, and the time-outs of the tools it may run (tmux's three commands, kitty's remote
    // control over each match). Load stretches the waits; the test waits as long as the jump may.
    const auto jumpBound = [&] {
        return 2 * (JumpController::activationPolls + 1) * JumpController::activationPoll +
               3 * MachineLoad::stretched(Tmux::commandTimeout) +
               static_cast<int>(KittyStrategy::matches(targets.back().session).size()) *
                   MachineLoad::stretched(KittyStrategy::commandTimeout);
    };
    for (int jump = 0; jump < 100; ++jump) {
        // Every pair of targets follows each other somewhere in the run.
        const Target& target = targets[(jump * 3 + jump / 5) % targets.size()];
        std::optional<bool> result;
        controller.focus(target.session, [&result](bool focused) { result = focused; });
        ASSERT_TRUE(test::waitUntil([&result] { return result.has_value(); }, jumpBound()))
            << "jump " << jump;
        EXPECT_EQ(result, true) << "jump " << jump << " to " << target.session.id;
        EXPECT_TRUE(test::waitUntil([&] { return activeIs(target.terminal); }))
            << "jump " << jump << " to " << target.session.id;
        if (!target.pane.empty()) {
            EXPECT_EQ(shownPane(), target.pane) << "jump " << jump;
        }
        if (target.window != 0) {
            EXPECT_TRUE(test::waitUntil([&] {
                const auto active = windows.activeWindow();
                return active && active->id == target.window;
            })) << "jump "
                << jump << " to " << target.session.id;
        }
        if (HasFailure())
            break;
    }
}

TEST_F(TmuxDesktopX11Test, GnuScreenInsideAnXtermJumpsToAndGlancesTheSessionsScreenWindow)
{
    if (::access("/usr/bin/screen", X_OK) != 0)
        GTEST_SKIP() << "no screen";
    const std::string name = "velquist-test-" + std::to_string(::getpid());
    const auto screenRun = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"-S", name});
        return runner.run({"/usr/bin/screen", arguments});
    };
    const struct SessionDone
    {
        std::function<void()> end;
        ~SessionDone() { end(); }
    } sessionDone{[&] { screenRun({"-X", "quit"}); }};
    // Each screen window's shell notes its pid, then stays.
    const auto noted = [&](const std::string& file) { return test::notingShell(home.path() / file); };
    const auto notedPid = [&](const std::string& file) { return test::notedPid(home.path() / file, 30s); };
    const test::ChildProcess xterm({"/usr/bin/xterm", "-T", "screen", "-e", "/usr/bin/screen", "-S", name,
                                    "/bin/sh", "-c", noted("zero")},
                                   x.display());
    const pid_t agent = notedPid("zero");
    ASSERT_GT(agent, 0) << "screen did not start";
    ASSERT_TRUE(test::waitUntil([&] { return activeIs(xterm.pid()); }));
    ASSERT_TRUE(screenRun({"-X", "screen", "/bin/sh", "-c", noted("one")}).succeeded());
    ASSERT_GT(notedPid("one"), 0);
    GnuScreen screen(runner, lookup);
    ASSERT_TRUE(test::waitUntil([&] { return screen.currentWindow(name) == "1"; }));

    Session session;
    session.id = "claude:3f2a9c1e-1111";
    session.cwd = "/home/me/project";
    session.terminal.ownerPID = agent;
    for (auto& [variable, value] : ProcReader::environment(agent, {"STY", "WINDOW"}))
        session.terminal.env.emplace(std::move(variable), std::move(value));
    ASSERT_EQ(session.terminal.env.size(), 2u);

    // The jump: the xterm comes, and screen shows the session's window, whether another window or
    // the session's own was shown, in one command that screen does not hold. (screen holds a query
    // that comes within `messageWait` of another query's answer: the test's own queries are let
    // pass first, by a query that answers nothing and so leaves nothing to hold the next.)
    QtScheduler jumps;
    MultiplexerFocus multiplexer(tmuxTool, &screen);
    test::RecordingUrlOpener urls;
    TerminalFocusRegistry strategies(TerminalTools{runner, windows, urls, {}, nullptr, workers});
    JumpController controller({binder, windows, multiplexer, strategies, urls, jumps, workers});
    for (const char* shown : {"another window shown", "its own window shown"}) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(screenRun({"-Q", "echo", ""}).succeeded());
        const TimedJump jump = timedJump(controller, session);
        ASSERT_TRUE(jump.result.has_value());
        EXPECT_EQ(jump.result, true);
        EXPECT_EQ(screen.currentWindow(name), "0");
        std::cout << "screen jump, " << shown << ": " << jump.took.count() << " ms\n";
        EXPECT_LT(jump.took, GnuScreen::messageWait);
    }

    // The glance: read only while screen shows its window.
    test::ManualScheduler scheduler;
    SilenceRuleStore silence(home.path() / "silence.json");
    SessionStore store(scheduler, scheduler, home.path() / "sessions.json", &silence);
    store.disablePersistence();
    session.status = SessionStatus::Done{};
    store.upsert(session);
    ASSERT_TRUE(screenRun({"-X", "select", "1"}).succeeded());
    ASSERT_TRUE(test::waitUntil([&] { return screen.currentWindow(name) == "1"; }));
    GlanceWatcher watcher({store, binder, windows, scheduler, scheduler, workers, nullptr, &screen});
    watcher.start();
    const auto look = [&] { test::lookForTheDwell(scheduler, workers); };
    const auto read = [&] { return store.session(session.id)->doneSeenAt.has_value(); };
    look();
    EXPECT_FALSE(read());
    EXPECT_TRUE(watcher.isWatching()) << "switching screen windows changes no X window: the watch goes on";
    ASSERT_TRUE(screenRun({"-X", "select", "0"}).succeeded());
    ASSERT_TRUE(test::waitUntil([&] { return screen.currentWindow(name) == "0"; }));
    look();
    EXPECT_TRUE(read());
    watcher.stop();
}

// kitty with remote control on, as its users turn it on: each jump chooses the session's tab by
// kitty's socket. A jump to the kitty window in front ends within the time the strategy gives
// kitty's answer; one that must raise the window also waits for the window manager as every jump
// does.
TEST_F(TmuxDesktopX11Test, KittyWithRemoteControlJumpsToEachTabWithinItsSocketsDeadline)
{
    if (::access("/usr/bin/kitty", X_OK) != 0)
        GTEST_SKIP() << "no kitty";
    QtScheduler scheduler;
    MultiplexerFocus multiplexer(tmuxTool);
    test::RecordingUrlOpener urls;
    const auto locate = [this](const std::string& name, const RunningApp&) {
        return lookup.find(name, {"/usr/bin/" + name});
    };
    TerminalFocusRegistry strategies(TerminalTools{runner, windows, urls, locate, nullptr, workers});
    JumpController controller({binder, windows, multiplexer, strategies, urls, scheduler, workers});

    const std::string address = "unix:" + (home.path() / "kitty.sock").string();
    const test::ChildProcess kitty({"/usr/bin/kitty", "-o", "allow_remote_control=yes", "--listen-on",
                                    address, "sh", "-c", announce("one")},
                                   x.display());
    ASSERT_TRUE(test::waitUntil([&] { return !announced("one").second.empty() && activeIs(kitty.pid()); }))
        << "kitty did not start";
    const std::string listen = announced("one").first;
    ASSERT_TRUE(test::waitUntil([&] {
        return runner
            .run({"/usr/bin/kitty",
                  {"@", "--to", listen, "launch", "--type=tab", "sh", "-c", announce("two")}})
            .succeeded();
    }));
    ASSERT_TRUE(test::waitUntil([&] { return !announced("two").second.empty(); }));
    // The kitty window whose tab is in front, as kitty lists it.
    const auto focusedWindow = [&]() -> std::string {
        const auto listed = nlohmann::json::parse(
            runner.run({"/usr/bin/kitty", {"@", "--to", listen, "ls"}}).output, nullptr, false);
        if (!listed.is_array())
            return {};
        for (const auto& os : listed)
            for (const auto& tab : os.value("tabs", nlohmann::json::array()))
                if (tab.value("is_focused", false))
                    for (const auto& window : tab.value("windows", nlohmann::json::array()))
                        if (window.value("is_focused", false))
                            return std::to_string(window.value("id", -1));
        return {};
    };
    ASSERT_TRUE(test::waitUntil([&] { return focusedWindow() == announced("two").second; }));
    const test::ChildProcess other({"/usr/bin/xterm", "-T", "other", "-e", "sleep", "600"}, x.display());
    ASSERT_TRUE(test::waitUntil([&] { return activeIs(other.pid()); }));

    const auto tabSession = [&](const std::string& name) {
        Session session;
        session.id = "claude:kitty-" + name;
        session.cwd = "/home/me/project";
        session.terminal.ownerPID = kitty.pid();
        session.terminal.env = {{"KITTY_LISTEN_ON", listen}, {"KITTY_WINDOW_ID", announced(name).second}};
        return session;
    };
    // What the jump may take: kitty's answer, and where the window must come forward, the window
    // manager's as every jump waits for it.
    const auto socketBound = [] { return MachineLoad::stretched(KittyStrategy::socketTimeout); };
    const auto raiseBound = [] {
        return (JumpController::activationPolls + 1) * JumpController::activationPoll;
    };
    struct Step
    {
        const char* tab;
        bool raises;
    };
    for (const Step step : {Step{"one", true}, Step{"two", false}, Step{"one", false}, Step{"two", false}}) {
        SCOPED_TRACE(step.tab);
        const Session session = tabSession(step.tab);
        const TimedJump jump = timedJump(controller, session, 20s);
        ASSERT_TRUE(jump.result.has_value());
        EXPECT_EQ(jump.result, true);
        const auto ms = jump.took;
        std::cout << "kitty jump to tab " << step.tab << (step.raises ? " (raising its window)" : "") << ": "
                  << ms.count() << " ms\n";
        EXPECT_LE(ms, step.raises ? socketBound() + raiseBound() : socketBound());
        EXPECT_TRUE(activeIs(kitty.pid()));
        EXPECT_TRUE(test::waitUntil([&] { return focusedWindow() == announced(step.tab).second; }));
    }
}

// OpenCode started in a tmux pane: its server's own variables lead to the pane, and the attached
// xterm's client to the terminal, so its card has a badge and its jump selects the pane.
TEST_F(TmuxDesktopX11Test, AnOpenCodeServerInATmuxPaneIsBoundAndJumpedToLikeAHookAgent)
{
    QtScheduler scheduler;
    test::ManualScheduler clock;
    SilenceRuleStore silence(home.path() / "silence.json");
    SessionStore store(clock, clock, home.path() / "sessions.json", &silence);
    store.disablePersistence();
    ActionDispatcher dispatcher(clock);
    OpenCodeAdapter adapter(store, OpenCodeAdapter::Services{clock, clock, dispatcher, workers, &binder,
                                                             home.path() / "settings.json",
                                                             [] { return std::vector<OpenCodeServer>{}; }});
    attachTerminal();
    // The pane's process stands for the server: it was started in the pane as `opencode` would be.
    const pid_t server =
        std::stoi(trimmed(tmux({"display-message", "-p", "-t", "%0", "#{pane_pid}"}).output));
    adapter.apply(OpenCodeUpdate{OpenCodeUpdate::Upsert{"ses_A", "/home/me/project", std::nullopt}},
                  "http://127.0.0.1:4096", server, OpenCodeApi::v2);
    const std::string id = "opencode:ses_A";
    ASSERT_TRUE(test::waitUntil([&] { return store.session(id)->terminal.appName.has_value(); }));
    EXPECT_EQ(store.session(id)->terminal.bundleID, "xterm") << "the badge names the terminal";
    EXPECT_EQ(store.session(id)->terminal.env.at("TMUX_PANE"), "%0");

    ASSERT_EQ(shownPane(), "%2");
    MultiplexerFocus multiplexer(tmuxTool);
    test::RecordingUrlOpener urls;
    TerminalFocusRegistry strategies(TerminalTools{runner, windows, urls, {}, nullptr, workers});
    JumpController controller({binder, windows, multiplexer, strategies, urls, scheduler, workers});
    std::optional<bool> result;
    controller.focus(*store.session(id), [&](bool focused) { result = focused; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 20s));
    EXPECT_EQ(result, true);
    EXPECT_EQ(shownPane(), "%0");
}
