/*
 * Works out which application a process belongs to and which terminal emulators are installed. For
 * a process id it gathers names from /proc: the executable, argv[0], a script's argv[1] when the
 * first name is an interpreter, or else comm. It adds the window's instance and class from the
 * window system and looks these up in a desktop-entry index built on first use. A short table of
 * terminals overrides the identifier, and installedTerminals runs desktop entries through the same
 * table, so both give a terminal the same identifier; m_mutex guards the lazily built index.
 */
#include "Platform/Linux/LinuxAppRegistry.h"

#include "Platform/Linux/DesktopEntryIndex.h"
#include "Platform/WindowSystem.h"
#include "Shared/ProcReader.h"
#include "Shared/ProgramName.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace velquist {

namespace fs = std::filesystem;

namespace {

// Terminals whose identifiers stay the same on every system, matched by executable or window class.
struct KnownApp
{
    // Up to three names; unused slots stay empty and are skipped when matching.
    std::array<std::string_view, 3> names;
    std::string_view identifier;
    std::string_view name;
};
constexpr KnownApp knownApps[] = {
    {{"kitty"}, "net.kovidgoyal.kitty", "kitty"},
    {{"wezterm-gui", "org.wezfurlong.wezterm"}, "com.github.wez.wezterm", "WezTerm"},
    {{"alacritty"}, "org.alacritty", "Alacritty"},
    {{"warp", "warp-terminal", "dev.warp.Warp"}, "dev.warp.Warp-Stable", "Warp"},
    {{"ghostty", "com.mitchellh.ghostty"}, "com.mitchellh.ghostty", "Ghostty"},
    // Its windows belong to the server process, which no desktop file names.
    {{"gnome-terminal-server"}, "org.gnome.Terminal", "Terminal"},
};

// Compares byte by byte after lowering ASCII case, lengths first; for example "Kitty" matches
// "kitty" but "kitty2" does not.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The given names are tried in order and the first one matching any table entry wins, so the
// caller's order sets which name decides.
const KnownApp* knownApp(const std::vector<std::string>& names)
{
    for (const auto& name : names) {
        for (const auto& app : knownApps) {
            if (std::any_of(app.names.begin(), app.names.end(), [&name](std::string_view known) {
                    return !known.empty() && equalsIgnoringCase(known, name);
                }))
                return &app;
        }
    }
    return nullptr;
}

} // namespace

LinuxAppRegistry::Options LinuxAppRegistry::Options::forHome(const std::filesystem::path& home)
{
    Options options;
    options.applicationDirectories = DesktopEntryIndex::defaultDirectories(home);
    options.locale = DesktopEntryIndex::defaultLocale();
    return options;
}

LinuxAppRegistry::LinuxAppRegistry(const WindowSystem& windows, Options options)
    : m_options(std::move(options)), m_windows(windows)
{
}

LinuxAppRegistry::~LinuxAppRegistry() = default;

// Takes no lock itself: both callers hold m_mutex while using it.
const DesktopEntryIndex& LinuxAppRegistry::desktopEntries() const
{
    // Read at the first question, not at start-up, which should not wait on a folder scan.
    if (!m_desktopEntries)
        m_desktopEntries =
            std::make_unique<DesktopEntryIndex>(m_options.applicationDirectories, m_options.locale);
    return *m_desktopEntries;
}

