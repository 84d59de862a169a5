#include "UI/RowPlacer.h"

#include "Core/SessionCardList.h"
#include "UI/CardScrollArea.h"
#include "UI/SessionRowSource.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace velquist {

RowPlacer::RowPlacer(SessionCardList& cards, SessionRowSource& rows, CardScrollArea& scroll,
                     const Clock* clock, const Layout& layout)
    : m_cards(cards), m_rows(rows), m_scroll(scroll), m_layout(layout), m_measurer(cards, rows, clock),
      m_recycler(rows, *scroll.box(), layout.spareRows)
{
}

int RowPlacer::rowWidth() const
{
    return m_layout.width - 2 * rowX();
}

int RowPlacer::rowX() const
{
    return m_layout.paddingX - m_rows.rowMargin();
}

QRect RowPlacer::placeOf(std::size_t index) const
{
    const CardColumn& column = m_measurer.column();
    return QRect(rowX(), column.top(index), rowWidth(), column.height(index));
}

void RowPlacer::syncCards()
{
    const SessionCardList::Update update = m_cards.update();
    m_measurer.setKeyLimit(m_cards.keyLimit());
    for (const Key key : update.removed) {
        m_measurer.forget(key);
        if (QWidget* row = m_recycler.leave(key))
            m_recycler.release(row);
    }
    for (const Key key : update.changed) {
        // A row in use shows the new value now and is measured as it is placed.
        QWidget* row = m_recycler.find(key);
        m_measurer.noteChanged(key, row != nullptr);
        if (row)
            m_rows.updateRow(row, *m_cards.card(key));
    }
    // Unless reordered, the order is the one this list took last time. The exception, a list that
    // lost the card list to another and took it back once it had emptied, shows in the length.
    if (update.reordered || m_cards.order().size() != m_order.size()) {
        m_order = m_cards.order();
        m_measurer.restack(m_order);
    }
}

std::pair<std::size_t, std::size_t> RowPlacer::windowRows() const
{
    // Before the scrolling area is laid out its viewport may be any height: the list's cap is as
    // much as it can show.
    const int shown = std::max(m_scroll.viewport()->height(), m_layout.mostShown);
    const int scrollY = m_scroll.scrollY();
    return m_measurer.column().rowsWithin(scrollY - m_layout.keptAround,
                                          scrollY + shown + m_layout.keptAround);
}

int RowPlacer::firstInView() const
{
    const int scrollY = m_scroll.scrollY();
    return int(m_measurer.column().rowsWithin(scrollY, scrollY).first);
}

int RowPlacer::measure(Key key, int first)
{
    return m_measurer.measure(key, m_recycler.find(key), rowWidth(), first);
}

void RowPlacer::measureSome(int most, bool timed)
{
    const int shift = m_measurer.measureSome(most, timed, rowWidth(), firstInView(),
                                             [this](Key key) { return m_recycler.find(key); });
    m_scroll.scrollBy(shift);
}

bool RowPlacer::place(const std::function<void()>& settle)
{
    if (m_placing) {
        m_placeAgain = true;
        return false;
    }
    m_placing = true;
    // Rows measured in view may change the heights the window was found with, and a guess found
    // wrong above the view scrolls it: a few rounds settle both.
    std::pair<std::size_t, std::size_t> window{0, 0};
    // Rows whose cards left the window, for the cards that came into it: a jump across the list
    // hands every row on rather than making new ones.
    std::vector<QWidget*> free;
    for (int round = 0; round < 4; ++round) {
        m_placeAgain = false;
        window = windowRows();
        std::vector<Key> leaving;
        for (const auto& [key, row] : m_recycler.live()) {
            const std::size_t index = m_measurer.entry(key).index;
            if ((index < window.first || index >= window.second) && !m_rows.holdsInput(row))
                leaving.push_back(key);
        }
        for (const Key key : leaving)
            free.push_back(m_recycler.leave(key));
        const int first = firstInView();
        int shift = 0;
        for (std::size_t index = window.first; index < window.second; ++index) {
            const Key key = m_order[index];
            const CardMeasurer::Entry& entry = m_measurer.entry(key);
            bool fresh = false;
            if (!m_recycler.contains(key)) {
                QWidget* row = nullptr;
                if (!free.empty()) {
                    // The row that left this place, if one did, so it stays where it stands and only
                    // what changed in it is painted again: when newer cards push the list down, each
                    // row in view takes the card that came to its place.
                    const QRect place = placeOf(index);
                    auto found = std::find_if(free.begin(), free.end(), [&place](const QWidget* each) {
                        return each->geometry() == place;
                    });
                    if (found == free.end())
                        found = std::prev(free.end());
                    row = *found;
                    free.erase(found);
                    m_rows.updateRow(row, *m_cards.card(key));
                } else {
                    row = m_recycler.take(*m_cards.card(key));
                }
                m_recycler.use(key, row);
                fresh = true;
            }
            if (fresh || entry.guessed || entry.stale || m_measureLive)
                shift += measure(key, first);
        }
        // A row kept out of view for what the user does in it is measured as the others.
        for (const auto& [key, row] : m_recycler.live()) {
            const CardMeasurer::Entry& entry = m_measurer.entry(key);
            const bool outside = entry.index < window.first || entry.index >= window.second;
            if (outside && (m_measureLive || entry.guessed || entry.stale))
                shift += measure(key, first);
        }
        m_measureLive = false;
        m_scroll.setContentHeight(int(std::ceil(m_measurer.column().contentHeight())));
        m_scroll.scrollBy(shift);
        if (!m_placeAgain && shift == 0 && windowRows() == window)
            break;
    }
    for (QWidget* row : free)
        m_recycler.release(row);
    for (const auto& [key, row] : m_recycler.live()) {
        const QRect place = placeOf(m_measurer.entry(key).index);
        if (row->geometry() != place)
            row->setGeometry(place);
        if (row->isHidden())
            row->show();
    }
    m_recycler.stackInOrder(rows());
    settle();
    m_placing = false;
    return true;
}

void RowPlacer::tellSeen(bool panelVisible)
{
    // A row scrolled out of the list is as unseen as one in a hidden panel; only the rows in use
    // are looked at.
    std::unordered_set<QWidget*> seen;
    if (panelVisible) {
        for (const auto& [key, row] : m_recycler.live()) {
            if (m_scroll.shows(row))
                seen.insert(row);
        }
    }
    m_recycler.tellSeen(seen);
}

std::vector<QWidget*> RowPlacer::rows() const
{
    return m_recycler.inOrder([this](Key key) { return m_measurer.entry(key).index; });
}

QWidget* RowPlacer::row(const std::string& id) const
{
    const std::optional<Key> key = m_cards.keyOf(id);
    return key ? m_recycler.find(*key) : nullptr;
}

std::optional<QRect> RowPlacer::cardPlace(const std::string& id) const
{
    const std::optional<Key> key = m_cards.keyOf(id);
    if (!key || !m_measurer.holds(*key))
        return std::nullopt;
    return placeOf(m_measurer.entry(*key).index);
}

} // namespace velquist
