#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velquist::ClientCommandLine {

enum class Request { relay, help, version };

// What the arguments ask for. A hook runs the client with --engine, --decide-on and --unavailable,
// each followed by a value, and gets a relay whatever else they hold: an argument that directly
// follows one of them is that option's value, never a request for help or the version. Nothing
// else is refused, so a hook entry of a later or earlier release still relays.
Request read(const std::vector<std::string_view>& arguments);

std::string helpText();
std::string versionText(std::string_view version);

} // namespace velquist::ClientCommandLine
