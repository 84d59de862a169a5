/*
 * Checks the per-engine behaviour of `EngineProfile`. Each of a fixed list of user decisions is
 * encoded by every hook-driven agent's profile and compared with the exact JSON text that engine
 * must receive. A second test reads each profile's install target and flags against a table, and
 * confirms that an agent without hooks gets no profile. Both tests build profiles over a temporary
 * home folder and in-memory defaults.
 */
#include "Adapters/EngineProfile.h"
#include "Core/AgentInquiry.h"
#include "Shared/AgentCatalog.h"
#include "support/MemoryDefaults.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <memory>

using namespace velquist;
using nlohmann::json;

namespace {

// What the adapter hands the encoders for each of the user's decisions.
struct Decision
{
    const char* name;
    // Takes a profile and returns the decision text the hook client would print for that engine.
    std::function<std::string(const EngineProfile&)> encode;
};

// The order of this list matters: case i is compared with entry i of each engine's expected array,
// so a new case needs a matching entry in every array.
std::vector<Decision> decisions()
{
    // The agent's own questions, echoed with the user's picks.
    const json questions =
        json::parse(R"([{"question":"Which?","options":[{"label":"A"},{"label":"B"},{"label":"C"}]}])");
    const std::optional<AgentInquiry> inquiry = AgentInquiry::parse({{"questions", questions}});
    // The picks are options 2 and 0 of the first question. The expected texts show "A, C", so the
    // labels come out in option order, not pick order.
    const auto picked = inquiry->answers({{2, 0}});
    const json answers = *picked;
    const json answerInput = {{"questions", questions}, {"answers", answers}};

    return {
        {"allow", [](const EngineProfile& p) { return p.encodeAllow(std::nullopt, std::nullopt); }},
        {"allow with empty input and no permissions",
         [](const EngineProfile& p) { return p.encodeAllow(json::object(), json::array()); }},
        {"always",
         [](const EngineProfile& p) {
             // Only the Claude-style document carries this rule update. Cursor and Gemini encode
             // it as a plain allow.
             return p.encodeAllow(std::nullopt,
                                  json::parse(R"([{"type":"addRules","destination":"localSettings"}])"));
         }},
        {"deny with message", [](const EngineProfile& p) { return p.encodeDeny("Use src/ instead"); }},
        {"answers",
         [answerInput](const EngineProfile& p) { return p.encodeAllow(answerInput, std::nullopt); }},
        {"plan approval",
         [](const EngineProfile& p) {
             // Cursor keeps the plan as `updated_input` but drops the mode change, and Gemini
             // sends only its allow.
             return p.encodeAllow(
                 json{{"plan", "1. Edit"}},
                 json::array({{{"type", "setMode"}, {"mode", "acceptEdits"}, {"destination", "session"}}}));
         }},
        {"ask in the agent's own dialog", [](const EngineProfile& p) { return p.encodeAsk(); }},
    };
}

} // namespace

