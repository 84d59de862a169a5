/*
 * Holds the fixed table of hook-driven agents and the lookups over it. Each AgentEntry row points
 * at constexpr arrays for its event-name map and its hooked events and, for Cursor, its gates; the
 * member functions search those spans linearly, and the AgentCatalog functions search kAgents.
 * Every array has static storage, so the spans, views and pointers handed out stay valid for the
 * whole run. A lookup that finds nothing gives an empty view, a null pointer or, for payload
 * fields, a shared default.
 */
#include "Shared/AgentCatalog.h"

#include <algorithm>
#include <array>

namespace velquist {

namespace {

using Event = AgentEntry::EventName;

// Claude Code and Codex use the canonical names themselves.
constexpr std::array kClaudeEvents{
    Event{"SessionStart", "SessionStart"},
    Event{"UserPromptSubmit", "UserPromptSubmit"},
    Event{"PreToolUse", "PreToolUse"},
    Event{"PostToolUse", "PostToolUse"},
    Event{"PermissionRequest", "PermissionRequest"},
    Event{"Notification", "Notification"},
    Event{"Stop", "Stop"},
    Event{"SessionEnd", "SessionEnd"},
    Event{"SubagentStart", "SubagentStart"},
    Event{"SubagentStop", "SubagentStop"},
};

// Claude Code's subagent events are installed only once its version is known to send them.
constexpr std::array<std::string_view, 10> kClaudeHooked{
    "SessionStart", "UserPromptSubmit", "PreToolUse",    "PostToolUse", "PermissionRequest", "Notification",
    "Stop",         "SessionEnd",       "SubagentStart", "SubagentStop"};
// Codex hooks six events: it reads event names through kClaudeEvents, yet no Notification,
// SessionEnd or subagent hook is installed for it.
constexpr std::array<std::string_view, 6> kCodexHooked{"SessionStart",      "UserPromptSubmit", "PreToolUse",
                                                       "PermissionRequest", "PostToolUse",      "Stop"};
// sessionEnd is left out here though kCursorEvents maps it, so canonicalEvent still recognises it
// while no hook is installed for it.
constexpr std::array<std::string_view, 6> kCursorHooked{
    "sessionStart", "preToolUse", "postToolUse", "beforeShellExecution", "beforeMCPExecution", "stop"};
// Each of Gemini's seven mapped events is hooked, in the order of kGeminiEvents.
constexpr std::array<std::string_view, 7> kGeminiHooked{
    "SessionStart", "BeforeAgent", "BeforeTool", "AfterTool", "AfterAgent", "Notification", "SessionEnd"};
// The same eight events as kQwenEvents, in the same order, with Notification last.
constexpr std::array<std::string_view, 8> kQwenHooked{"SessionStart",      "UserPromptSubmit", "PreToolUse",
                                                      "PermissionRequest", "PostToolUse",      "Stop",
                                                      "SessionEnd",        "Notification"};

// Cursor spells its events in lower camel case and decides on its shell and MCP gates.
constexpr std::array kCursorEvents{
    Event{"sessionStart", "SessionStart"},
    Event{"preToolUse", "PreToolUse"},
    Event{"postToolUse", "PostToolUse"},
    Event{"beforeShellExecution", "PermissionRequest"},
    Event{"beforeMCPExecution", "PermissionRequest"},
    Event{"stop", "Stop"},
    Event{"sessionEnd", "SessionEnd"},
};

// Gemini waits for a decision on "BeforeTool". A turn starts with "BeforeAgent", carrying the
// prompt, and ends with "AfterAgent" once no tool call is pending; it has no subagent events.
constexpr std::array kGeminiEvents{
    Event{"SessionStart", "SessionStart"},
    Event{"BeforeAgent", "UserPromptSubmit"},
    Event{"BeforeTool", "PermissionRequest"},
    Event{"AfterTool", "PostToolUse"},
    Event{"AfterAgent", "Stop"},
    Event{"Notification", "Notification"},
    Event{"SessionEnd", "SessionEnd"},
};

// Qwen Code runs "PreToolUse" only after its own dialog was answered, so it decides on its
// "PermissionRequest", which runs before the dialog and falls back to it without a verdict.
constexpr std::array kQwenEvents{
    Event{"SessionStart", "SessionStart"}, Event{"UserPromptSubmit", "UserPromptSubmit"},
    Event{"PreToolUse", "PreToolUse"},     Event{"PermissionRequest", "PermissionRequest"},
    Event{"PostToolUse", "PostToolUse"},   Event{"Stop", "Stop"},
    Event{"SessionEnd", "SessionEnd"},     Event{"Notification", "Notification"},
};

// Cursor's shell gate carries the command line alone; its MCP gate the tool's input and the
// server's address or command.
constexpr std::array<std::string_view, 1> kShellGateFields{"command"};
// Because its gate sets keepsToolInput, these members are added to the MCP call's own tool input
// when they are texts; the shell gate builds its input from "command" alone.
constexpr std::array<std::string_view, 2> kMcpGateFields{"url", "command"};
// Both gate events also appear in kCursorEvents as "PermissionRequest", so they parse as
// permission requests and decidesOn holds for each; the shell gate is also Cursor's decideOn.
constexpr std::array kCursorGates{
    AgentEntry::Gate{.event = "beforeShellExecution", .tool = "Shell", .fields = kShellGateFields},
    AgentEntry::Gate{
        .event = "beforeMCPExecution", .tool = "MCP", .fields = kMcpGateFields, .keepsToolInput = true},
};

// Members a row leaves out keep AgentEntry's defaults. As a result, only Claude Code is
// alwaysHooked and has a fullName, only Gemini and Qwen scale time-outs to milliseconds, only
// Gemini has an unavailable response, and every row keeps the default payload field names. Codex
// reuses Claude's name map but has its own hooked list.
const std::array kAgents{
    AgentEntry{.kind = AgentKind::claudeCode,
               .idNamespace = "claude",
               .displayName = "Claude",
               .fullName = "Claude Code",
               .program = "claude",
               .configFolder = ".claude",
               .configFile = "settings.json",
               .decideOn = "PermissionRequest",
               .alwaysHooked = true,
               .events = kClaudeEvents,
               .hookedEvents = kClaudeHooked},
    AgentEntry{.kind = AgentKind::codex,
               .idNamespace = "codex",
               .displayName = "Codex",
               .program = "codex",
               .configFolder = ".codex",
               .configFile = "hooks.json",
               .decideOn = "PermissionRequest",
               // Its question tool fires only "PreToolUse", which waits for no answer.
               .canAnswer = false,
               .events = kClaudeEvents,
               .hookedEvents = kCodexHooked},
    AgentEntry{.kind = AgentKind::cursor,
               .idNamespace = "cursor",
               .displayName = "Cursor",
               .program = "cursor-agent",
               .configFolder = ".cursor",
               .configFile = "hooks.json",
               .style = HookInstallStyle::cursorStyle,
               .decideOn = "beforeShellExecution",
               .gates = kCursorGates,
               .events = kCursorEvents,
               .hookedEvents = kCursorHooked},
    AgentEntry{.kind = AgentKind::gemini,
               .idNamespace = "gemini",
               .displayName = "Gemini",
               .program = "gemini",
               .configFolder = ".gemini",
               .configFile = "settings.json",
               .timeoutScale = 1000,
               .decideOn = "BeforeTool",
               .unavailableResponse =
                   R"({"decision":"deny","reason":"Velquist is not running to approve this tool"})",
               .canAnswer = false,
               .asksAgainAfterAllow = true,
               .events = kGeminiEvents,
               .hookedEvents = kGeminiHooked},
    AgentEntry{.kind = AgentKind::qwen,
               .idNamespace = "qwen",
               .displayName = "Qwen",
               .program = "qwen",
               .configFolder = ".qwen",
               .configFile = "settings.json",
               .timeoutScale = 1000,
               .decideOn = "PermissionRequest",
               .canAnswer = false,
               .events = kQwenEvents,
               .hookedEvents = kQwenHooked},
};

} // namespace

std::filesystem::path AgentEntry::configDirectory(const std::filesystem::path& home) const
{
    // A home of /home/u with Gemini's row gives /home/u/.gemini.
    return home / configFolder;
}

std::filesystem::path AgentEntry::configPath(const std::filesystem::path& home) const
{
    // Appends the file to the folder: /home/u with Gemini gives /home/u/.gemini/settings.json.
    return configDirectory(home) / configFile;
}

std::string_view AgentEntry::canonicalEvent(std::string_view raw) const
{
    // Takes the first entry whose raw name matches exactly and case-sensitively: Cursor's
    // "beforeMCPExecution" gives "PermissionRequest", while "SessionStart" gives an empty view for
    // Cursor because Cursor sends "sessionStart".
    const auto found =
        std::find_if(events.begin(), events.end(), [&](const EventName& entry) { return entry.raw == raw; });
    return found == events.end() ? std::string_view{} : found->canonical;
}

bool AgentEntry::decidesOn(std::string_view raw) const
{
    // For Cursor, "beforeShellExecution" passes both tests and "beforeMCPExecution" passes only
    // the gate test; Gemini decides only on "BeforeTool".
    return raw == decideOn || gate(raw) != nullptr;
}

const AgentEntry::Gate* AgentEntry::gate(std::string_view raw) const
{
    const auto found =
        std::find_if(gates.begin(), gates.end(), [&](const Gate& entry) { return entry.event == raw; });
    // The pointer points into a static array, so it stays valid for the run.
    return found == gates.end() ? nullptr : &*found;
}

namespace AgentCatalog {

std::span<const AgentEntry> all()
{
    // The span covers the five rows of kAgents, in their table order.
    return kAgents;
}

const AgentEntry* find(std::string_view idNamespace)
{
    // Matches the namespace exactly: "gemini" finds Gemini's row, "Gemini" finds nothing.
    const auto found = std::find_if(kAgents.begin(), kAgents.end(), [&](const AgentEntry& agent) {
        return agent.idNamespace == idNamespace;
    });
    return found == kAgents.end() ? nullptr : &*found;
}

const AgentEntry* find(AgentKind kind)
{
    // A kind that has no row, such as detected, gives null.
    const auto found = std::find_if(kAgents.begin(), kAgents.end(),
                                    [&](const AgentEntry& agent) { return agent.kind == kind; });
    return found == kAgents.end() ? nullptr : &*found;
}

const AgentEntry::PayloadFields& fields(std::string_view idNamespace)
{
    // Static, so the returned reference outlives the call; it holds the same default names every
    // row carries.
    static constexpr AgentEntry::PayloadFields kDefault{};
    const AgentEntry* agent = find(idNamespace);
    // An unknown or empty namespace falls back to the defaults instead of failing.
    return agent ? agent->fields : kDefault;
}

} // namespace AgentCatalog

} // namespace velquist
