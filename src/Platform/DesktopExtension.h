#pragma once

namespace velquist {

// What some desktops need installed before the application can reach their windows: GNOME Shell
// on Wayland shows no application another's windows, so the application ships a shell extension
// that offers them, which the user turns on. The desktop loads a newly installed one only at the
// next login.
class DesktopExtension
{
  public:
    virtual ~DesktopExtension() = default;

    // Whether this desktop needs an extension at all.
    virtual bool isNeeded() const = 0;
    // Whether it is installed (for the user or for everyone) and turned on for the user, so that it
    // runs from the next login if not already. May run a short process: not on the main thread of
    // a busy view.
    virtual bool isInstalled() const = 0;
    // Installs it for the user and turns it on; false, with the reason logged, when that fails.
    // Nothing of the user's desktop settings is lost: other extensions stay as they were.
    virtual bool install() = 0;
};

} // namespace velquist
