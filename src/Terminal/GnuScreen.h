#pragma once

#include "Platform/ProcessRunner.h"
#include "Terminal/Tmux.h"

#include <optional>
#include <string>

namespace velquist {

class CommandLookup;

// The `screen` tool, pointed at the session a screen window of an agent belongs to ("STY") and that
// window ("WINDOW"). Every command has a time-out. Its commands block: call them from a worker.
class GnuScreen
{
  public:
    static constexpr std::chrono::milliseconds commandTimeout{2000};
    // How long screen holds the next command after it shows a message (its default "msgwait").
    static constexpr std::chrono::milliseconds messageWait{1000};

    GnuScreen(ProcessRunner& runner, CommandLookup& lookup);

    struct Window
    {
        std::string session; // "<pid>.<name>"
        std::string number;

        bool operator==(const Window&) const = default;
    };
    // The screen window of a session's terminal variables; none outside screen or when either
    // value is not what screen sets (a session name without "/", a window number).
    static std::optional<Window> window(const TerminalEnvironment& env);
    // The number at the start of screen's answer to "number" ("2 (bash)").
    static std::optional<std::string> numberIn(const std::string& answer);

    // Makes the window the one the session's display shows; true when it is afterwards.
    bool select(const Window& window);
    // The window the session's display shows now; none when it cannot be told.
    std::optional<std::string> currentWindow(const std::string& session);

  private:
    std::optional<std::string> executable();
    ProcessResult run(std::vector<std::string> arguments);

    ProcessRunner& m_runner;
    CommandLookup& m_lookup;
};

} // namespace velquist
