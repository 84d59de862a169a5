#pragma once

#include <QObject>
#include <QRect>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velquist {

// A top-level window as the server names it; stable for the window's life, never 0.
using WindowId = std::uint32_t;

// What the window system tells of one top-level window.
struct WindowInfo
{
    WindowId id = 0;
    // The process that says it owns the window; 0 when the window does not say.
    pid_t pid = 0;
    // Valid UTF-8 of at most `WindowSystem::maxTitleBytes`; absent when unset, unreadable or not UTF-8.
    std::optional<std::string> title;
    // The class its owner gave it: instance and class name (either may be empty).
    std::string instance;
    std::string windowClass;
    // The virtual desktop it is on (`WindowSystem::allDesktops` when on all); absent when unknown.
    std::optional<std::uint32_t> desktop;
    // Position and size on the desktop, in the server's pixels.
    QRect frame;
    bool isFullScreen = false;

    bool operator==(const WindowInfo&) const = default;
};

// What one query of the active window learnt. A server or compositor that did not answer (stalled
// past its time-out, gone, or its reply unreadable) says nothing of the focus: that is not the same
// as nothing having it.
struct ActiveWindowAnswer
{
    bool answered = true;
    // The window that has the focus; none when nothing has it (or there was no answer).
    std::optional<WindowInfo> window;
};

// The desktop's top-level windows: which one is active, which belong to a process, bringing one to
// the front. Queries are safe from any thread. The window queries and `activate` may wait on the
// server or compositor until its time-out (a stalled compositor: seconds), so the main thread never
// asks them itself: callers ask on a worker. The signals come on the thread that made the object.
class WindowSystem : public QObject
{
    Q_OBJECT

  public:
    static constexpr std::size_t maxTitleBytes = 1024;
    static constexpr std::uint32_t allDesktops = 0xFFFFFFFFu;

    using QObject::QObject;
    ~WindowSystem() override = default;

    // Whether windows and their owners can be read at all (an X server is reachable).
    virtual bool canListWindows() const = 0;
    // Whether a window manager is there to say which window is active and to activate others.
    virtual bool canActivateWindows() const = 0;
    // Whether `activeWindowChanged` is ever emitted.
    virtual bool canWatchActiveWindow() const = 0;

    // The window that has the focus; none when nothing has it or it cannot be told.
    virtual std::optional<WindowInfo> activeWindow() const = 0;
    // The same query, telling a window system that did not answer from one that says nothing has
    // the focus.
    virtual ActiveWindowAnswer askActiveWindow() const { return {true, activeWindow()}; }
    // The ordinary top-level windows of `pid` (no docks or desktops), front-most first; minimised
    // windows count when a window manager lists them.
    virtual std::vector<WindowInfo> windowsOf(pid_t pid) const = 0;
    // What is known of one window now; none when it has gone.
    virtual std::optional<WindowInfo> window(WindowId id) const = 0;
    // The ordinary top-level windows on screen now (on the current desktop, not minimised; no docks
    // or desktops), front-most first; empty when they cannot be told.
    virtual std::vector<WindowInfo> shownWindows() const = 0;
    // The same query, telling a window system that did not answer (none) from one that shows no
    // window (empty).
    virtual std::optional<std::vector<WindowInfo>> askShownWindows() const { return shownWindows(); }
    // The top-level window that is `id` or holds it (a terminal names the window of its widget, which
    // may sit inside its top-level one); none when it has gone, no top-level window holds it, or
    // windows cannot be told apart this way.
    virtual std::optional<WindowId> topLevelOf(WindowId id) const
    {
        (void)id;
        return std::nullopt;
    }
    // The object path its application gave the window on the session bus (GTK applications:
    // "/org/gnome/Terminal/window/1"); none when it gave none or windows cannot be read.
    virtual std::optional<std::string> busObjectPath(WindowId id) const
    {
        (void)id;
        return std::nullopt;
    }
    // The virtual desktop shown now; none when it cannot be told.
    virtual std::optional<std::uint32_t> currentDesktop() const { return std::nullopt; }
    // Asks the window manager to show another virtual desktop. True when the request was delivered;
    // the switch shows in `currentDesktop()` once the manager has made it, and the manager may then
    // focus a window of that desktop of its own accord.
    virtual bool switchDesktop(std::uint32_t desktop)
    {
        (void)desktop;
        return false;
    }
    // Asks the window manager to raise and focus the window (switching desktop if it must). True
    // when the request was delivered; whether it was granted shows in `activeWindow()` afterwards.
    virtual bool activate(WindowId id) = 0;
    // Sends one key press and release to the window, as its owner receives the keys the user
    // types there: `keysym` as X names keys (0xff56 is Page Down), `modifiers` held as X's mask
    // names them (`controlModifier`). The window need not be in front. True when the keys were
    // delivered; whether the owner acted on them shows in what it does.
    virtual bool sendKey(WindowId id, std::uint32_t keysym, std::uint16_t modifiers)
    {
        (void)id;
        (void)keysym;
        (void)modifiers;
        return false;
    }
    static constexpr std::uint16_t controlModifier = 0x4;

    // The desktop ("GNOME") whose compositor keeps other applications' windows out of reach, when
    // that is why windows cannot be listed; empty otherwise.
    virtual std::string unreachableDesktop() const { return {}; }
    // The application is quitting: a query waiting on the desktop ends now, with nothing, and so
    // does every later one. Any thread.
    virtual void abandonQueries() {}

  Q_SIGNALS:
    // The active window changed (another window, or none).
    void activeWindowChanged();
    // A window was mapped, unmapped, raised or lowered.
    void stackingChanged();
};

} // namespace velquist
