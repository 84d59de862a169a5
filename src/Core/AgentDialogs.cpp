/*
 * Answers, per agent kind, what the agent's own dialogs take from the panel. Plan approval is a
 * fixed check on two kinds, while the ask-again rule and the display name come from the catalog
 * row.
 */
#include "Core/AgentDialogs.h"

#include "Shared/AgentCatalog.h"

#include <algorithm>

namespace velquist::AgentDialogs {

bool approvesPlans(AgentKind agent)
{
    return agent != AgentKind::gemini && agent != AgentKind::qwen;
}

bool asksAgainAfterAllow(AgentKind agent)
{
    const AgentEntry* entry = AgentCatalog::find(agent);
    // An agent with no catalog row counts as taking the panel's allows, so it keeps its session
    // grant.
    return entry && entry->asksAgainAfterAllow;
}

bool keepsSessionGrant(AgentKind agent)
{
    return !asksAgainAfterAllow(agent);
}

std::string asksAgainNote(AgentKind agent)
{
    const AgentEntry* entry = AgentCatalog::find(agent);
    return std::string(entry ? entry->displayName : "The agent") + " asks once more in its terminal";
}

bool showsQuestions(const AgentInquiry& inquiry)
{
    return inquiry.questions.size() > 1 ||
           std::any_of(inquiry.questions.begin(), inquiry.questions.end(),
                       [](const AgentQuestion& question) { return !question.options.empty(); });
}

} // namespace velquist::AgentDialogs
