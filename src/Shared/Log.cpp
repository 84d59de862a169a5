/*
 * Routes every log call through emit, which hands the message to the sink installed with setSink
 * or, when there is none, writes it to standard error, dropping debug traces unless verbose is on.
 * The sink and the verbose flag are atomics, so any thread may log while another changes them.
 */
#include "Shared/Log.h"
#include "Shared/LogOutput.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace velquist::Log {

namespace {

#ifdef NDEBUG
std::atomic<bool> g_verbose{false};
#else
std::atomic<bool> g_verbose{true};
#endif
std::atomic<Sink> g_sink{nullptr};

void toStandardError(Level level, std::string_view area, std::string_view message)
{
    if (level == Level::debug && !g_verbose.load(std::memory_order_relaxed))
        return;
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(area.size()), area.data(),
                 static_cast<int>(message.size()), message.data());
}

void emit(Level level, std::string_view area, std::string_view message)
{
    if (const Sink sink = g_sink.load(std::memory_order_acquire))
        sink(level, area, message);
    else
        toStandardError(level, area, message);
}

} // namespace

void setSink(Sink sink)
{
    g_sink.store(sink, std::memory_order_release);
}

void setVerbose(bool verbose)
{
#ifdef NDEBUG
    // Only release builds honour the flag; a debug build keeps its traces on whatever is asked.
    g_verbose = verbose;
#else
    (void)verbose;
#endif
}

void system(std::string_view message)
{
    static std::once_flag opened;
    // call_once opens the system log at most once, even when several threads send their first
    // system line together.
    std::call_once(opened, [] { openlog("velquist", LOG_PID, LOG_USER); });
    syslog(LOG_NOTICE, "%.*s", static_cast<int>(message.size()), message.data());
    emit(Level::info, "system", message);
}

void warning(std::string_view area, std::string_view message)
{
    emit(Level::warning, area, message);
}

void debug(std::string_view area, std::string_view message)
{
    emit(Level::debug, area, message);
}

std::string shortId(std::string_view sessionId)
{
    // substr caps the length, so an id shorter than eight characters comes back whole.
    return std::string(sessionId.substr(0, 8));
}

} // namespace velquist::Log
