#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace velquist {

// The exact bytes an agent reads as its answer to a permission hook: the answer that allows the
// pending tool call, optionally with a changed input and permission updates (each agent keeps
// only what it understands), and the one that denies it with a reason.
struct ReplyFormat
{
    std::string (*allow)(const std::optional<nlohmann::json>& updatedInput,
                         const std::optional<nlohmann::json>& updatedPermissions) = nullptr;
    std::string (*deny)(const std::string& message) = nullptr;
};

namespace ReplyFormats {

// Claude Code's answer to its "PermissionRequest" hook, which Codex and Qwen Code read too.
std::string permissionRequestAllow(const std::optional<nlohmann::json>& updatedInput,
                                   const std::optional<nlohmann::json>& updatedPermissions);
std::string permissionRequestDeny(const std::string& message);
// Cursor's answer on its gates: the input may change, permission updates have no place.
std::string cursorAllow(const std::optional<nlohmann::json>& updatedInput,
                        const std::optional<nlohmann::json>& updatedPermissions);
std::string cursorDeny(const std::string& message);
// Gemini CLI's answer to "BeforeTool": a bare verdict.
std::string geminiAllow(const std::optional<nlohmann::json>& updatedInput,
                        const std::optional<nlohmann::json>& updatedPermissions);
std::string geminiDeny(const std::string& message);

inline constexpr ReplyFormat permissionRequest{&permissionRequestAllow, &permissionRequestDeny};
inline constexpr ReplyFormat cursor{&cursorAllow, &cursorDeny};
inline constexpr ReplyFormat gemini{&geminiAllow, &geminiDeny};

} // namespace ReplyFormats

} // namespace velquist
