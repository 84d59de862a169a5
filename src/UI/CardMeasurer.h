#pragma once

#include "Core/SessionCardText.h"
#include "Platform/Clock.h"
#include "UI/CardColumn.h"
#include "UI/NotchMotion.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

class QWidget;

namespace velquist {

struct SessionCard;
class SessionCardList;
class SessionRowSource;

// The heights of the open list's cards, a height per card kept by its key in the card list, and
// where they stand in the list's column. A new card's height is guessed from the last card measured
// with its kind of content and measured over the next frames, a share of them per frame, within a
// time budget; a changed card without a row keeps its height until it comes near the view. Only
// numbers and the row source's measuring: the list decides when, and which rows are in use.
class CardMeasurer
{
  public:
    using Key = std::uint32_t;
    // What the list knows of one card besides its value.
    struct Entry
    {
        // The card list holds a card of this key.
        bool used = false;
        std::size_t index = 0;
        int height = 0;
        // Never measured: the height is a guess from cards like it.
        bool guessed = true;
        // The value changed since the height was measured.
        bool stale = false;
        // It changed while it had no row: it is measured when it comes near the view.
        bool late = false;
    };
    // Cards measured without a row per frame, after the cards in view.
    static constexpr int kMeasuresPerFrame = 200;
    // The most time a frame gives to measuring them.
    static constexpr std::chrono::milliseconds kMeasuringPerFrame{3};
    // How long after the list is shown they wait: the panel's opening, whose frames the user
    // watches, is left to the cards in view.
    static constexpr std::chrono::milliseconds kMeasuringAfterShown{NotchMotion::kDurationMs};

    // A card's row in use, or null.
    using RowOf = std::function<QWidget*(Key)>;

    // Without a clock the measuring is counted, not timed, and never waits.
    CardMeasurer(const SessionCardList& cards, SessionRowSource& rows, const Clock* clock);

    CardColumn& column() { return m_column; }
    const CardColumn& column() const { return m_column; }
    const Entry& entry(Key key) const { return m_entries[key]; }
    bool holds(Key key) const { return key < m_entries.size() && m_entries[key].used; }

    // The card list's keys run below `limit`.
    void setKeyLimit(std::size_t limit) { m_entries.resize(limit); }
    // The card of `key` left the list.
    void forget(Key key);
    // The card of `key` came or changed; `hasRow`: a row in use shows the change now and is measured
    // as it is placed.
    void noteChanged(Key key, bool hasRow);
    // The cards in list order: each stands at its place with the height it has.
    void restack(const std::vector<Key>& order);

    // Measures one card (from its row when it has one, at `width`) and notes its height; returns
    // how far the cards below the viewport's first card (`firstInView`) moved because a guess was
    // wrong.
    int measure(Key key, QWidget* row, int width, int firstInView);
    // Measures up to `most` of the cards waiting, within kMeasuringPerFrame when `timed`; returns
    // the cards' movement as measure() does.
    int measureSome(int most, bool timed, int width, int firstInView, const RowOf& rowOf);
    std::size_t unmeasuredCount() const { return m_toMeasure.size(); }

    // The cards waiting wait `delay` from now (the panel is opening).
    void holdOff(std::chrono::milliseconds delay);
    // How long until the next measuring, at least `frame`.
    std::chrono::milliseconds nextDelay(std::chrono::milliseconds frame) const;

  private:
    int guess(const SessionCard& card) const;

    const SessionCardList& m_cards;
    SessionRowSource& m_rows;
    const Clock* m_clock;
    // By the card list's key.
    std::vector<Entry> m_entries;
    CardColumn m_column;
    // Cards whose height is to be measured without a row.
    std::set<Key> m_toMeasure;
    // The last measured height of a card of each kind of content, the guess for cards not yet
    // measured.
    std::map<SessionCardText::Content, int> m_guesses;
    // Until then the cards without a row wait to be measured.
    Clock::Monotonic m_measuringFrom{};
};

} // namespace velquist
