/*
 * Reads the one-minute load average, divides it by the core count, and uses that ratio to lengthen
 * deadlines.
 */
#include "Shared/MachineLoad.h"

#include "Shared/ProcReader.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <thread>

namespace velquist::MachineLoad {

double perCore()
{
    const auto text = ProcReader::read("/proc/loadavg", 4096, ProcReader::Ending::shortRead);
    if (!text)
        return 0;
    double load = 0;
    const char* first = text->bytes.data();
    // from_chars parses only the first figure, the one-minute load; a failed parse or a load of
    // zero gives 0.
    const bool read = std::from_chars(first, first + text->bytes.size(), load).ec == std::errc();
    // hardware_concurrency may report 0 when unknown, so at least one core is assumed.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return read && load > 0 ? load / cores : 0;
}

std::chrono::milliseconds stretched(std::chrono::milliseconds deadline)
{
    // Bounded, so a reading gone wrong cannot make a hung child wait for ever.
    const double factor = std::clamp(perCore(), 1.0, 16.0);
    // For example 500 ms at a load of 3.0 per core gives 1500 ms; an idle machine (0, clamped to
    // 1) keeps 500 ms, and no deadline grows past sixteen times.
    return std::chrono::milliseconds(
        static_cast<std::int64_t>(static_cast<double>(deadline.count()) * factor));
}

} // namespace velquist::MachineLoad
