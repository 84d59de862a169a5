#pragma once

#include "Core/JumpNote.h"
#include "Platform/AppRegistry.h"

#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace velquist {

class AccessibleTabs;
class ProcessRunner;
class QterminalTabs;
class SessionBus;
class UrlOpener;
class WindowSystem;
struct Session;

// What the strategies work with: child processes, the desktop's windows, URL opening, a way to
// find a terminal's command-line tool, the session bus (none where there is none), the pool
// their blocking steps run on, and the accessibility tree's tabs.
struct TerminalTools
{
    ProcessRunner& runner;
    WindowSystem& windows;
    UrlOpener& urls;
    // The path of the tool `name` for the application; none when it is not installed. Called on a
    // worker (it may search the login shell's PATH).
    std::function<std::optional<std::string>(const std::string& name, const RunningApp& app)> locate;
    SessionBus* bus;
    QThreadPool& workers;
    // The tabs found through the accessibility tree; none where the desktop has no such tree.
    AccessibleTabs* accessibleTabs = nullptr;
    // qterminal's tabs told on the bus, shared with the glance; none: the strategy keeps its own.
    QterminalTabs* qterminalTabs = nullptr;
};

// A terminal's own way to bring one of its tabs or panes to the front.
class TerminalFocusStrategy
{
  public:
    using Done = std::function<void(bool)>;

    virtual ~TerminalFocusStrategy() = default;

    // The identifiers of the applications it serves.
    virtual std::vector<std::string> bundleIDs() const = 0;
    // Brings the session's surface to the front inside `app`, which is already in front. `done`
    // gets true only when that worked; it runs on the calling thread unless `context` has gone.
    virtual void focus(const Session& session, const RunningApp& app, QObject* context, Done done) = 0;
    // After `focus` answered false: what the user can change to let it choose the surface (a
    // setting of the terminal's that is off); none where nothing would.
    virtual std::optional<JumpNote> remedy() const { return std::nullopt; }
};

} // namespace velquist
