#pragma once

#include "Core/SessionCard.h"

class QWidget;

namespace velquist {

// Makes and refreshes the session list's rows. The list keeps rows only for the cards in view and
// hands a row it no longer needs to another card, so a row may be told a card of another session.
class SessionRowSource
{
  public:
    virtual ~SessionRowSource() = default;
    // A new row that shows `card`; the list takes ownership.
    virtual QWidget* makeRow(const SessionCard& card) = 0;
    // Shows `card` in a row that this source made: a changed value of the card it shows, or the
    // card of another session, for which the row starts afresh.
    virtual void updateRow(QWidget* row, const SessionCard& card) = 0;
    // Tells a row that this source made whether the list holding it is on screen, so it can stop
    // animating while nobody sees it.
    virtual void setRowPanelVisible(QWidget*, bool) {}
    // The clear margin each row keeps around its visible card (for a glow); the list lays the
    // cards, not the margins, at its spacing and padding.
    virtual int rowMargin() const { return 0; }
    // How tall a row showing `card` is at `width` (its margin included), without a row of the
    // list's; negative when only a row laid out can tell.
    virtual int measure(const SessionCard&, int) { return -1; }
    // Whether a row holds what the user is doing in it (picks, a text being typed, the keyboard),
    // which would be lost with the row: the list keeps such a row even out of view.
    virtual bool holdsInput(const QWidget*) const { return false; }
};

} // namespace velquist
