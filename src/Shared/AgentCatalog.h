#pragma once

#include "Shared/AgentKind.h"

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace velquist {

// How an agent's configuration file lists hooks: Claude Code's nested groups ({"matcher", "hooks":
// [...]}) or Cursor's flat list of commands per event.
enum class HookInstallStyle { claudeStyle, cursorStyle };

// One hook-driven agent as every part of the program knows it: the installer, the clean-up, the
// provisioning, the start-up, the session store, the hook-event parser and what the panel offers
// (AgentCapabilities) all read this table, so an agent has one name and one set of facts across the
// code. Adding an agent is its AgentKind case with its line in kAgentKindNames, a row here, its
// line of profile data (kProfiles in Adapters/EngineProfile.cpp), its transcript parser and its
// mark (iconStyle in UI/AgentIcon.cpp, its glyph in UI/BrandGlyph.cpp).
struct AgentEntry
{
    // The members of the agent's hook object that the hook client and the application read.
    // An agent that spells one differently names it in its row.
    struct PayloadFields
    {
        std::string_view eventName = "hook_event_name";
        std::string_view sessionID = "session_id";
        std::string_view transcriptPath = "transcript_path";
        std::string_view toolName = "tool_name";
        std::string_view toolInput = "tool_input";
    };

    // A decide event that names no tool: the tool it stands for and the hook object's members
    // that make the tool's input. With `keepsToolInput` the input starts from the object's tool
    // input and takes the members that are texts; without, it is the members alone, each empty
    // when absent.
    struct Gate
    {
        std::string_view event;
        std::string_view tool;
        std::span<const std::string_view> fields{};
        bool keepsToolInput = false;
    };

    // One of the agent's own event names and the event it stands for, by its canonical name
    // ("SessionStart", "PreToolUse", "PermissionRequest", ...).
    struct EventName
    {
        std::string_view raw;
        std::string_view canonical;
    };

    AgentKind kind = AgentKind::detected;
    // The id namespace: the hook client's --engine and the prefix of the agent's session ids.
    std::string_view idNamespace{};
    // The panel's short name, and the full one the introduction speaks (empty: the short one).
    std::string_view displayName{};
    std::string_view fullName{};
    // The command the agent installs, looked for on PATH.
    std::string_view program{};
    // Below the home folder; its existence (as a folder or a file) says the agent is installed.
    std::string_view configFolder{};
    // Inside the configuration folder: the file holding the hook entries.
    std::string_view configFile{};
    HookInstallStyle style = HookInstallStyle::claudeStyle;
    // Hook time-outs are written in seconds times this (1000: the agent reads milliseconds).
    int timeoutScale = 1;
    // The event on which the hook client waits for the user's decision; the hook client's
    // --decide-on for every hooked event that is not a gate.
    std::string_view decideOn{};
    // More decide events, each with the tool it gates (Cursor decides on its shell and MCP gates,
    // each hook command naming its own).
    std::span<const Gate> gates{};
    // What the hook client prints on the decide event when the application cannot be reached;
    // empty for none (the agent then asks in its own terminal).
    std::string_view unavailableResponse{};
    // Hooked whatever is installed; the others only when their configuration folder exists.
    bool alwaysHooked = false;
    // Its questions can be answered from the panel (the rest of what the panel offers, approving,
    // denying, live activity and the jump, every hook-driven agent has).
    bool canAnswer = true;
    // After a hook's allow the agent still asks in its own terminal (it reads only a hook's denials
    // and "ask"), so no allow from the panel, one-off or for the session, spares the user its dialog.
    bool asksAgainAfterAllow = false;
    // The agent's event names, each with what it stands for.
    std::span<const EventName> events{};
    // The events whose hooks are installed, in the order they are written.
    std::span<const std::string_view> hookedEvents{};
    PayloadFields fields{};

    std::filesystem::path configDirectory(const std::filesystem::path& home) const;
    std::filesystem::path configPath(const std::filesystem::path& home) const;
    // The canonical name of one of the agent's events; empty for a name it does not send.
    std::string_view canonicalEvent(std::string_view raw) const;
    // Whether the hook client waits for a decision on this event: `decideOn` or a gate's.
    bool decidesOn(std::string_view raw) const;
    // The gate of this event, or none.
    const Gate* gate(std::string_view raw) const;
};

namespace AgentCatalog {

// Every hook-driven agent, in the start-up's order: Claude Code, Codex, Cursor, Gemini CLI, Qwen Code.
std::span<const AgentEntry> all();
// The agent of this id namespace, or none.
const AgentEntry* find(std::string_view idNamespace);
// The agent of this kind, or none (OpenCode and agents found only in the process table are not
// hook-driven).
const AgentEntry* find(AgentKind kind);
// The hook object's member names of the agent of this id namespace; an engine the catalog does
// not know uses the default ones.
const AgentEntry::PayloadFields& fields(std::string_view idNamespace);

} // namespace AgentCatalog

} // namespace velquist
