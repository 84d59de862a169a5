/*
 * Implements the card actions over a session store and a dispatcher held by reference. current()
 * builds a card from the store's session, or returns none once the session is gone. The other
 * actions forward to the dispatcher or the store.
 */
#include "Actions/StoreCardActions.h"

#include "Actions/ActionDispatcher.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"

#include <QUuid>

namespace velquist {

StoreCardActions::StoreCardActions(SessionStore& store, ActionDispatcher& dispatcher)
    : m_store(store), m_dispatcher(dispatcher)
{
}

std::optional<SessionCard> StoreCardActions::current(const std::string& sessionId) const
{
    const Session* session = m_store.session(sessionId);
    return session ? std::optional(SessionCard::of(*session)) : std::nullopt;
}

void StoreCardActions::perform(const ControlAction& action, const Session& session)
{
    m_dispatcher.perform(action, session);
}

void StoreCardActions::markRead(const std::string& sessionId)
{
    m_store.markDoneRead(sessionId);
}

void StoreCardActions::hideStartingWith(SilenceRule::Field field, const std::string& pattern)
{
    SilenceRule rule;
    // Each call gets a fresh random id, so hiding the same pattern twice adds two prefix rules.
    rule.id = QUuid::createUuid();
    rule.field = field;
    rule.match = SilenceRule::Match::prefix;
    rule.pattern = pattern;
    m_store.silence().add(rule);
}

} // namespace velquist
