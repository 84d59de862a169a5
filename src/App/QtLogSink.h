#pragma once

#include "Shared/LogOutput.h"

namespace velquist::QtLogSink {

// Sends every message of Log through Qt's logging, in a category "velquist.<area>" per area:
// warnings and information are on by default, debug traces with `verbose` or through
// QT_LOGGING_RULES (for example "velquist.hooks.debug=true"). Qt writes them to standard error,
// which the desktop's journal keeps for a launched application. Call once, before any thread
// logs.
void install(bool verbose);

// What `install` hands to Log, for a test to call directly.
void write(Log::Level level, std::string_view area, std::string_view message);

} // namespace velquist::QtLogSink
