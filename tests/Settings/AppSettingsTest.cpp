/*
 * Checks migratePlacement. A stored builtInOnly placement becomes the display tag of the eDP-1
 * screen when that screen is attached, and stays as it is otherwise. Other stored values and a
 * missing key are left untouched.
 */
#include "Settings/AppSettings.h"
#include "support/MemoryDefaults.h"

#include <gtest/gtest.h>

using namespace velquist;

TEST(AppSettingsTest, MigratesBuiltInOnlyWhenABuiltInScreenIsPresent)
{
    const ScreenDescription laptop{"eDP-1", "BOE", "X", "1", QRect(0, 0, 100, 100)};
    const ScreenDescription external{"DP-2", "DEL", "U2720", "9", QRect(100, 0, 100, 100)};
    // The built-in screen's id, dereferenced because this description is expected to have one.
    const std::string laptopId = *DisplayIdentity::id(laptop);

    struct Case
    {
        std::optional<std::string> stored;
        std::vector<ScreenDescription> screens;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"builtInOnly", {external}, "builtInOnly"},
        {"builtInOnly", {external, laptop}, "display:" + laptopId},
        {"lastClicked", {laptop}, "lastClicked"},
        {std::nullopt, {laptop}, std::nullopt},
        {"display:OTHER", {laptop}, "display:OTHER"},
    };
    for (const auto& c : cases) {
        test::MemoryDefaults defaults;
        // With no stored value the key stays absent, read back as nullopt.
        if (c.stored)
            defaults.setValue("displayMode", *c.stored);
        AppSettings::migratePlacement(c.screens, defaults);
        EXPECT_EQ(defaults.stringValue("displayMode"), c.expected) << c.stored.value_or("<none>");
    }
}
