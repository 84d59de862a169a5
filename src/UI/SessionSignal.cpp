/*
 * Chooses a session's signal colour from its status, checked in a fixed order. An overdue check
 * comes first, so a session asking for the user shows the overdue colour instead of orange or
 * waiting once it has waited long enough. A finished session is full green until seen, faded
 * after.
 */
#include "UI/SessionSignal.h"

#include "Core/Session.h"
#include "UI/Kit/Palette.h"

namespace velquist::SessionSignal {

QColor doneUnread()
{
    return Palette::systemGreen();
}

QColor doneRead()
{
    QColor colour = Palette::systemGreen();
    // The same green at 35% opacity marks a done session already seen.
    colour.setAlphaF(0.35f);
    return colour;
}

QColor color(const Session& session, Clock::WallTime now)
{
    const SessionStatus& status = session.status;
    // Needs a recorded attention time and a strictly longer wait, so a wait of exactly
    // `kOverdueAfter` keeps the normal colour.
    if (status.asksForUser() && session.attentionSince && now - *session.attentionSince > kOverdueAfter)
        return Palette::signalOverdue();
    if (status.is<SessionStatus::Working>())
        return Palette::signalWorking();
    if (status.is<SessionStatus::NeedsPermission>())
        return Palette::systemOrange();
    if (status.is<SessionStatus::WaitingForInput>())
        return Palette::signalWaiting();
    if (status.is<SessionStatus::Done>())
        return session.doneSeenAt ? doneRead() : doneUnread();
    return Palette::signalIdle();
}

} // namespace velquist::SessionSignal
