#include "Platform/Linux/DesktopSoundTheme.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace velquist;
namespace fs = std::filesystem;

TEST(DesktopSoundThemeTest, TheThemeComesFromGtkThenKdeSettings)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing chosen", {}, ""},
        {"gtk 3",
         {{"gtk-3.0/settings.ini", "[Settings]\ngtk-theme-name=Adwaita\ngtk-sound-theme-name = ocean \n"}},
         "ocean"},
        {"gtk 4 first",
         {{"gtk-4.0/settings.ini", "[Settings]\ngtk-sound-theme-name=yaru\n"},
          {"gtk-3.0/settings.ini", "[Settings]\ngtk-sound-theme-name=ocean\n"}},
         "yaru"},
        {"kde", {{"kdeglobals", "[General]\nTheme=nope\n[Sounds]\nEnable=true\nTheme=ocean\n"}}, "ocean"},
        {"key in another group", {{"gtk-3.0/settings.ini", "[Other]\ngtk-sound-theme-name=ocean\n"}}, ""},
    };
    for (const Case& c : cases) {
        test::TemporaryFolder config;
        for (const auto& [file, text] : c.files)
            config.write(file, text);
        EXPECT_EQ(DesktopSoundTheme::chosenName(config.path()), c.expected) << c.name;
    }
}

TEST(DesktopSoundThemeTest, ThemesAreSearchedInTheUsersDataThenTheSystems)
{
    EXPECT_EQ(
        DesktopSoundTheme::searchRoots("/h/.local/share", nullptr),
        (std::vector<fs::path>{"/h/.local/share/sounds", "/usr/local/share/sounds", "/usr/share/sounds"}));
    EXPECT_EQ(DesktopSoundTheme::searchRoots("/d", "/opt/share::relative:/usr/share"),
              (std::vector<fs::path>{"/d/sounds", "/opt/share/sounds", "/usr/share/sounds"}));
}
