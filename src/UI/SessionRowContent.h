#pragma once

#include "Actions/ControlAction.h"
#include "Core/SessionCard.h"

#include <QColor>
#include <functional>

class QLabel;
class QWidget;

namespace velquist {

class PlanCard;
class QuestionForm;
class SecondaryCapsule;
class SplitCapsule;
struct SessionRowContext;
class ToolDetailView;

// What a session row shows below its status line, one builder per kind of content: the tool
// detail with Deny, Allow (and its menu) and Jump; a plan card; a question form; "Jump to answer"
// (or the questions to answer in the terminal); "Mark read".
namespace SessionRowContent {

// How far the content (and the line below it) stands in from the card's edge, under its mark.
inline constexpr int kContentIndent = 31;

// What a builder is handed: the card, the row (the content's parent, and the receiver of its
// controls' presses) and what the controls do.
struct Input
{
    const SessionCard& card;
    QColor colour;
    QWidget& row;
    const SessionRowContext& context;
    std::function<void(const ControlAction&)> send;
    std::function<void()> jump;
    std::function<void()> markReadAndJump;
    // 0 to 1: how far the Allow control shows the demonstration's press.
    double demoPress = 0;
};

// The content and the controls in it that the row reaches; all null for none.
struct Parts
{
    QWidget* content = nullptr;
    ToolDetailView* toolDetail = nullptr;
    QLabel* alwaysAllowNote = nullptr;
    SecondaryCapsule* deny = nullptr;
    SplitCapsule* allow = nullptr;
    SecondaryCapsule* jump = nullptr;
    SecondaryCapsule* single = nullptr; // "Jump to answer" or "Mark read"
    QuestionForm* form = nullptr;
    PlanCard* plan = nullptr;
};

// The content of `kind` for the card; a kind without its builder fails to compile.
Parts build(SessionCardText::Content kind, const Input& in);

} // namespace SessionRowContent
} // namespace velquist
