/*
 * Checks ToolNaming::display against a table of names: MCP names mcp__server__tool show as "server
 * · tool" with underscores in the tool part turned to spaces and a leading claude_ai_ dropped from
 * the server, malformed or non-MCP names pass through unchanged, and the plan-mode tools get fixed
 * phrases.
 */
#include "Core/ToolNaming.h"

#include <gtest/gtest.h>
#include <string>

using namespace velquist;

// The edge rows pin the rules: empty segments collapse, nothing after the prefix keeps the raw
// name, the prefix is case-sensitive and needs two underscores, and plan-mode names match only
// exactly.
TEST(ToolNamingTest, ShowsMcpToolsAsServerAndTool)
{
    struct Case
    {
        std::string name;
        std::string display;
    } cases[] = {
        {"mcp__tracker__create_issue", "tracker \u00B7 create issue"},
        {"mcp__claude_ai_notes__list_pages", "notes \u00B7 list pages"},
        {"mcp__my_db__run_query", "my_db \u00B7 run query"},
        {"mcp__solo", "solo"},
        {"mcp__claude_ai_docs", "docs"},
        {"mcp__srv__a__b_c", "srv \u00B7 a b c"},
        {"mcp__srv____tool", "srv \u00B7 tool"},
        {"mcp__", "mcp__"},
        {"mcp______", "mcp______"},
        {"Bash", "Bash"},
        {"mcp_x", "mcp_x"},
        {"MCP__a__b", "MCP__a__b"},
        // Named for what they ask, not how.
        {"enter_plan_mode", "Switch to plan mode"},
        {"EnterPlanMode", "Switch to plan mode"},
        {"enter_plan_mode_now", "enter_plan_mode_now"},
        {"ExitPlanMode", "Leave plan mode"},
        {"exit_plan_mode", "Leave plan mode"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToolNaming::display(c.name), c.display) << c.name;
    }
}
