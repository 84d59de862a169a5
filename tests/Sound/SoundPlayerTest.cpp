/*
 * Tests for SoundPlayer against recording doubles. A temporary built-in folder holds four .wav
 * files and a temporary theme folder holds bell.oga. Each test plays or previews sounds and then
 * reads what reached the recording output. Settings, privacy and quiet hours decide which sounds
 * are silenced; names are checked against the catalog before any file is touched.
 */
#include "Sound/SoundPlayer.h"
#include "Core/PrivacyGuard.h"
#include "Sound/SoundSettings.h"
#include "support/DesktopProbes.h"
#include "support/ManualScheduler.h"
#include "support/MemoryDefaults.h"
#include "support/RecordingSoundOutput.h"
#include "support/base/TemporaryFolder.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace velquist;
namespace fs = std::filesystem;

namespace {

// Public, so the cases' tables can reach the doubles.
class SoundPlayerTest : public ::testing::Test
{
  public:
    // The settings use a theme named "chosen" whose only search folder is the temporary theme
    // folder.
    SoundPlayerTest()
        : settings(defaults, clock, SoundTheme("chosen", {theme.path()})), privacy(defaults, mirroring),
          player(settings, output, builtIns.path())
    {
        for (const char* name : {"ask", "done", "tap", "welcome"})
            std::ofstream(builtIns.path() / (std::string(name) + ".wav")) << "RIFF";
        std::ofstream(theme.path() / "bell.oga") << "OggS";
        // The player holds a pointer to privacy, which is declared before it and so outlives it.
        player.setPrivacy(&privacy);
    }

    // The files played since the last look, by name without folder; a theme's sound as
    // "<name> (<theme>)".
    std::vector<std::string> takePlayed()
    {
        // A system sound has no file; it is shown by event and theme name instead.
        std::vector<std::string> names;
        for (const auto& played : output.played())
            names.push_back(played.file.empty() ? played.event + " (" + played.theme + ")"
                                                : played.file.filename().string());
        // Drops entries already returned, so each call shows only new plays.
        names.erase(names.begin(), names.begin() + static_cast<long>(std::min(m_seen, names.size())));
        m_seen = output.played().size();
        return names;
    }
    // Quiet hours run from the current minute to the next, wrapping at 1440, so 23:59 ends at 0.
    void makeQuietNow()
    {
        const std::time_t now = std::chrono::system_clock::to_time_t(clock.now());
        std::tm local{};
        ::localtime_r(&now, &local);
        settings.setQuietStartMinutes(local.tm_hour * 60 + local.tm_min);
        settings.setQuietEndMinutes((local.tm_hour * 60 + local.tm_min + 1) % 1440);
        settings.setQuietHoursEnabled(true);
    }

    test::TemporaryFolder builtIns;
    test::TemporaryFolder theme;
    test::ManualScheduler clock;
    test::MemoryDefaults defaults;
    test::RecordingDisplayMirroring mirroring;
    test::RecordingSoundOutput output;
    SoundSettings settings;
    PrivacyGuard privacy;
    SoundPlayer player;
    std::size_t m_seen = 0;
};

using Names = std::vector<std::string>;

TEST_F(SoundPlayerTest, WhichSwitchesSilenceWhichSounds)
{
    struct Case
    {
        const char* name;
        std::function<void(SoundPlayerTest&)> set;
        bool event;
        bool interface;
    };
    // Privacy silences only interface sounds, while event sounds still play. Preview plays in
    // every case.
    const Case cases[] = {
        {"all on", [](auto&) {}, true, true},
        {"sounds off", [](auto& t) { t.settings.setEnabled(false); }, false, false},
        {"quiet hours", [](auto& t) { t.makeQuietNow(); }, false, false},
        {"privacy", [](auto& t) { t.privacy.setActive(true); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from every switch reset, since the fixture is shared across cases.
        settings.setEnabled(true);
        settings.setQuietHoursEnabled(false);
        privacy.setActive(false);
        c.set(*this);
        takePlayed();
        player.play(SoundEvent::permission);
        EXPECT_EQ(takePlayed(), c.event ? Names{"ask.wav"} : Names{});
        player.play(InterfaceSound::tap);
        player.play(InterfaceSound::welcome);
        EXPECT_EQ(takePlayed(), c.interface ? (Names{"tap.wav", "welcome.wav"}) : Names{});
        player.preview(SoundChoice::builtIn("done"));
        EXPECT_EQ(takePlayed(), Names{"done.wav"});
    }
}

TEST_F(SoundPlayerTest, EventsPlayTheirChoiceOrDefault)
{
    // Start is silent by default, question defaults to ask.wav and done to done.wav.
    player.play(SoundEvent::start); // off unless chosen
    player.play(SoundEvent::question);
    player.play(SoundEvent::done);
    EXPECT_EQ(takePlayed(), (Names{"ask.wav", "done.wav"}));
    settings.setChoice(SoundChoice::system("bell"), SoundEvent::start);
    settings.setChoice(SoundChoice::off(), SoundEvent::done);
    player.play(SoundEvent::start);
    player.play(SoundEvent::done);
    // By its name, so the sound system finds it in the chosen theme or the themes it inherits.
    EXPECT_EQ(takePlayed(), Names{"bell (chosen)"});
    // The channel names the system sound, so the sound system can look it up by name.
    EXPECT_EQ(output.played().back().channel, "system:bell");
}

TEST_F(SoundPlayerTest, VolumeIsClampedAtPlaybackAndLeftAsStored)
{
    for (const auto& [stored, played] :
         std::vector<std::pair<double, double>>{{1.5, 1.0}, {-0.2, 0.0}, {0.4, 0.4}}) {
        settings.setVolume(stored);
        player.play(SoundEvent::permission);
        // Playback clamps to the range 0 to 1: 1.5 plays at 1.0 and −0.2 at 0.0.
        EXPECT_DOUBLE_EQ(output.played().back().volume, played);
        // The stored setting keeps the out-of-range value as given.
        EXPECT_DOUBLE_EQ(settings.volume(), stored);
    }
    // One sound keeps one channel, so the output restarts it instead of overlapping it.
    EXPECT_EQ(output.played().front().channel, output.played().back().channel);
}

TEST_F(SoundPlayerTest, AMissingSoundIsSilenceAndIsLookedUpAgain)
{
    const auto bell = SoundChoice::system("bell");
    fs::remove(theme.path() / "bell.oga");
    player.preview(bell);
    fs::remove(builtIns.path() / "tap.wav");
    player.play(InterfaceSound::tap);
    EXPECT_TRUE(takePlayed().empty());
    // Restoring the file makes the next preview play, so a missing sound is not remembered.
    std::ofstream(theme.path() / "bell.oga") << "OggS";
    player.preview(bell);
    EXPECT_EQ(takePlayed(), Names{"bell (chosen)"});
}

TEST_F(SoundPlayerTest, NamesOutsideTheCatalogNeverReachAFileOrTheSoundSystem)
{
    std::ofstream(theme.path() / "secret.txt") << "x";
    // Paths climbing out of a folder, names with an extension, names absent from the theme,
    // unknown built-ins and off all resolve to nothing.
    for (const auto& choice :
         {SoundChoice::builtIn("../" + theme.path().filename().string() + "/bell"),
          SoundChoice::system("../bell"), SoundChoice::system("secret.txt"), SoundChoice::system("secret"),
          SoundChoice::builtIn("nothing"), SoundChoice::off()}) {
        EXPECT_EQ(player.resolve(choice), std::nullopt);
        player.preview(choice);
    }
    EXPECT_TRUE(takePlayed().empty());
}

} // namespace
