#include "Core/SessionCardList.h"

#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"

namespace velquist {

SessionCardList::SessionCardList(SessionStore& store, QObject* parent) : QObject(parent), m_store(store)
{
    // The store announces rule and reveal changes as changes of every session.
    connect(&m_store, &SessionStore::sessionsTouched, this, &SessionCardList::note);
}

SessionCardList::~SessionCardList() = default;

void SessionCardList::attach(const void* view)
{
    m_reader = view;
    // The new reader starts with no rows: every card comes to it anew.
    m_slots.clear();
    m_keys.clear();
    m_places.clear();
    m_free.clear();
    m_released.clear();
    m_order.clear();
    m_lookAtAll = true;
    m_pending = true;
}

void SessionCardList::note(const SessionChange& change)
{
    m_pending = true;
    if (change.all) {
        m_lookAtAll = true;
    } else if (!m_lookAtAll && !change.stamped) {
        // A session the list does not know yet needs no note: it has no card to be found by. A
        // session written with a later date needs none either: the update compares the dates. A
        // session that went is noted, so a session taking its place is checked by id.
        for (const std::string& id : change.ids) {
            if (const auto found = m_keys.find(id); found != m_keys.end())
                m_slots[found->second].noted = true;
        }
    }
    Q_EMIT changed();
}

SessionCardList::Key SessionCardList::place(const Session& session)
{
    Key key = 0;
    if (!m_free.empty()) {
        key = m_free.back();
        m_free.pop_back();
    } else {
        key = static_cast<Key>(m_slots.size());
        m_slots.emplace_back();
    }
    Slot& slot = m_slots[key];
    slot.card = std::make_unique<SessionCard>(SessionCard::of(session));
    slot.id = session.id;
    slot.session = &session;
    slot.updatedAt = session.updatedAt;
    slot.seen = m_updates;
    slot.listed = true;
    m_keys.emplace(session.id, key);
    m_places[&session] = key;
    return key;
}

void SessionCardList::release(Key key)
{
    Slot& slot = m_slots[key];
    slot.listed = false;
    slot.card.reset();
    m_keys.erase(slot.id);
    if (const auto found = m_places.find(slot.session); found != m_places.end() && found->second == key)
        m_places.erase(found);
    m_released.push_back(key);
}

SessionCardList::Update SessionCardList::update()
{
    // The keys of the cards that went last time may be handed on now: their reader has let them go.
    for (const Key key : m_released) {
        m_slots[key] = Slot{};
        m_free.push_back(key);
    }
    m_released.clear();

    Update update;
    ++m_updates;
    const std::vector<const Session*> sessions = m_store.displayOrder();
    std::vector<Key> order;
    order.reserve(sessions.size());
    // Every card listed before is in `m_order`: when as many of them are still listed, none went.
    std::size_t kept = 0;
    for (const Session* session : sessions) {
        Slot* slot = nullptr;
        Key key = 0;
        if (const auto found = m_places.find(session); found != m_places.end()) {
            key = found->second;
            slot = &m_slots[key];
            // An untouched session is the one whose place this was: the store touches every session
            // it lets go, and one that comes where it stood with it.
            if ((slot->noted || m_lookAtAll) && slot->id != session->id)
                slot = nullptr;
        }
        if (!slot) {
            if (const auto byId = m_keys.find(session->id); byId != m_keys.end()) {
                // The store holds the session at another place than before.
                key = byId->second;
                slot = &m_slots[key];
                if (const auto old = m_places.find(slot->session);
                    old != m_places.end() && old->second == key)
                    m_places.erase(old);
                slot->session = session;
                slot->noted = true;
                m_places[session] = key;
            } else {
                key = place(*session);
                update.changed.push_back(key);
                order.push_back(key);
                continue;
            }
        }
        order.push_back(key);
        slot->seen = m_updates;
        ++kept;
        if (!slot->noted && !m_lookAtAll && slot->updatedAt == session->updatedAt)
            continue;
        slot->noted = false;
        // Every write stamps the time: a session written since differs without a look at the rest.
        if (!slot->outdated && slot->updatedAt == session->updatedAt && slot->card->session == *session)
            continue;
        slot->outdated = true;
        slot->updatedAt = session->updatedAt;
        update.changed.push_back(key);
    }
    if (kept < m_order.size()) {
        for (const Key key : m_order) {
            if (m_slots[key].seen == m_updates)
                continue;
            update.removed.push_back(key);
            release(key);
        }
    }
    update.reordered = order != m_order;
    if (update.reordered)
        m_order = std::move(order);
    m_lookAtAll = false;
    m_pending = false;
    return update;
}

std::optional<SessionCardList::Key> SessionCardList::keyOf(const std::string& id) const
{
    const auto found = m_keys.find(id);
    if (found == m_keys.end())
        return std::nullopt;
    return found->second;
}

const SessionCard* SessionCardList::card(Key key) const
{
    if (key >= m_slots.size() || !m_slots[key].listed)
        return nullptr;
    Slot& slot = m_slots[key];
    if (slot.outdated) {
        // A session the store let go since keeps the card it had.
        if (const Session* session = m_store.session(slot.id))
            *slot.card = SessionCard::of(*session);
        slot.outdated = false;
    }
    return slot.card.get();
}

const SessionCard* SessionCardList::card(const std::string& id) const
{
    const std::optional<Key> key = keyOf(id);
    return key ? card(*key) : nullptr;
}

int SessionCardList::hiddenCount() const
{
    return m_store.hiddenCount();
}

bool SessionCardList::revealsHidden() const
{
    return m_store.silence().revealsHidden();
}

void SessionCardList::setRevealsHidden(bool reveals)
{
    m_store.silence().setRevealsHidden(reveals);
}

bool SessionCardList::isEmpty() const
{
    return m_order.empty() && hiddenCount() < 1;
}

} // namespace velquist
