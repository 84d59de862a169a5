/*
 * Decides from environment variables whether Qt should be put on its xcb platform, and in apply
 * writes that choice into this process's environment. platformFor reads each variable through the
 * Environment function, so any source can drive it. apply feeds it the real environment and must
 * run before Qt reads QT_QPA_PLATFORM.
 */
#include "Platform/Linux/QtPlatformChoice.h"

#include "Shared/LogOutput.h"

#include <cstdlib>
#include <string_view>

namespace velquist {

namespace {

// Qt tries the platforms of a list such as "wayland;xcb" in order; what counts is the first.
bool namesWaylandFirst(std::string_view platforms)
{
    // Only the text before the first ';' counts: "xcb;wayland" tests "xcb" and gives false. A list
    // without ';' is tested whole, because find gives npos and substr then takes everything.
    return platforms.substr(0, platforms.find(';')).starts_with("wayland");
}

} // namespace

std::optional<QtPlatformChoice::Choice> QtPlatformChoice::platformFor(const Environment& environment)
{
    const auto display = environment("DISPLAY");
    // Without an X display there is nothing to fall back to, so even a Wayland session keeps Qt's
    // or the user's choice.
    if (!display)
        return std::nullopt;
    if (const auto chosen = environment("QT_QPA_PLATFORM")) {
        // A user choice that names xcb, or anything other than wayland, first stands unchanged.
        if (!namesWaylandFirst(*chosen))
            return std::nullopt;
        return Choice{"xcb", "QT_QPA_PLATFORM=" + *chosen +
                                 " set aside: on Wayland the panel cannot be placed at the top of the "
                                 "screen nor let clicks through beside it; running on the X display " +
                                 *display + " instead"};
    }
    const auto sessionType = environment("XDG_SESSION_TYPE");
    // Either a Wayland socket name or a session type of "wayland" is enough.
    const bool wayland = environment("WAYLAND_DISPLAY") || (sessionType && *sessionType == "wayland");
    if (wayland)
        return Choice{"xcb", {}};
    return std::nullopt;
}

void QtPlatformChoice::apply()
{
    const Environment environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // An empty value counts as unset, so DISPLAY="" means no X display.
        if (!value || !*value)
            return std::nullopt;
        return std::string(value);
    };
    const auto choice = platformFor(environment);
    if (!choice)
        return;
    if (!choice->overruled.empty())
        Log::warning("display", choice->overruled);
    ::setenv("QT_QPA_PLATFORM", choice->platform.c_str(), 1);
}

} // namespace velquist
