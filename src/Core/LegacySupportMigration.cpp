/*
 * Moves a legacy support folder's items one by one into a new folder, then removes the old folder
 * once nothing is left in it. A move a crash cut short is finished, and the hidden leftovers such
 * a move set aside are cleared. listNames reads a whole folder before anything in it changes, so
 * the loop never walks a directory it is altering. A failed listing or a failed creation of `to`
 * ends the run.
 */
#include "Core/LegacySupportMigration.h"

#include "Shared/FileUtil.h"
#include "Shared/Log.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace velquist::LegacySupportMigration {

namespace fs = std::filesystem;

namespace {

bool isLeftOver(const std::string& name)
{
    // Only hidden names with one of the two move suffixes count, so a visible file that happens to
    // end that way is moved like any other.
    return name.starts_with('.') &&
           (name.ends_with(".velquist-moved") || name.ends_with(".velquist-partial"));
}

std::optional<std::vector<std::string>> listNames(const fs::path& folder)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return std::nullopt;
        names.push_back(it->path().filename().string());
    }
    return names;
}

} // namespace

void run(const fs::path& from, const fs::path& to, const Options& options)
{
    const std::string logPrefix = "Velquist: could not move the old " + options.what + ": ";
    std::error_code ec;
    // symlink_status also sees a dangling symlink at `from`; with nothing there, there is nothing
    // to migrate.
    if (!fs::exists(fs::symlink_status(from, ec)))
        return;
    const auto names = listNames(from);
    if (!names)
        return;
    if (auto created = FileUtil::ensurePrivateDirectory(to); !created) {
        Log::system(logPrefix + created.error);
        return;
    }
    for (const auto& name : *names) {
        // What a move cut short left aside here was copied whole before, and its removal was cut;
        // a copy cut short is no item of the user's.
        if (isLeftOver(name)) {
            if (name.ends_with(".velquist-moved"))
                fs::remove_all(from / name, ec);
            continue;
        }
        if (FileUtil::resumeMove(from / name, to / name))
            continue;
        // The name is taken at `to`, so the item stays in `from` unless it is listed as
        // disposable.
        if (fs::exists(fs::symlink_status(to / name, ec))) {
            if (std::find(options.disposable.begin(), options.disposable.end(), name) !=
                options.disposable.end())
                fs::remove(from / name, ec);
            continue;
        }
        if (auto moved = FileUtil::move(from / name, to / name, options.hook); !moved) {
            Log::system(logPrefix + moved.error);
            return;
        }
    }
    const auto remaining = listNames(from);
    // A failed listing, or any item left behind (a clash that was kept, a leftover that could not
    // be removed), keeps `from` in place.
    if (!remaining || !remaining->empty())
        return;
    fs::remove(from, ec);
}

} // namespace velquist::LegacySupportMigration
