#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace velquist {

// The fields of /proc/<pid>/stat that we use.
struct ProcStat
{
    // The state letter ('R', 'S', ... 'Z' for a process that has ended and waits to be reaped).
    char state = 0;
    pid_t parent = 0;
    // The controlling terminal's device number, 0 when there is none.
    std::int64_t ttyNr = 0;
};

// What a bounded read of a /proc file gave: its first bytes, and whether there were more.
struct ProcText
{
    std::string bytes;
    bool cut = false;
};

// Every read of /proc goes through here. /proc files report no size and may be long (a command
// line, a socket table) or vanish under the reader (a process ends): every read is bounded, and a
// process that is gone gives no answer, never an error. `root` is the real /proc, or a folder laid
// out like it in tests.
namespace ProcReader {

// What a process's records (stat, command line, environment) are read up to.
inline constexpr std::size_t kRecordLimit = 64 * 1024;

// Where a read stops before the limit. The kernel fills a read of a process's own records (stat,
// cmdline, environ, comm) as far as it has bytes, so a short read is their end and asking again
// only to hear it costs a system call per process. A table such as net/tcp comes a few lines per
// read, up to its end of file.
enum class Ending { shortRead, endOfFile };

// At most `limit` bytes of `path`; `cut` when there were more. Opened without blocking and refused
// unless regular, like every outside file. None when it cannot be opened or read.
std::optional<ProcText> read(const char* path, std::size_t limit, Ending ending = Ending::endOfFile);

// The file `name` in the folder of process `pid`, read to a short read.
std::optional<ProcText> processFile(pid_t pid, std::string_view name, std::size_t limit,
                                    const std::filesystem::path& root = "/proc");

// The stat record of a live process. The command name may hold spaces and ")", so the fields are
// read after the last ")". Allocates nothing for a record of ordinary length: the hook client
// reads one for each of its ancestors.
std::optional<ProcStat> stat(pid_t pid);
std::optional<ProcStat> stat(pid_t pid, const std::filesystem::path& root);
// Parses the text of a stat record; none when it is cut short or malformed.
std::optional<ProcStat> parseStat(std::string_view text);

// The arguments of a process, its program name first, as the kernel keeps them (a program that
// rewrote its title may leave empty ones). Only the first `limit` bytes are read; an argument the
// limit cuts is left out rather than passed on as if it were whole. None when they cannot be read
// (a process that is gone); empty for a kernel thread or a zombie.
std::optional<std::vector<std::string>> commandLine(pid_t pid, std::size_t limit = kRecordLimit,
                                                    const std::filesystem::path& root = "/proc");

// The variables of a process's environment whose names are among `names`, in the order the
// environment holds them (the first of a name only); empty when it cannot be read. Only the first
// `kRecordLimit` bytes of an environment are read.
std::vector<std::pair<std::string, std::string>> environment(pid_t pid,
                                                             const std::vector<std::string_view>& names);

// The inodes of the sockets among a process's open descriptors; empty when they cannot be read
// (another user's process, or one that just ended).
std::vector<std::uint64_t> socketInodes(pid_t pid, const std::filesystem::path& root = "/proc");

// The PID namespace `pid` (0: the calling process) lives in, as the kernel names it
// ("pid:[4026531836]"); none when it cannot be read. Process ids mean the same processes only
// between processes of one namespace.
std::optional<std::string> pidNamespace(pid_t pid = 0);

// The program file of a process, empty when it cannot be read (another user's process). One an
// upgrade replaced while it runs is named as it was.
std::string executable(pid_t pid);

// The folder a process works in; none when it cannot be read or was removed under the process.
std::optional<std::string> workingDirectory(pid_t pid, const std::filesystem::path& root = "/proc");

} // namespace ProcReader
} // namespace velquist
