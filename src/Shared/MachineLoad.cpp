#include "Shared/MachineLoad.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace velquist::MachineLoad {

double perCore()
{
    std::FILE* file = std::fopen("/proc/loadavg", "re");
    if (!file)
        return 0;
    double load = 0;
    const bool read = std::fscanf(file, "%lf", &load) == 1;
    std::fclose(file);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return read && load > 0 ? load / cores : 0;
}

std::chrono::milliseconds stretched(std::chrono::milliseconds deadline)
{
    // Bounded, so a reading gone wrong cannot make a hung child wait for ever.
    const double factor = std::clamp(perCore(), 1.0, 16.0);
    return std::chrono::milliseconds(
        static_cast<std::int64_t>(static_cast<double>(deadline.count()) * factor));
}

} // namespace velquist::MachineLoad