// Names come out in order, each one only once and none empty. For example, python3 running
// /usr/bin/foo gives "python3" from the executable, the same again from argv[0] (dropped), then
// "foo" from argv[1].
std::vector<std::string> LinuxAppRegistry::executableNames(pid_t pid)
{
    std::vector<std::string> names;
    const auto add = [&names](std::string name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    };
    add(ProgramName::baseName(ProcReader::executable(pid)));

    // A command line cut by the bound names nothing for certain: it is left out.
    const auto cmdline = ProcReader::processFile(pid, "cmdline", ProcReader::kRecordLimit);
    if (cmdline && !cmdline->cut && !cmdline->bytes.empty()) {
        const std::string& bytes = cmdline->bytes;
        // With no NUL in the bytes, end0 is npos and the whole command line is taken as argv[0].
        const auto end0 = bytes.find('\0');
        const std::string argv0 = bytes.substr(0, end0);
        // Some programs rewrite argv[0] into a status line; only its first word names them.
        add(ProgramName::baseName(argv0.substr(0, argv0.find(' '))));
        const bool interpreted = !names.empty() && DesktopEntryIndex::isInterpreter(names.front());
        if (interpreted && end0 != std::string::npos && end0 + 1 < bytes.size()) {
            // When argv[1] is the last argument with no NUL after it, find gives npos, and the
            // length then runs past the end, so substr takes the rest of the bytes.
            const std::string argv1 = bytes.substr(end0 + 1, bytes.find('\0', end0 + 1) - end0 - 1);
            // An option such as -m is not a script path, so it is not taken as a name.
            if (!argv1.empty() && argv1[0] != '-')
                add(ProgramName::baseName(argv1));
        }
    }
    // comm is read only when nothing else gave a name.
    if (names.empty()) {
        // Another user's process hides its executable but not its name.
        const auto comm = ProcReader::processFile(pid, "comm", 4096);
        if (comm && !comm->cut)
            add(comm->bytes.substr(0, comm->bytes.find('\n')));
    }
    return names;
}

std::optional<RunningApp> LinuxAppRegistry::application(pid_t pid) const
{
    if (pid <= 0)
        return std::nullopt;
    const auto names = executableNames(pid);
    if (names.empty())
        return std::nullopt;

    // Only the process's first window is used for classes and for deciding whether the app is
    // regular.
    const auto windows = m_windows.windowsOf(pid);
    const auto window = windows.empty() ? std::nullopt : std::optional(windows.front());
    std::lock_guard lock(m_mutex);
    std::vector<std::string> classes;
    if (window) {
        for (const auto& name : {window->instance, window->windowClass}) {
            if (!name.empty())
                classes.push_back(name);
        }
    }
    const auto& desktop = desktopEntries();
    std::optional<DesktopEntry> entry;
    // Window classes are tried before executable names, instance before class.
    for (const auto& windowClass : classes) {
        if ((entry = desktop.byWindowClass(windowClass)))
            break;
    }
    for (std::size_t i = 0; !entry && i < names.size(); ++i)
        entry = desktop.byExecutable(names[i]);

    RunningApp app;
    app.pid = pid;
    app.isRegular = window.has_value();
    std::vector<std::string> allNames = classes;
    allNames.insert(allNames.end(), names.begin(), names.end());
    // A known terminal keeps its fixed identifier even when a desktop entry was found; only its
    // name comes from the entry when the entry has one.
    if (const KnownApp* known = knownApp(allNames)) {
        app.identifier = known->identifier;
        app.localizedName = entry && entry->name ? *entry->name : std::string(known->name);
    } else if (entry) {
        app.identifier = entry->id;
        app.localizedName = entry->name ? entry->name : std::optional(names.front());
    } else if (window) {
        app.identifier = names.front();
        app.localizedName = window->windowClass.empty() ? names.front() : window->windowClass;
    } else {
        return std::nullopt;
    }
    return app;
}

std::vector<InstalledApp> LinuxAppRegistry::installedTerminals() const
{
    std::lock_guard lock(m_mutex);
    std::vector<InstalledApp> terminals;
    for (const DesktopEntry& entry : desktopEntries().terminalEmulators()) {
        // The identifier `application` gives the terminal's processes, which is what rules name.
        const KnownApp* known = knownApp({entry.program, entry.id});
        InstalledApp app{known ? std::string(known->identifier) : entry.id, entry.name.value_or(entry.id)};
        // Several desktop entries can map to one known identifier; only the first of each equal
        // pair is kept.
        if (std::find(terminals.begin(), terminals.end(), app) == terminals.end())
            terminals.push_back(std::move(app));
    }
    return terminals;
}

bool LinuxAppRegistry::canSeeWindows() const
{
    return m_windows.canListWindows();
}

} // namespace velquist
