#pragma once

#include "Platform/UserDefaults.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velquist {

// One stored setting of each type: its key as it is written in the user's settings file and
// what a read gives when the key is missing or holds another type. Code reads and writes a
// setting only through its entry in StoredSettings below, so a mistyped name fails to compile
// and a default lives in one place.
struct BoolSetting
{
    const char* key;
    bool fallback = false;

    bool read(const UserDefaults& defaults) const { return defaults.boolValue(key).value_or(fallback); }
    void write(UserDefaults& defaults, std::same_as<bool> auto value) const { defaults.setValue(key, value); }
};

struct TextSetting
{
    const char* key;

    // None when missing or not a text: callers that tell "unset" from any text use this.
    std::optional<std::string> stored(const UserDefaults& defaults) const
    {
        return defaults.stringValue(key);
    }
    std::string read(const UserDefaults& defaults) const { return stored(defaults).value_or(std::string()); }
    void write(UserDefaults& defaults, std::string value) const { defaults.setValue(key, std::move(value)); }
};

struct IntegerSetting
{
    const char* key;
    int fallback = 0;

    // A whole number beyond an int's range is cut to it; a fraction or a text counts as unset.
    int read(const UserDefaults& defaults) const
    {
        const auto value = defaults.value(key);
        if (!value || !value->is_number_integer())
            return fallback;
        return static_cast<int>(std::clamp<std::int64_t>(
            value->get<std::int64_t>(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    void write(UserDefaults& defaults, std::same_as<int> auto value) const { defaults.setValue(key, value); }
};

// A setting whose owner reads its own document (a list, an object).
struct DocumentSetting
{
    const char* key;

    std::optional<nlohmann::json> stored(const UserDefaults& defaults) const { return defaults.value(key); }
    void write(UserDefaults& defaults, nlohmann::json value) const
    {
        defaults.setValue(key, std::move(value));
    }
};

// Every setting the application keeps, by its stored name. The names are the ones users' settings
// files already hold: never rename one.
namespace StoredSettings {

// Where the panels show: "" or "main", "all", "display:<id>" (Windows/NotchPlacement).
inline constexpr TextSetting displayMode{"displayMode"};
inline constexpr BoolSetting hidesOverFullScreen{"hidesOverFullScreen", false};
inline constexpr BoolSetting hidesWhenIdle{"hidesWhenIdle", false};
// "click" opens the panel on a click; anything else on hovering.
inline constexpr TextSetting expandTrigger{"expandTrigger"};
inline constexpr BoolSetting opensOnAttention{"opensOnAttention", true};
// The character in the notch's corner, or "usage" for the usage ring; "" for the first one.
inline constexpr TextSetting selectedCharacterId{"selectedCharacterId"};

inline constexpr BoolSetting privacyModeOn{"privacyModeOn", false};
inline constexpr BoolSetting privacySuppressWhenMirroring{"privacySuppressWhenMirroring", true};

inline constexpr BoolSetting usageEnabled{"usageEnabled", true};
// A percentage.
inline constexpr IntegerSetting usageAlertThreshold{"usageAlertThreshold", 80};
// "codex" or anything else for Claude.
inline constexpr TextSetting usageProvider{"usageProvider"};

// The jump rules, and a stored form of them that could not be read, kept for the user.
inline constexpr DocumentSetting customJumpRules{"customJumpRules"};
inline constexpr DocumentSetting customJumpRulesUnreadable{"customJumpRules.unreadable"};
inline constexpr DocumentSetting soundSettings{"soundSettings"};

// The tour has been shown once.
inline constexpr BoolSetting introMoviePlayed{"IntroMoviePlayed", false};
// The agents' configuration folders that existed before the first launch (a list of ids).
inline constexpr DocumentSetting agentFoldersBeforeFirstLaunch{"agentFoldersBeforeFirstLaunch"};

// The Claude Code version probe's cached answers: a Bool per installed version and hook event,
// under "claudeHookSupport.<version>.<event>".
inline constexpr std::string_view claudeHookSupportPrefix = "claudeHookSupport.";

} // namespace StoredSettings

} // namespace velquist
