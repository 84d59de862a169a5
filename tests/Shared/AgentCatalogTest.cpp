/*
 * Checks the agent catalog's table. Namespaces must be unique and findable. Each decide event and
 * each gate event must be hooked and must map to PermissionRequest, and every hooked event must
 * have a canonical name. The test also pins, per agent, the config path under a given home, the
 * timeout scale, whether an answer is given when unreachable, the install style and some
 * event-name mappings.
 */
#include "Shared/AgentCatalog.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using namespace velquist;

TEST(AgentCatalogTest, EveryAgentHooksItsDecideEventAndNamesItConsistently)
{
    std::set<std::string_view> namespaces;
    for (const AgentEntry& agent : AgentCatalog::all()) {
        SCOPED_TRACE(std::string(agent.idNamespace));
        // insert reports false for a namespace already in the set.
        EXPECT_TRUE(namespaces.insert(agent.idNamespace).second) << "namespace used twice";
        // find must return the table's own entry, not a copy.
        EXPECT_EQ(AgentCatalog::find(agent.idNamespace), &agent);
        // Every decide event is hooked and is the agent's permission gate, and every hooked event
        // can be read back.
        std::vector<std::string_view> decideEvents{agent.decideOn};
        for (const AgentEntry::Gate& gate : agent.gates) {
            decideEvents.push_back(gate.event);
            EXPECT_FALSE(gate.tool.empty()) << gate.event;
        }
        for (const std::string_view event : decideEvents) {
            EXPECT_TRUE(agent.decidesOn(event)) << event;
            EXPECT_NE(std::find(agent.hookedEvents.begin(), agent.hookedEvents.end(), event),
                      agent.hookedEvents.end())
                << event;
            EXPECT_EQ(agent.canonicalEvent(event), "PermissionRequest") << event;
        }
        for (const std::string_view event : agent.hookedEvents)
            EXPECT_FALSE(agent.canonicalEvent(event).empty()) << event;
    }
    // A namespace missing from the table gives null.
    EXPECT_EQ(AgentCatalog::find("opencode"), nullptr);
    EXPECT_TRUE(AgentCatalog::all().front().alwaysHooked);
}

TEST(AgentCatalogTest, ConfigurationPathsAndUnits)
{
    struct Case
    {
        std::string_view agent;
        std::string path;
        int timeoutScale;
        bool answersWhenUnreachable;
    };
    // "/h" stands for the home folder. Gemini and qwen scale timeouts by 1000, and the others by
    // 1.
    const Case cases[] = {
        {"claude", "/h/.claude/settings.json", 1, false}, {"codex", "/h/.codex/hooks.json", 1, false},
        {"cursor", "/h/.cursor/hooks.json", 1, false},    {"gemini", "/h/.gemini/settings.json", 1000, true},
        {"qwen", "/h/.qwen/settings.json", 1000, false},
    };
    for (const auto& c : cases) {
        const AgentEntry* agent = AgentCatalog::find(c.agent);
        ASSERT_NE(agent, nullptr) << c.agent;
        EXPECT_EQ(agent->configPath("/h").string(), c.path);
        EXPECT_EQ(agent->timeoutScale, c.timeoutScale) << c.agent;
        // A non-empty unavailableResponse means the agent gets an answer when the app can't be
        // reached. Among these cases, only gemini has one.
        EXPECT_EQ(!agent->unavailableResponse.empty(), c.answersWhenUnreachable) << c.agent;
    }
    EXPECT_EQ(AgentCatalog::find("cursor")->style, HookInstallStyle::cursorStyle);
    EXPECT_EQ(AgentCatalog::find("gemini")->canonicalEvent("AfterTool"), "PostToolUse");
    // For gemini, "Stop" has no canonical event and gives an empty string.
    EXPECT_TRUE(AgentCatalog::find("gemini")->canonicalEvent("Stop").empty());
    // Gemini's turn starts with its prompt event and ends with its own end-of-turn event.
    EXPECT_EQ(AgentCatalog::find("gemini")->canonicalEvent("BeforeAgent"), "UserPromptSubmit");
    EXPECT_EQ(AgentCatalog::find("gemini")->canonicalEvent("AfterAgent"), "Stop");
}
