#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace velquist::test {

// "/bin/sleep 30" started with exactly `environment` ("NAME=value" entries), waited for until it runs
// with it; killed and reaped when `end` is called or this goes.
class SleeperWithEnvironment
{
  public:
    explicit SleeperWithEnvironment(const std::vector<std::string>& environment);
    ~SleeperWithEnvironment();
    SleeperWithEnvironment(const SleeperWithEnvironment&) = delete;
    SleeperWithEnvironment& operator=(const SleeperWithEnvironment&) = delete;

    pid_t pid() const { return m_pid; }
    void end();

  private:
    pid_t m_pid = -1;
};

} // namespace velquist::test
