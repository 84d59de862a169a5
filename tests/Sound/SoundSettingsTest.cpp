/*
 * Checks that SoundSettings reads its stored JSON value key by key, keeps each valid key and falls
 * back to the default for any key that is missing or of the wrong kind, and saves the whole value
 * on every setter call while emitting changed only when a value really changes. The fixture fills
 * a temporary theme folder with sound files and builds each settings object over in-memory
 * defaults and a manual clock. Stored choices are kept only when their names appear in the
 * built-in list or among the theme's files. The quiet-hours tests check the window rule itself and
 * then the same rule against the local clock.
 */
#include "Sound/SoundSettings.h"
#include "Core/StoredSettings.h"
#include "support/ManualScheduler.h"
#include "support/MemoryDefaults.h"
#include "support/base/TemporaryFolder.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace velquist;

namespace {

class SoundSettingsTest : public ::testing::Test
{
  protected:
    SoundSettingsTest()
    {
        // Of these files the catalog offers only "bell" and "complete": "Loud.OGA" is skipped for
        // its upper-case extension and "notes.txt" for its type, which the stored-choices test
        // relies on.
        for (const char* file : {"bell.oga", "complete.oga", "Loud.OGA", "notes.txt"})
            std::ofstream(theme.path() / file) << "x";
    }
    std::unique_ptr<SoundSettings> load(nlohmann::json stored)
    {
        // The value must be in the defaults before construction, because SoundSettings reads it
        // when it is built.
        defaults.setValue(StoredSettings::soundSettings.key, std::move(stored));
        return std::make_unique<SoundSettings>(defaults, clock, SoundTheme("chosen", {theme.path()}));
    }

