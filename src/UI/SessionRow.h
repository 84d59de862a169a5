#pragma once

#include "Actions/ControlAction.h"
#include "Core/JumpNote.h"
#include "Core/SessionCard.h"
#include "UI/CardFrame.h"
#include "UI/CardShape.h"
#include "UI/SessionRowContent.h"

#include <QColor>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAbstractButton;
class QLabel;
class QMenu;
class QThreadPool;
class QVBoxLayout;

namespace velquist {

class AttentionCoordinator;
class CardActions;
class FocusReturn;
class DemoPressSource;
class ElidedLabel;
class PlanCard;
class QuestionForm;
class SecondaryCapsule;
class SessionRowHeader;
class SplitCapsule;
class SpringValue;
class ToolDetailView;

// What a session row reaches outside itself. The actions, ticker and pool must outlive the row.
struct SessionRowContext
{
    CardActions& actions;
    ViewTicker& ticker;
    // Where a tool detail looks at the file a write would replace.
    QThreadPool& workers;
    // Brings a session's terminal forward, calling `note` (on the main thread, maybe later) when the
    // jump cannot reach the session's terminal or its tab; unset does nothing.
    std::function<void(const Session&, std::function<void(JumpNote)> note)> jump;
    // What the plan card's feedback field needs to take the keyboard and keep the panel open;
    // either may be null.
    AttentionCoordinator* coordinator = nullptr;
    FocusReturn* focusReturn = nullptr;
    // The desktop asks for less motion: no breathing accent, and the demonstration's press is
    // shown without its spring.
    std::function<bool()> reduceMotion;
    // The introduction, whose press on the demonstration's Allow the demonstration's row draws;
    // null: never pressed. Must outlive the row.
    const DemoPressSource* demoPress = nullptr;
};

// The card of one session in the expanded list: its mark, folder, pills, elapsed time, context
// gauge, status line and subagents, and what it waits for: the tool detail with Deny, Allow (and
// its menu) and Jump, a plan card, a question form, "Jump to answer" or "Mark read". A tap on the
// card marks it read and jumps to the terminal, and a line below says why a jump fell short; its
// context menu hides sessions like it.
//
// Updated in place from each new value of its card (keyed by session id): while the request it shows
// stays the same, a half-picked form or an open feedback field survives. Every decision goes
// through the card actions, and only for the request the session still shows: a control of a
// request settled elsewhere sends nothing and the row shows the session as it stands.
class SessionRow : public CardFrame
{
    Q_OBJECT
  public:
    SessionRow(const SessionCard& card, const SessionRowContext& context, QWidget* parent = nullptr);
    ~SessionRow() override;

    // A card of another session makes the row start afresh for it (the list hands rows on).
    void setCard(const SessionCard& card);
    const SessionCard& card() const { return m_card; }
    const Session& session() const { return m_card.session; }
    // Whether the list holding the row is on screen (the breathing accent and the working icon's
    // turn run only then).
    void setPanelVisible(bool visible);
    bool isPanelVisible() const { return m_panelVisible; }
    // A row that is never shown, only laid out to be measured: nothing in it can be pressed.
    void setPressable(bool pressable) { m_pressable = pressable; }

    // What the card offers below its status line.
    using Content = SessionCardText::Content;

    // The row's controls, for the list's keyboard handling and for tests; null when not shown.
    QAbstractButton* denyButton() const;
    SplitCapsule* allowControl() const { return m_allow; }
    QAbstractButton* jumpButton() const;
    QAbstractButton* jumpToAnswerButton() const;
    QAbstractButton* markReadButton() const;
    QuestionForm* questionForm() const { return m_form; }
    PlanCard* planCard() const { return m_plan; }
    ToolDetailView* toolDetail() const { return m_toolDetail; }
    QLabel* alwaysAllowNote() const { return m_alwaysAllowNote; }
    QString statusText() const;
    // Why the last jump fell short, shown on a line of its own below the request; empty when none.
    QString noteText() const;
    // The silence menu as the card's context menu shows it.
    QMenu* makeSilenceMenu(QWidget* parent);
    // Whether the row holds what the user is doing in it: picks in its form, a feedback text being
    // written, or the keyboard.
    bool holdsInput() const;

    // What a card's height depends on (see CardShape).
    using Shape = CardShape;
    static Shape shapeOf(const SessionCard& card) { return CardShape::of(card); }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void refresh();
    void rebuildContent();
    void take(const SessionRowContent::Parts& parts);
    void send(const ControlAction& action);
    void markReadAndJump();
    void jumpOnly();
    QColor signal() const;
    bool isDemo() const;
    // The demonstration's press as the introduction plays it, drawn on the Allow control.
    bool demoPressed() const;
    void followDemoPress(bool animated);

    SessionCard m_card;
    SessionRowContext m_context;
    bool m_panelVisible = true;
    bool m_pressable = true;
    bool m_pressed = false;
    // Why the last jump fell short, until the session moves on.
    std::optional<JumpNote> m_jumpNote;

    std::unique_ptr<SessionRowHeader> m_header;
    QVBoxLayout* m_contentLayout;
    ElidedLabel* m_note;
    QWidget* m_content = nullptr;
    Content m_shownContent = Content::none;
    // What the shown content was built for: a new request or inquiry, or another session,
    // rebuilds it.
    SessionStatus m_contentStatus;
    std::string m_contentSession;

    ToolDetailView* m_toolDetail = nullptr;
    QLabel* m_alwaysAllowNote = nullptr;
    SecondaryCapsule* m_deny = nullptr;
    SplitCapsule* m_allow = nullptr;
    // 0 to 1: how far the Allow control shows the demonstration's press.
    std::unique_ptr<SpringValue> m_demoPress;
    SecondaryCapsule* m_jump = nullptr;
    SecondaryCapsule* m_single = nullptr; // "Jump to answer" or "Mark read"
    QuestionForm* m_form = nullptr;
    PlanCard* m_plan = nullptr;
};

} // namespace velquist
