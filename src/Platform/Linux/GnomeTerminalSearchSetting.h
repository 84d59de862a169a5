#pragma once

#include "Platform/TerminalSetting.h"

namespace velquist {

class ProcessRunner;

// gnome-terminal's search integration ("shell-integration-enabled" of
// org.gnome.Terminal.Legacy.Settings), read and written through `gsettings`. Only with it on does
// gnome-terminal export the search provider that selects a screen's tab and presents its window;
// its server reads the setting as it starts, so turning it on takes effect once every
// gnome-terminal window has been closed. Without gnome-terminal's schema there is nothing to offer.
class GnomeTerminalSearchSetting final : public TerminalSetting
{
  public:
    static constexpr const char* schema = "org.gnome.Terminal.Legacy.Settings";
    static constexpr const char* key = "shell-integration-enabled";

    explicit GnomeTerminalSearchSetting(ProcessRunner& runner);

    bool isOff() const override;
    bool turnOn() override;

  private:
    ProcessRunner& m_runner;
};

} // namespace velquist
