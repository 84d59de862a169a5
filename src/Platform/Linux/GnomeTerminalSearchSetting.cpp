/*
 * Reports whether gnome-terminal's search integration is off, and turns it on, by running
 * `gsettings get` and `gsettings set` on its key.
 */
#include "Platform/Linux/GnomeTerminalSearchSetting.h"

#include "Platform/ProcessRunner.h"
#include "Shared/Log.h"

namespace velquist {

GnomeTerminalSearchSetting::GnomeTerminalSearchSetting(ProcessRunner& runner) : m_runner(runner) {}

bool GnomeTerminalSearchSetting::isOff() const
{
    // Fails where gnome-terminal (its schema) is not installed: nothing to offer then.
    const ProcessResult result = m_runner.run({"gsettings", {"get", schema, key}});
    // Only output beginning with "false" from a successful run counts as off.
    return result.succeeded() && result.output.starts_with("false");
}

bool GnomeTerminalSearchSetting::turnOn()
{
    const ProcessResult result = m_runner.run({"gsettings", {"set", schema, key, "true"}});
    if (!result.succeeded())
        Log::debug("focus", "gsettings did not turn gnome-terminal's search integration on");
    return result.succeeded();
}

} // namespace velquist
