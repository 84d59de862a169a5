/*
 * Builds what a session row shows under its status line. build dispatches on the content kind to
 * one builder each; every builder creates its widgets inside the row and returns Parts with the
 * pointers the row keeps. Controls are connected with the row as context object, so their
 * connections end with the row. The plan and permission builders read the status as
 * NeedsPermission, and the question form builder reads it as WaitingForInput, without checking, so
 * the kind passed must match the session's status.
 */
#include "UI/SessionRowContent.h"

#include "Actions/CardActions.h"
#include "Core/AgentDialogs.h"
#include "Core/DisplayText.h"
#include "Core/PlanMarkdown.h"
#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/SecondaryCapsule.h"
#include "UI/Kit/SplitCapsule.h"
#include "UI/PlanCard.h"
#include "UI/QuestionForm.h"
#include "UI/SessionRow.h"
#include "UI/ToolDetailView.h"
#include "UI/WrappedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velquist::SessionRowContent {

namespace {

using Content = SessionCardText::Content;

// Length cap handed to DisplayText::clean for the always-allow note.
constexpr std::size_t kNoteCharacters = 600;

// `inner` in a box indented under the card's mark.
QWidget* indented(QWidget& row, QWidget* inner)
{
    auto* box = new QWidget(&row);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(kContentIndent, 0, 0, 0);
    layout->setSpacing(6);
    // The inner widget moves into the box, which stays a child of the row; the box's spacing of 6
    // also spaces the tool detail jumpToAnswer inserts above its button.
    inner->setParent(box);
    layout->addWidget(inner);
    return box;
}

Parts plan(const Input& in)
{
    const auto* permission = in.card.session.status.as<SessionStatus::NeedsPermission>();
    // Both the tool and its Plan alternative are read unchecked, so the request must carry a plan.
    const std::string& text = permission->request.tool->as<ToolDetail::Plan>()->text;
    Parts parts;
    parts.plan = new PlanCard(PlanMarkdown::blocks(text), in.colour, in.send, in.jump, in.context.coordinator,
                              in.context.focusReturn, &in.row);
    // For agents whose plans are not approved from the panel, the card leaves approval to the
    // terminal.
    if (!AgentDialogs::approvesPlans(in.card.session.agent))
        parts.plan->approveInTerminal();
    parts.content = parts.plan;
    return parts;
}

Parts permission(const Input& in)
{
    const Session& session = in.card.session;
    const auto* permission = session.status.as<SessionStatus::NeedsPermission>();
    Parts parts;
    auto* block = new QWidget(&in.row);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (permission->request.tool) {
        parts.toolDetail =
            new ToolDetailView(*permission->request.tool, in.colour, session.cwd, in.context.workers, block);
        layout->addWidget(parts.toolDetail);
    }
    const AgentCapabilities capabilities = session.capabilities();
    const std::optional<std::string>& remembers = permission->request.alwaysAllowNote;
    // The note needs all three: the agent can approve, the request supports always-allow, and it
    // gives a text.
    if (capabilities.canApprove && permission->request.supportsAlwaysAllow && remembers) {
        // Said before the menu is opened: the grant may reach further than the command shown.
        parts.alwaysAllowNote =
            new WrappedLabel(DisplayText::clean(*remembers, kNoteCharacters),
                             AuroraStyle::font(10, QFont::Medium), Palette::secondary(), block);
        layout->addWidget(parts.alwaysAllowNote);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(7);
    // The Input is a temporary built by the row for this call, so the lambdas copy send rather
    // than refer to it.
    const auto send = in.send;
    if (capabilities.canDeny) {
        parts.deny = new SecondaryCapsule(QStringLiteral("Deny"), QStringLiteral("xmark"), true, block);
        QObject::connect(parts.deny, &QAbstractButton::clicked, &in.row,
                         [send] { send(ControlAction::deny()); });
        buttons->addWidget(parts.deny);
    }
    if (capabilities.canApprove) {
        // The Allow menu may end up empty when the agent keeps no session grant and the request
        // has no always-allow.
        std::vector<SplitCapsule::Item> items;
        if (AgentDialogs::keepsSessionGrant(session.agent))
            items.push_back({QStringLiteral("Allow for this session"),
                             [send] { send(ControlAction::approve(GrantScope::session)); }});
        if (permission->request.supportsAlwaysAllow)
            items.push_back({QStringLiteral("Always allow"),
                             [send] { send(ControlAction::approve(GrantScope::always)); }});
        SplitCapsule::Look look;
        look.dividerHeight = 16;
        look.dividerColour = Palette::capsuleDivider();
        // The main part of the capsule approves once; the menu items give the wider scopes.
        parts.allow = new SplitCapsule(
            QStringLiteral("Allow"), in.colour, [send] { send(ControlAction::approve(GrantScope::once)); },
            std::move(items), look, block);
        // Starts at the demonstration's current press, so a rebuild mid-press shows the same
        // amount.
        parts.allow->setPressAmount(in.demoPress);
        buttons->addWidget(parts.allow);
    }
    parts.jump =
        new SecondaryCapsule(QStringLiteral("Jump"), QStringLiteral("arrow.right.circle.fill"), true, block);
    // Jump is always shown, even when the agent can neither approve nor deny, and marks the
    // session read before jumping.
    QObject::connect(parts.jump, &QAbstractButton::clicked, &in.row, in.markReadAndJump);
    buttons->addWidget(parts.jump);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    parts.content = indented(in.row, block);
    return parts;
}

Parts questionForm(const Input& in)
{
    const auto* waiting = in.card.session.status.as<SessionStatus::WaitingForInput>();
    Parts parts;
    parts.form = new QuestionForm(waiting->inquiry, in.colour, in.send, in.jump, &in.row);
    parts.content = indented(in.row, parts.form);
    return parts;
}

Parts jumpToAnswer(const Input& in)
{
    // Questions the panel cannot answer are still shown whole, to be answered in the terminal.
    const auto* waiting = in.card.session.status.as<SessionStatus::WaitingForInput>();
    // Unlike the other builders this one checks the status, so a missing WaitingForInput shows the
    // plain "Jump to answer" button.
    const bool showQuestions = waiting && AgentDialogs::showsQuestions(waiting->inquiry);
    Parts parts;
    parts.single = new SecondaryCapsule(showQuestions ? QStringLiteral("Answer in terminal")
                                                      : QStringLiteral("Jump to answer"),
                                        QStringLiteral("arrow.right.circle.fill"), true, &in.row);
    QObject::connect(parts.single, &QAbstractButton::clicked, &in.row, in.markReadAndJump);
    parts.content = indented(in.row, parts.single);
    // The cast holds because indented always gives its box a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(parts.content->layout());
    if (showQuestions) {
        parts.toolDetail = new ToolDetailView(ToolDetail(ToolDetail::Question{waiting->inquiry}), in.colour,
                                              in.card.session.cwd, in.context.workers, parts.content);
        // Inserted at index 0 so the questions sit above the button.
        layout->insertWidget(0, parts.toolDetail);
    }
    // Left-aligned so the capsule keeps its own width instead of filling the row.
    layout->setAlignment(parts.single, Qt::AlignLeft);
    return parts;
}

Parts markRead(const Input& in)
{
    Parts parts;
    parts.single =
        new SecondaryCapsule(QStringLiteral("Mark read"), QStringLiteral("checkmark.circle"), true, &in.row);
    QObject::connect(parts.single, &QAbstractButton::clicked, &in.row,
                     [&actions = in.context.actions, id = in.card.session.id] { actions.markRead(id); });
    parts.content = indented(in.row, parts.single);
    static_cast<QVBoxLayout*>(parts.content->layout())->setAlignment(parts.single, Qt::AlignLeft);
    return parts;
}

} // namespace

Parts build(Content kind, const Input& in)
{
    switch (kind) {
    case Content::none:
        return {};
    case Content::plan:
        return plan(in);
    case Content::permission:
        return permission(in);
    case Content::questionForm:
        return questionForm(in);
    case Content::jumpToAnswer:
        return jumpToAnswer(in);
    case Content::markRead:
        return markRead(in);
    }
    // Reached only for a value outside the enumeration, which gets no content.
    return {};
}

} // namespace velquist::SessionRowContent
