#include "support/NotingShell.h"

#include "support/WaitUntil.h"

#include <fstream>

namespace velquist::test {

std::string notingShell(const std::filesystem::path& file)
{
    const std::string path = file.string();
    return "echo $$ > '" + path + ".tmp' && mv '" + path + ".tmp' '" + path + "'; exec sleep 600";
}

pid_t notedPid(const std::filesystem::path& file, std::chrono::milliseconds timeout)
{
    pid_t pid = 0;
    waitUntil(
        [&] {
            if (pid == 0) {
                std::string text;
                std::ifstream in(file);
                std::getline(in, text);
                if (text.empty())
                    return false;
                pid = static_cast<pid_t>(std::stol(text));
            }
            std::error_code error;
            const auto program =
                std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
            return !error && program.filename() == "sleep";
        },
        timeout);
    return pid;
}

} // namespace velquist::test
