/*
 * Checks QtPlatformChoice::platformFor against a table of environments, each read through a lookup
 * lambda that treats unset and empty variables alike as absent. Each row expects either no forced
 * platform or "xcb", and says whether the user's own QT_QPA_PLATFORM was set aside. When it was,
 * the explanation returned with the choice must quote that exact value.
 */
#include "Platform/Linux/QtPlatformChoice.h"

#include <gtest/gtest.h>
#include <map>

using namespace velquist;

TEST(QtPlatformChoiceTest,
     TheApplicationRunsOnTheXDisplayWhereThereIsOneUnlessTheUserChoseANonWaylandPlatform)
{
    // One row: the environment to read, the platform expected to be forced (nullopt when none is
    // forced), and the overruled flag.
    struct Case
    {
        const char* what;
        std::map<std::string, std::string> environment;
        std::optional<std::string> platform;
        // Whether the user is told that their choice was set aside.
        bool overruled = false;
    };
    // A Wayland session with an X display beside it; most rows below start from this one.
    const std::map<std::string, std::string> waylandSession = {{"DISPLAY", ":0"},
                                                               {"WAYLAND_DISPLAY", "wayland-0"}};
    // Copies the baseline and adds only QT_QPA_PLATFORM, so rows built this way differ from each
    // other in that one variable.
    const auto with = [&](std::string platform) {
        auto environment = waylandSession;
        environment["QT_QPA_PLATFORM"] = std::move(platform);
        return environment;
    };
    // "empty platform" expects xcb without overruling because the reader turns an empty value into
    // absent, so there is no user choice to set aside; "empty display" gets nothing because an
    // empty DISPLAY reads as no X server.
    const Case cases[] = {
        {"X11 session", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, std::nullopt},
        {"Wayland with XWayland", waylandSession, "xcb"},
        {"Wayland session type only", {{"DISPLAY", ":1"}, {"XDG_SESSION_TYPE", "wayland"}}, "xcb"},
        {"Wayland without XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},
        {"empty display", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},
        {"no display at all", {}, std::nullopt},
        {"empty platform", with(""), "xcb"},
        // The user's global Wayland choice: every Qt program of theirs on Wayland, ours on X11.
        {"user's wayland", with("wayland"), "xcb", true},
        {"user's wayland-egl", with("wayland-egl"), "xcb", true},
        {"user's list, Wayland first", with("wayland;xcb"), "xcb", true},
        {"leftover wayland in an X11 session",
         {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}, {"QT_QPA_PLATFORM", "wayland"}},
         "xcb",
         true},
        // Where there is no X server, Wayland is the one that can run at all.
        {"user's wayland without XWayland",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", "wayland"}},
         std::nullopt},
        {"user's xcb", with("xcb"), std::nullopt},
        {"user's list, X11 first", with("xcb;wayland"), std::nullopt},
        {"user's offscreen", with("offscreen"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = [&](const char* name) -> std::optional<std::string> {
            const auto found = c.environment.find(name);
            if (found == c.environment.end() || found->second.empty())
                return std::nullopt;
            return found->second;
        };
        const auto choice = QtPlatformChoice::platformFor(read);
        // Comparing just the platform string lets a missing choice match an expected nullopt.
        EXPECT_EQ(choice ? std::optional(choice->platform) : std::nullopt, c.platform) << c.what;
        EXPECT_EQ(choice && !choice->overruled.empty(), c.overruled) << c.what;
        if (c.overruled && choice) {
            // Every row marked overruled sets QT_QPA_PLATFORM, so at() finds it; the message must
            // contain the whole value, for example "wayland;xcb".
            EXPECT_NE(choice->overruled.find(c.environment.at("QT_QPA_PLATFORM")), std::string::npos)
                << c.what << ": " << choice->overruled;
        }
    }
}
