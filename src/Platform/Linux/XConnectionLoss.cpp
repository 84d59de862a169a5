/*
 * Installs an Xlib I/O error handler that logs the loss, runs the stored last-words function if
 * one was given, and ends the process with _Exit, which runs no destructors.
 */
#include "Platform/Linux/XConnectionLoss.h"

#include "Shared/LogOutput.h"

#include <X11/Xlib.h>
#include <atomic>
#include <cstdlib>

namespace velquist {

namespace {

std::atomic<XConnectionLoss::LastWords> g_last{nullptr};

[[noreturn]] int endProcess(Display*)
{
    Log::warning("app", "the connection to the X server broke; ending the process");
    if (const auto last = g_last.load())
        last();
    std::_Exit(1);
}

} // namespace

void XConnectionLoss::endProcessOnLoss(LastWords last)
{
    g_last = last;
    XSetIOErrorHandler(endProcess);
}

} // namespace velquist
