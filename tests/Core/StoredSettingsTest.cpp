/*
 * Pins the key name and unset value of each stored setting, and how a read treats a value of
 * another type, using an in-memory defaults store. Each setting pairs its key with read and write
 * calls on that store. For TextSetting, stored gives no value when the key is unset, while read
 * gives an empty string.
 */
#include "Core/StoredSettings.h"
#include "support/MemoryDefaults.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>

using namespace velquist;

// The names are the ones users' settings files already hold: a renamed key would silently drop
// every user's choice, so each is pinned here with the value an unset key reads as.
TEST(StoredSettingsTest, KeysAreTheStoredNamesAndUnsetKeysReadAsTheirDefaults)
{
    // An empty store, so every read below returns the unset value.
    const test::MemoryDefaults empty;
    struct BoolCase
    {
        BoolSetting setting;
        const char* name;
        bool unset;
    };
    const BoolCase bools[] = {
        {StoredSettings::hidesOverFullScreen, "hidesOverFullScreen", false},
        {StoredSettings::hidesWhenIdle, "hidesWhenIdle", false},
        {StoredSettings::opensOnAttention, "opensOnAttention", true},
        {StoredSettings::privacyModeOn, "privacyModeOn", false},
        {StoredSettings::privacySuppressWhenMirroring, "privacySuppressWhenMirroring", true},
        {StoredSettings::usageEnabled, "usageEnabled", true},
        {StoredSettings::introMoviePlayed, "IntroMoviePlayed", false},
    };
    for (const BoolCase& c : bools) {
        EXPECT_EQ(std::string(c.setting.key), c.name);
        EXPECT_EQ(c.setting.read(empty), c.unset) << c.name;
    }
    const std::pair<TextSetting, const char*> texts[] = {
        {StoredSettings::displayMode, "displayMode"},
        {StoredSettings::expandTrigger, "expandTrigger"},
        {StoredSettings::selectedCharacterId, "selectedCharacterId"},
        {StoredSettings::usageProvider, "usageProvider"},
    };
    for (const auto& [setting, name] : texts) {
        EXPECT_EQ(std::string(setting.key), name);
        // Unset text is absent through stored, while read turns it into "".
        EXPECT_FALSE(setting.stored(empty)) << name;
        EXPECT_EQ(setting.read(empty), "") << name;
    }
    const std::pair<DocumentSetting, const char*> documents[] = {
        {StoredSettings::customJumpRules, "customJumpRules"},
        {StoredSettings::customJumpRulesUnreadable, "customJumpRules.unreadable"},
        {StoredSettings::soundSettings, "soundSettings"},
        {StoredSettings::agentFoldersBeforeFirstLaunch, "agentFoldersBeforeFirstLaunch"},
    };
    // Only the key names are checked for document settings.
    for (const auto& [setting, name] : documents)
        EXPECT_EQ(std::string(setting.key), name);
    EXPECT_EQ(std::string(StoredSettings::usageAlertThreshold.key), "usageAlertThreshold");
    // The alert threshold reads 80 when unset.
    EXPECT_EQ(StoredSettings::usageAlertThreshold.read(empty), 80);
}

// A value of another type reads as unset, never as a converted value.
TEST(StoredSettingsTest, AValueOfAnotherTypeReadsAsUnset)
{
    test::MemoryDefaults defaults;
    constexpr BoolSetting opens = StoredSettings::opensOnAttention;
    // The string "no" is not a bool, so the read gives the unset value true rather than a parsed
    // false.
    defaults.setValue(opens.key, "no");
    EXPECT_TRUE(opens.read(defaults));
    opens.write(defaults, false);
    EXPECT_FALSE(opens.read(defaults));

    constexpr TextSetting mode = StoredSettings::displayMode;
    // A number stored under a text key leaves stored empty.
    defaults.setValue(mode.key, 3);
    EXPECT_FALSE(mode.stored(defaults));
    mode.write(defaults, "all");
    EXPECT_EQ(mode.stored(defaults), "all");

    constexpr IntegerSetting threshold = StoredSettings::usageAlertThreshold;
    struct Case
    {
        nlohmann::json stored;
        int read;
    };
    // Only an exact integer counts: 55.5, "55" and true all read as the unset 80. Integers outside
    // int are clamped, not wrapped: 2^40 = 1099511627776 reads as INT_MAX, and its negative as
    // INT_MIN.
    const Case cases[] = {
        {55, 55},
        {55.5, 80},
        {"55", 80},
        {true, 80},
        {std::int64_t{1} << 40, INT_MAX},
        {-(std::int64_t{1} << 40), INT_MIN},
    };
    for (const Case& c : cases) {
        defaults.setValue(threshold.key, c.stored);
        EXPECT_EQ(threshold.read(defaults), c.read) << c.stored.dump();
    }
}
