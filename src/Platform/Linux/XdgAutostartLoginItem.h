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

  private:
    std::filesystem::path m_executable;
    std::filesystem::path m_entry;
};

} // namespace velquist
