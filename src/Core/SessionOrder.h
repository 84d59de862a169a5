#pragma once

#include "Core/Session.h"
#include "Platform/Clock.h"

#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace velquist {

// The store's sessions in display order, kept as each one enters and leaves the table: asking
// first, then working, done, idle, ended; newer first within a rank; the id breaks ties. Each
// session's place is remembered, so taking it out needs no search (whose walk down the tree to an
// old key misses the cache at every step); and the order tells which session goes first when the
// table is full.
class SessionOrder
{
  public:
    enum Rank : int { asking = 0, working = 1, done = 2, idle = 3, ended = 4 };
    static int rankOf(const SessionStatus& status);

    // A session's place in the order.
    struct Key
    {
        int rank;
        Clock::WallTime updatedAt;
        // The session in the table (its node stays put while it is there), whose id breaks ties.
        // None in a key that only marks a place: it comes before every session of its rank and time.
        const Session* session = nullptr;
        const std::string& id() const { return session->id; }
        bool operator<(const Key& other) const;
    };
    using Keys = std::set<Key>;
    using Node = Keys::node_type;

    const Keys& keys() const { return m_keys; }

    // Places `session`, as the table holds it, by its status and date; `node`, handed back by
    // extract(), is reused rather than allocated again.
    void insert(const Session& session, Node node = {});
    // Takes `session` out of the order and hands back its node; its place stays known (for the
    // next insert) until forget().
    Node extract(const Session& session);
    // The session left the table.
    void forget(const Session& session) { m_places.erase(&session); }

    // The session that goes next for want of room: ended first; then idle and finished alike, the
    // one untouched longest (idle on a tie); working last; never one that asks for the user, nor a
    // demonstration.
    std::optional<std::string> evictionVictim() const;

  private:
    // The oldest non-demonstration key of a rank, the lowest id among equally old ones.
    const Key* oldestOfRank(int rank) const;

    Keys m_keys;
    // Every session of the table has an entry; its key is in the order except between extract()
    // and insert().
    std::unordered_map<const Session*, Keys::const_iterator> m_places;
};

} // namespace velquist
