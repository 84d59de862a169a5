#pragma once

#include <filesystem>
#include <functional>

namespace velquist {

// The XDG base directories our files live in, each an absolute path.
struct BaseDirectories
{
    std::filesystem::path config; // XDG_CONFIG_HOME, else ~/.config
    std::filesystem::path data;   // XDG_DATA_HOME, else ~/.local/share
    std::filesystem::path state;  // XDG_STATE_HOME, else ~/.local/state
    std::filesystem::path cache;  // XDG_CACHE_HOME, else ~/.cache

    // The defaults below `home`.
    static BaseDirectories defaultsIn(const std::filesystem::path& home);
    // What `variable` names: each variable that holds an absolute path, the default otherwise (the
    // freedesktop base directory rules ignore a relative one).
    static BaseDirectories read(const std::filesystem::path& home,
                                const std::function<const char*(const char*)>& variable);
};

// The locations of one user's files: the agents' configurations below the home folder, our
// settings, data, state and caches below the XDG base directories. Computed from the environment
// once, where a program starts, and handed to whatever needs a path; tests build one on a folder
// of their own. Nothing here touches the disk.
class HomePaths
{
  public:
    // The default base directories below `home`.
    explicit HomePaths(std::filesystem::path home);
    HomePaths(std::filesystem::path home, BaseDirectories base);
    // HOME when absolute, else the password database's entry (see UserAccount); the XDG variables.
    // The one place either program reads where its files are.
    static HomePaths fromEnvironment();
    // The same paths around another support folder: the hook client's own, found from where it
    // was installed, which an agent's environment cannot move.
    HomePaths withSupport(std::filesystem::path support) const;
    // The support folder that holds `helper` when it is an installed hook client
    // (<support>/bin/quorvel); empty otherwise.
    static std::filesystem::path supportOfInstalledHelper(const std::filesystem::path& helper);

    const std::filesystem::path& home() const { return m_home; }
    const BaseDirectories& base() const { return m_base; }
    // $XDG_DATA_HOME/Velquist: the hook client, the socket, the hooks lock, app-path, the rules.
    const std::filesystem::path& support() const { return m_support; }
    // $XDG_CONFIG_HOME/Velquist, $XDG_STATE_HOME/Velquist, $XDG_CACHE_HOME/Velquist.
    std::filesystem::path configFolder() const;
    std::filesystem::path stateFolder() const;
    std::filesystem::path cacheFolder() const;

    std::filesystem::path claudeSettings() const;
    std::filesystem::path claudeSettingsBackup() const;
    // Claude Code's own login (~/.claude/.credentials.json) and its global configuration
    // (~/.claude.json); read, never written.
    std::filesystem::path claudeCredentials() const;
    std::filesystem::path claudeGlobalConfig() const;
    std::filesystem::path opencodeConfigDirectory() const;
    // The support folder of the application's former name.
    std::filesystem::path legacySupport() const;
    // Where the support and settings folders were before the XDG variables were followed:
    // ~/.local/share/Velquist and ~/.config/Velquist.
    std::filesystem::path formerSupport() const;
    std::filesystem::path formerConfigFolder() const;

    // Files inside the support folder.
    std::filesystem::path installedHelper() const;
    std::filesystem::path socketPath() const;
    std::filesystem::path appPathFile() const;
    std::filesystem::path hooksLock() const;
    std::filesystem::path silenceRulesFile() const;
    // The saved sessions, in the state folder.
    std::filesystem::path sessionsFile() const;

    // Our own settings store, defaults.json in the settings folder.
    std::filesystem::path defaultsFile() const;
    // The XDG autostart entry, $XDG_CONFIG_HOME/autostart/velquist.desktop.
    std::filesystem::path autostartEntry() const;

  private:
    std::filesystem::path m_home;
    BaseDirectories m_base;
    std::filesystem::path m_support;
};

} // namespace velquist
