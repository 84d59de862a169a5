/*
 * Tests TerminalBinder, which finds the application hosting an agent's terminal in several ways:
 * walking parent processes up from the owner PID, taking the first regular application from a list
 * of PIDs, asking tmux which client shows the pane's session, or following WINDOWID to the
 * window's owner. Recording doubles stand in for the app registry, process runner and window
 * system and keep what each was asked. ChildProcess gives a real parent chain, a forked child
 * whose parent is this test process.
 */
#include "Terminal/TerminalBinder.h"

#include "Core/CommandLookup.h"
#include "support/RecordingAppRegistry.h"
#include "support/RecordingProcessRunner.h"
#include "support/RecordingWindowSystem.h"
#include "support/base/SleeperWithEnvironment.h"

#include <QObject>
#include <QTest>
#include <QThreadPool>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velquist;
using velquist::test::RecordingAppRegistry;
using velquist::test::RecordingProcessRunner;

namespace {

// A child process standing for the shell an agent runs in; this test process stands for the
// terminal above it.
class ChildProcess
{
  public:
    // The child blocks in pause until a signal comes, then leaves by _exit, which skips atexit
    // handlers and stdio flushing inherited from the test process.
    ChildProcess()
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    // SIGKILL ends the child's pause; waitpid reaps it so no zombie remains.
    ~ChildProcess()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t pid() const { return m_pid; }

  private:
    pid_t m_pid;
};

// Arguments follow RunningApp's field order except the name, which comes last so it can default to
// none.
RunningApp app(pid_t pid, std::string identifier, bool regular, std::optional<std::string> name = {})
{
    return RunningApp{pid, std::move(identifier), std::move(name), regular};
}

} // namespace

// The walk asks the shell first, which has no identifier and so is no application, then its
// parent, this process; that one is taken even though it is not regular, and nothing further up is
// asked.
TEST(TerminalBinderTest, ResolveAppWalksFromTheOwnerUpToTheFirstApplication)
{
    ChildProcess shell;
    RecordingAppRegistry registry;
    // The shell itself answers, but without an identifier it is no application.
    registry.add(app(shell.pid(), "", false));
    // The terminal counts whether or not it shows windows.
    registry.add(app(::getpid(), "org.example.Terminal", false, "Terminal"));
    TerminalBinder binder(registry);

    const auto found = binder.resolveApp(shell.pid());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, app(::getpid(), "org.example.Terminal", false, "Terminal"));
    EXPECT_EQ(registry.asked(), (std::vector<pid_t>{shell.pid(), ::getpid()}));
}

// With nothing registered the walk passes this process and keeps going up, but stops within
// ancestorLimit parents and never asks PID 1.
TEST(TerminalBinderTest, ResolveAppFindsNothingInAChainWithoutApplications)
{
    ChildProcess shell;
    RecordingAppRegistry registry;
    TerminalBinder binder(registry);
    EXPECT_EQ(binder.resolveApp(shell.pid()), std::nullopt);
    const auto asked = registry.asked();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_LE(asked.size(), 1u + TerminalBinder::ancestorLimit);
    EXPECT_EQ(asked[0], shell.pid());
    EXPECT_EQ(asked[1], ::getpid());
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 1), 0);
}

// Zero, negative values and values of 2^32 or more, e.g. 4294967296, are refused before the
// registry is asked, so even a registered PID 1 is never reached.
TEST(TerminalBinderTest, PidsThatAreNoProcessIdsResolveToNothing)
{
    RecordingAppRegistry registry;
    registry.add(app(1, "org.example.Init", true));
    TerminalBinder binder(registry);
    for (const std::int64_t pid :
         {std::int64_t{0}, std::int64_t{-4}, std::int64_t{1} << 32, std::int64_t{1} << 40})
        EXPECT_EQ(binder.resolveApp(pid), std::nullopt) << pid;
    EXPECT_EQ(binder.resolveHostApp({0, -4, std::int64_t{1} << 32}), std::nullopt);
    EXPECT_TRUE(registry.asked().empty());
}

