#pragma once

#include "Platform/LoginItem.h"

#include <filesystem>
#include <string>

namespace velquist {

// Start at login through an XDG autostart entry ($XDG_CONFIG_HOME/autostart/velquist.desktop, see
// HomePaths::autostartEntry), which every freedesktop session reads at login.
class XdgAutostartLoginItem final : public LoginItem
{
  public:
    // `executable` is what the entry starts; `entry` the desktop file it writes.
    XdgAutostartLoginItem(std::filesystem::path executable, std::filesystem::path entry);

    // `path` as one argument of a desktop entry's Exec key: double-quoted with the characters the
    // quoting reserves escaped, then escaped again as a string value, and "%" doubled.
    static std::string execArgument(const std::string& path);
    // `text` as a string value (TryExec): a backslash doubled. Control characters are refused
    // before any entry is written.
    static std::string stringValue(const std::string& text);

    bool isEnabled() const override;
    FileResult enable() override;
    FileResult disable() override;

    // Brings an entry that an earlier release (or another copy of the application) wrote up to date:
    // Exec starts this executable, its arguments kept, TryExec names it, and Type, Name and Terminal
    // are there. Every other line stays as it was. An entry the session skips (Hidden=true,
    // X-GNOME-Autostart-enabled=false), one without a [Desktop Entry] group, and one whose Exec
    // starts some other program (a wrapper of the user's) are left as they are; no entry, nothing.
    FileResult bringUpToDate() const;

  private:
    std::filesystem::path m_executable;
    std::filesystem::path m_entry;
};

} // namespace velquist
