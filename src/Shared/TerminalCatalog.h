#pragma once

#include <string_view>

namespace velquist {

// What the system knows of terminals in one place: the variables an agent's shell inherits from its
// terminal (the hook client relays them; the jump and the glance read them), and the terminals
// that show one surface per window. Std only: the hook client uses it too.
namespace TerminalCatalog {

// The terminal's own window (X11), in decimal; many terminals set it in the shell.
inline constexpr std::string_view windowId = "WINDOWID";
inline constexpr std::string_view tmux = "TMUX";
inline constexpr std::string_view tmuxPane = "TMUX_PANE";
// GNU screen: the session ("<pid>.<name>") and the screen window's number in it.
inline constexpr std::string_view screenSession = "STY";
inline constexpr std::string_view screenWindow = "WINDOW";
// gnome-terminal: the tab's object path on the terminal server, and that server's bus name.
inline constexpr std::string_view gnomeTerminalScreen = "GNOME_TERMINAL_SCREEN";
inline constexpr std::string_view gnomeTerminalService = "GNOME_TERMINAL_SERVICE";
// konsole: its bus name, the tab's session path ("/Sessions/3") and its window's path.
inline constexpr std::string_view konsoleService = "KONSOLE_DBUS_SERVICE";
inline constexpr std::string_view konsoleSession = "KONSOLE_DBUS_SESSION";
inline constexpr std::string_view konsoleWindow = "KONSOLE_DBUS_WINDOW";
// tilix: the terminal's id, which its application action "activate-terminal" selects.
inline constexpr std::string_view tilixId = "TILIX_ID";
// terminator: the terminal's id, and the bus name and path of the instance that made it.
inline constexpr std::string_view terminatorUuid = "TERMINATOR_UUID";
inline constexpr std::string_view terminatorService = "TERMINATOR_DBUS_NAME";
inline constexpr std::string_view terminatorPath = "TERMINATOR_DBUS_PATH";
inline constexpr std::string_view kittyWindowId = "KITTY_WINDOW_ID";
inline constexpr std::string_view kittyListenOn = "KITTY_LISTEN_ON";
inline constexpr std::string_view weztermPane = "WEZTERM_PANE";
inline constexpr std::string_view warpFocusUrl = "WARP_FOCUS_URL";

// Every variable the hook client relays, set ones only, empty values included.
inline constexpr std::string_view relayedVariables[] = {
    "ITERM_SESSION_ID",
    weztermPane,
    "WEZTERM_UNIX_SOCKET",
    kittyWindowId,
    kittyListenOn,
    warpFocusUrl,
    "WARP_TERMINAL_SESSION_UUID",
    tmux,
    tmuxPane,
    "ZELLIJ",
    "ZELLIJ_SESSION_NAME",
    "TERM_PROGRAM",
    windowId,
    screenSession,
    screenWindow,
    gnomeTerminalScreen,
    gnomeTerminalService,
    konsoleService,
    konsoleSession,
    konsoleWindow,
    tilixId,
    terminatorUuid,
    terminatorService,
    terminatorPath,
};

// Terminals without tabs, by the identifier the application registry gives them: one of their
// windows is one terminal.
inline constexpr std::string_view withoutTabs[] = {
    "org.alacritty", "xterm", "debian-xterm", "uxterm", "debian-uxterm", "urxvt",
    "rxvt-unicode",  "st",    "stterm",       "foot",   "footclient",    "org.codeberg.dnkl.foot",
};

constexpr bool showsNoTabs(std::string_view identifier)
{
    for (const std::string_view known : withoutTabs) {
        if (known == identifier)
            return true;
    }
    return false;
}

} // namespace TerminalCatalog
} // namespace velquist
