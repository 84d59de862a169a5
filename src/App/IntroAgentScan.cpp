/*
 * Finds the coding agents that the tour names. The agents of the catalog are checked first, then
 * OpenCode, which is added by hand and always counted as hooked up. An agent counts as present
 * when the PATH probe finds its program. Failing that, its configuration folder must exist and
 * either no record of the first launch was made or that record lists it. The UserDefaults overload
 * builds real probes from the hook installer, the PATH variable and that record.
 * `recordFoldersBeforeFirstLaunch` writes the record once, for later scans to read.
 */
#include "App/IntroAgentScan.h"

#include "Core/StoredSettings.h"
#include "Ingestion/HookInstaller.h"
#include "Ingestion/HookProvisioner.h"
#include "Platform/UserDefaults.h"
#include "Shared/FileUtil.h"
#include "Shared/TextSplit.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace velquist::IntroAgentScan {
namespace {

// This serves both as the id in the first-launch record and as the program looked for on the PATH,
// because `programOf` falls back to the id for it.
constexpr std::string_view kOpenCode = "opencode";

std::string tourName(const AgentEntry& agent)
{
    // The full name is used when the entry has one, the display name otherwise.
    return std::string(agent.fullName.empty() ? agent.displayName : agent.fullName);
}

// The command each agent installs.
std::string_view programOf(std::string_view id)
{
    const AgentEntry* agent = AgentCatalog::find(id);
    // An id the catalog does not know, such as "opencode", is taken as the program's name itself.
    return agent ? agent->program : id;
}

std::vector<std::pair<std::string, std::filesystem::path>> agentFolders(const HomePaths& paths)
{
    // These are the same ids and folders, in the same order, that `find` checks, so the record and
    // the scan agree on ids.
    std::vector<std::pair<std::string, std::filesystem::path>> folders;
    for (const AgentEntry& agent : AgentCatalog::all())
        folders.emplace_back(agent.idNamespace, agent.configDirectory(paths.home()));
    folders.emplace_back(kOpenCode, paths.opencodeConfigDirectory());
    return folders;
}

} // namespace

std::vector<FoundAgent> find(const HomePaths& paths, const Probes& probes)
{
    // A program on the PATH wins even with no folder. With no `onPath` probe, only the folder is
    // checked. An existing folder then counts unless a record exists and leaves the id out.
    const auto present = [&](std::string_view id, const std::filesystem::path& folder) {
        if (probes.onPath && probes.onPath(programOf(id)))
            return true;
        if (!HookProvisioner::pathExists(folder))
            return false;
        return !probes.foldersBefore ||
               std::ranges::find(*probes.foldersBefore, id) != probes.foldersBefore->end();
    };
    std::vector<FoundAgent> found;
    for (const AgentEntry& agent : AgentCatalog::all()) {
        if (present(agent.idNamespace, agent.configDirectory(paths.home())))
            found.push_back({tourName(agent), probes.hooked && probes.hooked(agent)});
    }
    if (present(kOpenCode, paths.opencodeConfigDirectory()))
        found.push_back({"opencode", true});
    return found;
}

std::vector<FoundAgent> find(const HomePaths& paths, const UserDefaults& defaults)
{
    Probes probes;
    probes.hooked = [&](const AgentEntry& agent) {
        return HookInstaller::hooksInstalled(HookInstaller::target(paths, agent.idNamespace, defaults));
    };
    // getenv gives null when PATH is unset, and `isOnPath` answers false for that.
    probes.onPath = [](std::string_view program) { return isOnPath(program, std::getenv("PATH")); };
    const auto stored = StoredSettings::agentFoldersBeforeFirstLaunch.stored(defaults);
    // A stored value that is not an array is treated as no record, so every existing folder
    // counts. Entries that are not strings are dropped.
    if (stored && stored->is_array()) {
        probes.foldersBefore.emplace();
        for (const auto& id : *stored) {
            if (id.is_string())
                probes.foldersBefore->push_back(id.get<std::string>());
        }
    }
    return find(paths, probes);
}

void recordFoldersBeforeFirstLaunch(const HomePaths& paths, UserDefaults& defaults)
{
    // Any stored value, even a malformed one, stops a second write, so the record keeps the state
    // from before the first launch.
    if (StoredSettings::agentFoldersBeforeFirstLaunch.stored(defaults))
        return;
    nlohmann::json existing = nlohmann::json::array();
    for (const auto& [id, folder] : agentFolders(paths)) {
        if (HookProvisioner::pathExists(folder))
            existing.push_back(id);
    }
    StoredSettings::agentFoldersBeforeFirstLaunch.write(defaults, std::move(existing));
}

bool isOnPath(std::string_view program, const char* path)
{
    // A null PATH or an empty program name finds nothing.
    if (!path || program.empty())
        return false;
    // An empty entry is the current folder, which is no place to look for an installed agent.
    for (const std::string_view folder : splitNonEmpty(path, ':')) {
        // Each folder is joined with the program's name, and the first executable file found
        // answers true.
        if (FileUtil::isExecutableFile(std::filesystem::path(folder) / program))
            return true;
    }
    return false;
}

} // namespace velquist::IntroAgentScan
