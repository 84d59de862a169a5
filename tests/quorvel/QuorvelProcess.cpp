/*
 * Starts the quorvel client binary as a child process, with its standard streams on pipes and an
 * environment the caller chooses, feeds it its input and then gathers what it prints. The
 * constructor spawns the child and writes the input. finish drains both output pipes through
 * collectOutput under a deadline, kills the child if time runs out, and reaps it, after which the
 * destructor only closes descriptors. If finish is never called, the destructor kills and reaps
 * the child itself. runQuorvel is construction followed by finish.
 */
#include "quorvel/QuorvelProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace velquist::test {

namespace {

// Retries after signal interruptions; a failed or zero-byte write ends the loop with the rest
// unsent, and nothing is reported to the caller.
void writeAllTo(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

std::vector<std::string> clientEnvironment(const std::string& home, std::vector<std::string> extra)
{
    // HOME and PATH are appended after the caller's entries, and nothing from the test's own
    // environment is passed on.
    extra.push_back("HOME=" + home);
    extra.push_back("PATH=/usr/bin:/bin");
    return extra;
}

QuorvelProcess::QuorvelProcess(const QuorvelLaunch& launch)
{
    // Every end is close-on-exec so no stray copy lives on in the client; the dup2 actions below
    // give the child standard descriptors that do not carry that flag.
    int input[2], output[2], errors[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> argumentText{VELQUIST_QUORVEL_PATH};
    argumentText.insert(argumentText.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv, envp;
    for (auto& argument : argumentText)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A local copy, because envp needs non-const char pointers into strings that stay alive until
    // posix_spawn returns.
    std::vector<std::string> environment = launch.environment;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    // Agents start hooks with default signal handling; the test process ignores SIGPIPE.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, so SIGPIPE has to be reset to its default
    // explicitly; the empty mask keeps the spawning thread's blocked signals from carrying over.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int failed = ::posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    ::close(errors[1]);
    // The child's pipe ends were closed above before this check, so the output pipes reach
    // end-of-file once the client exits; if the parent kept a write end, collectOutput would wait
    // until the deadline.
    if (failed != 0)
        throw std::runtime_error("cannot start quorvel");
    // Closing the read end before the client writes makes its writes to standard output fail;
    // m_output then stays -1, so collectOutput waits on the error stream alone.
    if (launch.closeOutputEarly) {
        ::close(output[0]);
        output[0] = -1;
    }
    writeAllTo(input[1], launch.input);
    // The write end is kept in m_input, so the client never sees the end of its input until the
    // destructor closes it.
    if (launch.keepInputOpen)
        m_input = input[1];
    else
        ::close(input[1]);
    m_output = output[0];
    m_errors = errors[0];
}

QuorvelProcess::~QuorvelProcess()
{
    // m_pid is still positive only when finish was not called, because finish sets it to -1 after
    // reaping.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0)
        ::close(m_output);
    if (m_errors >= 0)
        ::close(m_errors);
    if (m_input >= 0)
        ::close(m_input);
}

// Reads both streams until each reaches end-of-file or fails, under one deadline; finished stays
// false when the deadline passes or poll fails with anything but EINTR. It never closes the
// descriptors it is given.
QuorvelResult collectOutput(int outputFd, int errorFd, std::chrono::seconds limit)
{
    QuorvelResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A stream marked -1 drops out: poll ignores negative descriptors, and the read loop skips
    // them.
    int open[2] = {outputFd, errorFd};
    std::string* sinks[2] = {&result.output, &result.errors};
    while (open[0] >= 0 || open[1] >= 0) {
        // The time left is recomputed on every pass, so many wakeups still end at the one deadline
        // fixed above.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return result;
        pollfd entries[2] = {{open[0], POLLIN, 0}, {open[1], POLLIN, 0}};
        if (::poll(entries, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            return result;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR also lead to a read, which returns 0 or fails and marks the
            // stream closed; without that read, a hung-up pipe would wake poll again and again.
            if (open[i] < 0 || !(entries[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t n = ::read(open[i], buffer, sizeof buffer);
            if (n > 0)
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                open[i] = -1;
        }
    }
    result.finished = true;
    return result;
}

QuorvelResult QuorvelProcess::finish(std::chrono::seconds limit)
{
    QuorvelResult result = collectOutput(m_output, m_errors, limit);
    // The child is killed only when collection did not see both streams end.
    if (!result.finished)
        ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    // Both end-of-file and a normal exit are needed; for example, a client that closes its streams
    // and is then killed reports SIGKILL as its signal, exitStatus -1 and finished false.
    result.finished = result.finished && WIFEXITED(status);
    return result;
}

QuorvelResult runQuorvel(const QuorvelLaunch& launch)
{
    QuorvelProcess process(launch);
    // The destructor then finds m_pid at -1 and only closes the descriptors.
    return process.finish();
}

} // namespace velquist::test
