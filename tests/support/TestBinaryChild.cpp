/*
 * Runs this test binary again in a forked child, limited to the tests the gtest filter names. The
 * child's environment sets the Qt platform (offscreen, or xcb on the given display), the control
 * file under the caller's key, any extra pairs, and switches off leak detection. finish waits for
 * the child, kills it on timeout, and reports a clean zero exit; the destructor kills any child
 * finish did not reap.
 */
#include "support/TestBinaryChild.h"

#include "support/WaitUntil.h"
#include "support/base/ForkSafeCommand.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace velquist::test {

TestBinaryChild::TestBinaryChild(const std::string& display, const std::string& filter, const char* key,
                                 const std::string& control,
                                 const std::vector<std::pair<std::string, std::string>>& environment)
{
    std::vector<std::string> changes;
    if (display.empty())
        changes = {"QT_QPA_PLATFORM=offscreen"};
    else
        changes = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"};
    changes.push_back(std::string(key) + "=" + control);
    for (const auto& [name, value] : environment)
        changes.push_back(name + "=" + value);
    // The real X platform loads the desktop bus library, which keeps an allocation until exit; the
    // leak checker would count it against the child.
    changes.push_back("ASAN_OPTIONS=detect_leaks=0");
    const auto command = ForkSafeCommand::inheriting(
        {program_invocation_short_name, "--gtest_filter=" + filter}, changes, "/proc/self/exe");
    m_pid = ::fork();
    if (m_pid == 0)
        command.exec();
}

TestBinaryChild::~TestBinaryChild()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool TestBinaryChild::finish()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // Polled without running the event loop, within pollUntil's 10-second default timeout.
    if (!pollUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; })) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    // Cleared so the destructor leaves the reaped child alone; a killed child counts as failure,
    // because WIFEXITED is false for it.
    m_pid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace velquist::test
