#pragma once

#include <string_view>

// Where the messages of Log go, and the warnings a user is shown by default.
namespace velquist::Log {

enum class Level { debug, info, warning };

// Every message goes to the sink (system lines also to the system log): the application hands
// them to Qt's logging categories, one per area. Without a sink, warnings and system lines go to
// standard error, and debug traces too in a debug build or after setVerbose(true).
using Sink = void (*)(Level level, std::string_view area, std::string_view message);
void setSink(Sink sink);
void setVerbose(bool verbose);

// Something is wrong and the user should know what (no sound device, no tray): shown by default.
void warning(std::string_view area, std::string_view message);

} // namespace velquist::Log
