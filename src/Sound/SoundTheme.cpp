/*
 * Builds a SoundTheme by walking a theme and the themes it inherits, breadth first, under each
 * root folder. It gathers the sound folders that each theme's index.theme names, and lists sound
 * names by scanning those folders. readIndex reads only the [Sound Theme] group. find adds the
 * fallback theme once the inherited themes run out and stops after kMaxThemes distinct themes.
 */
#include "Sound/SoundTheme.h"

#include "Shared/FileUtil.h"
#include "Shared/TextSplit.h"

#include <algorithm>
#include <array>
#include <deque>
#include <set>
#include <string_view>
#include <system_error>

namespace velquist {

namespace fs = std::filesystem;

namespace {

// More is a loop or a mistake; the fallback still comes last.
constexpr std::size_t kMaxThemes = 16;

// Strips spaces, tabs and carriage returns from both ends, so an index with CRLF line ends parses
// like one with LF. All-blank text gives an empty string.
std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The values of "Inherits" and "Directories" in the [Sound Theme] group of an index.theme.
struct Index
{
    std::vector<std::string> inherits;
    // Stays "stereo" when the index cannot be read or has no non-empty Directories key.
    std::vector<std::string> directories{"stereo"};
};

// Entries that are blank after trimming are dropped, so "a, ,b" gives a and b.
std::vector<std::string> list(std::string_view value)
{
    std::vector<std::string> items;
    for (const std::string_view part : splitNonEmpty(value, ',')) {
        if (std::string item = trimmed(part); !item.empty())
            items.push_back(std::move(item));
    }
    return items;
}

Index readIndex(const fs::path& file)
{
    Index index;
    // An unreadable file yields the defaults: no parents and the stereo folder.
    const FileRead read = FileUtil::read(file, 64 * 1024);
    if (!read.ok())
        return index;
    bool inGroup = false;
    for (const std::string_view text : splitNonEmpty(read.bytes, '\n')) {
        const std::string line = trimmed(text);
        if (line.starts_with('[')) {
            // Any other group header turns matching off, so keys of later groups are ignored until
            // [Sound Theme] appears again.
            inGroup = line == "[Sound Theme]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inGroup || equals == std::string::npos)
            continue;
        const std::string key = trimmed(std::string_view(line).substr(0, equals));
        const std::string value = trimmed(std::string_view(line).substr(equals + 1));
        // A later key of the same name replaces an earlier one. An empty Directories value keeps
        // the previous list instead of clearing it.
        if (key == "Inherits")
            index.inherits = list(value);
        else if (key == "Directories" && !list(value).empty())
            index.directories = list(value);
    }
    return index;
}

// Rejects names that, joined to a path, could leave the root folder or name the root itself.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

SoundTheme::SoundTheme(std::string name, std::vector<fs::path> folders)
    : m_name(std::move(name)), m_folders(std::move(folders))
{
}

SoundTheme SoundTheme::find(const std::string& name, const std::vector<fs::path>& roots)
{
    // An empty or path-like name becomes the fallback theme, and the returned theme carries the
    // name chosen here.
    const std::string chosen = isPlainName(name) ? name : kFallback;
    std::vector<fs::path> folders;
    std::set<std::string> seen;
    std::deque<std::string> pending{chosen};
    // Queues the fallback at most once, and not at all when it is the chosen theme.
    bool fallbackQueued = chosen == kFallback;
    while (!pending.empty() && seen.size() < kMaxThemes) {
        const std::string theme = pending.front();
        pending.pop_front();
        // seen skips themes already walked, so a cycle such as a inheriting b inheriting a ends.
        if (!isPlainName(theme) || !seen.insert(theme).second)
            continue;
        // A theme found under several roots contributes folders from each, in root order.
        for (const fs::path& root : roots) {
            std::error_code ec;
            if (!fs::is_directory(root / theme, ec))
                continue;
            const Index index = readIndex(root / theme / "index.theme");
            for (const std::string& directory : index.directories) {
                if (isPlainName(directory))
                    folders.push_back(root / theme / directory);
            }
            for (const std::string& parent : index.inherits)
                pending.push_back(parent);
        }
        // The fallback is queued only when nothing else is pending, so its folders come after
        // those of every inherited theme.
        if (pending.empty() && !fallbackQueued) {
            pending.push_back(kFallback);
            fallbackQueued = true;
        }
    }
    return SoundTheme(chosen, std::move(folders));
}

SoundTheme SoundTheme::freedesktop()
{
    return SoundTheme(kFallback, {"/usr/share/sounds/freedesktop/stereo"});
}

std::vector<std::string> SoundTheme::eventNames() const
{
    static constexpr std::array<std::string_view, 3> extensions{".oga", ".ogg", ".wav"};
    std::set<std::string> names;
    for (const fs::path& folder : m_folders) {
        std::error_code ec;
        // An error opening or advancing stops that folder's scan without throwing, so a missing
        // folder adds nothing.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string file = it->path().filename().string();
            for (const std::string_view extension : extensions) {
                // The size check skips a file named only ".wav". The set drops a name found in
                // several formats and sorts the result.
                if (file.size() > extension.size() && file.ends_with(extension))
                    names.insert(file.substr(0, file.size() - extension.size()));
            }
        }
    }
    return {names.begin(), names.end()};
}

} // namespace velquist
