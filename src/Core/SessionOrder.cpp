/*
 * Keeps the table's sessions in a std::set of keys sorted by rank, then newest first, then by id.
 * A map from each session's address to its set iterator lets extract() take a node out without a
 * search, and insert() reuses that node. The same order picks eviction victims. oldestOfRank()
 * finds a rank's old end through a placeholder key, and evictionVictim() tries ended, then idle or
 * done, then working.
 */
#include "Core/SessionOrder.h"

#include "Core/SessionIds.h"

#include <iterator>

namespace velquist {

int SessionOrder::rankOf(const SessionStatus& status)
{
    // Asking is tested first, so a status that asks for the user ranks as asking whatever its
    // kind.
    if (status.asksForUser())
        return asking;
    if (status.is<SessionStatus::Working>())
        return working;
    if (status.is<SessionStatus::Done>())
        return done;
    if (status.is<SessionStatus::Idle>())
        return idle;
    return ended;
}

bool SessionOrder::Key::operator<(const Key& other) const
{
    if (rank != other.rank)
        return rank < other.rank;
    // The later time sorts first within a rank.
    if (updatedAt != other.updatedAt)
        return updatedAt > other.updatedAt;
    // A placeholder key without a session sorts before every session of the same rank and time,
    // and two placeholders compare equal.
    if (!session || !other.session)
        return !session && other.session;
    return session->id < other.session->id;
}

void SessionOrder::insert(const Session& session, Node node)
{
    const Key key{rankOf(session.status), session.updatedAt, &session};
    // operator[] makes the entry for a new session and reuses it for one put back after extract().
    auto& place = m_places[&session];
    if (node) {
        node.value() = key;
        place = m_keys.insert(std::move(node)).position;
    } else {
        place = m_keys.insert(key).first;
    }
}

SessionOrder::Node SessionOrder::extract(const Session& session)
{
    const auto found = m_places.find(&session);
    // A session never inserted yields an empty node, and its map entry is kept for the next
    // insert.
    return found == m_places.end() ? Node{} : m_keys.extract(found->second);
}

const SessionOrder::Key* SessionOrder::oldestOfRank(int rank) const
{
    // Within a rank the keys run newest first: the rank's oldest end just before the next rank.
    auto last = std::make_reverse_iterator(m_keys.lower_bound(Key{rank + 1, Clock::WallTime::max()}));
    // Steps back from the rank's oldest key past demonstrations; all of them being demonstrations
    // leaves none.
    while (last != m_keys.rend() && last->rank == rank && SessionIds::isDemonstration(last->id()))
        ++last;
    if (last == m_keys.rend() || last->rank != rank)
        return nullptr;
    // Of equally old ones, the lowest id.
    auto first = m_keys.lower_bound(Key{rank, last->updatedAt});
    // No end check is needed: `last`, a non-demonstration key of this rank and time, lies at or
    // after `first`.
    while (SessionIds::isDemonstration(first->id()))
        ++first;
    return &*first;
}

std::optional<std::string> SessionOrder::evictionVictim() const
{
    if (const Key* gone = oldestOfRank(ended))
        return gone->id();
    const Key* idleOne = oldestOfRank(idle);
    const Key* doneOne = oldestOfRank(done);
    if (idleOne && doneOne)
        return doneOne->updatedAt < idleOne->updatedAt ? doneOne->id() : idleOne->id();
    if (idleOne || doneOne)
        return (idleOne ? idleOne : doneOne)->id();
    if (const Key* busy = oldestOfRank(working))
        return busy->id();
    return std::nullopt;
}

} // namespace velquist
