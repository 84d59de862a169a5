/*
 * Finds the installed Claude Code executable and answers whether it supports a hook event by
 * searching the executable's bytes for the event's name. Each answer is cached in user defaults
 * under a key built from the version and the event. installedVersion picks the newest entry of the
 * versions folder and falls back to fixed install paths. supportsHookEvent checks the cache before
 * scanning, and refreshSubagentSupport first drops cached false answers so that they are checked
 * again. version runs the command with --version, and the background variants run this work on a
 * worker pool and hand the result to a callback.
 */
#include "Ingestion/ClaudeVersionProbe.h"

#include "Core/CommandLookup.h"
#include "Core/NaturalOrder.h"
#include "Core/StoredSettings.h"
#include "Platform/ProcessRunner.h"
#include "Platform/UserDefaults.h"
#include "Platform/WorkerTask.h"
#include "Shared/FileDescriptor.h"
#include "Shared/Log.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace velquist::ClaudeVersionProbe {

namespace fs = std::filesystem;

namespace {

bool isReadable(const fs::path& path)
{
    return ::access(path.c_str(), R_OK) == 0;
}

// Takes the first readable candidate in the order listed. With no version folder to name it, the
// version becomes "unversioned-" plus the file size, or "unversioned-0" when the size cannot be
// read, so a binary of a different size gets cache keys of its own.
std::optional<ClaudeInstallation> fallbackFromPath(const fs::path& home)
{
    const fs::path candidates[] = {home / ".local/bin/claude", home / ".claude/local/claude",
                                   "/opt/homebrew/bin/claude", "/usr/local/bin/claude"};
    for (const fs::path& candidate : candidates) {
        if (!isReadable(candidate))
            continue;
        std::error_code ec;
        // Symlinks are resolved when possible; on failure the candidate path itself is used.
        fs::path executable = fs::canonical(candidate, ec);
        if (ec)
            executable = candidate;
        const std::uintmax_t size = fs::file_size(executable, ec);
        return ClaudeInstallation{"unversioned-" + std::to_string(ec ? 0 : size), executable};
    }
    return std::nullopt;
}

std::string cacheKey(const ClaudeInstallation& installation, const std::string& event)
{
    return std::string(StoredSettings::claudeHookSupportPrefix) + installation.version + "." + event;
}

} // namespace

std::optional<ClaudeInstallation> installedVersion(const fs::path& home)
{
    const fs::path versions = home / ".local/share/claude/versions";
    std::optional<std::string> newest;
    std::error_code ec;
    // A missing or unreadable folder sets ec and ends the loop. Hidden entries are skipped, and
    // names are ranked with naturalCompare, so "1.0.10" ranks above "1.0.9".
    for (fs::directory_iterator it(versions, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with('.'))
            continue;
        if (!newest || naturalCompare(QString::fromStdString(*newest), QString::fromStdString(name)) < 0)
            newest = std::move(name);
    }
    if (!newest)
        return fallbackFromPath(home);
    const fs::path executable = versions / *newest;
    // If the newest entry cannot be read, the fixed install paths are tried rather than an older
    // version.
    if (!isReadable(executable))
        return fallbackFromPath(home);
    return ClaudeInstallation{*newest, executable};
}

// Reads only the cache and never the file: an event that has not been probed, or a missing
// installation, reads as false.
bool cachedSupport(const fs::path& home, const std::string& event, const UserDefaults& defaults)
{
    const std::optional<ClaudeInstallation> installation = installedVersion(home);
    if (!installation)
        return false;
    return defaults.boolValue(cacheKey(*installation, event)).value_or(false);
}

