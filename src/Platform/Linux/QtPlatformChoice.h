#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velquist {

// Which Qt platform the application asks for. A panel must sit at the top edge of each screen and
// let clicks through outside its outline, which a Wayland client cannot ask for; an X11 client of
// the session's XWayland server can. So wherever an X display is there, the application runs on
// X11: under Wayland when the user has not chosen a platform, and also when the user's environment
// names Wayland for every Qt program (as guides to Wayland desktops often advise), which would
// leave the panel an opaque window the compositor places where it likes. Without an X display
// Qt's own choice, or the user's, stands.
class QtPlatformChoice
{
  public:
    // Reads one environment variable; empty or unset reads as no value.
    using Environment = std::function<std::optional<std::string>(const char* name)>;

    struct Choice
    {
        std::string platform;
        // Why the user's own choice is set aside; empty where the user chose none.
        std::string overruled;
    };

    // The platform to set before the application object exists, or nothing to leave Qt's own choice.
    static std::optional<Choice> platformFor(const Environment& environment);
    // The choice for this process's environment, applied to it, with a warning where it sets the
    // user's aside. Images go to the X server through shared memory, Qt's default: sending the
    // panel's frames over the connection doubled the time of each frame of its animations at 200 %,
    // and what shared memory costs at rest stays within the idle budgets.
    static void apply();
};

} // namespace velquist
