/*
 * Builds lookup tables of installed applications from .desktop files. The constructor walks each
 * folder in order, derives each file's id and keeps only the first file of each id, so earlier
 * folders take precedence. add parses the [Desktop Entry] group and drops entries that are not
 * plain applications. It files the rest by lowercased id and window class, by lowercased id and
 * program name when shown in menus, and in a name-sorted list of terminal emulators. byWindowClass
 * and byExecutable then look up case-insensitively.
 */
#include "Platform/Linux/DesktopEntryIndex.h"

#include "Shared/FileUtil.h"
#include "Shared/ProgramName.h"
#include "Shared/TextSplit.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <system_error>

namespace velquist {

namespace fs = std::filesystem;

namespace {

// Each byte goes through unsigned char so bytes above 127 are not passed to tolower as negative
// values.
std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    // E.g. "  Firefox " gives "Firefox"; all-blank text gives an empty string.
    return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

// The program an Exec line starts, past "env" and its variable assignments.
std::string programOf(const std::string& exec)
{
    // Splits on blanks outside double quotes; the quotes are dropped, but "" still makes an empty
    // word. E.g. env LANG=C "/opt/My App/app" %u gives env, LANG=C, /opt/My App/app and %u, so the
    // program is "app".
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool inWord = false;
    for (const char c : exec) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    std::size_t index = 0;
    // Any path to env counts, such as /usr/bin/env, and every following word holding '=' is
    // skipped as an assignment.
    if (index < words.size() && fs::path(words[index]).filename() == "env") {
        ++index;
        while (index < words.size() && words[index].find('=') != std::string::npos)
            ++index;
    }
    // Only the file name is kept, so /usr/bin/foo and foo match alike. An empty line, or one of
    // env and assignments only, gives an empty string.
    return index < words.size() ? fs::path(words[index]).filename().string() : std::string();
}

} // namespace

DesktopEntryIndex::DesktopEntryIndex(const std::vector<fs::path>& directories, const std::string& locale)
{
    for (const auto& directory : directories) {
        std::error_code ec;
        // skip_permission_denied and the error code keep an unreadable or missing folder from
        // throwing. An error ends that folder's walk, and the next folder is tried.
        fs::recursive_directory_iterator it(directory, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().extension() != ".desktop" || !it->is_regular_file(ec))
                continue;
            // The id is the path below the folder without its extension, with slashes turned to
            // dashes: kde/foo.desktop becomes kde-foo.
            std::string id = it->path().lexically_relative(directory).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            // The first file of an id wins even when add later rejects it as hidden or not an
            // application, so it shadows same-id files in later folders.
            if (m_seenIds.count(id))
                continue;
            m_seenIds[id] = true;
            // A failed read adds nothing, yet the id stays claimed.
            const auto read = FileUtil::read(it->path(), 256 * 1024);
            if (read.ok())
                add(id, read.bytes, locale);
        }
    }
}

std::vector<fs::path> DesktopEntryIndex::defaultDirectories(const fs::path& home)
{
    std::vector<fs::path> directories;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME is used. Otherwise the home-relative default applies, and no
    // user folder at all when home is not absolute either.
    if (dataHome && dataHome[0] == '/')
        directories.push_back(fs::path(dataHome) / "applications");
    else if (home.is_absolute())
        directories.push_back(home / ".local/share/applications");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    for (const std::string_view entry :
         splitNonEmpty(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share", ':')) {
        if (entry[0] == '/')
            directories.push_back(fs::path(entry) / "applications");
    }
    return directories;
}

std::string DesktopEntryIndex::defaultLocale()
{
    // The first non-empty variable of these three wins.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value && *value)
            return value;
    }
    return {};
}

bool DesktopEntryIndex::isInterpreter(std::string_view program)
{
    return ProgramName::isInterpreter(program);
}

