#include "UI/CardMeasurer.h"

#include "Core/SessionCardList.h"
#include "UI/RowHeight.h"
#include "UI/SessionRowSource.h"

#include <algorithm>
#include <type_traits>

namespace velquist {

static_assert(std::is_same_v<SessionCardList::Key, CardMeasurer::Key>);

CardMeasurer::CardMeasurer(const SessionCardList& cards, SessionRowSource& rows, const Clock* clock)
    : m_cards(cards), m_rows(rows), m_clock(clock)
{
}

int CardMeasurer::guess(const SessionCard& card) const
{
    if (const auto found = m_guesses.find(card.content); found != m_guesses.end())
        return found->second;
    if (const auto found = m_guesses.find(SessionCardText::Content::none); found != m_guesses.end())
        return found->second;
    return m_guesses.empty() ? 60 + 2 * m_rows.rowMargin() : m_guesses.begin()->second;
}

void CardMeasurer::forget(Key key)
{
    m_entries[key] = Entry{};
    m_toMeasure.erase(key);
}

void CardMeasurer::noteChanged(Key key, bool hasRow)
{
    Entry& entry = m_entries[key];
    if (!entry.used) {
        entry.used = true;
        entry.height = guess(*m_cards.card(key));
    } else {
        entry.stale = true;
    }
    // A new card is measured from its value over the next frames. A card measured before keeps its
    // height until it comes near the view: with many sessions at work, most changes are to cards
    // nobody sees, and the next one may come before anybody scrolls there.
    if (hasRow)
        return;
    if (entry.guessed)
        m_toMeasure.insert(key);
    else
        entry.late = true;
}

void CardMeasurer::restack(const std::vector<Key>& order)
{
    std::vector<int> heights;
    heights.reserve(order.size());
    for (std::size_t index = 0; index < order.size(); ++index) {
        Entry& entry = m_entries[order[index]];
        entry.index = index;
        heights.push_back(entry.height);
    }
    m_column.setHeights(std::move(heights));
}

int CardMeasurer::measure(Key key, QWidget* row, int width, int firstInView)
{
    Entry& entry = m_entries[key];
    const SessionCard* card = m_cards.card(key);
    int height = -1;
    if (row)
        height = rowHeight(*row, width);
    else if (card)
        height = m_rows.measure(*card, width);
    m_toMeasure.erase(key);
    if (height < 0)
        return 0;
    // Measured for the first time, or after a change it was not measured for.
    const bool late = entry.guessed || entry.late;
    entry.guessed = false;
    entry.stale = false;
    entry.late = false;
    if (card)
        m_guesses[card->content] = height;
    const int moved = height - entry.height;
    if (moved == 0)
        return 0;
    entry.height = height;
    m_column.setHeight(entry.index, height);
    // A card above the view whose height was only guessed, or is measured long after it changed,
    // moves what the user sees unless the view moves with it; a card whose row showed its change
    // moves the cards below it at once, as it always did.
    return late && int(entry.index) < firstInView ? moved : 0;
}

int CardMeasurer::measureSome(int most, bool timed, int width, int firstInView, const RowOf& rowOf)
{
    if (m_toMeasure.empty())
        return 0;
    const Clock::Monotonic started = m_clock ? m_clock->monotonic() : Clock::Monotonic{};
    int shift = 0;
    int measured = 0;
    while (!m_toMeasure.empty() && measured < most) {
        // A frame's share of the work, however costly the cards.
        if (timed && m_clock && measured > 0 && m_clock->monotonic() - started > kMeasuringPerFrame)
            break;
        const Key key = *m_toMeasure.begin();
        m_toMeasure.erase(m_toMeasure.begin());
        ++measured;
        if (m_entries[key].used)
            shift += measure(key, rowOf(key), width, firstInView);
    }
    return shift;
}

void CardMeasurer::holdOff(std::chrono::milliseconds delay)
{
    if (m_clock)
        m_measuringFrom = m_clock->monotonic() + delay;
}

std::chrono::milliseconds CardMeasurer::nextDelay(std::chrono::milliseconds frame) const
{
    if (!m_clock)
        return frame;
    const auto now = m_clock->monotonic();
    if (now >= m_measuringFrom)
        return frame;
    return std::max(frame, std::chrono::ceil<std::chrono::milliseconds>(m_measuringFrom - now));
}

} // namespace velquist
