// Lost saves of an agent's configuration: the hook installer writes ~/.claude/settings.json while
// another program saves the whole file by rename at a moment spread over the installer's own run.
// Each round starts from {"model":"before"}; the other program saves {"model":"theirs"}. A round
// loses their save when the file ends without it. The rounds whose file ends without our hooks are
// counted beside it: their save landed after ours, which the next start repairs, and which shows
// that the saves really fell inside the installer's run.
#include "Ingestion/HookInstaller.h"
#include "Shared/FileUtil.h"
#include "Shared/HomePaths.h"
#include "Shared/Json.h"
#include "support/MemoryDefaults.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace velquist;
using Clock = std::chrono::steady_clock;

namespace {

// Saves the file by rename as an editor does: the new file is written first, and once told to go
// it waits `delay` by spinning (a sleep would round it up to the scheduler's tick) and renames it.
[[noreturn]] void saveAfter(const std::filesystem::path& file, Clock::duration delay, int go)
{
    const std::filesystem::path fresh = file.parent_path() / "theirs.json";
    if (!FileUtil::writeAtomically(fresh, R"({"model":"theirs"})"))
        ::_exit(2);
    char byte = 0;
    if (::read(go, &byte, 1) != 1)
        ::_exit(2);
    const auto until = Clock::now() + delay;
    while (Clock::now() < until) {
    }
    ::_exit(::rename(fresh.c_str(), file.c_str()) == 0 ? 0 : 2);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::mt19937 random(12345);
    Clock::duration installTime = Clock::duration::max();
    int lost = 0;
    int withoutHooks = 0;
    for (int round = -5; round < rounds; ++round) {
        char pattern[] = "/tmp/velquist-config-race-XXXXXX";
        if (!::mkdtemp(pattern))
            return 1;
        const std::filesystem::path home(pattern);
        const HomePaths paths(home);
        const std::filesystem::path file = home / ".claude/settings.json";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << R"({"model":"before"})";
        test::MemoryDefaults defaults;
        const HookInstallTarget target = HookInstaller::claudeTarget(paths, defaults);
        if (round < 0) {
            // Five rounds alone measure how long an installation takes here (the shortest).
            const auto start = Clock::now();
            HookInstaller::installHooks(target);
            installTime = std::min(installTime, Clock::now() - start);
            std::filesystem::remove_all(home);
            continue;
        }
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return 1;
        std::uniform_int_distribution<long long> spread(0, std::chrono::nanoseconds(installTime).count());
        const auto delay = std::chrono::nanoseconds(spread(random));
        const pid_t writer = ::fork();
        if (writer == 0)
            saveAfter(file, delay, pipeEnds[0]);
        if (::write(pipeEnds[1], "x", 1) != 1) {
            ::kill(writer, SIGKILL);
            ::waitpid(writer, nullptr, 0);
            return 1;
        }
        const ConfigChange change = HookInstaller::installHooks(target);
        int status = 0;
        ::waitpid(writer, &status, 0);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        const auto saved = Json::parse(FileUtil::read(file).bytes);
        if (!saved || saved->value("model", "") != "theirs")
            ++lost;
        else if (!saved->contains("hooks"))
            ++withoutHooks;
        if (!change.ok())
            std::fprintf(stderr, "round %d: %s\n", round, change.error.c_str());
        std::filesystem::remove_all(home);
    }
    std::printf("rounds %d, installation %.2f ms, their save lost %d, ours overwritten by theirs %d\n",
                rounds, std::chrono::duration<double, std::milli>(installTime).count(), lost, withoutHooks);
    return lost == 0 ? 0 : 1;
}
