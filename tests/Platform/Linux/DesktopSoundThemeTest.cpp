/*
 * Checks how DesktopSoundTheme settles on the desktop's sound theme name and where it looks for
 * themes. The name comes from GTK settings.ini files (GTK 4 before GTK 3), then KDE's kdeglobals
 * under a given config folder, or from an XSETTINGS blob read by key. A settings manager on the X
 * display is consulted ahead of those files. Theme search roots are built from the user's data
 * folder followed by a colon-separated system list. Inputs are built in temporary folders or in
 * memory; the last test needs Xvfb and skips without it.
 */
#include "Platform/Linux/DesktopSoundTheme.h"
#include "support/XServer.h"
#include "support/base/TemporaryFolder.h"

#include <cstdint>

#include <gtest/gtest.h>

using namespace velquist;
namespace fs = std::filesystem;

TEST(DesktopSoundThemeTest, TheThemeComesFromGtkThenKdeSettings)
{
    // One scenario: the files written, relative to a fresh config folder, and the name expected.
    // An empty expected name means no theme was chosen.
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        std::string expected;
    };
    // Each case pins one rule. Spaces around "=" are trimmed (" = ocean " gives "ocean"). gtk-4.0
    // wins over gtk-3.0. KDE's Theme counts only under [Sounds], not [General]. The GTK key counts
    // only under [Settings].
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
        // An empty display string is passed, so the expected names rest on the files alone.
        EXPECT_EQ(DesktopSoundTheme::chosenName("", config.path()), c.expected) << c.name;
    }
}

TEST(DesktopSoundThemeTest, ThemesAreSearchedInTheUsersDataThenTheSystems)
{
    // With no system list (nullptr), the user's folder is followed by /usr/local/share and
    // /usr/share, each with "sounds" appended.
    EXPECT_EQ(
        DesktopSoundTheme::searchRoots("/h/.local/share", nullptr),
        (std::vector<fs::path>{"/h/.local/share/sounds", "/usr/local/share/sounds", "/usr/share/sounds"}));
    // The empty entry and the relative "relative" entry are dropped, and the remaining entries
    // keep their order.
    EXPECT_EQ(DesktopSoundTheme::searchRoots("/d", "/opt/share::relative:/usr/share"),
              (std::vector<fs::path>{"/d/sounds", "/opt/share/sounds", "/usr/share/sounds"}));
}

namespace {

// XSETTINGS bytes in the given byte order: an integer, a colour, then the named strings.
std::string xsettings(bool bigEndian, const std::vector<std::pair<std::string, std::string>>& strings)
{
    // Builds the blob in XSETTINGS layout: a 12-byte header, then each setting's head and value.
    std::string bytes;
    auto number = [&](std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            // Picks which byte of value goes next. Little-endian writes the lowest byte first, so
            // 400 at width 4 gives 0x90, 0x01, 0x00, 0x00; big-endian reverses that.
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            bytes += static_cast<char>((value >> shift) & 0xff);
        }
    };
    auto text = [&](const std::string& value) {
        bytes += value;
        // Pads to a 4-byte boundary. The 19-byte "Net/DoubleClickTime" gets one zero byte, and a
        // 20-byte string gets none.
        bytes.append((4 - value.size() % 4) % 4, '\0');
    };
    // Header: the byte-order byte, three pad bytes, serial 7, then the setting count (the integer
    // and the colour plus each string).
    bytes += static_cast<char>(bigEndian ? 1 : 0);
    bytes.append(3, '\0');
    number(7, 4);
    number(static_cast<std::uint32_t>(2 + strings.size()), 4);
    // A setting's head: type (0 integer, 1 string, 2 colour), one pad byte, the name length in two
    // bytes, the padded name, then a last-change serial of 1.
    auto head = [&](int type, const std::string& name) {
        bytes += static_cast<char>(type);
        bytes += '\0';
        number(static_cast<std::uint32_t>(name.size()), 2);
        text(name);
        number(1, 4);
    };
    head(0, "Net/DoubleClickTime");
    number(400, 4);
    head(2, "Gtk/Colour");
    // The colour's four 16-bit channels take eight bytes, written here as two zero 32-bit words.
    number(0, 4);
    number(0, 4);
    for (const auto& [name, value] : strings) {
        head(1, name);
        number(static_cast<std::uint32_t>(value.size()), 4);
        text(value);
    }
    return bytes;
}

} // namespace

TEST(DesktopSoundThemeTest, TheSettingsDaemonsThemeIsReadFromItsXSettings)
{
    const std::vector<std::pair<std::string, std::string>> strings{{"Net/ThemeName", "Adwaita"},
                                                                   {"Net/SoundThemeName", "ocean"}};
    for (const bool bigEndian : {false, true}) {
        const std::string bytes = xsettings(bigEndian, strings);
        EXPECT_EQ(DesktopSoundTheme::xsettingsString(bytes, "Net/SoundThemeName"), "ocean") << bigEndian;
        EXPECT_EQ(DesktopSoundTheme::xsettingsString(bytes, "Net/ThemeName"), "Adwaita") << bigEndian;
        // Net/DoubleClickTime is the type-0 integer, so asking for it as a string yields nothing.
        EXPECT_EQ(DesktopSoundTheme::xsettingsString(bytes, "Net/DoubleClickTime"), std::nullopt)
            << "an integer is no name";
        EXPECT_EQ(DesktopSoundTheme::xsettingsString(bytes, "Missing"), std::nullopt);
        // Cuts: nothing at all, 11 bytes (one short of the header), and the whole blob minus the
        // last string's 8 padded value bytes. Each must give nullopt rather than a partial read.
        for (const std::size_t cut : {std::size_t(0), std::size_t(11), bytes.size() - 8})
            EXPECT_EQ(DesktopSoundTheme::xsettingsString(bytes.substr(0, cut), "Net/SoundThemeName"),
                      std::nullopt)
                << cut;
    }
}

TEST(DesktopSoundThemeTest, TheDisplaysSettingsManagerComesBeforeTheFiles)
{
    test::XServer x;
    if (!x.isRunning())
        GTEST_SKIP() << "no Xvfb";
    test::TemporaryFolder config;
    config.write("gtk-3.0/settings.ini", "[Settings]\ngtk-sound-theme-name=from-file\n");
    // No window owns _XSETTINGS_S0 yet, so the file's name is used.
    EXPECT_EQ(DesktopSoundTheme::chosenName(x.display(), config.path()), "from-file") << "no manager yet";

    // The manager is a window carrying _XSETTINGS_SETTINGS that then takes ownership of the
    // screen-0 selection _XSETTINGS_S0.
    const xcb_window_t manager = x.makeWindow(0, "xsettings", "Xsettings", false);
    x.setProperty(manager, "_XSETTINGS_SETTINGS", "_XSETTINGS_SETTINGS",
                  xsettings(false, {{"Net/SoundThemeName", "from-manager"}}));
    xcb_set_selection_owner(x.connection(), manager, x.atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
    // Syncing makes the server process the property and the ownership before chosenName asks for
    // them.
    x.sync();
    EXPECT_EQ(DesktopSoundTheme::chosenName(x.display(), config.path()), "from-manager");
}
