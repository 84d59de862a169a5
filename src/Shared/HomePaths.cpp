/*
 * Turns a home folder and the XDG variables into every path the programs use, without touching the
 * disk. BaseDirectories::read takes each base directory from its variable when that holds an
 * absolute path, and from defaultsIn otherwise. HomePaths keeps the home, those bases and a
 * support folder, and each path getter joins a fixed name onto one of the three. The support
 * folder starts as the data base plus the folder name; withSupport swaps it, which moves only the
 * files built on m_support, not the config, state or cache folders.
 */
#include "Shared/HomePaths.h"

#include "Shared/UserAccount.h"

#include <cstdlib>

namespace velquist {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "Velquist";

// A null variable, an empty one or a relative one such as "config" falls back; only a value whose
// first character is '/' is used as it stands.
fs::path baseDirectory(const char* value, const fs::path& fallback)
{
    if (value && value[0] == '/')
        return fs::path(value);
    return fallback;
}

} // namespace

BaseDirectories BaseDirectories::defaultsIn(const fs::path& home)
{
    return {home / ".config", home / ".local/share", home / ".local/state", home / ".cache"};
}

BaseDirectories BaseDirectories::read(const fs::path& home,
                                      const std::function<const char*(const char*)>& variable)
{
    const BaseDirectories defaults = defaultsIn(home);
    return {baseDirectory(variable("XDG_CONFIG_HOME"), defaults.config),
            baseDirectory(variable("XDG_DATA_HOME"), defaults.data),
            baseDirectory(variable("XDG_STATE_HOME"), defaults.state),
            baseDirectory(variable("XDG_CACHE_HOME"), defaults.cache)};
}

HomePaths::HomePaths(fs::path home) : HomePaths(home, BaseDirectories::defaultsIn(home)) {}

HomePaths::HomePaths(fs::path home, BaseDirectories base)
    : m_home(std::move(home)), m_base(std::move(base)), m_support(m_base.data / kFolderName)
{
}

HomePaths HomePaths::fromEnvironment()
{
    const fs::path home(UserAccount::homeDirectory());
    // std::getenv gives null for an unset variable, which baseDirectory turns into the default.
    return HomePaths(home, BaseDirectories::read(home, [](const char* name) { return std::getenv(name); }));
}

HomePaths HomePaths::withSupport(fs::path support) const
{
    HomePaths paths = *this;
    paths.m_support = std::move(support);
    return paths;
}

fs::path HomePaths::supportOfInstalledHelper(const fs::path& helper)
{
    const fs::path bin = helper.parent_path();
    const fs::path support = bin.parent_path();
    // For example /home/u/.local/share/Velquist/bin/quorvel gives /home/u/.local/share/Velquist.
    // Only the three names are checked, not where the folder lies, so a helper under any
    // XDG_DATA_HOME matches.
    if (helper.filename() == "quorvel" && bin.filename() == "bin" && support.filename() == kFolderName)
        return support;
    return {};
}

fs::path HomePaths::configFolder() const
{
    return m_base.config / kFolderName;
}
fs::path HomePaths::stateFolder() const
{
    return m_base.state / kFolderName;
}
fs::path HomePaths::cacheFolder() const
{
    return m_base.cache / kFolderName;
}

fs::path HomePaths::claudeSettings() const
{
    return m_home / ".claude/settings.json";
}
fs::path HomePaths::claudeSettingsBackup() const
{
    return m_home / ".claude/settings.json.velquist.bak";
}
fs::path HomePaths::claudeCredentials() const
{
    return m_home / ".claude/.credentials.json";
}
fs::path HomePaths::claudeGlobalConfig() const
{
    return m_home / ".claude.json";
}
fs::path HomePaths::opencodeConfigDirectory() const
{
    return m_home / ".config/opencode";
}
fs::path HomePaths::legacySupport() const
{
    return m_home / ".local/share/Tarrowin";
}
fs::path HomePaths::formerSupport() const
{
    // Built from the defaults rather than m_base, so it names the old location even when
    // XDG_DATA_HOME points elsewhere; it equals support() when neither the variable nor
    // withSupport moved that folder.
    return BaseDirectories::defaultsIn(m_home).data / kFolderName;
}
fs::path HomePaths::formerConfigFolder() const
{
    return BaseDirectories::defaultsIn(m_home).config / kFolderName;
}

fs::path HomePaths::installedHelper() const
{
    return m_support / "bin" / "quorvel";
}
fs::path HomePaths::socketPath() const
{
    return m_support / "notch.sock";
}
fs::path HomePaths::appPathFile() const
{
    return m_support / "app-path";
}
fs::path HomePaths::hooksLock() const
{
    return m_support / "hooks.lock";
}
fs::path HomePaths::silenceRulesFile() const
{
    return m_support / "silence-rules.json";
}
fs::path HomePaths::sessionsFile() const
{
    // Built on the state folder, not m_support, so withSupport leaves it where it was.
    return stateFolder() / "sessions.json";
}

fs::path HomePaths::defaultsFile() const
{
    return configFolder() / "defaults.json";
}
fs::path HomePaths::autostartEntry() const
{
    // Under the config base itself, not below the Velquist folder.
    return m_base.config / "autostart" / "velquist.desktop";
}

} // namespace velquist
