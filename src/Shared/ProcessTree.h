#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velquist {

namespace ProcessTree {

// The ancestors of `pid`, nearest first, at most `limit` of them; `pid` itself is not included.
// Stops at a process that no longer exists or whose parent is 0 or 1.
std::vector<pid_t> ancestors(pid_t pid, int limit);

// The name under /dev of a terminal device number: "pts/3", "tty2"; empty when unknown or 0.
std::string ttyName(std::int64_t ttyNr);

// Whether these arguments are a command shell (sh, dash, bash, zsh, fish, ...) running a command
// given with `-c`. Such a shell may fork the command rather than replace itself, and lives no
// longer than the command: it is never the process a session belongs to.
bool runsShellCommand(const std::vector<std::string>& arguments);

// Whether a process with this id exists and has not ended (kill with signal 0, where a permission
// refusal still means it exists; one that has ended and waits to be reaped does not count). Ids
// below 2 never count as alive.
bool isAlive(pid_t pid);

} // namespace ProcessTree
} // namespace velquist
