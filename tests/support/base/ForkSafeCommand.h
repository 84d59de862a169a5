#pragma once

#include <string>
#include <vector>

namespace velquist::test {

// A program's arguments and environment laid out as exec takes them, before the fork. A child of
// a process with threads may only make async-signal-safe calls until it execs: an allocation there
// can wait forever on a lock another thread of the parent held at the fork (the sanitizers'
// allocator spins on it), so the child calls nothing of this but `exec`.
class ForkSafeCommand
{
  public:
    // Runs `argv` with exactly `environment` ("NAME=value" entries); the file run is `program`, or
    // when none is given `argv[0]`.
    ForkSafeCommand(std::vector<std::string> argv, std::vector<std::string> environment,
                    std::string program = {});
    // Runs `argv` with this process's environment, where `changes` set ("NAME=value") or remove
    // ("NAME") variables in turn.
    static ForkSafeCommand inheriting(std::vector<std::string> argv, const std::vector<std::string>& changes,
                                      std::string program = {});
    // The pointers below point into the strings.
    ForkSafeCommand(const ForkSafeCommand&) = delete;
    ForkSafeCommand& operator=(const ForkSafeCommand&) = delete;

    // In the child: executes the program, searched in PATH when its name has no slash; on failure
    // ends the child with status 127.
    [[noreturn]] void exec() const;

  private:
    std::string m_program;
    std::vector<std::string> m_argv;
    std::vector<std::string> m_environment;
    std::vector<char*> m_argvPointers;
    std::vector<char*> m_environmentPointers;
};

} // namespace velquist::test
