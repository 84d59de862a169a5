#include "Core/StorageMigration.h"

#include "Core/LegacySupportMigration.h"
#include "Shared/FileUtil.h"
#include "Shared/Log.h"
#include "Shared/LogOutput.h"

#include <string>
#include <system_error>
#include <vector>

namespace velquist::StorageMigration {

namespace fs = std::filesystem;

namespace {

bool isRealFolder(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

bool isPresent(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Moves one item when the new place has none of that name.
void moveItem(const fs::path& from, const fs::path& to, const char* what)
{
    if (!isPresent(from) || isPresent(to))
        return;
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (auto moved = FileUtil::move(from, to); !moved)
        Log::warning("store", std::string("could not move the old ") + what + ": " + moved.error);
}

// The sessions file and the copies kept aside when it could not be read.
void moveSessions(const HomePaths& paths)
{
    const std::string name = paths.sessionsFile().filename().string();
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(paths.support(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        if (it->path().filename().string().starts_with(name))
            found.push_back(it->path());
    }
    if (found.empty())
        return;
    if (auto created = FileUtil::ensurePrivateDirectory(paths.stateFolder()); !created) {
        Log::warning("store", "could not move the saved sessions: " + created.error);
        return;
    }
    for (const fs::path& file : found)
        moveItem(file, paths.stateFolder() / file.filename(), "saved sessions");
}

} // namespace

void moveSettings(const HomePaths& paths)
{
    if (paths.formerConfigFolder() != paths.configFolder() && isRealFolder(paths.formerConfigFolder()))
        LegacySupportMigration::run(paths.formerConfigFolder(), paths.configFolder(),
                                    {.what = "settings folder"});
    const fs::path formerEntry = HomePaths(paths.home()).autostartEntry();
    if (formerEntry != paths.autostartEntry())
        moveItem(formerEntry, paths.autostartEntry(), "autostart entry");
}

void moveData(const HomePaths& paths)
{
    const fs::path former = paths.formerSupport();
    if (former != paths.support() && isRealFolder(former)) {
        // The lock files and the socket of a stopped application hold nothing; the running one
        // has made its own already.
        LegacySupportMigration::run(former, paths.support(),
                                    {.disposable = {"velquist.lock", "hooks.lock", "notch.sock"}});
        std::error_code ec;
        if (!isPresent(former))
            fs::create_directory_symlink(paths.support(), former, ec);
        if (ec)
            Log::warning("store", "could not link the old support folder to the new one: " + ec.message());
    }
    LegacySupportMigration::run(paths.legacySupport(), paths.support());
    moveSessions(paths);
}

} // namespace velquist::StorageMigration
