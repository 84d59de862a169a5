#pragma once

#include "Shared/FileUtil.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velquist::LegacySupportMigration {

struct Options
{
    // Named in the log line of a failed move.
    std::string what = "support folder";
    // Items that hold nothing worth keeping (a lock file, a socket): when `to` already has one,
    // the old one is removed rather than left, so it cannot keep the old folder alive.
    std::vector<std::string> disposable = {};
    // Lets a test stop a move that copies at each of its steps.
    FileUtil::MoveHook hook = {};
};

// Moves every item of `from` into `to` (creating it), leaving an item where it is when `to`
// already has a different one of that name; removes `from` once it is empty. A move a crash cut
// short is finished (an item `to` holds the same of is removed from `from`). A failed move is
// logged and ends the migration with the rest left in place. Never throws.
void run(const std::filesystem::path& from, const std::filesystem::path& to, const Options& options = {});

} // namespace velquist::LegacySupportMigration
