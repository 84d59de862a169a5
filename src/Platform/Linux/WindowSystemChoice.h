#pragma once

#include "Platform/WindowSystem.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velquist {

// Which window system the session offers. An X11 session is read over X; a Wayland compositor that
// lets a client list and activate windows is asked through its own interface (sway's i3-style IPC,
// Hyprland's sockets, KWin's scripting, GNOME Shell through our extension), which covers its
// XWayland windows too. Any other Wayland desktop (or GNOME without the extension) leaves windows
// out of reach, and is named so the user can be told why.
class WindowSystemChoice
{
  public:
    // Reads one environment variable; empty or unset reads as no value.
    using Environment = std::function<std::optional<std::string>(const char* name)>;

    enum class Kind { x11, sway, hyprland, kwin, gnome, none };

    // This process's environment.
    static Environment environment();
    // What the environment points at, before anything is probed, and the variables that decided it
    // ("SWAYSOCK is set in a Wayland session (WAYLAND_DISPLAY=wayland-1)"), for the log.
    struct Choice
    {
        Kind kind = Kind::none;
        std::string reason;
    };
    static Choice choose(const Environment& environment);
    static Kind kindFor(const Environment& environment) { return choose(environment).kind; }
    // "X11", "sway", "Hyprland", "KWin", "GNOME Shell" or "none".
    static std::string_view name(Kind kind);
    // The desktop as the user knows it ("GNOME", "KDE Plasma", ...), from
    // XDG_CURRENT_DESKTOP; empty when it does not say.
    static std::string desktopName(const Environment& environment);

    // The window system of this process's session; `display` is the X display to use on X11
    // (empty under Wayland). Never null: an unavailable one when nothing answers. The choice and
    // its reason are traced (--verbose shows them).
    static std::unique_ptr<WindowSystem> create(const std::string& display);
};

} // namespace velquist
