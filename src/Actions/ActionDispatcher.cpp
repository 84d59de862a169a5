/*
 * Turns an answer given on a session card into its effect. perform() returns at once: it queues a
 * tap sound, and for the demonstration session only advances the introduction; otherwise it queues
 * performNow() on this object's thread. performNow() drops a repeat of the same action on the same
 * request within kRepeatWindow, hands the action to the resolver registered for the session's
 * agent, and queues a jump to the session's terminal when no resolver takes it. Resolvers are kept
 * per agent kind.
 */
#include "Actions/ActionDispatcher.h"

#include "Core/SessionIds.h"
#include "Core/SessionStore.h"
#include "Core/StoredForm.h"
#include "Shared/Log.h"

#include <QMetaObject>

namespace velquist {

ActionDispatcher::ActionDispatcher(const Clock& clock, Collaborators collaborators, QObject* parent)
    : QObject(parent), m_clock(clock), m_collaborators(collaborators)
{
}

void ActionDispatcher::perform(const ControlAction& action, const Session& session)
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_collaborators.tapSound)
                m_collaborators.tapSound->playTap();
        },
        Qt::QueuedConnection);
    if (SessionIds::isDemonstration(session.id)) {
        // Any answer on the demonstration session moves the introduction on.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_collaborators.intro)
                    m_collaborators.intro->userClickedAllow();
            },
            Qt::QueuedConnection);
        return;
    }
    // The lambda captures action and session by value, so the queued call works on its own copies
    // after the caller's objects are gone.
    QMetaObject::invokeMethod(
        this, [this, action, session] { performNow(action, session); }, Qt::QueuedConnection);
}

void ActionDispatcher::performNow(const ControlAction& action, const Session& session)
{
    // The request's identity (when it began asking) is part of the key, so the same button on
    // the session's next request is not taken for a repeat.
    std::string key = session.id + ":" + action.describe();
    // Without an attention date, the key is just the session id and the action.
    if (session.attentionSince)
        key += "@" + std::to_string(StoredForm::encodeDate(*session.attentionSince));
    const auto now = m_clock.monotonic();
    // A second click of the same button on the same request within the window is dropped; a
    // different action or a later request changes the key and passes.
    if (m_lastDispatch && m_lastDispatch->key == key && now - m_lastDispatch->at < kRepeatWindow) {
        Log::debug("dispatch", action.describe() + ": debounced");
        return;
    }
    // The dispatch is recorded before it is resolved, so a repeat is debounced even when no
    // channel takes the first one.
    m_lastDispatch = Dispatch{key, now};
    // A resolver that returns false falls through to the terminal jump, just as a missing resolver
    // does.
    if (DecisionResolver* channel = resolver(session.agent);
        channel && channel->resolveDecision(action, session.id))
        return;
    Log::debug("dispatch", action.describe() + ": no decision channel, jumping to terminal");
    if (TerminalJumper* jumper = m_collaborators.jumper) {
        QMetaObject::invokeMethod(
            this, [jumper, session] { jumper->jump(session); }, Qt::QueuedConnection);
    }
}

void ActionDispatcher::registerResolver(AgentKind kind, DecisionResolver* resolver)
{
    // Registering again for the same kind replaces the earlier resolver.
    m_resolvers[kind] = resolver;
}

DecisionResolver* ActionDispatcher::resolver(AgentKind kind) const
{
    const auto found = m_resolvers.find(kind);
    // Returns null for a kind that has no registered resolver.
    return found == m_resolvers.end() ? nullptr : found->second;
}

} // namespace velquist
