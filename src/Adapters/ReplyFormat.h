#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace velquist {

// The exact bytes an agent reads as its answer to a permission hook: the answer that allows the
// pending tool call, optionally with a changed input and permission updates (each agent keeps
// only what it understands), the one that denies it with a reason, and the one that decides
// nothing so the agent asks in its own dialog.
struct ReplyFormat
{
    std::string (*allow)(const std::optional<nlohmann::json>& updatedInput,
                         const std::optional<nlohmann::json>& updatedPermissions) = nullptr;
    std::string (*deny)(const std::string& message) = nullptr;
    std::string (*ask)() = nullptr;
};

namespace ReplyFormats {

// Claude Code's answer to its "PermissionRequest" hook, which Codex and Qwen Code read too.
std::string permissionRequestAllow(const std::optional<nlohmann::json>& updatedInput,
                                   const std::optional<nlohmann::json>& updatedPermissions);
std::string permissionRequestDeny(const std::string& message);
// An empty object: no verdict, which every agent but Cursor reads as "ask in your own dialog". Not
// an empty reply: the hook client takes that for an application that cannot answer.
std::string noVerdict();
// Cursor's answer on its gates: the input may change, permission updates have no place.
std::string cursorAllow(const std::optional<nlohmann::json>& updatedInput,
                        const std::optional<nlohmann::json>& updatedPermissions);
std::string cursorDeny(const std::string& message);
std::string cursorAsk();
// Gemini CLI's answer to "BeforeTool": a bare verdict.
std::string geminiAllow(const std::optional<nlohmann::json>& updatedInput,
                        const std::optional<nlohmann::json>& updatedPermissions);
std::string geminiDeny(const std::string& message);

inline constexpr ReplyFormat permissionRequest{&permissionRequestAllow, &permissionRequestDeny, &noVerdict};
inline constexpr ReplyFormat cursor{&cursorAllow, &cursorDeny, &cursorAsk};
inline constexpr ReplyFormat gemini{&geminiAllow, &geminiDeny, &noVerdict};

} // namespace ReplyFormats

} // namespace velquist
