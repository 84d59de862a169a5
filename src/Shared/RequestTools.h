#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace velquist {

// The tools whose call asks something of the user rather than doing work, by the names each agent
// gives them: the hook parser, the intake queue, the activity line, the session reducer and the
// tool detail all recognise a question or a plan here.
namespace RequestTools {

// Claude Code's tools, whose start (PreToolUse) announces the request before the agent asks for it:
// the plan's text comes in the start's input, and the question's start already shows the question.
inline constexpr std::string_view kAnnouncedPlan = "ExitPlanMode";
inline constexpr std::string_view kAnnouncedQuestion = "AskUserQuestion";

// Every agent's plan tool: the call hands the user a plan to approve.
inline constexpr std::array<std::string_view, 2> kPlan = {kAnnouncedPlan, "exit_plan_mode"};
// Every agent's question tool.
inline constexpr std::array<std::string_view, 4> kQuestion = {kAnnouncedQuestion, "request_user_input",
                                                              "ask_user", "ask_user_question"};

constexpr bool isPlan(std::string_view tool)
{
    return std::find(kPlan.begin(), kPlan.end(), tool) != kPlan.end();
}

constexpr bool isQuestion(std::string_view tool)
{
    return std::find(kQuestion.begin(), kQuestion.end(), tool) != kQuestion.end();
}

// Whether the start of this tool announces a plan (its input holds the plan's text).
constexpr bool announcesPlan(std::string_view tool)
{
    return tool == kAnnouncedPlan;
}

// Whether the start of this tool announces a question.
constexpr bool announcesQuestion(std::string_view tool)
{
    return tool == kAnnouncedQuestion;
}

} // namespace RequestTools
} // namespace velquist
