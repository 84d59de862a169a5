#pragma once

#include "UI/CardMeasurer.h"
#include "UI/RowRecycler.h"

#include <QRect>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace velquist {

class CardScrollArea;
class Clock;
class SessionCardList;
class SessionRowSource;

// Which cards of the open list have a row, and where the rows stand in its scrolling area: the
// cards' heights and column (CardMeasurer), the rows in use and spare (RowRecycler) and the cards'
// order as the list last took it. Placing finds the cards within a margin around the view, hands
// the rows of the cards that left it to the cards that came into it, measures the rows that are
// new, guessed or changed, and sets each row at its card's place; when a guess above the view was
// wrong the view moves with the card it showed. The list decides when to place and to measure.
class RowPlacer
{
  public:
    using Key = CardMeasurer::Key;

    // How the rows sit in the scrolling area, in lines.
    struct Layout
    {
        // The area's width, and the cards' distance from its sides.
        int width = 0;
        int paddingX = 0;
        // How far around the view rows are kept, above and below it.
        int keptAround = 0;
        // As much as the view can show: its height before the area is laid out.
        int mostShown = 0;
        // How many rows out of use are kept for the next cards to come into view.
        std::size_t spareRows = 0;
    };

    RowPlacer(SessionCardList& cards, SessionRowSource& rows, CardScrollArea& scroll, const Clock* clock,
              const Layout& layout);

    CardMeasurer& measurer() { return m_measurer; }
    const CardMeasurer& measurer() const { return m_measurer; }
    std::size_t cardCount() const { return m_order.size(); }
    bool isEmpty() const { return m_order.empty(); }

    // Takes in what changed in the card list: rows of cards that left go, rows in use show their
    // card's new value.
    void syncCards();
    // Places the rows (see the class); `settle` runs once they stand, before placing ends. A call
    // made while placing (the area scrolled or grew meanwhile) makes the placing run another round
    // instead, and returns false.
    bool place(const std::function<void()>& settle);
    // The rows in use changed size: the next placing measures every one of them.
    void measureRowsInUse() { m_measureLive = true; }
    // Measures up to `most` cards without a row (see CardMeasurer::measureSome), keeping the view
    // on the card it shows.
    void measureSome(int most, bool timed);
    // Tells the rows in use whether they are seen: those in view, while the panel is visible.
    void tellSeen(bool panelVisible);
    // Lays out the rows in use now, not when they are next shown.
    void layOutRows() { m_recycler.layOutRows(); }

    // The rows in use in list order, and the row of one session (none while it has no row).
    std::vector<QWidget*> rows() const;
    QWidget* row(const std::string& id) const;
    // Where a card stands in the scrolling content (its row's margin included); none for a card the
    // list does not hold.
    std::optional<QRect> cardPlace(const std::string& id) const;

  private:
    int rowWidth() const;
    int rowX() const;
    QRect placeOf(std::size_t index) const;
    // The cards within the kept margin around the view, by their place in the list.
    std::pair<std::size_t, std::size_t> windowRows() const;
    // The first card in view, by its place in the list.
    int firstInView() const;
    // Measures one card (from its row when it has one); see CardMeasurer::measure.
    int measure(Key key, int first);

    SessionCardList& m_cards;
    SessionRowSource& m_rows;
    CardScrollArea& m_scroll;
    Layout m_layout;
    CardMeasurer m_measurer;
    RowRecycler m_recycler;
    std::vector<Key> m_order;
    bool m_placing = false;
    bool m_placeAgain = false;
    bool m_measureLive = false;
};

} // namespace velquist
