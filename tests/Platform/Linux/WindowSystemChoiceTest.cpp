/*
 * Checks three readings of one environment by WindowSystemChoice: kindFor picks the window-system
 * interface from which variables are set, choose gives the reason printed under --verbose, and
 * desktopName gives the desktop's display name. Every row is read through a lambda that treats
 * unset and empty variables alike as absent, and all three functions must agree with the same row.
 */
#include "Platform/Linux/WindowSystemChoice.h"

#include <gtest/gtest.h>
#include <map>

using namespace velquist;
using Kind = WindowSystemChoice::Kind;

TEST(WindowSystemChoiceTest, TheSessionsOwnInterfaceIsChosenAndAnyOtherWaylandDesktopNamed)
{
    struct Case
    {
        const char* what;
        std::map<std::string, std::string> environment;
        Kind kind;
        std::string desktop;
        // What --verbose says decided it.
        std::string reason;
    };
    // SWAYSOCK and HYPRLAND_INSTANCE_SIGNATURE count only in a Wayland session, marked by
    // WAYLAND_DISPLAY or XDG_SESSION_TYPE=wayland, so a leftover SWAYSOCK beside only DISPLAY
    // gives x11. The reason quotes WAYLAND_DISPLAY when it is set and XDG_SESSION_TYPE otherwise.
    // desktopName turns "ubuntu:GNOME" into "GNOME" and "KDE" into "KDE Plasma", and passes "LXQt"
    // through unchanged.
    const Case cases[] = {
        {"X11 session",
         {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}, {"XDG_CURRENT_DESKTOP", "XFCE"}},
         Kind::x11,
         "XFCE",
         "DISPLAY=:0 and no Wayland session"},
        {"sway",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}, {"DISPLAY", ":0"}},
         Kind::sway,
         "",
         "SWAYSOCK is set in a Wayland session (WAYLAND_DISPLAY=wayland-1)"},
        {"a SWAYSOCK left over in an X11 session",
         {{"DISPLAY", ":0"}, {"SWAYSOCK", "/tmp/old.sock"}},
         Kind::x11,
         "",
         "DISPLAY=:0 and no Wayland session"},
        {"Hyprland",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"HYPRLAND_INSTANCE_SIGNATURE", "abc_123"}},
         Kind::hyprland,
         "",
         "HYPRLAND_INSTANCE_SIGNATURE is set in a Wayland session (WAYLAND_DISPLAY=wayland-1)"},
        {"KDE Plasma on Wayland",
         {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "KDE"}, {"DISPLAY", ":1"}},
         Kind::kwin,
         "KDE Plasma",
         "XDG_CURRENT_DESKTOP=KDE in a Wayland session (XDG_SESSION_TYPE=wayland)"},
        {"GNOME on Wayland",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}, {"DISPLAY", ":0"}},
         Kind::gnome,
         "GNOME",
         "XDG_CURRENT_DESKTOP=ubuntu:GNOME in a Wayland session (WAYLAND_DISPLAY=wayland-0)"},
        {"another Wayland desktop",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "LXQt"}},
         Kind::none,
         "LXQt",
         "XDG_CURRENT_DESKTOP=LXQt in a Wayland session (WAYLAND_DISPLAY=wayland-0), whose compositor lets "
         "no "
         "client list or activate windows"},
        {"a Wayland session that names no desktop",
         {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}},
         Kind::none,
         "",
         "XDG_CURRENT_DESKTOP is not set in a Wayland session (XDG_SESSION_TYPE=wayland), whose compositor "
         "lets "
         "no client list or activate windows"},
        {"no display at all", {}, Kind::none, "", "neither WAYLAND_DISPLAY nor DISPLAY is set"},
    };
    for (const Case& c : cases) {
        // An empty value reads as unset, the same rule the platform-choice test uses.
        const auto read = [&](const char* name) -> std::optional<std::string> {
            const auto found = c.environment.find(name);
            if (found == c.environment.end() || found->second.empty())
                return std::nullopt;
            return found->second;
        };
        EXPECT_EQ(WindowSystemChoice::kindFor(read), c.kind) << c.what;
        // Only the reason text is checked from choose; the kind is checked through kindFor above.
        EXPECT_EQ(WindowSystemChoice::choose(read).reason, c.reason) << c.what;
        EXPECT_EQ(WindowSystemChoice::desktopName(read), c.desktop) << c.what;
    }
}