TEST(EngineProfileTest, DecisionDocumentsOfEachEngine)
{
    test::TemporaryFolder home;
    const HomePaths paths(home.path());
    test::MemoryDefaults defaults;
    // These are exact string comparisons: keys appear in sorted order and '/' is escaped as "\/",
    // as the encoder writes them.
    const std::string claudeOrCodex[] = {
        R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})",
        R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedInput":{}},"hookEventName":"PermissionRequest"}})",
        R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedPermissions":[{"destination":"localSettings","type":"addRules"}]},"hookEventName":"PermissionRequest"}})",
        R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"Use src\/ instead"},"hookEventName":"PermissionRequest"}})",
        R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedInput":{"answers":{"Which?":"A, C"},"questions":[{"options":[{"label":"A"},{"label":"B"},{"label":"C"}],"question":"Which?"}]}},"hookEventName":"PermissionRequest"}})",
        R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedInput":{"plan":"1. Edit"},"updatedPermissions":[{"destination":"session","mode":"acceptEdits","type":"setMode"}]},"hookEventName":"PermissionRequest"}})",
        "{}",
    };
    // A Cursor denial carries its message twice, once for the agent and once for the user. Asking
    // in the agent's own dialog maps to "ask".
    const std::string cursor[] = {
        R"({"permission":"allow"})",
        R"({"permission":"allow","updated_input":{}})",
        R"({"permission":"allow"})",
        R"({"agent_message":"Use src\/ instead","permission":"deny","user_message":"Use src\/ instead"})",
        R"({"permission":"allow","updated_input":{"answers":{"Which?":"A, C"},"questions":[{"options":[{"label":"A"},{"label":"B"},{"label":"C"}],"question":"Which?"}]}})",
        R"({"permission":"allow","updated_input":{"plan":"1. Edit"}})",
        R"({"permission":"ask"})",
    };
    const std::string geminiAllow = R"({"decision":"allow"})";
    // Gemini's allow takes no input or permissions. Asking in its own dialog is the empty object.
    const std::string gemini[] = {
        geminiAllow, geminiAllow, geminiAllow, R"({"decision":"deny","reason":"Use src\/ instead"})",
        geminiAllow, geminiAllow, "{}"};
    struct Engine
    {
        AgentKind kind;
        // Points to an array holding one expected text per entry of `decisions()`.
        const std::string* expected;
    };
    const Engine engines[] = {
        {AgentKind::claudeCode, claudeOrCodex},
        {AgentKind::codex, claudeOrCodex},
        {AgentKind::cursor, cursor},
        {AgentKind::gemini, gemini},
        // Qwen Code takes Claude Code's decision document on its own "PermissionRequest".
        {AgentKind::qwen, claudeOrCodex},
    };
    const std::vector<Decision> cases = decisions();
    for (const Engine& engine : engines) {
        const auto profile = EngineProfile::forAgent(*AgentCatalog::find(engine.kind), paths, defaults);
        ASSERT_TRUE(profile);
        for (std::size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(cases[i].encode(*profile), engine.expected[i])
                << AgentCatalog::find(engine.kind)->idNamespace << ": " << cases[i].name;
    }
}

TEST(EngineProfileTest, FlagsAndTargetsOfEachEngine)
{
    test::TemporaryFolder home;
    const HomePaths paths(home.path());
    test::MemoryDefaults defaults;
    struct Row
    {
        const char* engine;
        bool readOnly;
        bool idleDone;
        bool forwards;
        bool followsDialog;
    };
    // Columns: read-only auto-approval, idle means done, forwards updated permissions, PreToolUse
    // follows the dialog. No engine infers done when idle.
    const Row rows[] = {
        {"claude", false, false, true, false},  {"codex", false, false, true, false},
        {"cursor", false, false, false, false}, {"gemini", true, false, false, false},
        {"qwen", true, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.engine);
        const AgentEntry& agent = *AgentCatalog::find(row.engine);
        const auto profile = EngineProfile::forAgent(agent, paths, defaults);
        ASSERT_TRUE(profile);
        const HookInstallTarget target = profile->installTarget();
        EXPECT_EQ(target.engineNamespace, row.engine);
        // Every engine installs the same helper. Only the namespace and config path differ.
        EXPECT_EQ(target.helper, paths.installedHelper());
        EXPECT_EQ(target.configURL, agent.configPath(paths.home()));
        EXPECT_EQ(profile->autoApprovesReadOnlyTools(), row.readOnly);
        EXPECT_EQ(profile->infersDoneWhenIdle(), row.idleDone);
        EXPECT_EQ(profile->forwardsUpdatedPermissions(), row.forwards);
        EXPECT_EQ(profile->traits().preToolUseFollowsDialog, row.followsDialog);
        ASSERT_TRUE(profile->transcriptLineParser());
        // A line that is not JSON yields no transcript entries rather than an error.
        EXPECT_TRUE(profile->transcriptLineParser()("not json").empty());
    }
    // Agents that are not hook-driven have no profile.
    EXPECT_FALSE(EngineProfile::forAgent(AgentEntry{.kind = AgentKind::opencode}, paths, defaults));
}
