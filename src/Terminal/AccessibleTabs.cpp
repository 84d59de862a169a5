#include "Terminal/AccessibleTabs.h"

#include "Shared/Log.h"
#include "Shared/MachineLoad.h"
#include "Shared/ProcReader.h"
#include "Shared/ProcessTree.h"
#include "Shared/TerminalCatalog.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace velquist {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Polls `found` until it gives something or `wait` is over; `late`, where given, each
// `markerRewrite` that `found` gives nothing.
template <typename Result>
Result pollFor(std::chrono::milliseconds wait, const std::function<Result()>& found,
               const std::function<void()>& late = {})
{
    const auto started = SteadyClock::now();
    const auto deadline = started + wait;
    auto nextLate = started + AccessibleTabs::markerRewrite;
    for (;;) {
        Result result = found();
        const auto now = SteadyClock::now();
        if (result || now >= deadline)
            return result;
        if (late && now >= nextLate) {
            late();
            nextLate = now + AccessibleTabs::markerRewrite;
        }
        std::this_thread::sleep_for(AccessibleTabs::markerPoll);
    }
}

// A title as an escape sequence carries it: without control characters, which would end it.
std::string titleText(std::string_view title)
{
    std::string text;
    for (const char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f)
            text.push_back(c);
    }
    return text;
}

std::string setTitle(std::string_view title)
{
    return "\x1b]2;" + titleText(title) + "\x07";
}

constexpr std::string_view pushTitle = "\x1b[22;0t";
constexpr std::string_view popTitle = "\x1b[23;0t";

bool contains(const std::string& text, const std::string& marker)
{
    return text.find(marker) != std::string::npos;
}

// The tabs in front of each window.
std::string selectedTabs(const std::vector<AccessibleWindow>& windows)
{
    std::string paths;
    for (const auto& window : windows) {
        for (const auto& tab : window.tabs) {
            if (tab.selected)
                paths += tab.path + '\n';
        }
        paths += '\n';
    }
    return paths;
}

} // namespace

AccessibleTabs::AccessibleTabs(AccessibilityTree& tree, const Clock& clock, TitleWriter writer,
                               MarkerSource markers, std::chrono::milliseconds wait)
    : m_tree(tree), m_clock(clock), m_writer(std::move(writer)), m_markers(std::move(markers)), m_wait(wait)
{
}

bool AccessibleTabs::writeToDevice(const std::string& tty, std::string_view bytes)
{
    if (tty.empty() || tty.find("..") != std::string::npos)
        return false;
    const std::string path = tty.starts_with("/dev/") ? tty : "/dev/" + tty;
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t written = -1;
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    ::close(fd);
    return written == static_cast<ssize_t>(bytes.size());
}

std::string AccessibleTabs::randomMarker()
{
    std::random_device source;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string marker = "velquist-tab-";
    for (int i = 0; i < 16; ++i)
        marker.push_back("0123456789abcdef"[digit(source)]);
    return marker;
}

std::string AccessibleTabs::titleSequence(std::string_view title)
{
    return setTitle(title);
}

std::string AccessibleTabs::terminalOf(pid_t pid)
{
    const auto stat = ProcReader::stat(pid);
    return stat ? ProcessTree::ttyName(stat->ttyNr) : std::string();
}

