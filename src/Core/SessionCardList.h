#pragma once

#include "Core/SessionCard.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velquist {

class SessionStore;
struct Session;
struct SessionChange;

// The open panel's list as values: a card per displayed session, in the store's display order,
// and what its footer says (how many sessions the silence rules hide and whether they are shown).
// It notes which sessions the store touched and takes them in only when its view asks, so a list
// nobody looks at costs a note per change; an update looks only at the sessions noted since the
// last, and places the ones that moved by the rank and date each card keeps. One view reads it at
// a time: the last to attach. Main thread.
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
    // An update that looks at the noted sessions only.
    void followNoted(Update& update);
    // An update that walks the store's whole display order.
    void lookAtAll(Update& update);
    // Whether `first`'s card comes before `second`'s, by the rank, date and id their cards hold.
    bool precedes(Key first, Key second) const;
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
        // The session's last write and its rank in the display order as of the last update, kept
        // beside the card: most sessions an update looks at were written since, which the date
        // tells without reading the card, and the two place the card in the order.
        Clock::WallTime updatedAt;
        int rank = 0;
        // The update that last found it listed.
        std::uint64_t seen = 0;
        bool listed = false;
        bool outdated = false;
        // Its place in the order is being found again, during an update.
        bool moving = false;
        // The store touched it since the last update: its key is in `m_notedKeys`.
        bool noted = false;
    };
    // Forgets what was noted since the last update.
    void clearNoted();

    SessionStore& m_store;
    const void* m_reader = nullptr;
    mutable std::vector<Slot> m_slots;
    std::unordered_map<std::string, Key> m_keys;
    // Where each listed card's session stands in the store's table, so a walk of the whole order
    // finds a card from the session before hashing its id. A session that went may leave its place
    // to a newer one: the walk checks the id.
    std::unordered_map<const Session*, Key> m_places;
    // What the store touched since the last update, up to kMostNoted in all; past it the update
    // looks at all: the keys of listed cards (a note costs a lookup, not a copy of the id), and the
    // ids of sessions not listed.
    std::vector<Key> m_notedKeys;
    std::unordered_set<std::string> m_notedIds;
    static constexpr std::size_t kMostNoted = 1024;
    std::vector<Key> m_free;
    std::vector<Key> m_released;
    std::vector<Key> m_order;
    std::uint64_t m_updates = 0;
    bool m_pending = true;
    // Every card is to be looked at: the reader is new, the store changed every session, or more
    // sessions than are noted.
    bool m_lookAtAll = true;
};

} // namespace velquist
