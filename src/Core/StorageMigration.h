#pragma once

#include "Shared/HomePaths.h"

namespace velquist::StorageMigration {

// Earlier releases kept everything in ~/.config/Velquist and ~/.local/share/Velquist whatever the
// XDG variables said. These move what they find there into the folders `paths` names, once: an
// item the new place already has wins and the old one stays untouched, so nothing is lost and
// nothing is written twice. Failures are logged and never stop the start-up.

// The settings folder and the autostart entry. Runs before the settings store reads its file.
void moveSettings(const HomePaths& paths);

// The support folder (then the folder of the application's former name) into the support folder,
// then the saved sessions into the state folder. A support folder that moved leaves a link to its
// new place behind: the hooks installed before still run the hook client through it.
void moveData(const HomePaths& paths);

} // namespace velquist::StorageMigration
