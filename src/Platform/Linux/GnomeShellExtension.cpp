/*
 * Installs and turns on the shell extension for one user. `isInstalled` looks for the extension's
 * metadata.json in the user's and the system's extension folders, then asks `gsettings` whether
 * the uuid is enabled. `install` copies the form matching the shell's major version into the
 * user's folder and appends the uuid to the enabled list. Both return false at once when the
 * extension is not needed, and the list is written back only if it was parsed in full.
 */
#include "Platform/Linux/GnomeShellExtension.h"

#include "Platform/ProcessRunner.h"
#include "Shared/Log.h"
#include "Shared/TextSplit.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <regex>

namespace velquist {

namespace {

constexpr const char* schema = "org.gnome.shell";
constexpr const char* key = "enabled-extensions";

// Accepts only letters, digits and @ . _ -, so no name can carry a quote or comma that would break
// `formatList`'s output.
bool isPlainName(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '@' || c == '.' || c == '_' || c == '-';
    });
}

} // namespace

GnomeShellExtension::Places GnomeShellExtension::Places::forHome(const std::filesystem::path& home,
                                                                 std::filesystem::path resources)
{
    Places places{std::move(resources), home / ".local/share", {}};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An unset or empty XDG_DATA_DIRS falls back to /usr/local/share, then /usr/share.
    for (const std::string_view folder :
         splitNonEmpty(dirs && *dirs ? dirs : "/usr/local/share:/usr/share", ':'))
        places.systemData.emplace_back(folder);
    return places;
}

GnomeShellExtension::GnomeShellExtension(bool needed, ProcessRunner& runner, Places places)
    : m_needed(needed), m_runner(runner), m_places(std::move(places))
{
}

std::optional<std::vector<std::string>> GnomeShellExtension::parseList(const std::string& text)
{
    // An empty list may carry the type prefix ("@as []"), which the list pattern below does not
    // match.
    static const std::regex empty(R"(\s*(@as\s*)?\[\s*\]\s*)");
    if (std::regex_match(text, empty))
        return std::vector<std::string>();
    // The whole text must be a bracketed, comma-separated list of single-quoted strings. Anything
    // else, such as double quotes or escaped quotes, gives none.
    static const std::regex list(R"(\s*\[\s*'[^']*'(\s*,\s*'[^']*')*\s*\]\s*)");
    if (!std::regex_match(text, list))
        return std::nullopt;
    std::vector<std::string> names;
    static const std::regex item("'([^']*)'");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), item); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1].str();
        // One unacceptable name rejects the whole list instead of dropping that name, so `install`
        // never writes back a list missing another extension.
        if (!isPlainName(name))
            return std::nullopt;
        names.push_back(name);
    }
    return names;
}

std::string GnomeShellExtension::formatList(const std::vector<std::string>& names)
{
    std::string text = "[";
    // Example: {"a@b", "c"} gives "['a@b', 'c']".
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i ? ", '" : "'") + names[i] + "'";
    return text + "]";
}

std::optional<std::vector<std::string>> GnomeShellExtension::enabledExtensions() const
{
    const ProcessResult result = m_runner.run({"gsettings", {"get", schema, key}});
    if (!result.succeeded())
        return std::nullopt;
    return parseList(result.output);
}

bool GnomeShellExtension::isInstalled() const
{
    if (!m_needed)
        return false;
    std::error_code ignored;
    // Filesystem errors are ignored and count as absent. Once one folder has metadata.json, the
    // rest are not checked, and the uuid must still be enabled.
    bool present = std::filesystem::exists(
        m_places.userData / "gnome-shell/extensions" / uuid / "metadata.json", ignored);
    for (const auto& folder : m_places.systemData)
        present = present || std::filesystem::exists(
                                 folder / "gnome-shell/extensions" / uuid / "metadata.json", ignored);
    if (!present)
        return false;
    const auto enabled = enabledExtensions();
    return enabled && std::find(enabled->begin(), enabled->end(), uuid) != enabled->end();
}

std::string GnomeShellExtension::form() const
{
    // "GNOME Shell 43.9"
    const ProcessResult result = m_runner.run({"gnome-shell", {"--version"}});
    static const std::regex version(R"(GNOME Shell (\d+))");
    std::smatch match;
    // Example: "GNOME Shell 46.2" gives 46, which selects "45". A failed run or output without a
    // version falls back to "43".
    if (result.succeeded() && std::regex_search(result.output, match, version) &&
        std::stoi(match[1].str()) >= 45)
        return "45";
    return "43";
}

bool GnomeShellExtension::install()
{
    if (!m_needed)
        return false;
    const auto source = m_places.resources / "gnome-shell" / form() / uuid;
    const auto target = m_places.userData / "gnome-shell/extensions" / uuid;
    std::error_code error;
    std::filesystem::create_directories(target, error);
    // Copying stops at the first error, for example a missing source file. Existing files are
    // overwritten, so a reinstall replaces a file from the other form.
    for (const char* file : {"metadata.json", "extension.js"}) {
        if (!error)
            std::filesystem::copy_file(source / file, target / file,
                                       std::filesystem::copy_options::overwrite_existing, error);
    }
    if (error) {
        Log::debug("windows", "cannot install the GNOME Shell extension: " + error.message());
        return false;
    }
    auto enabled = enabledExtensions();
    if (!enabled) {
        Log::debug("windows", "cannot read the enabled GNOME Shell extensions; leaving them as they are");
        return false;
    }
    // An extension that is already enabled counts as success without a `gsettings set`.
    if (std::find(enabled->begin(), enabled->end(), uuid) != enabled->end())
        return true;
    enabled->push_back(uuid);
    const ProcessResult set = m_runner.run({"gsettings", {"set", schema, key, formatList(*enabled)}});
    if (!set.succeeded())
        Log::debug("windows", "gsettings did not turn the GNOME Shell extension on");
    return set.succeeded();
}

} // namespace velquist
