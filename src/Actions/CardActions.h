#pragma once

#include "Actions/ControlAction.h"
#include "Core/SessionCard.h"
#include "Core/SilenceRule.h"

#include <optional>
#include <string>

namespace velquist {

// What a session's card may do beyond itself: look at its session as it stands now, send a
// decision, mark the session read and hide sessions like it. The panel's rows reach the sessions
// through this alone, never through the store. Main thread.
class CardActions
{
  public:
    virtual ~CardActions() = default;

    // The card of the session as it stands now; none once the session has gone.
    virtual std::optional<SessionCard> current(const std::string& sessionId) const = 0;
    // Sends `action` for the request `session` shows (returns at once).
    virtual void perform(const ControlAction& action, const Session& session) = 0;
    // The user has seen the finished session.
    virtual void markRead(const std::string& sessionId) = 0;
    // From now on hides the sessions whose `field` begins with `pattern`.
    virtual void hideStartingWith(SilenceRule::Field field, const std::string& pattern) = 0;
};

} // namespace velquist
