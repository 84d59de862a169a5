#pragma once

#include "Shared/HomePaths.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velquist {

class LoginItem;
class PackageOwnership;
class SessionStore;
class Trash;
class UserDefaults;

// Removes every trace of the application in one call, then quits: our hook entries in the agents'
// configuration files, the login item, the support folder, the settings, and last the
// application's own files, which go to the trash. Programs the package manager installed (its
// records list them), or in a folder the user cannot write, belong to a system-wide install: they
// stay for the package manager to remove, which the confirmation tells the user beforehand, so the
// quit follows at once. Main thread.
class Uninstaller
{
  public:
    // `paths` are the user's whose traces go. `ownFiles` are the application's executables, the only files it
    // ever moves to the trash. `stopHookWriters` stops every service that could write hooks again (the
    // version probe's late install, the adapters' healing); `quit` ends the application through its shutdown.
    // `packages` tells the files of a packaged install.
    Uninstaller(HomePaths paths, SessionStore& store, UserDefaults& defaults, LoginItem& loginItem,
                Trash& trash, const PackageOwnership& packages, std::vector<std::filesystem::path> ownFiles,
                std::function<void()> stopHookWriters, std::function<void()> quit);

    // Whether the user may change a folder's entries; the check for a system-wide install. By
    // default the access the user has; tests, which may run as root, set their own.
    void setFolderWritable(std::function<bool(const std::filesystem::path&)> writable)
    {
        m_folderWritable = std::move(writable);
    }

    // Whether the programs stay for the package manager (the removal then takes only what the
    // application made for the user).
    bool programsArePackaged() const;
    // What the log records when they do (the confirmation told the user beforehand).
    static std::string packageManagerNotice(const std::filesystem::path& folder);

    // Runs every step whatever the earlier ones did; only a failed move to the trash is reported
    // (the system log, and the file shown in the file manager). The quit follows from the event
    // loop.
    void removeEverything();

  private:
    bool isPackaged(const std::filesystem::path& file) const;

    HomePaths m_paths;
    SessionStore& m_store;
    UserDefaults& m_defaults;
    LoginItem& m_loginItem;
    Trash& m_trash;
    std::vector<std::filesystem::path> m_ownFiles;
    std::function<void()> m_stopHookWriters;
    std::function<void()> m_quit;
    const PackageOwnership& m_packages;
    std::function<bool(const std::filesystem::path&)> m_folderWritable;
};

} // namespace velquist
