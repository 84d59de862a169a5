#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace velquist::test {

// A shell command that notes its pid in `file` once it runs, then becomes `sleep 600` in place.
std::string notingShell(const std::filesystem::path& file);

// The pid a `notingShell` noted in `file`, once that shell has become `sleep` and its environment
// can be read again: while it replaces itself its environment reads as empty, so a reader that came
// sooner would miss the terminal's variables. 0 if nothing was noted within `timeout`.
pid_t notedPid(const std::filesystem::path& file,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace velquist::test
