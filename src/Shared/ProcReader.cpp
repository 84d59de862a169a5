#include "Shared/ProcReader.h"

#include "Shared/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velquist::ProcReader {

namespace {

// Opened without blocking, so a FIFO or device laid where a /proc file should be is never waited
// on. Its type is looked at only when the read gives nothing (see `read`): a /proc record is never
// empty, and the hook client reads one per ancestor on every event.
FileDescriptor openProcFile(const char* path)
{
    return FileDescriptor(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

bool isRegular(int fd)
{
    struct stat info
    {
    };
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Reads one decimal field as strtoll does in the C locale: white space first, an optional sign,
// then digits. False when there are no digits or the value does not fit. A NUL ends the text, as
// it ends a C string.
bool readField(std::string_view text, std::size_t& at, long long& value)
{
    const auto atEnd = [&] { return at >= text.size() || text[at] == '\0'; };
    while (!atEnd() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (!atEnd() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    constexpr unsigned long long kMax = 9223372036854775807ULL;
    const unsigned long long limit = negative ? kMax + 1 : kMax;
    unsigned long long magnitude = 0;
    const std::size_t first = at;
    while (!atEnd() && text[at] >= '0' && text[at] <= '9') {
        const auto digit = static_cast<unsigned>(text[at] - '0');
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
        ++at;
    }
    if (at == first)
        return false;
    value = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
    return true;
}

// A read made again when a signal interrupts it.
ssize_t readSome(int fd, char* into, std::size_t size)
{
    ssize_t n;
    do
        n = ::read(fd, into, size);
    while (n < 0 && errno == EINTR);
    return n;
}

std::optional<ProcStat> readStat(const char* path)
{
    const FileDescriptor file = openProcFile(path);
    if (!file)
        return std::nullopt;
    // An empty read parses as no record, whatever the file is. A record is a few hundred bytes and
    // comes whole from one read that has room for it.
    char buffer[4096];
    const ssize_t n = readSome(file.get(), buffer, sizeof buffer);
    if (n < 0)
        return std::nullopt;
    if (static_cast<std::size_t>(n) < sizeof buffer)
        return parseStat(std::string_view(buffer, static_cast<std::size_t>(n)));
    // Longer than any record should be: read it again the general way.
    const auto text = read(path, kRecordLimit, Ending::shortRead);
    if (!text || text->cut)
        return std::nullopt;
    return parseStat(text->bytes);
}

// The text up to its last NUL when the read was cut: the piece after it is not whole.
std::string_view wholeFields(const ProcText& text)
{
    std::string_view fields = text.bytes;
    if (text.cut) {
        const auto lastEnd = fields.rfind('\0');
        fields = fields.substr(0, lastEnd == std::string_view::npos ? 0 : lastEnd + 1);
    }
    return fields;
}

// Calls `each` with every NUL-ended field of `text`, empty ones too.
template <typename Each> void forEachField(std::string_view text, Each each)
{
    while (!text.empty()) {
        const auto end = text.find('\0');
        each(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

} // namespace

std::optional<ProcText> read(const char* path, std::size_t limit, Ending ending)
{
    const FileDescriptor file = openProcFile(path);
    if (!file)
        return std::nullopt;
    ProcText text;
    // Small pieces: most records are short, and a scan reads one per process. One byte past the
    // limit tells whether there was more.
    char chunk[4096];
    while (text.bytes.size() <= limit) {
        const std::size_t want = std::min(sizeof chunk, limit + 1 - text.bytes.size());
        const ssize_t n = readSome(file.get(), chunk, want);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        text.bytes.append(chunk, static_cast<std::size_t>(n));
        if (ending == Ending::shortRead && static_cast<std::size_t>(n) < want)
            break;
    }
    // Nothing read: a FIFO with no writer or an empty device reads so too, and is refused.
    if (text.bytes.empty() && !isRegular(file.get()))
        return std::nullopt;
    text.cut = text.bytes.size() > limit;
    if (text.cut)
        text.bytes.resize(limit);
    return text;
}

std::optional<ProcText> processFile(pid_t pid, std::string_view name, std::size_t limit,
                                    const std::filesystem::path& root)
{
    if (pid <= 0)
        return std::nullopt;
    const std::filesystem::path path = root / std::to_string(pid) / name;
    return read(path.c_str(), limit, Ending::shortRead);
}

std::optional<ProcStat> parseStat(std::string_view text)
{
    // memrchr rather than rfind: it looks at a word at a time, and the name is near the start.
    const void* close = text.empty() ? nullptr : ::memrchr(text.data(), ')', text.size());
    if (!close)
        return std::nullopt;
    // After ")": state ppid pgrp session tty_nr ...
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(close) - text.data()) + 1;
    const auto atEnd = [&] { return at >= text.size() || text[at] == '\0'; };
    while (!atEnd() && text[at] == ' ')
        ++at;
    if (atEnd())
        return std::nullopt;
    const char state = text[at];
    while (!atEnd() && text[at] != ' ')
        ++at;
    long long fields[4];
    for (long long& field : fields) {
        if (!readField(text, at, field))
            return std::nullopt;
    }
    ProcStat result;
    result.state = state;
    result.parent = static_cast<pid_t>(fields[0]);
    result.ttyNr = fields[3];
    return result;
}

std::optional<ProcStat> stat(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    char path[32] = "/proc/";
    char* end = std::to_chars(path + 6, path + sizeof path - 6, pid).ptr;
    std::memcpy(end, "/stat", 6);
    return readStat(path);
}

std::optional<ProcStat> stat(pid_t pid, const std::filesystem::path& root)
{
    if (pid <= 0)
        return std::nullopt;
    const std::filesystem::path path = root / std::to_string(pid) / "stat";
    return readStat(path.c_str());
}

std::optional<std::vector<std::string>> commandLine(pid_t pid, std::size_t limit,
                                                    const std::filesystem::path& root)
{
    const auto text = processFile(pid, "cmdline", limit, root);
    if (!text)
        return std::nullopt;
    std::vector<std::string> arguments;
    forEachField(wholeFields(*text), [&](std::string_view argument) { arguments.emplace_back(argument); });
    return arguments;
}

std::vector<std::pair<std::string, std::string>> environment(pid_t pid,
                                                             const std::vector<std::string_view>& names)
{
    std::vector<std::pair<std::string, std::string>> found;
    const auto text = processFile(pid, "environ", kRecordLimit);
    if (!text)
        return found;
    forEachField(wholeFields(*text), [&](std::string_view entry) {
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos)
            return;
        const std::string_view name = entry.substr(0, equals);
        const bool wanted = std::find(names.begin(), names.end(), name) != names.end();
        const bool seen = std::any_of(found.begin(), found.end(),
                                      [name](const auto& variable) { return variable.first == name; });
        if (wanted && !seen)
            found.emplace_back(name, entry.substr(equals + 1));
    });
    return found;
}

std::vector<std::uint64_t> socketInodes(pid_t pid, const std::filesystem::path& root)
{
    std::vector<std::uint64_t> inodes;
    if (pid <= 0)
        return inodes;
    std::error_code error;
    std::filesystem::directory_iterator entries(root / std::to_string(pid) / "fd", error);
    if (error)
        return inodes;
    constexpr std::string_view prefix = "socket:[";
    for (const auto& entry : entries) {
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (error)
            continue;
        const std::string text = target.string();
        if (!text.starts_with(prefix) || !text.ends_with("]"))
            continue;
        std::uint64_t inode = 0;
        const char* first = text.data() + prefix.size();
        const char* last = text.data() + text.size() - 1;
        const auto [end, parseError] = std::from_chars(first, last, inode);
        if (parseError == std::errc() && end == last)
            inodes.push_back(inode);
    }
    return inodes;
}

std::optional<std::string> pidNamespace(pid_t pid)
{
    char path[48];
    if (pid == 0)
        std::snprintf(path, sizeof path, "/proc/self/ns/pid");
    else
        std::snprintf(path, sizeof path, "/proc/%d/ns/pid", int(pid));
    char name[64];
    const ssize_t length = ::readlink(path, name, sizeof name);
    if (length <= 0 || std::size_t(length) >= sizeof name)
        return std::nullopt;
    return std::string(name, std::size_t(length));
}

std::string executable(pid_t pid)
{
    if (pid <= 0)
        return {};
    std::error_code ec;
    std::string target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
    if (constexpr std::string_view deleted = " (deleted)"; target.ends_with(deleted))
        target.resize(target.size() - deleted.size());
    return target;
}

std::optional<std::string> workingDirectory(pid_t pid, const std::filesystem::path& root)
{
    if (pid <= 0)
        return std::nullopt;
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(root / std::to_string(pid) / "cwd", ec);
    // The kernel marks a folder removed under the process; it names nothing one could open.
    if (ec || !target.is_absolute() || target.string().ends_with(" (deleted)"))
        return std::nullopt;
    return target.string();
}

} // namespace velquist::ProcReader
