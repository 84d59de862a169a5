/*
 * Finds and fronts a qterminal session's tab through qterminal's bus interface and the window
 * system. `busWindows` snapshots each window's tabs and active tab. `step` sends Control+Page Down
 * and waits until the bus shows a known window's active tab changed. `choose` records each tab's
 * title, writes a marker title to the device, finds the window showing it, restores the title and
 * records the find in `m_found`. `front` reads that record. `m_lookup` lets one `choose` run at a
 * time, and `m_mutex` guards `m_found`, which `front` also erases from.
 */
#include "Terminal/QterminalTabs.h"

#include "Platform/SessionBus.h"
#include "Shared/Log.h"

#include <algorithm>
#include <set>
#include <thread>

namespace velquist {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* processInterface = "org.lxqt.QTerminal.Process";
constexpr const char* windowInterface = "org.lxqt.QTerminal.Window";
constexpr std::chrono::milliseconds stepPoll{2};

bool contains(const std::string& text, const std::string& marker)
{
    return text.find(marker) != std::string::npos;
}

// Only a reply of exactly one string is accepted. Any other shape, or a failed call, gives none.
std::optional<std::string> onePath(const std::optional<QVariantList>& reply)
{
    if (!reply || reply->size() != 1 || reply->front().typeId() != QMetaType::QString)
        return std::nullopt;
    return reply->front().toString().toStdString();
}

// The reply must be one value holding a list. A single non-string element rejects the whole list,
// while an empty list gives an empty vector, not none.
std::optional<std::vector<std::string>> paths(const std::optional<QVariantList>& reply)
{
    if (!reply || reply->size() != 1)
        return std::nullopt;
    std::vector<std::string> list;
    for (const QVariant& path : reply->front().toList()) {
        if (path.typeId() != QMetaType::QString)
            return std::nullopt;
        list.push_back(path.toString().toStdString());
    }
    return list;
}

// This is empty when the window is gone or has no title.
std::string titleOf(const WindowSystem& windows, WindowId id)
{
    const auto window = windows.window(id);
    return window && window->title ? *window->title : std::string();
}

} // namespace

QterminalTabs::QterminalTabs(SessionBus& bus, AccessibleTabs::TitleWriter writer,
                             AccessibleTabs::MarkerSource markers, std::chrono::milliseconds wait)
    : m_bus(bus), m_writer(std::move(writer)), m_markers(std::move(markers)), m_wait(wait)
{
}

std::string QterminalTabs::service(pid_t pid)
{
    return "org.lxqt.QTerminal-" + std::to_string(pid);
}

std::optional<std::vector<QterminalTabs::BusWindow>>
QterminalTabs::busWindows(const std::string& service) const
{
    const auto windowPaths = paths(m_bus.call({service, "/", processInterface, "getWindows", {}}));
    if (!windowPaths)
        return std::nullopt;
    std::vector<BusWindow> windows;
    for (const std::string& path : *windowPaths) {
        const auto tabs = paths(m_bus.call({service, path, windowInterface, "getTabs", {}}));
        const auto active = onePath(m_bus.call({service, path, windowInterface, "getActiveTab", {}}));
        // A failure for any single window voids the whole snapshot, so callers never see a partial
        // list.
        if (!tabs || !active)
            return std::nullopt;
        windows.push_back({path, *tabs, *active});
    }
    return windows;
}

std::optional<std::size_t> QterminalTabs::step(const std::string& service, WindowSystem& windows,
                                               WindowId window, std::vector<BusWindow>& known) const
{
    if (!windows.sendKey(window, pageDown, WindowSystem::controlModifier))
        return std::nullopt;
    // The search polls for a window that was already in `known` and whose active tab has changed.
    // Windows new since then are never matched. A timeout or a failed bus read gives none.
    const auto deadline = SteadyClock::now() + stepWait;
    while (SteadyClock::now() < deadline) {
        auto now = busWindows(service);
        if (!now)
            return std::nullopt;
        for (std::size_t i = 0; i < now->size(); ++i) {
            const auto before = std::find_if(
                known.begin(), known.end(), [&](const BusWindow& old) { return old.path == (*now)[i].path; });
            if (before != known.end() && before->active != (*now)[i].active) {
                // One more call answered after the step: the window's new title has left qterminal by then.
                m_bus.call({service, (*now)[i].path, windowInterface, "getActiveTab", {}});
                // `known` becomes the fresh snapshot, so the next step compares against the state
                // this one left.
                known = std::move(*now);
                return i;
            }
        }
        std::this_thread::sleep_for(stepPoll);
    }
    return std::nullopt;
}

