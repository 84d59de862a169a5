#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velquist::DesktopSoundTheme {

// The name of the sound theme the user chose in their desktop's settings, read from the files the
// desktops keep it in under `configHome` ($XDG_CONFIG_HOME): GTK's settings.ini
// ("gtk-sound-theme-name", which GNOME-family and most other desktops keep), else KDE's kdeglobals
// ([Sounds] Theme). Empty when none says.
std::string chosenName(const std::filesystem::path& configHome);

// Where sound themes are looked for: "sounds" below `dataHome` ($XDG_DATA_HOME), then below each
// absolute folder of `dataDirs` ($XDG_DATA_DIRS, colon-separated; /usr/local/share:/usr/share when
// empty or unset).
std::vector<std::filesystem::path> searchRoots(const std::filesystem::path& dataHome, const char* dataDirs);

} // namespace velquist::DesktopSoundTheme
