#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QWidget;

namespace velquist {

struct SessionCard;
class SessionRowSource;

// The row widgets of the open list: the rows in use by card key, a few out of use (hidden) for the
// next cards to come into view, and which rows were last told that they are seen. Rows are made by
// the row source as children of the list's box, and handed from a card that leaves the view to one
// that enters it rather than made again.
class RowRecycler
{
  public:
    using Key = std::uint32_t;

    RowRecycler(SessionRowSource& source, QWidget& box, std::size_t spareRows);

    const std::unordered_map<Key, QWidget*>& live() const { return m_live; }
    // The row of a card in use; null when it has none.
    QWidget* find(Key key) const;
    bool contains(Key key) const { return m_live.contains(key); }
    // `row` shows the card of `key` from now on.
    void use(Key key, QWidget* row) { m_live.emplace(key, row); }
    // Takes the card's row out of use and returns it; null when it had none.
    QWidget* leave(Key key);

    // A row that shows `card`: a spare one, else a new one (told it is not seen until it is found
    // in view, as the spare rows were told when they left it).
    QWidget* take(const SessionCard& card);
    // A row out of use: hidden and kept as a spare, or deleted once there are enough.
    void release(QWidget* row);

    // The rows in use in list order, each card's place given by `place`.
    std::vector<QWidget*> inOrder(const std::function<std::size_t(Key)>& place) const;
    // Stacks the rows of `inOrder` (in list order) so that a later card lies over the one before.
    void stackInOrder(const std::vector<QWidget*>& inOrder);
    // Lays out the rows in use now, not when they are next shown.
    void layOutRows();

    // Tells the rows of `seen` that they are seen, and those told so before that are not now.
    void tellSeen(const std::unordered_set<QWidget*>& seen);

  private:
    void tell(QWidget* row, bool seen);

    SessionRowSource& m_source;
    QWidget& m_box;
    std::size_t m_spareRows;
    std::unordered_map<Key, QWidget*> m_live;
    std::vector<QWidget*> m_spare;
    std::unordered_set<QWidget*> m_toldSeen;
};

} // namespace velquist
