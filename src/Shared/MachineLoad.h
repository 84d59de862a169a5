#pragma once

#include <chrono>

namespace velquist {

// How busy the machine is, for deadlines on work that a busy machine only slows down.
namespace MachineLoad {

// The runnable processes per core over the last minute (/proc/loadavg); 0 when it cannot be read.
double perCore();

// `deadline` on an idle machine, stretched by the load per core on a busy one: a child that needs
// its share of a loaded machine is given the time that share takes, not cut short.
std::chrono::milliseconds stretched(std::chrono::milliseconds deadline);

} // namespace MachineLoad
} // namespace velquist