bool QterminalTabs::choose(const RunningApp& app, const std::string& tty, WindowSystem& windows)
{
    if (tty.empty())
        return false;
    // The lock is held for the whole lookup, because the tab steps and marker titles of two
    // lookups at once would be mistaken for each other.
    const std::lock_guard lookup(m_lookup);
    const std::string name = service(app.pid);
    auto bus = busWindows(name);
    const std::vector<WindowInfo> desktop = windows.windowsOf(app.pid);
    if (!bus || bus->empty() || desktop.empty())
        return false;
    const auto bring = [&](WindowId id) {
        const auto active = windows.activeWindow();
        // A window that is already active counts as brought without asking again.
        return (active && active->id == id) || windows.activate(id);
    };
    // One window of one tab: no question which.
    if (bus->size() == 1 && bus->front().tabs.size() == 1 && desktop.size() == 1)
        return bring(desktop.front().id);

    // qterminal takes keys in the window of its that has the focus, whichever window they were
    // sent to: a window is stepped only once it is the active one.
    const auto focus = [&](WindowId id) {
        // The deadline starts before activation. This is false when activation is refused or the
        // window has not become active within `m_wait`.
        const auto deadline = SteadyClock::now() + m_wait;
        const auto active = windows.activeWindow();
        if (active && active->id == id)
            return true;
        if (!windows.activate(id))
            return false;
        while (SteadyClock::now() < deadline) {
            const auto now = windows.activeWindow();
            if (now && now->id == id)
                return true;
            std::this_thread::sleep_for(stepPoll);
        }
        return false;
    };
    // Where there are tabs, each window in turn is made the active one, which names it on the bus,
    // and a tabbed one is stepped once round its tabs for their titles.
    const bool tabbed =
        std::any_of(bus->begin(), bus->end(), [](const BusWindow& window) { return window.tabs.size() > 1; });
    std::vector<Shown> shown;
    std::set<std::string> named;
    for (const WindowInfo& window : desktop) {
        Shown surface{window.id, window.title.value_or(""), std::nullopt, {}};
        if (tabbed) {
            if (!focus(window.id))
                return false;
            const auto deadline = SteadyClock::now() + stepWait;
            std::optional<std::string> path;
            while (!path && SteadyClock::now() < deadline) {
                // Polling continues until the process names an active window path not yet claimed
                // by an earlier desktop window. This pairs each desktop window with a different
                // bus window, even while qterminal still reports the previous one.
                path = onePath(m_bus.call({name, "/", processInterface, "getActiveWindow", {}}));
                if (path && named.count(*path))
                    path.reset();
                if (!path)
                    std::this_thread::sleep_for(stepPoll);
            }
            const auto own = std::find_if(bus->begin(), bus->end(), [&](const BusWindow& busWindow) {
                return path && busWindow.path == *path;
            });
            // A desktop window that cannot be paired with a bus window ends the lookup.
            if (own == bus->end())
                return false;
            named.insert(*path);
            if (own->tabs.size() > 1) {
                surface.bus = static_cast<std::size_t>(own - bus->begin());
                // A window with n tabs gets n-1 steps, each recording the title of the tab it
                // reached. The nth step returns to the start tab, which keeps the window title
                // read before stepping. For three tabs with A in front: B's title, C's title, then
                // back to A with the first title. A step that moves any other window aborts.
                for (std::size_t taken = 1; taken < (*bus)[*surface.bus].tabs.size(); ++taken) {
                    if (step(name, windows, window.id, *bus) != surface.bus)
                        return false;
                    surface.titles[(*bus)[*surface.bus].active] = titleOf(windows, window.id);
                }
                if (step(name, windows, window.id, *bus) != surface.bus)
                    return false;
                surface.titles[(*bus)[*surface.bus].active] = surface.title;
            }
        }
        shown.push_back(std::move(surface));
    }

    const std::string marker = m_markers();
    // If the marker cannot be written there is nothing to look for, and the title is left
    // untouched.
    if (!m_writer(tty, AccessibleTabs::titleSequence(marker)))
        return false;
    // The window that shows the marker shows the session's tab; a title read is taken once a
    // further answer on the bus shows it was not one qterminal had yet to replace.
    const auto showsMarker = [&](const Shown& surface) {
        if (!contains(titleOf(windows, surface.id), marker))
            return false;
        busWindows(name);
        return contains(titleOf(windows, surface.id), marker);
    };
    const Shown* found = nullptr;
    const auto deadline = SteadyClock::now() + m_wait;
    // Each round first checks every window's title as it stands. If no window shows the marker,
    // each tabbed window is focused and stepped at most once per recorded tab, checking the title
    // after each step. A step that moves another window stops stepping that window. Rounds pause
    // `markerPoll` until `m_wait` runs out.
    while (!found && SteadyClock::now() < deadline) {
        for (const Shown& surface : shown) {
            if (showsMarker(surface)) {
                found = &surface;
                break;
            }
        }
        for (std::size_t i = 0; !found && i < shown.size(); ++i) {
            if (!shown[i].bus || !focus(shown[i].id))
                continue;
            for (std::size_t taken = 0; taken < shown[i].titles.size(); ++taken) {
                if (step(name, windows, shown[i].id, *bus) != shown[i].bus)
                    break;
                if (showsMarker(shown[i])) {
                    found = &shown[i];
                    break;
                }
            }
        }
        if (!found)
            std::this_thread::sleep_for(AccessibleTabs::markerPoll);
    }

    // The title goes back whatever was found; a tab never found gets the terminal's own.
    std::string old;
    // In a tabbed window, the restored title is the one recorded for the tab now in front, or
    // empty if none was recorded. In a window of one tab, it is that window's title before the
    // search. Without a find, `old` stays empty.
    if (found && found->bus && *found->bus < bus->size()) {
        const auto title = found->titles.find((*bus)[*found->bus].active);
        old = title != found->titles.end() ? title->second : std::string();
    } else if (found) {
        old = found->title;
    }
    if (!m_writer(tty, AccessibleTabs::titleSequence(old)))
        Log::debug("focus", "the title of " + tty + " could not be put back");
    if (!found) {
        Log::debug("focus", "no window of qterminal showed the marker written to " + tty);
        return false;
    }
    {
        const std::lock_guard lock(m_mutex);
        Found& where = m_found[{app.pid, tty}];
        where = {found->id, {}, {}};
        // The bus path and tab are kept only for a tabbed window, so an empty tab in the record
        // marks a window of one tab.
        if (found->bus && *found->bus < bus->size())
            where = {found->id, (*bus)[*found->bus].path, (*bus)[*found->bus].active};
    }
    return bring(found->id);
}

