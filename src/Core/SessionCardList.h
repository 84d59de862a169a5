#pragma once

#include "Core/SessionCard.h"

#include <QObject>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velquist {

class SessionStore;
struct SessionChange;

// The open panel's list as values: a card per displayed session, in the store's display order,
// and what its footer says (how many sessions the silence rules hide and whether they are shown).
// It notes which sessions the store touched and takes them in only when its view asks, so a list
// nobody looks at costs a note per change. One view reads it at a time: the last to attach.
// Main thread.
class SessionCardList final : public QObject
{
    Q_OBJECT
  public:
    explicit SessionCardList(SessionStore& store, QObject* parent = nullptr);
    ~SessionCardList() override;

    // What one update changed.
    struct Update
    {
        // Cards that came or whose value changed, in display order.
        std::vector<std::string> changed;
        // Cards that went.
        std::vector<std::string> removed;
        bool reordered = false;
    };

    // Makes `view` the one reader; its first update tells every card as changed.
    void attach(const void* view);
    bool isReader(const void* view) const { return view && view == m_reader; }
    // Takes in what the store changed since the last update.
    Update update();
    // Whether the store changed since the last update.
    bool hasPending() const { return m_dirtyAll || !m_dirty.empty(); }

    // The cards' ids in display order, as of the last update, and one card: a card that changed is
    // made when it is read, from its session as the store holds it then.
    const std::vector<std::string>& order() const { return m_order; }
    const SessionCard* card(const std::string& id) const;

    // How many live sessions the silence rules hide, and whether the list shows them anyway.
    int hiddenCount() const;
    bool revealsHidden() const;
    void setRevealsHidden(bool reveals);
    // Nothing to list and nothing hidden.
    bool isEmpty() const;

  Q_SIGNALS:
    // The store changed since the last update.
    void changed();

  private:
    void note(const SessionChange& change);

    SessionStore& m_store;
    const void* m_reader = nullptr;
    // A card, and whether its session changed since it was made: an update only notes that, and the
    // card is made again when it is read. With many sessions at work most changed cards are far
    // from the view, and are read only once they come near it.
    struct Slot
    {
        std::unique_ptr<SessionCard> card;
        bool outdated = false;
        // The session's last write as of the last update, kept beside the card: most sessions an
        // update looks at were written since, which this tells without reading the card.
        Clock::WallTime updatedAt;
    };
    // The cards live apart from the table's nodes, which stay small: an update looks up every card
    // the store touched, and a walk through small nodes stays in the cache.
    mutable std::unordered_map<std::string, Slot> m_cards;
    std::vector<std::string> m_order;
    std::unordered_set<std::string> m_dirty;
    bool m_dirtyAll = true;
};

} // namespace velquist
