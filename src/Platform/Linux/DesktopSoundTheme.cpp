/*
 * Finds the user's chosen sound theme name and the folders where themes are looked for. chosenName
 * asks the X display's settings manager first, decoding its XSETTINGS property with
 * xsettingsString. It falls back to GTK 4's settings file, then GTK 3's, then KDE's kdeglobals,
 * each read by valueIn. searchRoots builds the list of sound folders from the data directories.
 */
#include "Platform/Linux/DesktopSoundTheme.h"

#include "Platform/Linux/XcbConnection.h"
#include "Shared/FileUtil.h"
#include "Shared/TextSplit.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace velquist::DesktopSoundTheme {

namespace fs = std::filesystem;

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The value of `key` in `group` of an ini-style file; empty when the file or the key is missing.
std::string valueIn(const fs::path& file, std::string_view group, std::string_view key)
{
    // An unreadable file reads as no value, the same as a missing key.
    const FileRead read = FileUtil::read(file, 1024 * 1024);
    if (!read.ok())
        return {};
    bool inGroup = false;
    // A commented-out line keeps its '#' in the key and so never matches.
    for (const std::string_view raw : splitNonEmpty(read.bytes, '\n')) {
        const std::string_view line = trimmed(raw);
        if (line.starts_with('[')) {
            // A header matches only when it is exactly [group]: "[Settings]" has size 10 = 8 + 2.
            // Any other header ends the group.
            inGroup = line.size() == group.size() + 2 && line.substr(1, group.size()) == group;
            continue;
        }
        const auto equals = line.find('=');
        // The first matching key in the group wins.
        if (inGroup && equals != std::string_view::npos && trimmed(line.substr(0, equals)) == key)
            return std::string(trimmed(line.substr(equals + 1)));
    }
    return {};
}

} // namespace

std::optional<std::string> xsettingsString(std::string_view bytes, std::string_view name)
{
    // Byte order, 3 unused, serial, count; then each setting: type, 1 unused, the name's length
    // (16 bits), the name padded to 4, the serial of its last change; a string value is its length
    // and its bytes padded to 4, an integer 4 bytes, a colour 8.
    if (bytes.size() < 12)
        return std::nullopt;
    // Any first byte other than 1 is read as least significant byte first.
    const bool bigEndian = bytes[0] == 1;
    // Reads `width` bytes at `at` as an unsigned number in that order: bytes 01 02 read
    // little-endian give 0x0201.
    auto number = [&](std::size_t at, std::size_t width) -> std::uint32_t {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const auto byte = static_cast<std::uint8_t>(bytes[at + (bigEndian ? i : width - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    };
    // Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
    auto padded = [](std::size_t length) { return (length + 3) / 4 * 4; };
    const std::uint32_t count = number(8, 4);
    std::size_t at = 12;
    for (std::uint32_t index = 0; index < count; ++index) {
        if (at + 4 > bytes.size())
            return std::nullopt;
        const auto type = static_cast<std::uint8_t>(bytes[at]);
        const std::size_t nameLength = number(at + 2, 2);
        const std::size_t nameAt = at + 4;
        // Skips the header, the padded name and the 4-byte serial. E.g. a setting at 12 with a
        // name of 18 bytes puts its value at 12 + 4 + 20 + 4 = 40.
        at = nameAt + padded(nameLength) + 4;
        if (at > bytes.size())
            return std::nullopt;
        const std::string_view settingName = bytes.substr(nameAt, nameLength);
        if (type == 1) {
            if (at + 4 > bytes.size())
                return std::nullopt;
            const std::size_t length = number(at, 4);
            // Compared against the space left, so a huge length cannot overflow a sum.
            if (length > bytes.size() - at - 4)
                return std::nullopt;
            // A matching name of another type does not end the search; later settings are still
            // read.
            if (settingName == name)
                return std::string(bytes.substr(at + 4, length));
            at += 4 + padded(length);
        } else {
            // Type 0 takes 4 bytes, and every other type is skipped as 8 bytes.
            at += type == 0 ? 4 : 8;
        }
    }
    return std::nullopt;
}

std::string chosenName(const std::string& display, const fs::path& configHome)
{
    if (!display.empty()) {
        XcbConnection connection(display);
        // A display that cannot be reached falls through to the settings files.
        if (connection.ensure()) {
            // The default screen's settings manager.
            const std::string selection = "_XSETTINGS_S0";
            // xcb allocates the reply, and it is freed right after its owner is read; a failed
            // request gives no reply and so no window.
            auto* owner = xcb_get_selection_owner_reply(
                connection.get(), xcb_get_selection_owner(connection.get(), connection.atom(selection)),
                nullptr);
            const xcb_window_t window = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
            std::free(owner);
            if (window != XCB_WINDOW_NONE) {
                // The property is asked for with a 256 KiB limit; an empty theme name counts as
                // not set.
                const auto property = connection.take(
                    connection.ask(window, connection.atom("_XSETTINGS_SETTINGS"), 256 * 1024));
                if (property) {
                    if (auto name = xsettingsString(property->bytes, "Net/SoundThemeName");
                        name && !name->empty())
                        return *name;
                }
            }
        }
    }
    // GTK 4's file is tried before GTK 3's; the first non-empty value wins.
    for (const char* gtk : {"gtk-4.0", "gtk-3.0"}) {
        std::string name = valueIn(configHome / gtk / "settings.ini", "Settings", "gtk-sound-theme-name");
        if (!name.empty())
            return name;
    }
    return valueIn(configHome / "kdeglobals", "Sounds", "Theme");
}

std::vector<fs::path> searchRoots(const fs::path& dataHome, const char* dataDirs)
{
    // The user's folder comes first, ahead of the system folders.
    std::vector<fs::path> roots{dataHome / "sounds"};
    const std::string_view dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    for (const std::string_view dir : splitNonEmpty(dirs, ':')) {
        if (dir.starts_with('/'))
            roots.push_back(fs::path(dir) / "sounds");
    }
    return roots;
}

} // namespace velquist::DesktopSoundTheme
