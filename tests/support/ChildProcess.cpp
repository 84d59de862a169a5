/*
 * Starts a program with fork and exec, kills and reaps it on destruction if still running, and
 * checks for its end without blocking; m_reaped keeps each child from being waited on twice.
 */
#include "support/ChildProcess.h"

#include "support/base/ForkSafeCommand.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace velquist::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& display)
{
    // The command is built before fork, so the child does nothing but exec.
    const auto command = ForkSafeCommand::inheriting(
        argv, display.empty() ? std::vector<std::string>() : std::vector<std::string>{"DISPLAY=" + display});
    m_pid = ::fork();
    if (m_pid == 0)
        command.exec();
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool ChildProcess::endedWithError()
{
    int status = 0;
    // WNOHANG returns 0 while the child runs, so m_failed stays false until an end is seen.
    if (m_pid > 0 && !m_reaped && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_reaped = true;
        m_failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    return m_failed;
}

pid_t goneProcessID()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace velquist::test
