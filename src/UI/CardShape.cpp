/*
 * Collects from a card and its session every fact that changes the card's laid-out height, so
 * cards with equal shapes can share one measured height.
 */
#include "UI/CardShape.h"

#include "UI/SubagentDisplay.h"

namespace velquist {

CardShape CardShape::of(const SessionCard& card)
{
    const Session& session = card.session;
    CardShape shape;
    shape.demo = session.id.starts_with("intro-");
    shape.shield = session.autoApprovePermissions;
    shape.detectedPill = session.detectedName.has_value();
    shape.appPill = session.terminal.appName.has_value();
    shape.context = session.context.has_value();
    // One line for each visible running subagent, plus one more when a summary line is produced.
    shape.subagentLines =
        SubagentDisplay::visible(session.runningSubagents).size() +
        (SubagentDisplay::summary(std::int64_t(session.runningSubagents.size()), session.subagentsDone) ? 1
                                                                                                        : 0);
    shape.attention = session.status.asksForUser();
    if (shape.attention)
        shape.attentionText = card.status.text;
    shape.content = card.content;
    switch (card.content) {
    case Content::permission:
        shape.cwd = session.cwd;
        // A permission request also carries the working directory, then takes the status as the
        // plan and question form do.
        [[fallthrough]];
    case Content::plan:
    case Content::questionForm:
        shape.request = session.status;
        break;
    case Content::none:
    case Content::jumpToAnswer:
    case Content::markRead:
        break;
    }
    return shape;
}

} // namespace velquist
