/*
 * Makes a child that exits at once and stays a zombie, checked through its state letter in /proc,
 * until the destructor reaps it.
 */
#include "support/base/UnreapedProcess.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velquist::test {

namespace {

char stateOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces or ')', so the state letter sits two characters past
    // the last ')', as in "12 (a b) Z"; 0 when the file is unreadable.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}

} // namespace

UnreapedProcess::UnreapedProcess()
{
    m_pid = ::fork();
    if (m_pid == 0)
        ::_exit(0);
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    // waitid with WNOWAIT returns once the child has ended, and leaves it unreaped.
    siginfo_t info{};
    // Both the end reported by waitid and a 'Z' state are required before the object counts as
    // built.
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) != 0 || stateOf(m_pid) != 'Z')
        throw std::runtime_error("the child did not end");
}

UnreapedProcess::~UnreapedProcess()
{
    ::waitpid(m_pid, nullptr, 0);
}

} // namespace velquist::test
