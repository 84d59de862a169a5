#pragma once

#include "Platform/Clock.h"
#include "Platform/ProcessRunner.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

// Finds command-line tools the way the user's own terminal would: first at well-known paths, then
// with `command -v` on the user's login shell, whose profile sets the PATH a desktop session may
// lack. Found paths are kept for the life of the object. A tool the shell said it does not know is
// not looked for again for `missKept`, so a caller that asks on every jump does not start a login
// shell each time, and a tool installed later is still found; a search that failed otherwise (a
// hung profile, no shell) is tried afresh next time. Thread-safe.
class CommandLookup
{
  public:
    static constexpr std::chrono::minutes missKept{5};

    explicit CommandLookup(ProcessRunner& runner, std::string loginShell = defaultShell(),
                           std::chrono::milliseconds timeout = std::chrono::seconds(5),
                           const Clock& clock = systemClock());

    // The path of the executable `name`: the cached one, else the first of `wellKnownPaths` that is
    // an executable file, else what the login shell reports. May start a login shell, so call it
    // from a worker. `name` must be a plain program name (letters, digits, "._+-").
    std::optional<std::string> find(const std::string& name,
                                    const std::vector<std::string>& wellKnownPaths = {});

    // Forgets the path found for `name` (or that it was missing), for a tool that has gone or come
    // since; the next find() searches.
    void forget(const std::string& name);

    // The last line of a shell's output that is an absolute path; a login profile may print other
    // lines before it. Exposed for tests.
    static std::optional<std::string> pathFromOutput(const std::string& output);

    static std::string defaultShell();
    static const Clock& systemClock();

  private:
    ProcessRunner& m_runner;
    const std::string m_shell;
    const std::chrono::milliseconds m_timeout;
    const Clock& m_clock;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_found;
    // When the login shell last said it does not know a name.
    std::map<std::string, Clock::Monotonic> m_missing;
};

} // namespace velquist
