#pragma once

#include "UI/SessionRow.h"
#include "UI/SessionRowSource.h"

#include <deque>
#include <memory>
#include <utility>

namespace velquist {

// Makes the expanded list's rows: SessionRows, updated in place and handed from card to card.
// Measures a card without a row of the list's by laying out a row of its own that nobody sees,
// and keeps the heights of the last shapes it measured, so the cards of many quiet sessions are
// measured once.
class SessionRowFactory final : public SessionRowSource
{
  public:
    explicit SessionRowFactory(SessionRowContext context);
    ~SessionRowFactory() override;

    QWidget* makeRow(const SessionCard& card) override;
    void updateRow(QWidget* row, const SessionCard& card) override;
    void setRowPanelVisible(QWidget* row, bool visible) override;
    // Each card keeps room around it for its glow.
    int rowMargin() const override { return CardFrame::kGlowMargin; }
    int measure(const SessionCard& card, int width) override;
    bool holdsInput(const QWidget* row) const override;

    // How many cards were laid out to be measured (the others were known by their shape).
    int layoutsMeasured() const { return m_layouts; }

  private:
    SessionRowContext m_context;
    std::unique_ptr<SessionRow> m_measurer;
    struct Known
    {
        SessionRow::Shape shape;
        int width = 0;
        int height = 0;
    };
    // Newest first, bounded.
    std::deque<Known> m_known;
    int m_layouts = 0;
};

} // namespace velquist
