#pragma once

#include <sys/types.h>

namespace velquist::test {

// A child process that has ended and is not reaped until this goes: its id still answers a
// signal, as an agent's does whose parent never waits for it.
class UnreapedProcess
{
  public:
    UnreapedProcess();
    ~UnreapedProcess();
    UnreapedProcess(const UnreapedProcess&) = delete;
    UnreapedProcess& operator=(const UnreapedProcess&) = delete;

    pid_t pid() const { return m_pid; }

  private:
    pid_t m_pid = -1;
};

} // namespace velquist::test
