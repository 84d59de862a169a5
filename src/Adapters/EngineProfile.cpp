/*
 * Holds each hook-driven agent's transcript parser, reply format and traits in a fixed table.
 * forAgent() looks up the table row whose kind matches the catalog row and builds a profile from
 * it, returning null for an agent with no row. A profile keeps pointers to the catalog row and the
 * defaults, so both must outlive it, while the paths are copied in. installTarget() asks
 * HookInstaller using the agent's id namespace. The encode methods pass straight through to the
 * row's ReplyFormat, so each agent's reply bytes come from its format alone.
 */
#include "Adapters/EngineProfile.h"

#include "Ingestion/CodexTranscriptParser.h"
#include "Ingestion/CursorTranscriptParser.h"
#include "Ingestion/GeminiTranscriptParser.h"
#include "Ingestion/QwenTranscriptParser.h"
#include "Ingestion/TranscriptParser.h"
#include "Shared/AgentCatalog.h"

#include <algorithm>
#include <array>

namespace velquist {

namespace {

using nlohmann::json;

// Each hook-driven agent's transcript parser, reply format and traits.
const std::array kProfiles{
    EngineProfile::Data{AgentKind::claudeCode,
                        TranscriptParser::parse,
                        ReplyFormats::permissionRequest,
                        {.forwardsUpdatedPermissions = true}},
    EngineProfile::Data{AgentKind::codex,
                        CodexTranscriptParser::parse,
                        ReplyFormats::permissionRequest,
                        {.forwardsUpdatedPermissions = true}},
    EngineProfile::Data{AgentKind::cursor, CursorTranscriptParser::parse, ReplyFormats::cursor, {}},
    EngineProfile::Data{AgentKind::gemini,
                        GeminiTranscriptParser::parse,
                        ReplyFormats::gemini,
                        {.autoApprovesReadOnlyTools = true}},
    EngineProfile::Data{
        AgentKind::qwen,
        QwenTranscriptParser::parse,
        ReplyFormats::permissionRequest,
        {.autoApprovesReadOnlyTools = true, .preToolUseFollowsDialog = true, .stopsWaitingForHook = true}},
};

} // namespace

EngineProfile::EngineProfile(const AgentEntry& agent, const Data& data, HomePaths paths,
                             const UserDefaults& defaults)
    : m_agent(&agent), m_data(data), m_paths(std::move(paths)), m_defaults(&defaults)
{
}

EngineProfile::EngineProfile(Traits traits)
    : m_data{.reply = ReplyFormats::permissionRequest, .traits = traits}
{
}

std::unique_ptr<const EngineProfile> EngineProfile::forAgent(const AgentEntry& agent, const HomePaths& paths,
                                                             const UserDefaults& defaults)
{
    // A linear search over the table; the first row with a matching kind wins.
    const auto found = std::find_if(kProfiles.begin(), kProfiles.end(),
                                    [&](const Data& data) { return data.kind == agent.kind; });
    if (found == kProfiles.end())
        return nullptr;
    return std::make_unique<const EngineProfile>(agent, *found, paths, defaults);
}

HookInstallTarget EngineProfile::installTarget() const
{
    // m_paths and m_defaults are set only by the full constructor, which forAgent() uses.
    return HookInstaller::target(*m_paths, m_agent->idNamespace, *m_defaults);
}

TranscriptLineParser EngineProfile::transcriptLineParser() const
{
    // A plain function pointer into the table, so the returned parser holds no state of the
    // profile.
    return m_data.parseLine;
}

std::string EngineProfile::encodeAllow(const std::optional<json>& updatedInput,
                                       const std::optional<json>& updatedPermissions) const
{
    return m_data.reply.allow(updatedInput, updatedPermissions);
}

std::string EngineProfile::encodeDeny(const std::string& message) const
{
    return m_data.reply.deny(message);
}

std::string EngineProfile::encodeAsk() const
{
    return m_data.reply.ask();
}

} // namespace velquist
