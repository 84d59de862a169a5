#pragma once

#include "Core/SessionCard.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velquist {

class SessionStore;
struct Session;
struct SessionChange;

// The open panel's list as values: a card per displayed session, in the store's display order,
// and what its footer says (how many sessions the silence rules hide and whether they are shown).
// It notes which sessions the store touched and takes them in only when its view asks, so a list
// nobody looks at costs a note per change. One view reads it at a time: the last to attach.
// Main thread.
//
// Each card has a key, a small number its view may index by: an update over thousands of cards
// then follows numbers rather than hashing and comparing session ids. A key stays with its card
// while the card is listed; the key of a card that went is given to another only after the next
// update.
class SessionCardList final : public QObject
{
    Q_OBJECT
  public:
    using Key = std::uint32_t;

    explicit SessionCardList(SessionStore& store, QObject* parent = nullptr);
    ~SessionCardList() override;

    // What one update changed.
    struct Update
    {
        // Cards that came or whose value changed, in display order.
        std::vector<Key> changed;
        // Cards that went; their ids can still be read until the next update.
        std::vector<Key> removed;
        bool reordered = false;
    };

    // Makes `view` the one reader; its first update tells every card as changed.
    void attach(const void* view);
    bool isReader(const void* view) const { return view && view == m_reader; }
    // Takes in what the store changed since the last update.
    Update update();
    // Whether the store changed since the last update.
    bool hasPending() const { return m_pending; }

    // The cards' keys in display order, as of the last update.
    const std::vector<Key>& order() const { return m_order; }
    // Every key is below this.
    std::size_t keyLimit() const { return m_slots.size(); }
    // A listed card's key, by its session's id.
    std::optional<Key> keyOf(const std::string& id) const;
    const std::string& id(Key key) const { return m_slots[key].id; }
    // One card: a card that changed is made when it is read, from its session as the store holds it
    // then. None for a key or id not listed.
    const SessionCard* card(Key key) const;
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
    Key place(const Session& session);
    void release(Key key);

    // A card, and whether its session changed since it was made: an update only notes that, and the
    // card is made again when it is read. With many sessions at work most changed cards are far
    // from the view, and are read only once they come near it.
    struct Slot
    {
        std::unique_ptr<SessionCard> card;
        std::string id;
        // The session in the store's table when it was last seen listed; its node stays put while
        // the session lives.
        const Session* session = nullptr;
        // The session's last write as of the last update, kept beside the card: most sessions an
        // update looks at were written since, which this tells without reading the card.
        Clock::WallTime updatedAt;
        // The update that last found it listed.
        std::uint64_t seen = 0;
        bool listed = false;
        bool outdated = false;
        // The store touched its session since the last update and did not give it a later date (it
        // let the session go, or the clock went back): the update looks at the card whatever the
        // date says.
        bool noted = false;
    };

    SessionStore& m_store;
    const void* m_reader = nullptr;
    mutable std::vector<Slot> m_slots;
    std::unordered_map<std::string, Key> m_keys;
    // Where each listed card's session stands in the store's table, so an update finds a card from
    // the session without hashing its id. A session that went may leave its place to a newer one;
    // the store touches every session it lets go, so only a touched card's place is checked by id.
    std::unordered_map<const Session*, Key> m_places;
    std::vector<Key> m_free;
    std::vector<Key> m_released;
    std::vector<Key> m_order;
    std::uint64_t m_updates = 0;
    bool m_pending = true;
    // Every card is to be looked at: the reader is new, or the store changed every session.
    bool m_lookAtAll = true;
};

} // namespace velquist
