#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquist::DesktopSoundTheme {

// The name of the sound theme the user chose in their desktop's settings: what the desktop's
// settings daemon publishes on the X display `display` ("Net/SoundThemeName", as GNOME, Xfce,
// MATE and Cinnamon publish it), else the files the desktops keep it in under `configHome`
// ($XDG_CONFIG_HOME): GTK's settings.ini ("gtk-sound-theme-name"), then KDE's kdeglobals
// ([Sounds] Theme). Empty when none says.
std::string chosenName(const std::string& display, const std::filesystem::path& configHome);

// The string setting `name` in an XSETTINGS property's bytes; none when it is missing, of another
// type, or the bytes are cut short.
std::optional<std::string> xsettingsString(std::string_view bytes, std::string_view name);

// Where sound themes are looked for: "sounds" below `dataHome` ($XDG_DATA_HOME), then below each
// absolute folder of `dataDirs` ($XDG_DATA_DIRS, colon-separated; /usr/local/share:/usr/share when
// empty or unset).
std::vector<std::filesystem::path> searchRoots(const std::filesystem::path& dataHome, const char* dataDirs);

} // namespace velquist::DesktopSoundTheme
