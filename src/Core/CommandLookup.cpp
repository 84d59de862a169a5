/*
 * Resolves a program name to an executable path, caching hits and misses under a mutex. find
 * checks the name, then the found cache, then the well-known paths in order, and only then runs
 * `command -v` in the login shell. A miss recorded from a non-zero exit holds off further shell
 * runs for missKept. pathFromOutput takes the last non-blank line of the output, which must be an
 * absolute path.
 */
#include "Core/CommandLookup.h"

#include "Core/SystemClock.h"
#include "Shared/FileUtil.h"
#include "Shared/Log.h"
#include "Shared/UserAccount.h"

#include <algorithm>

namespace velquist {

namespace {

// The name goes into the shell's command line, so it may hold nothing the shell would read as
// syntax.
bool isPlainName(const std::string& name)
{
    // Only letters, digits and . _ + - are allowed, with no leading dash, so the name cannot be
    // read as an option. "ls" passes, while "-v" and "a;b" do not.
    return !name.empty() && name.front() != '-' && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '+' || c == '-';
    });
}

} // namespace

CommandLookup::CommandLookup(ProcessRunner& runner, std::string loginShell, std::chrono::milliseconds timeout,
                             const Clock& clock)
    : m_runner(runner), m_shell(std::move(loginShell)), m_timeout(timeout), m_clock(clock)
{
}

const Clock& CommandLookup::systemClock()
{
    static const SystemClock clock;
    return clock;
}

std::string CommandLookup::defaultShell()
{
    return UserAccount::loginShell();
}

void CommandLookup::forget(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    m_found.erase(name);
    m_missing.erase(name);
}

std::optional<std::string> CommandLookup::find(const std::string& name,
                                               const std::vector<std::string>& wellKnownPaths)
{
    if (!isPlainName(name)) {
        Log::debug("process", "refused to look up \"" + name + "\": not a plain program name");
        return std::nullopt;
    }
    {
        std::lock_guard lock(m_mutex);
        // A cached path is returned without checking the file again; forget removes it.
        if (auto found = m_found.find(name); found != m_found.end())
            return found->second;
    }
    const auto missingSince = [&]() -> std::optional<Clock::Monotonic> {
        std::lock_guard lock(m_mutex);
        const auto missing = m_missing.find(name);
        return missing == m_missing.end() ? std::nullopt : std::optional(missing->second);
    }();
    std::optional<std::string> path;
    // Well-known paths are tried even for a name recently missed, so a program installed there is
    // found at once.
    for (const auto& candidate : wellKnownPaths) {
        if (FileUtil::isExecutableFile(candidate)) {
            path = candidate;
            break;
        }
    }
    // Only a miss younger than missKept skips the shell; an older one leads to a new lookup.
    if (!path && missingSince && m_clock.monotonic() - *missingSince < missKept)
        return std::nullopt;
    if (!path) {
        // The mutex is not held while the shell runs, so concurrent finds of one name may each run
        // it. emplace below then returns the path stored first.
        const auto result = m_runner.run({m_shell, {"-lc", "command -v " + name}, m_timeout});
        if (result.succeeded())
            path = pathFromOutput(result.output);
        // A printed path that is not an executable file counts as not found.
        if (path && !FileUtil::isExecutableFile(*path))
            path.reset();
        // `command -v` fails only for a name the shell knows nothing of.
        if (result.status == ProcessResult::Status::exited && result.code != 0) {
            // A timeout or other failure to exit records no miss, so the next call asks the shell
            // again.
            std::lock_guard lock(m_mutex);
            m_missing[name] = m_clock.monotonic();
        }
    }
    if (!path) {
        Log::debug("process", name + " not found");
        return std::nullopt;
    }
    std::lock_guard lock(m_mutex);
    // A hit clears any stored miss for the name.
    m_missing.erase(name);
    return m_found.emplace(name, *path).first->second;
}

std::optional<std::string> CommandLookup::pathFromOutput(const std::string& output)
{
    // Lines are scanned from the end. For "noise\n/usr/bin/git\n\n" the blank trailing lines are
    // skipped and "/usr/bin/git" is returned. A last non-blank line not starting with / gives
    // none, never an earlier line.
    std::size_t end = output.size();
    while (end > 0) {
        const auto start = output.rfind('\n', end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = output.substr(from, end - from);
        const auto first = line.find_first_not_of(" \t\r");
        const auto last = line.find_last_not_of(" \t\r");
        if (first != std::string::npos) {
            line = line.substr(first, last - first + 1);
            return line.front() == '/' ? std::optional(line) : std::nullopt;
        }
        if (start == std::string::npos)
            break;
        end = start;
    }
    return std::nullopt;
}

} // namespace velquist
