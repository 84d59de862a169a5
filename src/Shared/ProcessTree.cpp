#include "Shared/ProcessTree.h"

#include "Shared/ProcReader.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace velquist::ProcessTree {

namespace {

// Finds a character device with this number in one /dev folder.
std::string findDevice(const char* folder, const char* prefix, dev_t device)
{
    const std::string base(folder);
    for (int index = 0; index < 64; ++index) {
        const std::string name = std::string(prefix) + std::to_string(index);
        struct stat info
        {
        };
        if (::stat((base + "/" + name).c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
            info.st_rdev == device)
            return name;
    }
    return {};
}

bool isCommandShell(std::string_view program)
{
    if (const auto slash = program.rfind('/'); slash != std::string_view::npos)
        program.remove_prefix(slash + 1);
    // A login shell's name starts with "-".
    if (program.starts_with('-'))
        program.remove_prefix(1);
    constexpr std::string_view kShells[] = {"sh",    "dash", "bash", "zsh",  "fish", "ksh", "mksh",
                                            "pdksh", "ash",  "yash", "posh", "csh",  "tcsh"};
    for (const std::string_view shell : kShells) {
        if (program == shell)
            return true;
    }
    return false;
}

} // namespace

bool runsShellCommand(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || !isCommandShell(arguments.front()))
        return false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--" || argument == "-" || argument.size() < 2 ||
            (argument[0] != '-' && argument[0] != '+'))
            return false; // the first operand: a script or nothing to run
        if (argument.starts_with("--")) {
            if (argument == "--command" || argument.starts_with("--command="))
                return true;
            continue;
        }
        const std::string_view letters = argument.substr(1);
        if (argument[0] == '-' && letters.find('c') != std::string_view::npos)
            return true;
        // "-o name" and bash's "-O name" take the next argument as their value.
        if (letters.find_first_of("oO") != std::string_view::npos)
            ++i;
    }
    return false;
}

std::vector<pid_t> ancestors(pid_t pid, int limit)
{
    std::vector<pid_t> chain;
    pid_t current = pid;
    for (int step = 0; step < limit; ++step) {
        const auto info = ProcReader::stat(current);
        if (!info || info->parent < 2)
            break;
        chain.push_back(info->parent);
        current = info->parent;
    }
    return chain;
}

std::string ttyName(std::int64_t ttyNr)
{
    if (ttyNr <= 0)
        return {};
    const auto value = static_cast<std::uint64_t>(ttyNr);
    const unsigned major = static_cast<unsigned>((value >> 8) & 0xfff);
    const unsigned minor = static_cast<unsigned>((value & 0xff) | ((value >> 12) & 0xfff00));
    if (major >= 136 && major <= 143)
        return "pts/" + std::to_string((major - 136) * 256 + minor);
    if (major == 4 && minor < 64)
        return "tty" + std::to_string(minor);
    if (major == 4)
        return "ttyS" + std::to_string(minor - 64);
    const dev_t device = makedev(major, minor);
    if (auto name = findDevice("/dev", "ttyUSB", device); !name.empty())
        return name;
    return findDevice("/dev", "ttyACM", device);
}

bool isAlive(pid_t pid)
{
    if (pid < 2)
        return false;
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    // A process that has ended keeps its id until its parent reaps it, which a parent that never
    // waits (a container's first process, a harness) may not do for good.
    const auto record = ProcReader::stat(pid);
    return !record || (record->state != 'Z' && record->state != 'X');
}

} // namespace velquist::ProcessTree
