#pragma once

#include "Shared/FileUtil.h"
#include "Shared/HomePaths.h"

namespace velquist::StorageMigration {

// Earlier releases kept everything in ~/.config/Velquist and ~/.local/share/Velquist whatever the
// XDG variables said. These move what they find there into the folders `paths` names, once: an
// item the new place already has wins and the old one stays untouched, so nothing is lost and
// nothing is written twice. A move across file systems is copied whole before anything is removed,
// and a start after a crash at any moment finishes it. Failures are logged and never stop the
// start-up. `hook` lets a test stop a move at each of its steps, as a crash would.

// The settings folder and the autostart entry. Runs before the settings store reads its file.
void moveSettings(const HomePaths& paths, const FileUtil::MoveHook& hook = {});

// The support folder (then the folder of the application's former name) into the support folder,
// then the saved sessions into the state folder. A support folder that moved, or a link the user
// made in its place, becomes a link to its new place in one step: the hooks installed before run
// the hook client through it throughout.
void moveData(const HomePaths& paths, const FileUtil::MoveHook& hook = {});

} // namespace velquist::StorageMigration