bool supportsHookEvent(const fs::path& home, const std::string& event, UserDefaults& defaults)
{
    const std::optional<ClaudeInstallation> installation = installedVersion(home);
    if (!installation)
        return false;
    const std::string key = cacheKey(*installation, event);
    if (const std::optional<bool> cached = defaults.boolValue(key))
        return *cached;
    // A failed read returns false without caching it, so a later call tries again; only an answer
    // that was actually found, true or false, is stored.
    const std::optional<bool> found = fileContains(installation->executable, event);
    if (!found)
        return false;
    defaults.setValue(key, *found);
    Log::debug("probe",
               "claude " + installation->version + (*found ? " supports " : " does not support ") + event);
    return *found;
}

void forgetNegativeAnswers(UserDefaults& defaults)
{
    // The snapshot is held as a copy, so removing keys during the loop does not disturb the
    // iteration. Only false answers under the prefix are removed, and true ones stay cached.
    const nlohmann::json all = defaults.snapshot();
    for (const auto& [key, value] : all.items()) {
        if (key.starts_with(StoredSettings::claudeHookSupportPrefix) && value.is_boolean() &&
            !value.get<bool>())
            defaults.remove(key);
    }
}

bool refreshSubagentSupport(const fs::path& home, UserDefaults& defaults)
{
    forgetNegativeAnswers(defaults);
    // Both events are probed, and support for either one is enough.
    const bool start = supportsHookEvent(home, "SubagentStart", defaults);
    const bool stop = supportsHookEvent(home, "SubagentStop", defaults);
    return start || stop;
}

void refreshInBackground(const fs::path& home, UserDefaults& defaults, QThreadPool& workers, QObject* context,
                         std::function<void(bool)> done)
{
    // home is copied into the task, while defaults is captured by reference and must outlive it.
    runOnWorker<bool>(
        workers, context, [home, &defaults] { return refreshSubagentSupport(home, defaults); },
        std::move(done));
}

std::optional<std::string> version(ProcessRunner& runner, CommandLookup& lookup)
{
    const std::optional<std::string> claude = lookup.find("claude");
    if (!claude)
        return std::nullopt;
    // The command runs with a five-second limit; output "1.2.3 extra" gives "1.2.3", and empty
    // output or a failed run gives none.
    const ProcessResult result = runner.run({*claude, {"--version"}, std::chrono::seconds(5)});
    if (!result.succeeded())
        return std::nullopt;
    std::istringstream words(result.output);
    std::string first;
    if (!(words >> first))
        return std::nullopt;
    return first;
}

void versionInBackground(ProcessRunner& runner, CommandLookup& lookup, QThreadPool& workers, QObject* context,
                         std::function<void(std::optional<std::string>)> done)
{
    // runner and lookup are captured by reference and must outlive the task.
    runOnWorker<std::optional<std::string>>(
        workers, context, [&runner, &lookup] { return version(runner, lookup); }, std::move(done));
}

std::optional<bool> fileContains(const fs::path& path, std::string_view needle)
{
    // An empty needle counts as found. The result is none when the file cannot be opened or read.
    if (needle.empty())
        return true;
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file)
        return std::nullopt;
    const int fd = file.get();
    // Chunks keep the tail of the previous one, so a name split across a boundary is still found;
    // reading rather than mapping cannot fault if the file is replaced while we look.
    constexpr std::size_t kChunk = 1 << 20;
    // Keeping one byte fewer than the needle holds any partial match at a chunk's end. With a
    // 10-byte needle, 9 bytes are copied to the front of the buffer and the next read lands after
    // them.
    const std::size_t keep = needle.size() - 1;
    std::vector<char> buffer(kChunk + keep);
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    std::size_t carried = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data() + carried, kChunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        const auto filled =
            buffer.begin() + static_cast<std::ptrdiff_t>(carried + static_cast<std::size_t>(n));
        if (std::search(buffer.begin(), filled, searcher) != filled)
            return true;
        // carried grows to at most keep, so on a first read of fewer bytes than keep, every byte
        // read is carried.
        carried = std::min(keep, carried + static_cast<std::size_t>(n));
        std::copy(filled - static_cast<std::ptrdiff_t>(carried), filled, buffer.begin());
    }
    return false;
}

} // namespace velquist::ClaudeVersionProbe
