#include "Platform/Linux/DesktopSoundTheme.h"

#include "Shared/FileUtil.h"
#include "Shared/TextSplit.h"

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
    const FileRead read = FileUtil::read(file, 1024 * 1024);
    if (!read.ok())
        return {};
    bool inGroup = false;
    for (const std::string_view raw : splitNonEmpty(read.bytes, '\n')) {
        const std::string_view line = trimmed(raw);
        if (line.starts_with('[')) {
            inGroup = line.size() == group.size() + 2 && line.substr(1, group.size()) == group;
            continue;
        }
        const auto equals = line.find('=');
        if (inGroup && equals != std::string_view::npos && trimmed(line.substr(0, equals)) == key)
            return std::string(trimmed(line.substr(equals + 1)));
    }
    return {};
}

} // namespace

std::string chosenName(const fs::path& configHome)
{
    for (const char* gtk : {"gtk-4.0", "gtk-3.0"}) {
        std::string name = valueIn(configHome / gtk / "settings.ini", "Settings", "gtk-sound-theme-name");
        if (!name.empty())
            return name;
    }
    return valueIn(configHome / "kdeglobals", "Sounds", "Theme");
}

std::vector<fs::path> searchRoots(const fs::path& dataHome, const char* dataDirs)
{
    std::vector<fs::path> roots{dataHome / "sounds"};
    const std::string_view dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    for (const std::string_view dir : splitNonEmpty(dirs, ':')) {
        if (dir.starts_with('/'))
            roots.push_back(fs::path(dir) / "sounds");
    }
    return roots;
}

} // namespace velquist::DesktopSoundTheme
