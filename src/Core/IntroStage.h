#pragma once

#include "Core/Session.h"

#include <string>

namespace velquist {

// Where the first-run tour plays its demonstration session, among the real ones; the store is one.
// The tour reaches the sessions through this alone. Main thread.
class IntroStage
{
  public:
    virtual ~IntroStage() = default;

    // Whether a real (non-demonstration) session has asked for the user at least this long.
    virtual bool realSessionHasBeenWaiting(double seconds) const = 0;
    // While the tour runs, the panel shows its demonstration.
    virtual void setIntroIsRunning(bool running) = 0;
    // Places the demonstration session as given, in place of the one shown before.
    virtual void placeDemo(Session session) = 0;
    // The demonstration session `id` moves to `status`; nothing when it is not shown.
    virtual void setDemoStatus(const std::string& id, SessionStatus status) = 0;
    virtual void removeDemo(const std::string& id) = 0;
};

} // namespace velquist