QterminalTabs::Front QterminalTabs::front(const RunningApp& app, const std::string& tty,
                                          WindowId window) const
{
    // If the bus cannot be read or lists no windows, nothing can be said.
    const auto bus = busWindows(service(app.pid));
    if (!bus || bus->empty())
        return Front::unknown;
    const bool oneEach = std::all_of(bus->begin(), bus->end(),
                                     [](const BusWindow& window) { return window.tabs.size() == 1; });
    std::optional<Found> found;
    {
        const std::lock_guard lock(m_mutex);
        if (const auto known = m_found.find({app.pid, tty}); known != m_found.end())
            found = known->second;
    }
    // With no recorded find, the answer is certain only when no window holds more than one tab.
    if (!found)
        return oneEach ? Front::onlyTab : Front::unknown;
    if (found->window != window)
        return Front::other;
    // A record of a window of one tab means `session` when every window holds one tab. Otherwise
    // it means `session` only while the active window still holds one tab.
    if (found->tab.empty()) {
        if (oneEach)
            return Front::session;
        // A window of one tab beside tabbed ones: while it holds one still, asked as the active one.
        const auto active =
            onePath(m_bus.call({service(app.pid), "/", processInterface, "getActiveWindow", {}}));
        const auto shown = std::find_if(bus->begin(), bus->end(), [&](const BusWindow& busWindow) {
            return active && busWindow.path == *active;
        });
        return shown != bus->end() && shown->tabs.size() == 1 ? Front::session : Front::unknown;
    }
    const auto own = std::find_if(bus->begin(), bus->end(), [&](const BusWindow& busWindow) {
        return busWindow.path == found->busWindow;
    });
    const bool stillThere =
        own != bus->end() && std::find(own->tabs.begin(), own->tabs.end(), found->tab) != own->tabs.end();
    if (!stillThere) {
        // Closed, or moved: found again by the next jump.
        const std::lock_guard lock(m_mutex);
        m_found.erase({app.pid, tty});
        return oneEach ? Front::onlyTab : Front::unknown;
    }
    // The recorded tab is still in its window, so the answer is whether it is that window's active
    // tab.
    return own->active == found->tab ? Front::session : Front::other;
}

} // namespace velquist
