/*
 * Tests for ProcessTree. They cover decoding terminal device numbers to names, walking a real
 * chain of parent processes, telling live processes from ended or zombie ones, and recognising
 * shells run with a command. The chain test needs real processes: the grandchild checks its own
 * chain and reports back through a pipe, since failures inside a forked child would not reach the
 * test.
 */
#include "Shared/ProcessTree.h"
#include "support/base/UnreapedProcess.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace velquist;

TEST(ProcessTreeTest, TtyNamesFollowDeviceNumbers)
{
    EXPECT_EQ(ProcessTree::ttyName(0), "");
    // Linux packs the major number in bits 8–15 and the minor in bits 0–7, plus bits 20 and up
    // shifted down by 12. Majors 136 onwards are pseudo-terminals at (major − 136) × 256 + minor,
    // so major 137, minor 4 is pts/260.
    EXPECT_EQ(ProcessTree::ttyName(34816), "pts/0"); // major 136, minor 0
    EXPECT_EQ(ProcessTree::ttyName(34819), "pts/3");
    EXPECT_EQ(ProcessTree::ttyName((137 << 8) | 4), "pts/260");
    // Bit 20 adds 256 to the minor, so major 136 with minor 256 + 2 gives pts/258.
    EXPECT_EQ(ProcessTree::ttyName((136 << 8) | (1 << 20) | 2), "pts/258"); // minor's high bits
    EXPECT_EQ(ProcessTree::ttyName(1026), "tty2");                          // major 4, minor 2
}

TEST(ProcessTreeTest, FollowsARealChainOfProcesses)
{
    // This process forks a child, which forks a grandchild; the grandchild reports its chain.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t self = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const pid_t middle = ::getpid();
        // middle waits for the grandchild, so it stays the grandchild's parent while the chain is
        // read.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            // The chain starts at the parent: depth 1 gives only middle and depth 0 gives nothing.
            const auto chain = ProcessTree::ancestors(::getpid(), 15);
            const auto limited = ProcessTree::ancestors(::getpid(), 1);
            const bool ok = chain.size() >= 2 && chain[0] == middle && chain[1] == self &&
                            limited.size() == 1 && limited[0] == middle &&
                            ProcessTree::ancestors(::getpid(), 0).empty();
            const char answer = ok ? 'y' : 'n';
            [[maybe_unused]] auto written = ::write(pipeFds[1], &answer, 1);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(grandchild, &status, 0);
        ::_exit(0);
    }
    char answer = 0;
    // Blocks until the grandchild writes its answer.
    ASSERT_EQ(::read(pipeFds[0], &answer, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    EXPECT_EQ(answer, 'y');
}

TEST(ProcessTreeTest, MissingProcessesAndInitGiveEmptyChains)
{
    // Init has no parent to report, and a pid this large names no process.
    EXPECT_TRUE(ProcessTree::ancestors(1, 15).empty());
    EXPECT_TRUE(ProcessTree::ancestors(0x7ffffff0, 15).empty());
    EXPECT_FALSE(ProcessTree::isAlive(0));
    EXPECT_FALSE(ProcessTree::isAlive(1));
    EXPECT_TRUE(ProcessTree::isAlive(::getpid()));

    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(ProcessTree::isAlive(child));

    // Ended, but its parent has not reaped it: its id still answers a signal, yet it is gone.
    const test::UnreapedProcess ended;
    EXPECT_FALSE(ProcessTree::isAlive(ended.pid()));
}

TEST(ProcessTreeTest, ShellsRunningACommandAreTold)
{
    struct Case
    {
        std::vector<std::string> arguments;
        bool runsCommand;
    };
    // A shell's name counts by its last path part, with a leading "-" for login shells allowed.
    // Single-dash clusters such as -ec or -lc count, and options that take a value, such as -o
    // pipefail, are skipped. "--", "-" or a script name ends the options, and "+c" is not -c.
    const Case cases[] = {
        {{"/bin/sh", "-c", "quorvel --engine gemini"}, true},
        {{"sh", "-c", "x"}, true},
        {{"dash", "-ec", "x"}, true},
        {{"/usr/bin/bash", "-lc", "x"}, true},
        {{"bash", "--login", "-c", "x"}, true},
        {{"bash", "-o", "pipefail", "-c", "x"}, true},
        {{"bash", "-O", "extglob", "-c", "x"}, true},
        {{"zsh", "+x", "-c", "x"}, true},
        {{"/usr/bin/fish", "--command=x"}, true},
        {{"fish", "--command", "x"}, true},
        {{"-bash", "-c", "x"}, true},
        // The agent itself, or a shell that runs a script or a session of its own.
        {{"node", "-c", "x"}, false},
        {{"/usr/bin/python3", "-c", "x"}, false},
        {{"shell", "-c", "x"}, false},
        {{"bash"}, false},
        {{"-bash"}, false},
        {{"/bin/sh", "script.sh", "-c"}, false},
        {{"bash", "--", "-c"}, false},
        {{"sh", "-", "-c"}, false},
        {{"bash", "-o", "-c"}, false}, // "-c" is the option's value
        {{"sh", "+c", "x"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        // The arguments are joined only to label a failing case.
        std::string shown;
        for (const auto& argument : c.arguments)
            shown += argument + " ";
        EXPECT_EQ(ProcessTree::runsShellCommand(c.arguments), c.runsCommand) << shown;
    }
}
