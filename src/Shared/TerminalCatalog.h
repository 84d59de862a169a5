#pragma once

#include <string_view>

namespace velquist {

// What the system knows of terminals in one place: the variables an agent's shell inherits from its
// terminal (the hook client relays them; the jump and the glance read them), and the terminals
// that show one surface per window. Std only: the hook client uses it too.
namespace TerminalCatalog {

// Every variable the hook client relays, set ones only, empty values included.
inline constexpr std::string_view relayedVariables[] = {
    "ITERM_SESSION_ID",
    "WEZTERM_PANE",
    "WEZTERM_UNIX_SOCKET",
    "KITTY_WINDOW_ID",
    "KITTY_LISTEN_ON",
    "WARP_FOCUS_URL",
    "WARP_TERMINAL_SESSION_UUID",
    "TMUX",
    "TMUX_PANE",
    "ZELLIJ",
    "ZELLIJ_SESSION_NAME",
    "TERM_PROGRAM",
    "WINDOWID",
    "STY",
    "WINDOW",
    "GNOME_TERMINAL_SCREEN",
    "GNOME_TERMINAL_SERVICE",
    "KONSOLE_DBUS_SERVICE",
    "KONSOLE_DBUS_SESSION",
    "KONSOLE_DBUS_WINDOW",
    "TILIX_ID",
    "TERMINATOR_UUID",
    "TERMINATOR_DBUS_NAME",
    "TERMINATOR_DBUS_PATH",
};

// `name`, when the hook client relays it; a name the list above lacks fails to compile, as the
// application would never see its value and a terminal's strategy would find nothing.
consteval std::string_view relayed(std::string_view name)
{
    for (const std::string_view known : relayedVariables) {
        if (known == name)
            return name;
    }
    throw "a terminal variable the application reads must be in TerminalCatalog::relayedVariables";
}

// The terminal's own window (X11), in decimal; many terminals set it in the shell.
inline constexpr std::string_view windowId = relayed("WINDOWID");
inline constexpr std::string_view tmux = relayed("TMUX");
inline constexpr std::string_view tmuxPane = relayed("TMUX_PANE");
// GNU screen: the session ("<pid>.<name>") and the screen window's number in it.
inline constexpr std::string_view screenSession = relayed("STY");
inline constexpr std::string_view screenWindow = relayed("WINDOW");
// gnome-terminal: the tab's object path on the terminal server, and that server's bus name.
inline constexpr std::string_view gnomeTerminalScreen = relayed("GNOME_TERMINAL_SCREEN");
inline constexpr std::string_view gnomeTerminalService = relayed("GNOME_TERMINAL_SERVICE");
// konsole: its bus name, the tab's session path ("/Sessions/3") and its window's path.
inline constexpr std::string_view konsoleService = relayed("KONSOLE_DBUS_SERVICE");
inline constexpr std::string_view konsoleSession = relayed("KONSOLE_DBUS_SESSION");
inline constexpr std::string_view konsoleWindow = relayed("KONSOLE_DBUS_WINDOW");
// tilix: the terminal's id, which its application action "activate-terminal" selects.
inline constexpr std::string_view tilixId = relayed("TILIX_ID");
// terminator: the terminal's id, and the bus name and path of the instance that made it.
inline constexpr std::string_view terminatorUuid = relayed("TERMINATOR_UUID");
inline constexpr std::string_view terminatorService = relayed("TERMINATOR_DBUS_NAME");
inline constexpr std::string_view terminatorPath = relayed("TERMINATOR_DBUS_PATH");
inline constexpr std::string_view kittyWindowId = relayed("KITTY_WINDOW_ID");
inline constexpr std::string_view kittyListenOn = relayed("KITTY_LISTEN_ON");
inline constexpr std::string_view weztermPane = relayed("WEZTERM_PANE");
inline constexpr std::string_view warpFocusUrl = relayed("WARP_FOCUS_URL");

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

// How the tab lookup through the accessibility tree puts a terminal's title back after naming its
// tab with a marker for a moment: the terminal's own title stack (push before, pop after), or,
// where it keeps none, the tab's name as the tree showed it before.
enum class TitleRestore { stack, rewrite };

// Where the tree shows a terminal's titles: on each tab and on the window (the window carrying its
// tab in front's), or on the window alone, its tabs unnamed.
enum class TitleShown { tabAndWindow, windowOnly };

struct TabsInAccessibilityTree
{
    std::string_view identifier;
    TitleRestore restore;
    TitleShown shown = TitleShown::tabAndWindow;
};

// Terminals whose tabs are found, counted and chosen through the accessibility tree: their tab bar
// is there, they offer no other control of it, and each names its tab after the title its shell
// sets. VTE's terminals keep a title stack; qterminal keeps none, and terminator, when the stack
// gives back no title (the shell never set one), keeps the marker on its tab and window. tilix's
// sessions are its tabs, unnamed: its window carries the title of the terminal in front.
inline constexpr TabsInAccessibilityTree tabsInAccessibilityTree[] = {
    {"xfce4-terminal", TitleRestore::stack},
    {"lxterminal", TitleRestore::stack},
    {"sakura", TitleRestore::stack},
    {"terminator", TitleRestore::rewrite},
    {"qterminal", TitleRestore::rewrite},
    {"org.gnome.Terminal", TitleRestore::stack},
    {"com.gexperts.Tilix", TitleRestore::stack, TitleShown::windowOnly},
};

constexpr const TabsInAccessibilityTree* accessibleTabs(std::string_view identifier)
{
    for (const TabsInAccessibilityTree& known : tabsInAccessibilityTree) {
        if (known.identifier == identifier)
            return &known;
    }
    return nullptr;
}

} // namespace TerminalCatalog
} // namespace velquist