std::optional<AccessibleTabs::Place> AccessibleTabs::locate(const RunningApp& app, const std::string& tty,
                                                            const WindowSystem& windows, bool select)
{
    const auto* terminal = TerminalCatalog::accessibleTabs(app.identifier);
    if (!terminal || tty.empty())
        return std::nullopt;
    const std::lock_guard lookup(m_lookup);
    // Nothing is written to a terminal that is not on the tree.
    const std::vector<AccessibleWindow> before = m_tree.windowsOf(app.pid);
    if (before.empty())
        return std::nullopt;
    const bool stack = terminal->restore == TerminalCatalog::TitleRestore::stack;
    const bool windowOnly = terminal->shown == TerminalCatalog::TitleShown::windowOnly;
    const std::string marker = m_markers();
    // On a busy machine the terminal and the tree take longer to show it.
    const auto wait = MachineLoad::stretched(m_wait);
    if (!m_writer(tty, (stack ? std::string(pushTitle) : std::string()) + setTitle(marker))) {
        const std::lock_guard lock(m_mutex);
        m_found[tty] = std::nullopt;
        missed(tty, selectedTabs(before));
        return std::nullopt;
    }

    // The session may title its terminal in the same moment, over the marker (an agent does as its
    // turn ends, a shell at its prompt): a marker not shown yet is written again while it is waited
    // for. Pushed once, it is popped once.
    const std::function<void()> mark = [&] {
        Log::debug("focus", "the marker written to " + tty + " is not shown yet: written again");
        m_writer(tty, setTitle(marker));
    };

    // The found window's place among the application's windows.
    std::size_t windowIndex = 0;
    const auto inTree = [&]() -> std::optional<Place> {
        auto all = m_tree.windowsOf(app.pid);
        for (windowIndex = 0; windowIndex < all.size(); ++windowIndex) {
            AccessibleWindow& window = all[windowIndex];
            for (std::size_t i = 0; i < window.tabs.size(); ++i) {
                if (contains(window.tabs[i].name, marker))
                    return Place{std::move(window), static_cast<int>(i), std::nullopt};
            }
            // A window of one tab may hide its tab bar, and show no tab in it: its title tells.
            if (window.tabs.size() <= 1 && contains(window.name, marker))
                return Place{std::move(window), std::nullopt, std::nullopt};
            // Unnamed tabs: the window carries its tab in front's title.
            if (windowOnly && contains(window.name, marker)) {
                const auto selected = std::find_if(window.tabs.begin(), window.tabs.end(),
                                                   [](const AccessibleTab& tab) { return tab.selected; });
                const auto index = static_cast<int>(selected - window.tabs.begin());
                if (selected != window.tabs.end())
                    return Place{std::move(window), index, std::nullopt};
            }
        }
        return std::nullopt;
    };
    std::optional<Place> place = pollFor<std::optional<Place>>(wait, inTree, mark);
    bool inFront =
        place && (!place->tab || place->window.tabs[static_cast<std::size_t>(*place->tab)].selected);
    if (place && !inFront && select)
        inFront = m_tree.selectTab(place->window, *place->tab);
    // The window in front shows its tab's title, the marker, while the tab is the window's current one.
    if (inFront) {
        place->desktopWindow = pollFor<std::optional<WindowId>>(
            wait,
            [&]() -> std::optional<WindowId> {
                for (const auto& window : windows.windowsOf(app.pid)) {
                    if (window.title && contains(*window.title, marker))
                        return window.id;
                }
                return std::nullopt;
            },
            mark);
    }

    // The name the tab (or its window) had, by its place in its tab list (a toolkit may make new
    // objects for tabs it shows again); a tab never found gets the terminal's own title.
    const auto oldTitle = [&] {
        std::string old;
        if (place && windowIndex < before.size() && before[windowIndex].tabList == place->window.tabList) {
            const AccessibleWindow& window = before[windowIndex];
            const std::size_t index = place->tab ? static_cast<std::size_t>(*place->tab) : 0;
            old = index < window.tabs.size() ? window.tabs[index].name : window.name;
        }
        if (place && place->tab) {
            const std::string& path = place->window.tabs[static_cast<std::size_t>(*place->tab)].path;
            for (const auto& window : before) {
                for (const auto& tab : window.tabs) {
                    if (tab.path == path)
                        old = tab.name;
                }
            }
        }
        return old;
    };
    const std::string old = oldTitle();
    // The title goes back whatever was found.
    if (!m_writer(tty, stack ? std::string(popTitle) : setTitle(old)))
        Log::debug("focus", "the title of " + tty + " could not be put back");
    // A terminal whose stack gave back no title (or that keeps no stack), or one that took the two
    // titles out of order, may keep the marker: then the name the tab had is written (again).
    if (place && !pollFor<bool>(wait, [&] { return !inTree(); })) {
        Log::debug("focus", app.identifier + " kept the marker: its title is written back");
        m_writer(tty, setTitle(old));
    }

    const std::lock_guard lock(m_mutex);
    if (!place) {
        m_found[tty] = std::nullopt;
        missed(tty, selectedTabs(before));
        Log::debug("focus", app.identifier + " shows no tab named by the marker written to " + tty);
        return std::nullopt;
    }
    // A window of one tab whose own title never showed the marker: which window it is stays unknown.
    if (!place->tab && !place->desktopWindow) {
        m_found[tty] = std::nullopt;
        missed(tty, selectedTabs(before));
        Log::debug("focus", app.identifier + " shows the marker written to " + tty + " on no window");
        return place;
    }
    m_missed.erase(tty);
    m_found[tty] = Remembered{place->tab ? place->window.tabs[static_cast<std::size_t>(*place->tab)].path
                                         : std::string(),
                              place->desktopWindow};
    if (inFront && place->tab)
        place->window.tabs[static_cast<std::size_t>(*place->tab)].selected = true;
    return place;
}

