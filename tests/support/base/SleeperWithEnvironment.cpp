/*
 * Forks a child that execs "/bin/sleep 30" with a given environment, then polls /proc until the
 * new command line shows. `end` and the destructor kill and reap it.
 */
#include "support/base/SleeperWithEnvironment.h"

#include "Shared/ProcReader.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace velquist::test {

SleeperWithEnvironment::SleeperWithEnvironment(const std::vector<std::string>& environment)
{
    // The array is built before the fork so the child only calls execve; its pointers borrow the
    // caller's strings.
    std::vector<char*> entries;
    for (const auto& entry : environment)
        entries.push_back(const_cast<char*>(entry.c_str()));
    entries.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        char* arguments[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("30"), nullptr};
        ::execve(arguments[0], arguments, entries.data());
        ::_exit(127);
    }
    // Until the exec, the child's environment is still its parent's.
    const std::vector<std::string> running{"/bin/sleep", "30"};
    // Polls every 2 ms for at most 2500 tries, about 5 seconds; a failed fork (-1) skips the wait.
    for (int i = 0; m_pid > 0 && i < 2500 && ProcReader::commandLine(m_pid) != running; ++i)
        ::usleep(2000);
}

SleeperWithEnvironment::~SleeperWithEnvironment()
{
    end();
}

void SleeperWithEnvironment::end()
{
    // A child that is unset or already ended is skipped, so `end` and then the destructor may both
    // run.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

} // namespace velquist::test
