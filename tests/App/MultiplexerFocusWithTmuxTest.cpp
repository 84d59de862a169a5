/*
 * Tests for MultiplexerFocus and Tmux against a real tmux server on a private socket. Every
 * command of the code under test passes through a RecordingProcessRunner wrapped around the real
 * runner, while the fixture's own setup commands use the real runner directly. The environment env
 * mimics what a process in pane %0 inherits. The tests check that focusTmuxPane issues
 * switch-client, select-window and select-pane and tries each even when one fails, and that it
 * runs nothing without a pane. They also check that TerminalBinder finds the terminal of an
 * attached client, that the async form calls back, and how the socket path is read from TMUX.
 */
#include "Terminal/MultiplexerFocus.h"

#include "Core/CommandLookup.h"
#include "Core/Session.h"
#include "Platform/Linux/LinuxProcessRunner.h"
#include "Terminal/TerminalBinder.h"
#include "support/RecordingAppRegistry.h"
#include "support/RecordingProcessRunner.h"
#include "support/base/TemporaryFolder.h"

#include <QObject>
#include <QTest>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velquist;
using velquist::test::RecordingAppRegistry;
using velquist::test::RecordingProcessRunner;
using Lines = std::vector<std::vector<std::string>>;

namespace {

std::string trimmed(std::string text)
{
    // tmux output ends in a newline; only trailing newlines and spaces are removed, never leading
    // ones.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A tmux server of the test's own on a private socket: session "work" with window 0 split into
// panes %0 and %1, and window 1 (pane %2) current.
class TmuxFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        auto found = lookup.find("tmux", {"/usr/local/bin/tmux", "/usr/bin/tmux"});
        if (!found)
            GTEST_SKIP() << "tmux is not installed";
        tmuxPath = *found;
        // The socket lies in the temporary folder, so the server is the test's own and no user
        // server is touched.
        socket = (folder.path() / "sock").string();
        // -f /dev/null keeps any user configuration out; the session starts detached with a fixed
        // 80x24 size.
        ASSERT_TRUE(tmuxCommand({"-f", "/dev/null", "new-session", "-d", "-s", "work", "-x", "80", "-y", "24",
                                 "sleep 600"})
                        .succeeded());
        // Splitting window 0 gives pane %1. The new window 1 gets pane %2 and becomes current,
        // which is the starting state the tests check.
        ASSERT_TRUE(tmuxCommand({"split-window", "-t", "work:0", "sleep 600"}).succeeded());
        ASSERT_TRUE(tmuxCommand({"new-window", "-t", "work", "sleep 600"}).succeeded());
        const auto serverPid = trimmed(tmuxCommand({"display-message", "-p", "#{pid}"}).output);
        // The same form tmux itself sets, for example "/tmp/x/sock,4321,0": socket, server pid,
        // then 0.
        env = {{"TMUX_PANE", "%0"}, {"TMUX", socket + "," + serverPid + ",0"}};
    }

    void TearDown() override
    {
        detachClient();
        // socket is empty only when SetUp skipped before starting a server.
        if (!socket.empty())
            tmuxCommand({"kill-server"});
    }

    ProcessResult tmuxCommand(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"-S", socket});
        // The fixture's commands use the real runner, so they never show up in runner's record.
        return realRunner.run({tmuxPath, arguments});
    }
    std::string activePane()
    {
        // The active pane of the session's current window.
        return trimmed(tmuxCommand({"display-message", "-p", "-t", "work", "#{pane_id}"}).output);
    }

    // Attaches a client on a terminal of which this process holds the other end, as a terminal
    // application does.
    void attachClient()
    {
        // Rows 24, columns 80, matching the session's size.
        winsize size{24, 80, 0, 0};
        // forkpty returns 0 in the child and the child's pid in the parent, and stores the pty's
        // master end in m_terminal.
        m_client = ::forkpty(&m_terminal, nullptr, nullptr, &size);
        ASSERT_GE(m_client, 0);
        if (m_client == 0) {
            ::setenv("TERM", "xterm-256color", 1);
            ::unsetenv("TMUX");
            ::execl(tmuxPath.c_str(), "tmux", "-S", socket.c_str(), "attach-session", "-t", "work", nullptr);
            ::_exit(127);
        }
        // The client blocks once the terminal's buffer is full; read what it draws.
        m_drain = std::thread([fd = m_terminal] {
            char buffer[4096];
            // The loop ends when read fails or hits end-of-file, which happens once the client is
            // killed or the master end is closed.
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
        });
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Attached once the server lists a client pid; this wait is capped at ten seconds.
                return !trimmed(tmuxCommand({"list-clients", "-F", "#{client_pid}"}).output).empty();
            },
            10000));
    }
    void detachClient()
    {
        // Zero means no client was attached, so TearDown may always call this.
        if (m_client <= 0)
            return;
        ::kill(m_client, SIGKILL);
        ::waitpid(m_client, nullptr, 0);
        ::close(m_terminal);
        // Join comes after the close, so the reading thread has a way to finish.
        m_drain.join();
        // Reset so a second call does nothing.
        m_client = 0;
    }

    test::TemporaryFolder folder;
    LinuxProcessRunner realRunner;
    RecordingProcessRunner runner{realRunner};
    CommandLookup lookup{realRunner};
    Tmux tmux{runner, lookup};
    MultiplexerFocus focus{tmux};
    std::string tmuxPath;
    std::string socket;
    TerminalEnvironment env;

  private:
    // 0 means no client; m_terminal is the master end while one is attached.
    pid_t m_client = 0;
    int m_terminal = -1;
    std::thread m_drain;
};

} // namespace