// Unknown PIDs such as 150, accessories and applications with an empty identifier are passed over;
// among the rest the first in the given list wins, not the lowest PID.
TEST(TerminalBinderTest, ResolveHostAppTakesTheFirstRegularApplicationInOrder)
{
    RecordingAppRegistry registry;
    registry.add(app(100, "org.example.Helper", false, "Helper")); // an accessory: skipped
    registry.add(app(200, "", true));                              // no identifier: skipped
    registry.add(app(300, "org.example.Terminal", true, "Terminal"));
    registry.add(app(400, "org.example.Other", true, "Other"));
    TerminalBinder binder(registry);

    struct Case
    {
        const char* what;
        std::vector<std::int64_t> pids;
        std::optional<TerminalBinder::Candidate> expected;
    };
    const Case cases[] = {
        {"accessory skipped",
         {100, 150, 200, 300, 400},
         TerminalBinder::Candidate{300, "org.example.Terminal", "Terminal"}},
        {"order given is kept", {400, 300}, TerminalBinder::Candidate{400, "org.example.Other", "Other"}},
        {"no regular application", {100, 150, 200}, std::nullopt},
        {"empty list", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(binder.resolveHostApp(c.pids), c.expected) << c.what;
}

TEST(TerminalBinderTest, TmuxHostIsTheApplicationAboveTheBestAttachedClient)
{
    RecordingProcessRunner runner;
    // Another session's client was active last; the pane's session's client still wins.
    runner.respond(
        RecordingProcessRunner::tmuxServer("$1", "3000001 1700000900 $0\ngarbage\n3000002 1700000100 $1\n"
                                                 "3000003 1700000500 $1\n"));
    CommandLookup lookup(runner, "/bin/sh");
    Tmux tmux(runner, lookup);
    RecordingAppRegistry registry;
    registry.add(app(3000001, "org.example.Other", true, "Other"));
    registry.add(app(3000002, "org.example.Quiet", true, "Quiet"));
    registry.add(app(3000003, "org.example.Terminal", true, "Terminal"));
    TerminalBinder binder(registry, &tmux);

    // Only the part of TMUX before its first comma, the socket path, is passed to tmux with -S.
    const TerminalEnvironment env{{"TMUX_PANE", "%4"}, {"TMUX", "/tmp/tmux-1000/default,77,1"}};
    // The binder needs a tmux executable found by CommandLookup; without one the test cannot run.
    if (!tmux.executable())
        GTEST_SKIP() << "tmux is not installed";
    EXPECT_EQ(binder.resolveTmuxHost(env),
              (TerminalBinder::Candidate{3000003, "org.example.Terminal", "Terminal"}));
    const auto lines = runner.commandLines();
    ASSERT_EQ(lines.size(), 2u);
    // begin() + 1 skips the executable's path, which depends on where tmux is installed.
    EXPECT_EQ(std::vector<std::string>(lines[0].begin() + 1, lines[0].end()),
              (std::vector<std::string>{"-S", "/tmp/tmux-1000/default", "display-message", "-p", "-t", "%4",
                                        "#{session_id}"}));
}

// tmux is asked only when TMUX_PANE is non-empty and TMUX is set; a binder built without a Tmux
// answers nothing.
TEST(TerminalBinderTest, TmuxHostIsNotAskedOutsideTmux)
{
    RecordingProcessRunner runner;
    CommandLookup lookup(runner, "/bin/sh");
    Tmux tmux(runner, lookup);
    RecordingAppRegistry registry;
    TerminalBinder binder(registry, &tmux);
    for (const TerminalEnvironment& env : {TerminalEnvironment{}, TerminalEnvironment{{"TMUX_PANE", ""}},
                                           TerminalEnvironment{{"TMUX", "/tmp/s,1,0"}}})
        EXPECT_EQ(binder.resolveTmuxHost(env), std::nullopt);
    EXPECT_TRUE(runner.requests().empty());
    EXPECT_EQ(TerminalBinder(registry).resolveTmuxHost({{"TMUX_PANE", "%1"}}), std::nullopt);
}

// Every tmux command exits with status 1, so the answer is nullopt. The work runs on the pool, yet
// the callback must run on the thread of context.
TEST(TerminalBinderTest, AsyncTmuxHostAnswersOnTheCallersThread)
{
    RecordingProcessRunner runner;
    runner.respond([](const ProcessRequest&) { return RecordingProcessRunner::exited(1); });
    CommandLookup lookup(runner, "/bin/sh");
    Tmux tmux(runner, lookup);
    RecordingAppRegistry registry;
    TerminalBinder binder(registry, &tmux);
    QThreadPool workers;
    QObject context;
    bool called = false;
    binder.resolveTmuxHost({{"TMUX_PANE", "%1"}}, workers, &context,
                           [&](std::optional<TerminalBinder::Candidate> found) {
                               called = true;
                               EXPECT_EQ(found, std::nullopt);
                               EXPECT_EQ(QThread::currentThread(), context.thread());
                           });
    // qWaitFor spins the event loop so the callback delivered to context's thread can run, failing
    // after 10 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return called; }, 10000));
}

// setInner maps inner window 500 to top-level window 12. WINDOWID must be a non-zero decimal
// naming a window in the given list; with one window in the list it is taken whatever was named.
TEST(TerminalBinderTest, TheOwnWindowIsTheOneTheTerminalNamedElseTheOnlyOne)
{
    test::RecordingWindowSystem system;
    const auto window = &test::RecordingWindowSystem::makeWindow;
    const std::vector<WindowInfo> two{window(11, 7, "a"), window(12, 7, "b")};
    system.setWindows({window(11, 7, "a"), window(12, 7, "b"), window(13, 8, "other")});
    system.setInner(500, 12);
    struct Case
    {
        const char* what;
        std::vector<WindowInfo> windows;
        TerminalEnvironment env;
        std::optional<WindowId> own;
    };
    const Case cases[] = {
        {"an inner window of the second", two, {{"WINDOWID", "500"}}, 12},
        {"the first itself", two, {{"WINDOWID", "11"}}, 11},
        {"none named among several", two, {}, std::nullopt},
        {"another process's window", two, {{"WINDOWID", "13"}}, std::nullopt},
        {"a window that is gone", two, {{"WINDOWID", "99"}}, std::nullopt},
        {"not a number", two, {{"WINDOWID", "0x2a"}}, std::nullopt},
        {"zero", two, {{"WINDOWID", "0"}}, std::nullopt},
        {"the only window, though another was named", {window(11, 7, "a")}, {{"WINDOWID", "99"}}, 11},
        {"no window at all", {}, {{"WINDOWID", "11"}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalBinder::ownWindow(system, c.windows, c.env), c.own) << c.what;
}

// clientEnvironment keeps the pane's tmux and screen variables but takes the terminal's from the
// client: WINDOWID becomes 4242, GNOME_TERMINAL_SCREEN is added, KONSOLE_DBUS_SESSION, absent in
// the client, is dropped, and the client's TMUX and UNRELATED are not copied.
TEST(TerminalBinderTest, ATmuxSessionsTerminalVariablesAreTheClientsButForWhatRunsInThePane)
{
    // The client: a process whose environment is the terminal's.
    test::SleeperWithEnvironment client({"WINDOWID=4242",
                                         "GNOME_TERMINAL_SCREEN=/org/gnome/Terminal/screen/ab",
                                         "TMUX=/elsewhere,1,0", "UNRELATED=1"});
    ASSERT_GT(client.pid(), 0);
    const TerminalEnvironment pane{{"TMUX", "/tmp/tmux-0/default,9,0"},
                                   {"TMUX_PANE", "%3"},
                                   {"STY", "812.work"},
                                   {"WINDOW", "1"},
                                   {"WINDOWID", "1111"},
                                   {"KONSOLE_DBUS_SESSION", "/Sessions/1"}};
    const auto env = TerminalBinder::clientEnvironment(pane, client.pid());
    EXPECT_EQ(env, (TerminalEnvironment{{"TMUX", "/tmp/tmux-0/default,9,0"},
                                        {"TMUX_PANE", "%3"},
                                        {"STY", "812.work"},
                                        {"WINDOW", "1"},
                                        {"WINDOWID", "4242"},
                                        {"GNOME_TERMINAL_SCREEN", "/org/gnome/Terminal/screen/ab"}}));
}

// An agent in a PID namespace of its own gives no process to follow: the window its terminal named
// leads to the terminal.
TEST(TerminalBinderTest, WindowHostIsTheApplicationOwningTheNamedWindow)
{
    RecordingAppRegistry registry;
    registry.add(app(4100, "xterm", true, "XTerm"));
    test::RecordingWindowSystem windows;
    // ownerless is given no pid, standing for a window that names no owner process.
    WindowInfo terminal, ownerless;
    terminal.id = 0x600001;
    terminal.pid = 4100;
    ownerless.id = 0x700001;
    windows.setWindows({terminal, ownerless});
    // 0x600010 is an inner window of the terminal's top-level window, so both resolve to xterm;
    // to_string spells the ids in decimal, while the hex spelling is refused.
    windows.setInner(0x600010, 0x600001);
    TerminalBinder binder(registry, nullptr, &windows);
    struct Case
    {
        const char* what;
        TerminalEnvironment env;
        std::optional<TerminalBinder::Candidate> expected;
    };
    const Case cases[] = {
        {"the terminal's inner window",
         {{"WINDOWID", std::to_string(0x600010)}},
         TerminalBinder::Candidate{4100, "xterm", "XTerm"}},
        {"its top-level window",
         {{"WINDOWID", std::to_string(0x600001)}},
         TerminalBinder::Candidate{4100, "xterm", "XTerm"}},
        {"a window that says no owner", {{"WINDOWID", std::to_string(0x700001)}}, std::nullopt},
        {"a window that has gone", {{"WINDOWID", "12345"}}, std::nullopt},
        {"not a number", {{"WINDOWID", "0x600001"}}, std::nullopt},
        {"zero", {{"WINDOWID", "0"}}, std::nullopt},
        {"no variable", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(binder.resolveWindowHost(c.env), c.expected) << c.what;
    // Built without a window system, the binder cannot look up the window and finds nothing.
    EXPECT_EQ(TerminalBinder(registry).resolveWindowHost({{"WINDOWID", std::to_string(0x600001)}}),
              std::nullopt)
        << "without a window system";
}
