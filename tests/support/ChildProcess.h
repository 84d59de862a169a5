#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace velquist::test {

// A program the test starts (argv only, on an X display when one is given) and kills when it goes.
class ChildProcess
{
  public:
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& display = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // Whether the program has ended with a failure (a status other than 0, or a signal); it is
    // reaped once it has ended. Does not wait.
    bool endedWithError();

  private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    bool m_failed = false;
};

// The id of a process that has just ended and been reaped, so no process has it now.
pid_t goneProcessID();

} // namespace velquist::test
