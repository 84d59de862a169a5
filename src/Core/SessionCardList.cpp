/*
 * Keeps an incremental list of session cards for one view, following the store's display order.
 * note() collects change notices from the store, either as single ids or as a request to look at
 * every session. update() then follows only the noted sessions or rebuilds the list from
 * displayOrder, and reports the keys of cards that changed or went and whether the order moved.
 * Each card lives in a slot addressed by a Key. A released key is reset and put back for reuse
 * only at the next update, so the view can still ask about it in the meantime. card() rebuilds a
 * card only when it is marked outdated.
 */
#include "Core/SessionCardList.h"

#include "Core/SessionOrder.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"

#include <algorithm>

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
    m_notedKeys.clear();
    m_notedIds.clear();
    // With no slots left, these two flags make the next update place every displayed session anew.
    m_lookAtAll = true;
    m_pending = true;
}

void SessionCardList::clearNoted()
{
    // The noted flags are reset so that the same slot can be noted again after this.
    for (const Key key : m_notedKeys)
        m_slots[key].noted = false;
    m_notedKeys.clear();
    m_notedIds.clear();
}

void SessionCardList::note(const SessionChange& change)
{
    m_pending = true;
    if (change.all) {
        m_lookAtAll = true;
        // A change of everything makes single notes pointless, so they are dropped.
        clearNoted();
    } else if (!m_lookAtAll) {
        for (const std::string& id : change.ids) {
            // A listed id marks its slot at most once. An unlisted id may be a session that is
            // about to be listed, so it is kept by id.
            if (const auto found = m_keys.find(id); found != m_keys.end()) {
                Slot& slot = m_slots[found->second];
                if (!slot.noted) {
                    slot.noted = true;
                    m_notedKeys.push_back(found->second);
                }
            } else {
                m_notedIds.insert(id);
            }
        }
        // Past kMostNoted notes the list drops them and falls back to looking at every session.
        if (m_notedKeys.size() + m_notedIds.size() > kMostNoted) {
            m_lookAtAll = true;
            clearNoted();
        }
    }
    Q_EMIT changed();
}

SessionCardList::Key SessionCardList::place(const Session& session)
{
    Key key = 0;
    // A freed key is reused first, or else the slot vector grows, so every key stays below
    // m_slots.size().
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
    slot.rank = SessionOrder::rankOf(session.status);
    // The stamp of the current pass lets lookAtAll tell the cards it met from the cards that went.
    slot.seen = m_updates;
    slot.listed = true;
    m_keys.emplace(session.id, key);
    // Sessions are found by address first; lookAtAll confirms a hit by id, since an address can
    // later hold another session.
    m_places[&session] = key;
    return key;
}

void SessionCardList::release(Key key)
{
    Slot& slot = m_slots[key];
    // The card goes at once, but the slot keeps its id and the key is parked in m_released until
    // the next update.
    slot.listed = false;
    slot.card.reset();
    m_keys.erase(slot.id);
    // The address is forgotten only if it still points at this key, since another slot may have
    // taken it since.
    if (const auto found = m_places.find(slot.session); found != m_places.end() && found->second == key)
        m_places.erase(found);
    m_released.push_back(key);
}

bool SessionCardList::precedes(Key first, Key second) const
{
    // Lower rank comes first, then the later updatedAt, then the smaller id. For two cards of
    // equal rank updated at times 5 and 3, the one at 5 goes first.
    const Slot& one = m_slots[first];
    const Slot& other = m_slots[second];
    if (one.rank != other.rank)
        return one.rank < other.rank;
    if (one.updatedAt != other.updatedAt)
        return one.updatedAt > other.updatedAt;
    return one.id < other.id;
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
    // Bumping the counter before any placement makes the seen stamps of this pass unique.
    ++m_updates;
    // The order as it was before is kept to set reordered at the end.
    const std::vector<Key> before = m_order;
    // While the introduction runs its sessions show in the order of their ids, which the cards'
    // ranks and dates do not give.
    if (!m_lookAtAll && !m_store.introIsRunning()) {
        followNoted(update);
        // A session listed or let go without a word to the list shows in the count.
        m_lookAtAll = m_order.size() != static_cast<std::size_t>(m_store.displaySummary().displayed);
    } else {
        m_lookAtAll = true;
    }
    if (m_lookAtAll) {
        // followNoted is the only step that can have filled changed by now, so this tells whether
        // both passes ran in this update.
        const bool followed = !update.changed.empty();
        lookAtAll(update);
        if (followed) {
            // Both told some cards: once each, in display order.
            std::vector<std::size_t> position(m_slots.size(), 0);
            for (std::size_t index = 0; index < m_order.size(); ++index)
                position[m_order[index]] = index;
            std::vector<Key>& changed = update.changed;
            // Keys released by lookAtAll are dropped first, since position holds 0 for them and
            // they would sort wrongly.
            std::erase_if(changed, [this](Key key) { return !m_slots[key].listed; });
            std::sort(changed.begin(), changed.end(),
                      [&position](Key one, Key other) { return position[one] < position[other]; });
            // After the sort, duplicates are adjacent, so unique leaves one entry per key.
            changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        }
    }
    update.reordered = m_order != before;
    // The notes are used up by this update whichever pass ran.
    clearNoted();
    m_lookAtAll = false;
    m_pending = false;
    return update;
}

