/*
 * Picks a window system from environment variables alone through `choose`, which also records a
 * readable reason. `create` then probes the chosen kind. When the probe fails, it falls back to an
 * unavailable window system named after the desktop. The environment is read through a function
 * object, so `choose` and `desktopName` can be driven by any lookup, not only the process's own.
 */
#include "Platform/Linux/WindowSystemChoice.h"

#include "Platform/Linux/GnomeShellWindowSystem.h"
#include "Platform/Linux/HyprlandWindowSystem.h"
#include "Platform/Linux/KWinWindowSystem.h"
#include "Platform/Linux/LinuxWindowSystem.h"
#include "Platform/Linux/SwayWindowSystem.h"
#include "Platform/UnavailableWindowSystem.h"
#include "Shared/Log.h"
#include "Shared/TextSplit.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace velquist {

namespace {

// Whether a colon-separated list such as XDG_CURRENT_DESKTOP names `part`.
bool hasPart(const std::string& list, std::string_view part)
{
    // Parts must match exactly and case matters; for example, "ubuntu:GNOME" has the part "GNOME",
    // but "GNOME-Flashback" alone does not.
    const std::vector<std::string_view> parts = splitNonEmpty(list, ':');
    return std::find(parts.begin(), parts.end(), part) != parts.end();
}

} // namespace

WindowSystemChoice::Choice WindowSystemChoice::choose(const Environment& environment)
{
    const auto sessionType = environment("XDG_SESSION_TYPE");
    const auto waylandDisplay = environment("WAYLAND_DISPLAY");
    // Either variable marks a Wayland session. Sway and Hyprland are only chosen together with it,
    // so SWAYSOCK left set in an X11 session still leads to X11.
    const bool wayland = (sessionType && *sessionType == "wayland") || waylandDisplay;
    const std::string session = !wayland ? ""
                                : waylandDisplay
                                    ? " in a Wayland session (WAYLAND_DISPLAY=" + *waylandDisplay + ")"
                                    : " in a Wayland session (XDG_SESSION_TYPE=wayland)";
    if (environment("SWAYSOCK") && wayland)
        return {Kind::sway, "SWAYSOCK is set" + session};
    if (environment("HYPRLAND_INSTANCE_SIGNATURE") && wayland)
        return {Kind::hyprland, "HYPRLAND_INSTANCE_SIGNATURE is set" + session};
    if (wayland) {
        const auto desktop = environment("XDG_CURRENT_DESKTOP");
        const std::string named =
            desktop ? "XDG_CURRENT_DESKTOP=" + *desktop : "XDG_CURRENT_DESKTOP is not set";
        // KDE is checked before GNOME, so a list naming both picks KWin.
        if (hasPart(desktop.value_or(""), "KDE"))
            return {Kind::kwin, named + session};
        if (hasPart(desktop.value_or(""), "GNOME"))
            return {Kind::gnome, named + session};
        return {Kind::none, named + session + ", whose compositor lets no client list or activate windows"};
    }
    // Reached only outside Wayland, so a DISPLAY set alongside a Wayland session never picks X11.
    if (const auto display = environment("DISPLAY"))
        return {Kind::x11, "DISPLAY=" + *display + " and no Wayland session"};
    return {Kind::none, "neither WAYLAND_DISPLAY nor DISPLAY is set"};
}

std::string_view WindowSystemChoice::name(Kind kind)
{
    switch (kind) {
    case Kind::x11:
        return "X11";
    case Kind::sway:
        return "sway";
    case Kind::hyprland:
        return "Hyprland";
    case Kind::kwin:
        return "KWin";
    case Kind::gnome:
        return "GNOME Shell";
    // None breaks out, so it, and any value outside the enum, reads as "none".
    case Kind::none:
        break;
    }
    return "none";
}

std::string WindowSystemChoice::desktopName(const Environment& environment)
{
    const auto desktop = environment("XDG_CURRENT_DESKTOP").value_or("");
    // Here GNOME is checked before KDE, the reverse of `choose`. Any other desktop is named by its
    // first part: "XFCE" stays "XFCE", "X-Cinnamon:extra" gives "X-Cinnamon", and an unset
    // variable gives an empty name.
    if (hasPart(desktop, "GNOME"))
        return "GNOME";
    if (hasPart(desktop, "KDE"))
        return "KDE Plasma";
    const auto first = desktop.substr(0, desktop.find(':'));
    return first;
}

WindowSystemChoice::Environment WindowSystemChoice::environment()
{
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // An empty value is treated like an unset one.
        return value && *value ? std::optional<std::string>(value) : std::nullopt;
    };
}

std::unique_ptr<WindowSystem> WindowSystemChoice::create(const std::string& display)
{
    const Environment environment = WindowSystemChoice::environment();
    const Choice choice = choose(environment);
    Log::debug("windows", "window system: " + std::string(name(choice.kind)) + ", as " + choice.reason);
    // Each probe that fails breaks out to the unavailable fallback below. GNOME Shell returns
    // without probing, and X11 also needs a non-empty display name.
    switch (choice.kind) {
    case Kind::x11:
        if (!display.empty())
            return std::make_unique<LinuxWindowSystem>(display);
        Log::debug("windows", "no X display to open");
        break;
    case Kind::sway:
        if (auto path = SwayWindowSystem::socketFromEnvironment(); !path.empty())
            return std::make_unique<SwayWindowSystem>(std::move(path));
        Log::debug("windows", "sway's socket was not found");
        break;
    case Kind::hyprland:
        if (auto folder = HyprlandWindowSystem::socketFolderFromEnvironment(); !folder.empty())
            return std::make_unique<HyprlandWindowSystem>(std::move(folder));
        Log::debug("windows", "Hyprland's socket folder was not found");
        break;
    case Kind::kwin:
        if (auto kwin = KWinWindowSystem::create())
            return kwin;
        Log::debug("windows", "KWin's scripting interface did not answer");
        break;
    case Kind::gnome:
        // Answers once the extension is enabled, and says why not before.
        return std::make_unique<GnomeShellWindowSystem>(QDBusConnection::sessionBus());
    case Kind::none:
        break;
    }
    Log::debug("windows", "the session offers no way to list and activate windows");
    return std::make_unique<UnavailableWindowSystem>(desktopName(environment));
}

} // namespace velquist
