#include "Core/SessionCardList.h"

#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "Shared/Log.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace velquist {
namespace {

// Past this many changed ids, or half the cards when there are more, the list stops noting them
// and looks at every card on its next update.
constexpr std::size_t kMostNotedChanges = 256;

} // namespace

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
    m_cards.clear();
    m_order.clear();
    m_dirtyAll = true;
    m_dirty.clear();
}

void SessionCardList::note(const SessionChange& change)
{
    if (change.all || m_dirty.size() + change.ids.size() > std::max(kMostNotedChanges, m_cards.size() / 2)) {
        m_dirtyAll = true;
        m_dirty.clear();
    } else if (!m_dirtyAll) {
        m_dirty.insert(change.ids.begin(), change.ids.end());
    }
    Q_EMIT changed();
}

SessionCardList::Update SessionCardList::update()
{
    Update update;
    const std::vector<const Session*> sessions = m_store.displayOrder();
    update.reordered =
        sessions.size() != m_order.size() ||
        !std::equal(sessions.begin(), sessions.end(), m_order.begin(),
                    [](const Session* session, const std::string& id) { return session->id == id; });
    // Every card listed before is in `m_cards`: when as many of them are still listed, none went.
    std::size_t kept = 0;
    // A session the store has not touched since the last update was listed then, as it is now: every
    // change that lists or unlists a session touches it. Only the touched ones are looked up.
    const bool looksAtAll = m_dirtyAll;
    const auto take = [&](const Session& session) {
        auto found = m_cards.find(session.id);
        if (found == m_cards.end()) {
            m_cards.emplace(session.id, Slot{std::make_unique<SessionCard>(SessionCard::of(session)), false,
                                             session.updatedAt});
            update.changed.push_back(session.id);
            return;
        }
        ++kept;
        Slot& slot = found->second;
        // Every write stamps the time: a session written since differs without a look at the rest.
        if (!slot.outdated && slot.updatedAt == session.updatedAt && slot.card->session == session)
            return;
        slot.outdated = true;
        slot.updatedAt = session.updatedAt;
        update.changed.push_back(session.id);
    };
    for (const Session* session : sessions) {
        if (looksAtAll || m_dirty.contains(session->id))
            take(*session);
        else
            ++kept;
    }
    if (kept < m_order.size()) {
        std::unordered_set<std::string_view> listed;
        listed.reserve(sessions.size());
        for (const Session* session : sessions)
            listed.insert(session->id);
        for (const std::string& id : m_order) {
            if (listed.contains(id))
                continue;
            update.removed.push_back(id);
            m_cards.erase(id);
        }
    }
    if (!looksAtAll && m_cards.size() != sessions.size()) {
        // A listed session the store did not announce: look at the cards passed over after all.
        Log::debug("cards",
                   "the store listed a session it did not announce; looking at the cards passed over");
        for (const Session* session : sessions) {
            if (!m_dirty.contains(session->id))
                take(*session);
        }
    }
    if (update.reordered) {
        // Assigned in place: the ids mostly change places, and their strings keep their buffers.
        m_order.resize(sessions.size());
        for (std::size_t index = 0; index < sessions.size(); ++index)
            m_order[index] = sessions[index]->id;
    }
    m_dirty.clear();
    m_dirtyAll = false;
    return update;
}

const SessionCard* SessionCardList::card(const std::string& id) const
{
    const auto found = m_cards.find(id);
    if (found == m_cards.end())
        return nullptr;
    Slot& slot = found->second;
    if (slot.outdated) {
        // A session the store let go since keeps the card it had.
        if (const Session* session = m_store.session(id))
            *slot.card = SessionCard::of(*session);
        slot.outdated = false;
    }
    return slot.card.get();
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