void SessionCardList::followNoted(Update& update)
{
    std::vector<Key> moving;
    // Noted ids are sessions not listed before; they are placed only if the store now displays
    // them.
    for (const std::string& id : m_notedIds) {
        const Session* session = m_store.session(id);
        if (session && m_store.isDisplayed(*session)) {
            const Key key = place(*session);
            update.changed.push_back(key);
            moving.push_back(key);
        }
    }
    for (const Key key : m_notedKeys) {
        m_slots[key].noted = false;
        const Session* session = m_store.session(m_slots[key].id);
        const bool shown = session && m_store.isDisplayed(*session);
        // A session that is gone or no longer displayed loses its card.
        if (!shown) {
            update.removed.push_back(key);
            release(key);
            continue;
        }
        Slot& slot = m_slots[key];
        if (slot.session != session) {
            // The store holds the session at another place than before.
            if (const auto old = m_places.find(slot.session); old != m_places.end() && old->second == key)
                m_places.erase(old);
            slot.session = session;
            m_places[session] = key;
        }
        slot.seen = m_updates;
        const int rank = SessionOrder::rankOf(session->status);
        const bool sameDate = slot.updatedAt == session->updatedAt;
        // A card whose rank or date changed may have to move and goes through the merge below.
        if (rank != slot.rank || !sameDate) {
            slot.rank = rank;
            moving.push_back(key);
        }
        // Every write stamps the time: a session written since differs without a look at the rest.
        if (!slot.outdated && sameDate && slot.card->session == *session)
            continue;
        // Only the mark is set here; the card itself is rebuilt when card() is next asked for it.
        slot.outdated = true;
        slot.updatedAt = session->updatedAt;
        update.changed.push_back(key);
    }
    if (moving.empty() && update.removed.empty())
        return;
    // The cards that stay where they were keep their order; the ones that moved or came are merged
    // into it.
    for (const Key key : moving)
        m_slots[key].moving = true;
    std::vector<Key> staying;
    staying.reserve(m_order.size());
    for (const Key key : m_order) {
        const Slot& slot = m_slots[key];
        if (slot.listed && !slot.moving)
            staying.push_back(key);
    }
    for (const Key key : moving)
        m_slots[key].moving = false;
    const auto before = [this](Key one, Key other) { return precedes(one, other); };
    std::sort(moving.begin(), moving.end(), before);
    m_order.resize(staying.size() + moving.size());
    // std::merge needs both ranges ordered by precedes; staying keeps the relative order m_order
    // already had.
    std::merge(staying.begin(), staying.end(), moving.begin(), moving.end(), m_order.begin(), before);
    // changed is sorted too, so the view hears of the changed cards in display order.
    std::sort(update.changed.begin(), update.changed.end(), before);
}

void SessionCardList::lookAtAll(Update& update)
{
    // In this pass the store's displayOrder defines the new order outright.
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
            // Another session now at the same address is not this card, so the lookup falls back
            // to the id.
            if (slot->id != session->id)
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
        slot->rank = SessionOrder::rankOf(session->status);
        // kept counts only cards that were listed before, because newly placed ones leave through
        // continue above.
        ++kept;
        if (!slot->outdated && slot->updatedAt == session->updatedAt && slot->card->session == *session)
            continue;
        slot->outdated = true;
        slot->updatedAt = session->updatedAt;
        update.changed.push_back(key);
    }
    // Only when fewer old cards were met than were listed can any have gone, and then the cards
    // without this pass's stamp are released.
    if (kept < m_order.size()) {
        for (const Key key : m_order) {
            if (m_slots[key].seen == m_updates)
                continue;
            update.removed.push_back(key);
            release(key);
        }
    }
    m_order = std::move(order);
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
    // An unknown key, or one released and not yet reused, gives nullptr.
    if (key >= m_slots.size() || !m_slots[key].listed)
        return nullptr;
    Slot& slot = m_slots[key];
    // The card is rebuilt from the store at most once per change, on the first read after its slot
    // was marked outdated.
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
    // The list counts as empty only when no card is listed and no session is hidden either.
    return m_order.empty() && hiddenCount() < 1;
}

} // namespace velquist
