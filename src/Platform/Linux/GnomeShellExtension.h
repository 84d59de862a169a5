#pragma once

#include "Platform/DesktopExtension.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class ProcessRunner;

// Our GNOME Shell extension (the windows and their activation over D-Bus, see
// `GnomeShellWindowSystem`): installed for the user by copying the form for the running shell
// (GNOME 45 and later take only ES modules, GNOME 43-44 only the old imports) from the
// application's resources into the user's extensions folder, and turned on by adding it to
// `org.gnome.shell enabled-extensions` through `gsettings`. The package installs it for everyone.
class GnomeShellExtension final : public DesktopExtension
{
  public:
    static constexpr const char* uuid = "windows@velquist.org";

    struct Places
    {
        // The application's read-only resources, holding gnome-shell/<form>/<uuid>.
        std::filesystem::path resources;
        // The user's data folder (~/.local/share).
        std::filesystem::path userData;
        // The system's data folders (/usr/share, /usr/local/share).
        std::vector<std::filesystem::path> systemData;

        // For `home`, with the system folders of XDG_DATA_DIRS (or its default).
        static Places forHome(const std::filesystem::path& home, std::filesystem::path resources);
    };

    // `needed` when the session is GNOME on Wayland.
    GnomeShellExtension(bool needed, ProcessRunner& runner, Places places);

    bool isNeeded() const override { return m_needed; }
    bool isInstalled() const override;
    bool install() override;

    // The extensions `gsettings get` printed ("['a@b', 'c@d']", "@as []"); none when the text is
    // not a list of plain names, so that a list we cannot read is never written back.
    static std::optional<std::vector<std::string>> parseList(const std::string& text);
    // A list as `gsettings set` takes it.
    static std::string formatList(const std::vector<std::string>& names);

    // "43" or "45": the form of the extension the installed shell reads.
    std::string form() const;

  private:
    std::optional<std::vector<std::string>> enabledExtensions() const;
    const bool m_needed;
    ProcessRunner& m_runner;
    const Places m_places;
};

} // namespace velquist
