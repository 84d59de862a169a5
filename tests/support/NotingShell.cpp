#include "support/NotingShell.h"

#include "support/WaitUntil.h"

#include <fstream>
#include <string>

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
            // The program is named as soon as the new image is mapped, its environment only once
            // that image's stack is laid out: both mark the end of the exec.
            const std::string proc = "/proc/" + std::to_string(pid);
            std::error_code error;
            const auto program = std::filesystem::read_symlink(proc + "/exe", error);
            std::ifstream environ(proc + "/environ");
            return !error && program.filename() == "sleep" &&
                   environ.peek() != std::ifstream::traits_type::eof();
        },
        timeout);
    return pid;
}

} // namespace velquist::test
