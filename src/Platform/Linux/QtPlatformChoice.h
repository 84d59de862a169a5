#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velquist {

// Which Qt platform the application asks for. A panel must sit at the top edge of each screen and
// let clicks through outside its outline, which a Wayland client cannot ask for; an X11 client of
// the session's XWayland server can. So under Wayland, when an X display is there and the user has
// not chosen a platform, the application runs on X11.
class QtPlatformChoice
{
  public:
    // Reads one environment variable; empty or unset reads as no value.
    using Environment = std::function<std::optional<std::string>(const char* name)>;

    // The platform to set before the application object exists, or nothing to leave Qt's own choice.
    static std::optional<std::string> platformFor(const Environment& environment);
    // The choice for this process's environment, applied to it. Images go to the X server through
    // shared memory, Qt's default: sending the panel's frames over the connection doubled the time of
    // each frame of its animations at 200 %, and what shared memory costs at rest stays within the
    // idle budgets.
    static void apply();
};

} // namespace velquist
