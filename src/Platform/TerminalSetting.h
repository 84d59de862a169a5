#pragma once

namespace velquist {

// A terminal application's own setting that decides whether a jump can choose the session's tab,
// and which ships off: the settings offer to turn it on with one click.
class TerminalSetting
{
  public:
    virtual ~TerminalSetting() = default;

    // Whether the terminal is installed and the setting is off: the one state worth offering. May
    // run a short process: not on the main thread of a busy view.
    virtual bool isOff() const = 0;
    // Turns it on; false, with the reason logged, when that fails. Nothing else of the terminal's
    // settings changes.
    virtual bool turnOn() = 0;
};

} // namespace velquist
