#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace velquist {

// What an always-allow grant keeps beyond the command asked about. The agent proposes the grant
// itself, and besides a rule for the command it may add folders it can reach or switch its
// permission mode, for the project from then on; the user is told before choosing it.
namespace AlwaysAllowNote {

// The sentence shown beside the always-allow choice, from the agent's permission suggestions
// (a list of objects), or none when they grant no more than rules: "Always allow also adds the
// folder /src/app and turns on accept edits for this project". Folders beyond three are counted.
std::optional<std::string> text(const nlohmann::json& suggestions);

} // namespace AlwaysAllowNote

} // namespace velquist