void AccessibleTabs::missed(const std::string& tty, std::string frontTabs)
{
    const auto last = m_missed.find(tty);
    const auto retryAfter =
        last == m_missed.end() ? retryFirst : std::min(last->second.retryAfter * 2, retryLongest);
    m_missed[tty] = Missed{std::move(frontTabs), m_clock.monotonic(), retryAfter};
}

bool AccessibleTabs::choose(const RunningApp& app, const std::string& tty, WindowSystem& windows)
{
    const auto place = locate(app, tty, windows, true);
    if (!place || !place->desktopWindow)
        return false;
    const auto active = windows.activeWindow();
    return (active && active->id == *place->desktopWindow) || windows.activate(*place->desktopWindow);
}

AccessibleTabs::Front AccessibleTabs::front(const RunningApp& app, const std::string& tty,
                                            const WindowSystem& windows, WindowId window)
{
    if (!TerminalCatalog::accessibleTabs(app.identifier))
        return Front::unknown;
    std::vector<AccessibleWindow> tree = m_tree.windowsOf(app.pid);
    if (tree.empty())
        return Front::unknown;
    // One window of one tab: no question which.
    if (tree.size() == 1 && tree.front().tabs.size() <= 1)
        return Front::onlyTab;

    // A miss holds until the windows or the tabs in front change (where the tabs are unnamed, the
    // session's is found only while it is in front), or until its wait is over.
    const bool windowOnly =
        TerminalCatalog::accessibleTabs(app.identifier)->shown == TerminalCatalog::TitleShown::windowOnly;
    std::optional<std::optional<Remembered>> known;
    {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_found.find(tty); found != m_found.end())
            known = found->second;
        if (known && !*known) {
            const auto miss = m_missed.find(tty);
            if (miss == m_missed.end() || miss->second.frontTabs != selectedTabs(tree) ||
                m_clock.monotonic() - miss->second.at >= miss->second.retryAfter) {
                m_found.erase(tty);
                known.reset();
            }
        }
    }
    if (!known && !tty.empty()) {
        const auto place = locate(app, tty, windows, false);
        if (place)
            tree = m_tree.windowsOf(app.pid);
        const std::lock_guard lock(m_mutex);
        known = m_found[tty];
    }
    if (known && *known) {
        const Remembered& where = **known;
        if (where.desktopWindow && *where.desktopWindow != window)
            return Front::other;
        if (where.tab.empty())
            return where.desktopWindow ? Front::session : Front::unknown;
        for (const auto& accessible : tree) {
            for (const auto& tab : accessible.tabs) {
                if (tab.path != where.tab)
                    continue;
                if (!tab.selected)
                    return Front::other;
                if (where.desktopWindow)
                    return Front::session;
                // Found while another tab was in front: its window is the one titled as its own.
                const auto shown = windows.window(window);
                if (!shown)
                    return Front::unknown;
                return shown->title == accessible.name ? Front::session : Front::other;
            }
        }
        // The tab is gone (or moved): looked for again next time.
        const std::lock_guard lock(m_mutex);
        m_found.erase(tty);
        return Front::unknown;
    }
    // Not in front of any window, where only windows carry titles.
    if (windowOnly && known)
        return Front::other;
    // Not found by its marker: a window of one tab is still the tab, wherever the session is.
    const auto shown = windows.window(window);
    const auto same = std::find_if(tree.begin(), tree.end(), [&](const AccessibleWindow& accessible) {
        return shown && shown->title == accessible.name;
    });
    return same != tree.end() && same->tabs.size() <= 1 ? Front::onlyTab : Front::unknown;
}

} // namespace velquist
