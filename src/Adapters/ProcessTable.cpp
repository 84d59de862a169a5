#include "Adapters/ProcessTable.h"

#include "Shared/ProcReader.h"
#include "Shared/ProcessTree.h"

#include <algorithm>
#include <charconv>
#include <sys/stat.h>
#include <system_error>

namespace velquist {

namespace {

// Recognition needs the program and the script it runs, which come first; an agent given a long
// prompt or file list on its command line must not be missed for the length of the rest.
constexpr std::size_t kCommandLinePrefix = 64 * 1024;

std::optional<pid_t> parsePid(const std::string& name)
{
    pid_t pid = 0;
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data(), end, pid);
    if (error != std::errc() || stop != end || pid < 1)
        return std::nullopt;
    return pid;
}

} // namespace

ProcessTable::ProcessTable(std::filesystem::path root, uid_t owner) : m_root(std::move(root)), m_owner(owner)
{
}

std::vector<pid_t> ProcessTable::pids() const
{
    std::vector<pid_t> pids;
    std::error_code ec;
    for (std::filesystem::directory_iterator entry(m_root, ec), end; !ec && entry != end;
         entry.increment(ec)) {
        const auto pid = parsePid(entry->path().filename().string());
        if (!pid)
            continue;
        struct stat info
        {
        };
        // A process that ended since the folder was listed is simply not there.
        if (::stat(entry->path().c_str(), &info) != 0 || info.st_uid != m_owner)
            continue;
        pids.push_back(*pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::optional<std::vector<std::string>> ProcessTable::commandLine(pid_t pid) const
{
    auto arguments = ProcReader::commandLine(pid, kCommandLinePrefix, m_root);
    // A program that rewrote its title may leave a run of empty ones.
    if (arguments)
        std::erase(*arguments, std::string());
    return arguments;
}

std::optional<ProcStat> ProcessTable::stat(pid_t pid) const
{
    return ProcReader::stat(pid, m_root);
}

std::optional<std::string> ProcessTable::terminal(pid_t pid) const
{
    const auto record = stat(pid);
    if (!record)
        return std::nullopt;
    std::string name = ProcessTree::ttyName(record->ttyNr);
    if (name.empty())
        return std::nullopt;
    return name;
}

std::optional<std::string> ProcessTable::workingDirectory(pid_t pid) const
{
    return ProcReader::workingDirectory(pid, m_root);
}

} // namespace velquist