void DesktopEntryIndex::add(const std::string& id, const std::string& text, const std::string& locale)
{
    // "de_DE.UTF-8@euro": try Name[de_DE], then Name[de].
    std::string language = locale.substr(0, locale.find_first_of(".@"));
    // For a locale with no territory, such as "de", both keys are the same. An empty locale tries
    // "Name[]" twice, then Name.
    const std::string shortLanguage = language.substr(0, language.find('_'));
    std::map<std::string, std::string> keys;
    bool inEntry = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string clean = trimmed(line);
        if (clean.empty() || clean[0] == '#')
            continue;
        if (clean[0] == '[') {
            // Only keys inside [Desktop Entry] are kept; any other group header, such as an
            // action's, ends it.
            inEntry = clean == "[Desktop Entry]";
            continue;
        }
        const auto equals = clean.find('=');
        if (!inEntry || equals == std::string::npos)
            continue;
        // emplace keeps the first value of a key repeated in the group.
        keys.emplace(trimmed(std::string_view(clean).substr(0, equals)),
                     trimmed(std::string_view(clean).substr(equals + 1)));
    }
    const auto value = [&keys](const std::string& key) {
        const auto found = keys.find(key);
        return found == keys.end() ? std::string() : found->second;
    };
    // A hidden entry deletes the application, also for the folders of lower precedence.
    if (value("Type") != "Application" || value("Hidden") == "true" || value("Terminal") == "true")
        return;

    // The name stays none when no key gives a non-empty name; sorting then falls back to the id.
    DesktopEntry entry{id, std::nullopt};
    for (const std::string& key :
         {"Name[" + language + "]", "Name[" + shortLanguage + "]", std::string("Name")}) {
        if (const auto name = value(key); !name.empty()) {
            entry.name = name;
            break;
        }
    }
    // An interpreter is not kept as the program, so a process of that interpreter is not taken for
    // this application.
    if (const auto program = programOf(value("Exec")); !isInterpreter(program))
        entry.program = program;
    // emplace keeps the first entry under a key, so an id or window class already filed is not
    // replaced by a later file's.
    m_byClass.emplace(lowered(id), entry);
    if (const auto windowClass = value("StartupWMClass"); !windowClass.empty())
        m_byClass.emplace(lowered(windowClass), entry);
    // An entry kept out of the menus is a handler (links, files) of a program that is listed under
    // its own entry or not at all: a process of that program is not this entry's application.
    if (value("NoDisplay") != "true") {
        m_byExecutable.emplace(lowered(id), entry);
        if (!entry.program.empty())
            m_byExecutable.emplace(lowered(entry.program), entry);
    }
    std::istringstream categories(value("Categories"));
    std::string category;
    // Categories are ';'-separated; only an exact "TerminalEmulator" counts, and the entry is
    // inserted once.
    while (std::getline(categories, category, ';')) {
        if (category == "TerminalEmulator") {
            const auto byName = [](const DesktopEntry& a, const DesktopEntry& b) {
                return std::pair(lowered(a.name.value_or(a.id)), a.id) <
                       std::pair(lowered(b.name.value_or(b.id)), b.id);
            };
            // upper_bound keeps m_terminals ordered by lowercased name, then id; an entry equal to
            // earlier ones goes after them.
            m_terminals.insert(std::upper_bound(m_terminals.begin(), m_terminals.end(), entry, byName),
                               entry);
            break;
        }
    }
}

std::optional<DesktopEntry> DesktopEntryIndex::byWindowClass(std::string_view windowClass) const
{
    // The key is lowercased as the tables were filled, so "Firefox" and "firefox" find the same
    // entry.
    if (const auto found = m_byClass.find(lowered(windowClass)); found != m_byClass.end())
        return found->second;
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntryIndex::byExecutable(std::string_view name) const
{
    if (const auto found = m_byExecutable.find(lowered(name)); found != m_byExecutable.end())
        return found->second;
    return std::nullopt;
}

} // namespace velquist
