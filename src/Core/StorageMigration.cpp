#include "Core/StorageMigration.h"

#include "Core/LegacySupportMigration.h"
#include "Shared/FileUtil.h"
#include "Shared/Log.h"
#include "Shared/LogOutput.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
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

// Moves one item when the new place has none of that name (or finishes its move a crash cut).
void moveItem(const fs::path& from, const fs::path& to, const char* what, const FileUtil::MoveHook& hook)
{
    if (FileUtil::resumeMove(from, to) || !isPresent(from) || isPresent(to))
        return;
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (auto moved = FileUtil::move(from, to, hook); !moved)
        Log::warning("store", std::string("could not move the old ") + what + ": " + moved.error);
}

// The sessions file and the copies kept aside when it could not be read.
void moveSessions(const HomePaths& paths, const FileUtil::MoveHook& hook)
{
    const std::string name = paths.sessionsFile().filename().string();
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(paths.support(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.starts_with(name))
            found.push_back(it->path());
        // Set aside by a move a crash cut short once its copy was whole in the state folder.
        else if (std::error_code ignored; entry.starts_with("." + name) && entry.ends_with(".velquist-moved"))
            fs::remove_all(it->path(), ignored);
    }
    if (found.empty())
        return;
    if (auto created = FileUtil::ensurePrivateDirectory(paths.stateFolder()); !created) {
        Log::warning("store", "could not move the saved sessions: " + created.error);
        return;
    }
    for (const fs::path& file : found)
        moveItem(file, paths.stateFolder() / file.filename(), "saved sessions", hook);
}

// The lock files and the socket of a stopped application hold nothing.
const std::vector<std::string> kDisposable = {"velquist.lock", "hooks.lock", "notch.sock"};

// Whether `support` holds an item of `former` (but the disposable ones) in another version.
bool holdsOtherVersions(const fs::path& former, const fs::path& support)
{
    std::error_code ec;
    for (fs::directory_iterator it(former, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool disposable = std::find(kDisposable.begin(), kDisposable.end(), name) != kDisposable.end();
        if (!disposable && isPresent(support / name) && !FileUtil::sameContents(it->path(), support / name))
            return true;
    }
    return false;
}

// Copies the support folder of earlier releases (or, when it is a link, the folder it names) to the
// new one, then makes it a link to the new one in one step: hooks installed before run the hook
// client through it, before, during and after the move. A crash at any moment leaves the old folder
// whole in its place; the next start removes what the crash left and starts again, or removes the
// old folder it had already set aside. Nothing is removed before the new folder holds all of it.
void moveFormerSupport(const fs::path& former, const fs::path& support, const FileUtil::MoveHook& hook)
{
    // Where the switch below leaves the old folder (or the user's link to it) to be removed.
    const fs::path aside = FileUtil::movedAsideOf(former);
    std::error_code ec;
    fs::remove_all(aside, ec);
    if (!isPresent(former) || fs::equivalent(former, support, ec) ||
        !fs::is_directory(fs::status(former, ec)))
        return;
    // The new folder has some items in other versions already: those stay in the old folder, so it
    // cannot become a link; the others move one by one.
    if (holdsOtherVersions(former, support)) {
        LegacySupportMigration::run(former, support, {.disposable = kDisposable, .hook = hook});
        return;
    }
    const fs::path copy = support.parent_path() / (support.filename().string() + ".velquist-incoming");
    fs::remove_all(FileUtil::partialCopyOf(copy), ec);
    fs::remove_all(copy, ec);
    fs::create_directories(support.parent_path(), ec);
    if (auto copied =
            FileUtil::copyWhole(former, copy, {.skip = kDisposable, .followTopLink = true, .hook = hook});
        !copied) {
        Log::warning("store", "could not copy the old support folder: " + copied.error);
        return;
    }
    // Into the new folder, where what it holds already wins.
    bool differs = false;
    if (!isPresent(support) && ::rename(copy.c_str(), support.c_str()) == 0) {
        ::chmod(support.c_str(), 0700);
    } else {
        if (auto created = FileUtil::ensurePrivateDirectory(support); !created) {
            Log::warning("store", "could not move the old support folder: " + created.error);
            return;
        }
        for (fs::directory_iterator it(copy, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path target = support / it->path().filename();
            if (isPresent(target))
                differs = differs || !FileUtil::sameContents(it->path(), target);
            else if (::rename(it->path().c_str(), target.c_str()) != 0)
                differs = true;
        }
        fs::remove_all(copy, ec);
    }
    if (differs) {
        Log::warning("store", "the old support folder " + former.string() +
                                  " holds items the new one has in other versions; it stays as it is");
        return;
    }
    // A link at the aside name first, then swapped with the old folder: the old name never names
    // nothing.
    fs::create_directory_symlink(support, aside, ec);
    if (ec) {
        Log::warning("store", "could not link the old support folder to the new one: " + ec.message());
        return;
    }
    if (::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, former.c_str(), RENAME_EXCHANGE) != 0) {
        // A file system that cannot swap two names: the old folder goes aside, the link takes its
        // name a moment later.
        const fs::path link = former.parent_path() / ("." + former.filename().string() + ".velquist-link");
        fs::remove(link, ec);
        fs::rename(aside, link, ec);
        if (ec || ::rename(former.c_str(), aside.c_str()) != 0 ||
            ::rename(link.c_str(), former.c_str()) != 0) {
            Log::warning("store", "could not link the old support folder to the new one");
            return;
        }
    }
    if (hook)
        hook(FileUtil::MoveStep::setAside);
    // The old folder, or the user's link (the folder it names stays).
    fs::remove_all(aside, ec);
}

} // namespace

void moveSettings(const HomePaths& paths, const FileUtil::MoveHook& hook)
{
    if (paths.formerConfigFolder() != paths.configFolder() && isRealFolder(paths.formerConfigFolder()))
        LegacySupportMigration::run(paths.formerConfigFolder(), paths.configFolder(),
                                    {.what = "settings folder", .hook = hook});
    const fs::path formerEntry = HomePaths(paths.home()).autostartEntry();
    if (formerEntry != paths.autostartEntry())
        moveItem(formerEntry, paths.autostartEntry(), "autostart entry", hook);
}

void moveData(const HomePaths& paths, const FileUtil::MoveHook& hook)
{
    if (paths.formerSupport() != paths.support())
        moveFormerSupport(paths.formerSupport(), paths.support(), hook);
    LegacySupportMigration::run(paths.legacySupport(), paths.support(), {.hook = hook});
    moveSessions(paths, hook);
}

} // namespace velquist::StorageMigration
