/*
 * Checks how SoundTheme::find turns a theme name and an ordered list of data roots into sound
 * folders and event names. Each theme's index.theme is read only in its "[Sound Theme]" section
 * for Inherits and Directories, and inherited themes are followed until the freedesktop fallback.
 * Unknown, empty or path-like names still end up with the fallback's folders.
 */
#include "Sound/SoundTheme.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace velquist;
namespace fs = std::filesystem;

namespace {

class SoundThemeTest : public ::testing::Test
{
  protected:
    // Two roots, as $XDG_DATA_HOME/sounds and /usr/share/sounds.
    fs::path user() const { return folder.path() / "user"; }
    fs::path system() const { return folder.path() / "system"; }
    std::vector<fs::path> roots() const { return {user(), system()}; }

    test::TemporaryFolder folder;
};

TEST_F(SoundThemeTest, AThemeLeadsThroughWhatItInheritsToTheFallback)
{
    folder.write("user/ocean/index.theme",
                 "[Sound Theme]\nName=Ocean\nInherits=base\nDirectories=stereo,5.1\n");
    // The same theme in the system root is searched after the user one and adds its own default
    // folder.
    folder.write("system/ocean/index.theme", "[Sound Theme]\nInherits=base\n");
    // Inherits outside "[Sound Theme]" are ignored, and base naming ocean again must not revisit
    // it.
    folder.write("system/base/index.theme",
                 "[Other]\nInherits=ignored\n[Sound Theme]\nInherits=ocean, freedesktop\n");
    folder.write("system/freedesktop/index.theme", "[Sound Theme]\nName=Default\n");
    folder.write("user/ocean/stereo/bell.oga", "x");
    folder.write("system/base/stereo/message.oga", "x");
    folder.write("system/freedesktop/stereo/complete.oga", "x");

    const SoundTheme theme = SoundTheme::find("ocean", roots());
    EXPECT_EQ(theme.name(), "ocean");
    // Order: ocean's listed directories under the user root, ocean under the system root with only
    // "stereo", then base, then freedesktop. A listed folder is kept even with no files in it.
    EXPECT_EQ(theme.folders(),
              (std::vector<fs::path>{user() / "ocean/stereo", user() / "ocean/5.1", system() / "ocean/stereo",
                                     system() / "base/stereo", system() / "freedesktop/stereo"}));
    // Names gathered from all folders, each once and sorted.
    EXPECT_EQ(theme.eventNames(), (std::vector<std::string>{"bell", "complete", "message"}));
}

TEST_F(SoundThemeTest, AMissingOrOddNameFallsBackToFreedesktop)
{
    folder.write("system/freedesktop/stereo/bell.oga", "x");
    for (const std::string name : {"", "not-installed", "../freedesktop", "."}) {
        const SoundTheme theme = SoundTheme::find(name, roots());
        EXPECT_EQ(theme.eventNames(), std::vector<std::string>{"bell"}) << name;
        EXPECT_EQ(theme.folders().back(), system() / "freedesktop/stereo") << name;
    }
    // An empty name takes the fallback's name, while an unknown name keeps its own.
    EXPECT_EQ(SoundTheme::find("", roots()).name(), "freedesktop");
    EXPECT_EQ(SoundTheme::find("not-installed", roots()).name(), "not-installed")
        << "the sound system is still asked for the user's theme";
}

} // namespace