    test::TemporaryFolder theme;
    // Gives now() to the settings and moves only when advance() is called, so quiet-hour checks
    // are repeatable.
    test::ManualScheduler clock;
    test::MemoryDefaults defaults;
};

// Every key differs from its default, so a key reset by loading shows up. A choice is an object
// whose single key is its kind, with the name under "_0"; 540 and 1020 are 09:00 and 17:00 in
// minutes after midnight.
const nlohmann::json valid = {
    {"isEnabled", false},
    {"volume", 0.25},
    {"choices", {{"done", {{"system", {{"_0", "bell"}}}}}, {"start", {{"builtIn", {{"_0", "tap"}}}}}}},
    {"quietHoursEnabled", true},
    {"quietStartMinutes", 540},
    {"quietEndMinutes", 1020},
};

TEST_F(SoundSettingsTest, NothingStoredGivesTheDefaults)
{
    SoundSettings settings(defaults, clock, SoundTheme("chosen", {theme.path()}));
    EXPECT_TRUE(settings.isEnabled());
    EXPECT_DOUBLE_EQ(settings.volume(), 0.7);
    EXPECT_FALSE(settings.quietHoursEnabled());
    EXPECT_EQ(settings.quietStartMinutes(), 1380);
    // 1380 to 480 is 23:00 to 08:00, a window that crosses midnight.
    EXPECT_EQ(settings.quietEndMinutes(), 480);
    EXPECT_EQ(settings.choice(SoundEvent::permission), SoundChoice::builtIn("ask"));
    EXPECT_EQ(settings.choice(SoundEvent::question), SoundChoice::builtIn("ask"));
    EXPECT_EQ(settings.choice(SoundEvent::done), SoundChoice::builtIn("done"));
    EXPECT_EQ(settings.choice(SoundEvent::start), SoundChoice::off());
    EXPECT_EQ(defaults.value(StoredSettings::soundSettings.key), std::nullopt); // nothing written at creation
}

TEST_F(SoundSettingsTest, AStoredValueLoadsAndSavesInTheSameShape)
{
    const auto settings = load(valid);
    EXPECT_FALSE(settings->isEnabled());
    EXPECT_DOUBLE_EQ(settings->volume(), 0.25);
    EXPECT_EQ(settings->choice(SoundEvent::done), SoundChoice::system("bell"));
    EXPECT_EQ(settings->choice(SoundEvent::start), SoundChoice::builtIn("tap"));
    EXPECT_EQ(settings->quietStartMinutes(), 540);
    // Setting the value it already has still saves, and the saved JSON must equal the loaded one
    // key for key.
    settings->setEnabled(false);
    EXPECT_EQ(defaults.value(StoredSettings::soundSettings.key), valid);
}

TEST_F(SoundSettingsTest, OneBadKeyResetsOnlyThatKey)
{
    struct Case
    {
        const char* key;
        nlohmann::json bad; // null removes the key
    };
    // Each case spoils one key: a wrong type, a fraction, a removed key, or minutes outside 0 to
    // 1439 (1440 and -1).
    const Case cases[] = {
        {"isEnabled", "yes"},        {"volume", "loud"},           {"quietHoursEnabled", 1},
        {"quietStartMinutes", 12.5}, {"quietEndMinutes", nullptr}, {"quietEndMinutes", 1440},
        {"quietStartMinutes", -1},   {"choices", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.bad.dump());
        nlohmann::json stored = valid;
        if (c.bad.is_null())
            stored.erase(c.key);
        else
            stored[c.key] = c.bad;
        const auto settings = load(stored);
        test::MemoryDefaults empty;
        // Built over empty defaults, it supplies the value each spoiled key should fall back to.
        const SoundSettings fresh(empty, clock, SoundTheme("chosen", {theme.path()}));
        auto expect = [&](const char* key, auto loaded, auto fallback, auto stored) {
            EXPECT_EQ(loaded, std::string(key) == c.key ? fallback : stored) << key;
        };
        expect("isEnabled", settings->isEnabled(), fresh.isEnabled(), false);
        expect("volume", settings->volume(), fresh.volume(), 0.25);
        expect("quietHoursEnabled", settings->quietHoursEnabled(), fresh.quietHoursEnabled(), true);
        expect("quietStartMinutes", settings->quietStartMinutes(), fresh.quietStartMinutes(), 540);
        expect("quietEndMinutes", settings->quietEndMinutes(), fresh.quietEndMinutes(), 1020);
        // choices() holds only stored choices, so a spoiled "choices" leaves none, while the valid
        // value holds two.
        expect("choices", settings->choices().size(), std::size_t{0}, std::size_t{2});
    }
}

TEST_F(SoundSettingsTest, OnlyCatalogNamesAreTakenFromStoredChoices)
{
    struct Case
    {
        nlohmann::json choice;
        bool kept;
    };
    // A choice is kept only when it has exactly one known kind whose name is a string on the
    // offered list; path-like names, numbers, unknown kinds, an empty object and two kinds at once
    // are all dropped.
    const Case cases[] = {
        {{{"builtIn", {{"_0", "ask"}}}}, true},
        {{{"builtIn", {{"_0", "welcome"}}}}, false}, // exists, but is not offered
        {{{"builtIn", {{"_0", "../../etc/passwd"}}}}, false},
        {{{"system", {{"_0", "complete"}}}}, true},
        {{{"system", {{"_0", "Loud"}}}}, false}, // ".OGA" is not listed
        {{{"system", {{"_0", "/usr/share/sounds/freedesktop/stereo/bell"}}}}, false},
        {{{"system", {{"_0", "missing"}}}}, false},
        {{{"off", nlohmann::json::object()}}, true},
        {{{"off", nlohmann::json::object()}, {"builtIn", {{"_0", "ask"}}}}, false},
        {nlohmann::json::object(), false},
        {{{"loud", {{"_0", "ask"}}}}, false},
        {{{"builtIn", {{"_0", 3}}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.dump());
        nlohmann::json stored = valid;
        // "done" is a valid control entry that must survive whatever happens to the case's entry.
        stored["choices"] = {
            {"permission", c.choice}, {"done", {{"system", {{"_0", "bell"}}}}}, {"later", c.choice}};
        const auto settings = load(stored);
        EXPECT_EQ(settings->choices().contains(SoundEvent::permission), c.kept);
        EXPECT_EQ(settings->choice(SoundEvent::done), SoundChoice::system("bell"));
        EXPECT_EQ(settings->choices().size(), c.kept ? 2u : 1u); // "later" is no event
    }
}

TEST_F(SoundSettingsTest, QuietHours)
{
    struct Case
    {
        int start;
        int end;
        int now;
        bool quiet;
    };
    // The start minute is quiet and the end minute is not; when start exceeds end the window
    // wraps, so 1380-480 covers 1380 to 1439 and 0 to 479. Equal start and end gives an empty
    // window.
    const Case cases[] = {
        {1380, 480, 1380, true}, {1380, 480, 479, true},  {1380, 480, 480, false},  {1380, 480, 1379, false},
        {540, 1020, 540, true},  {540, 1020, 1019, true}, {540, 1020, 1020, false}, {540, 1020, 539, false},
        {600, 600, 600, false},  {600, 600, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoundSettings::isQuietAt(c.now, c.start, c.end), c.quiet)
            << c.start << "-" << c.end << "@" << c.now;
}

TEST_F(SoundSettingsTest, QuietNowFollowsTheLocalClockAndTheSwitch)
{
    SoundSettings settings(defaults, clock, SoundTheme("chosen", {theme.path()}));
    const std::time_t now = std::chrono::system_clock::to_time_t(clock.now());
    std::tm local{};
    ::localtime_r(&now, &local);
    // Derived the same way as the local time of the clock, so the one-minute window below contains
    // now.
    const int minutes = local.tm_hour * 60 + local.tm_min;
    settings.setQuietStartMinutes(minutes);
    // The modulo wraps 1439 to 0 so the end stays a valid minute.
    settings.setQuietEndMinutes((minutes + 1) % 1440);
    // Inside the window, but quiet hours are still switched off.
    EXPECT_FALSE(settings.isQuietNow());
    settings.setQuietHoursEnabled(true);
    EXPECT_TRUE(settings.isQuietNow());
    clock.advance(std::chrono::minutes(1));
    // One minute on, now equals the end minute, which is outside the window.
    EXPECT_FALSE(settings.isQuietNow());
}

TEST_F(SoundSettingsTest, EveryAssignmentSavesButOnlyChangesNotify)
{
    SoundSettings settings(defaults, clock, SoundTheme("chosen", {theme.path()}));
    int changes = 0;
    QObject::connect(&settings, &SoundSettings::changed, [&] { ++changes; });
    // true equals the default, so nothing changes and no signal is sent, yet the value is still
    // written.
    settings.setEnabled(true);
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(defaults.value(StoredSettings::soundSettings.key));
    EXPECT_EQ(defaults.value(StoredSettings::soundSettings.key)->at("isEnabled"), true);
    // 1.5 is stored as given.
    settings.setVolume(1.5);
    EXPECT_EQ(defaults.value(StoredSettings::soundSettings.key)->at("volume"), 1.5);
    settings.setChoice(SoundChoice::builtIn("ask"), SoundEvent::permission);
    settings.setChoice(SoundChoice::builtIn("ask"), SoundEvent::permission);
    // One change for the volume and one for the first setChoice; the repeated choice adds none.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(defaults.value(StoredSettings::soundSettings.key)->at("choices"),
              (nlohmann::json{{"permission", {{"builtIn", {{"_0", "ask"}}}}}}));
}

TEST(SoundCatalogTest, SystemNamesAreTheThemesSoundFilesOnceEachSorted)
{
    test::TemporaryFolder theme;
    for (const char* file :
         {"a/zeta.oga", "a/alpha.oga", "a/Loud.OGA", "a/readme", "a/.oga", "b/zeta.ogg", "b/beta.wav"})
        theme.write(file, "x");
    // Names come from every existing folder, a missing folder is skipped, the shared "zeta"
    // appears once, and the list is sorted; "readme", ".oga" and "Loud.OGA" give no name.
    EXPECT_EQ(SoundCatalog::system(
                  SoundTheme("t", {theme.path() / "a", theme.path() / "b", theme.path() / "missing"})),
              (std::vector<std::string>{"alpha", "beta", "zeta"}));
    EXPECT_EQ(SoundCatalog::builtIn(), (std::vector<std::string>{"ask", "done", "tap"}));
}

} // namespace