TEST_F(TmuxFixture, SelectsThePaneWhenNoClientIsAttached)
{
    // Window 1's pane starts active, so a change to %0 proves the focus worked.
    ASSERT_EQ(activePane(), "%2");
    Session session;
    session.terminal.env = env;
    // This overload reads the pane from the session's terminal environment.
    EXPECT_TRUE(focus.focusTmuxPane(session));
    EXPECT_EQ(activePane(), "%0");
    // switch-client failed (no client), the other two did their work.
    EXPECT_EQ(runner.commandLines(), (Lines{{tmuxPath, "-S", socket, "switch-client", "-t", "%0"},
                                            {tmuxPath, "-S", socket, "select-window", "-t", "%0"},
                                            {tmuxPath, "-S", socket, "select-pane", "-t", "%0"}}));
    // A busy machine stretches the deadline, within its bound.
    for (const auto& request : runner.requests()) {
        // Each timeout may grow on a loaded machine but must stay between one and sixteen times
        // the base.
        EXPECT_GE(request.timeout, Tmux::commandTimeout);
        EXPECT_LE(request.timeout, 16 * Tmux::commandTimeout);
    }
}

TEST_F(TmuxFixture, TriesAllThreeCommandsWhenEachFails)
{
    // A pane that does not exist makes every command fail.
    env["TMUX_PANE"] = "%99";
    EXPECT_FALSE(focus.focusTmuxPane(env));
    // A failure does not stop the later commands: all three still run.
    EXPECT_EQ(runner.requests().size(), 3u);
    EXPECT_EQ(activePane(), "%2");
}

TEST_F(TmuxFixture, RunsNothingWithoutAPane)
{
    // No variables, an empty TMUX_PANE, or TMUX without a pane all lack a pane, so nothing may
    // run.
    for (const TerminalEnvironment& without : {TerminalEnvironment{}, TerminalEnvironment{{"TMUX_PANE", ""}},
                                               TerminalEnvironment{{"TMUX", env["TMUX"]}}})
        EXPECT_FALSE(focus.focusTmuxPane(without));
    EXPECT_TRUE(runner.requests().empty());
}

TEST_F(TmuxFixture, ASessionInsideTmuxResolvesToTheTerminalThatShowsIt)
{
    attachClient();
    RecordingAppRegistry registry;
    // The test process holds the master end of the client's pty, so it stands in for the terminal
    // application.
    registry.add({::getpid(), "org.example.Terminal", "Example Terminal", true});
    TerminalBinder binder(registry, &tmux);

    // The pane's process descends from the tmux server, not from any terminal.
    const auto panePid = std::stoll(tmuxCommand({"display-message", "-p", "-t", "%0", "#{pane_pid}"}).output);
    // The registry holds only the test's pid, and the pane's process does not descend from it.
    EXPECT_EQ(binder.resolveApp(panePid), std::nullopt);
    // resolveTmuxHost goes from the environment's server to the attached client and then to the
    // terminal showing it.
    EXPECT_EQ(binder.resolveTmuxHost(env),
              (TerminalBinder::Candidate{::getpid(), "org.example.Terminal", "Example Terminal"}));

    // With a client attached, switch-client succeeds too and the client shows the pane.
    EXPECT_TRUE(focus.focusTmuxPane(env));
    EXPECT_EQ(trimmed(tmuxCommand({"list-clients", "-F", "#{pane_id}"}).output), "%0");
}

TEST_F(TmuxFixture, AsyncFocusAnswersOnTheCallersThread)
{
    QObject context;
    std::optional<bool> selected;
    // The async overload answers through context, so the wait must spin the event loop, which
    // qWaitFor does.
    focus.focusTmuxPane(env, &context, [&](bool result) { selected = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return selected.has_value(); }, 10000));
    EXPECT_TRUE(*selected);
    EXPECT_EQ(activePane(), "%0");
}

TEST(TmuxTest, SocketPathIsTheFirstFieldOfTmux)
{
    // The socket is the part before the first comma, or the whole value without a comma; an empty
    // first field or an empty value gives nullopt.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/private/tmp/tmux-501/default,1234,0", "/private/tmp/tmux-501/default"},
        {"/tmp/tmux-1000/default", "/tmp/tmux-1000/default"},
        {",1234,0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(Tmux::socketPath(value), expected) << value;
}

TEST(TmuxTest, WithoutASocketTheDefaultServerIsUsed)
{
    RecordingProcessRunner runner;
    // Every command reports exit code 0, so only the command line is under test.
    runner.respond([](const ProcessRequest&) { return RecordingProcessRunner::exited(0); });
    CommandLookup lookup(runner, "/bin/sh");
    Tmux tmux(runner, lookup);
    // TMUX ",5,0" has no socket, so no -S is added and tmux uses its default server.
    tmux.run("/usr/bin/tmux", {{"TMUX_PANE", "%1"}, {"TMUX", ",5,0"}}, {"select-pane", "-t", "%1"});
    EXPECT_EQ(runner.commandLines(), (Lines{{"/usr/bin/tmux", "select-pane", "-t", "%1"}}));
}
