/*
 * Lists and focuses a Hyprland session's windows over two Unix sockets in one folder. Each request
 * opens a fresh connection to `.socket.sock`, sends one command and reads the reply to end of
 * file, while `.socket2.sock` stays open and feeds newline-separated event lines to readEvents.
 * `clients` parses the JSON client list through `describe`, which gives each address a small id in
 * the `m_ids`/`m_addresses` maps under `m_mutex`, then drops ids of addresses no longer listed.
 * `snapshot` adds focus and visibility, and `activate` maps an id back to its address. An empty
 * folder makes every request return nothing.
 */
#include "Platform/Linux/HyprlandWindowSystem.h"

#include "Shared/Json.h"
#include "Shared/Log.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace velquist {

namespace {

// Longest partial event line kept between reads; a buffer still larger after complete lines are
// consumed is dropped, losing that line rather than growing without end.
constexpr std::size_t maxEventLine = 64 * 1024;

// Reads element `index` of a JSON pair such as `at` or `size`; a missing or non-integer element
// gives 0, and values are clamped to ±1,000,000 so they fit an int, e.g. 5,000,000 becomes
// 1,000,000.
int coordinate(const nlohmann::json& pair, std::size_t index)
{
    if (!pair.is_array() || pair.size() <= index || !pair[index].is_number_integer())
        return 0;
    return static_cast<int>(std::clamp<std::int64_t>(pair[index].get<std::int64_t>(), -1'000'000, 1'000'000));
}

} // namespace

HyprlandWindowSystem::HyprlandWindowSystem(std::string socketFolder, QObject* parent)
    : CompositorWindowSystem(parent), m_folder(std::move(socketFolder))
{
    // With no folder nothing connects: the notifier stays null, so canWatchActiveWindow reports
    // false and request returns nullopt.
    if (m_folder.empty())
        return;
    m_events = IpcSocket::connect(m_folder + "/.socket2.sock");
    if (!m_events.isOpen()) {
        Log::debug("windows", "cannot open the compositor's event socket");
        return;
    }
    // The notifier is created only once the event socket is open, and readEvents relies on it
    // being non-null when it turns it off.
    m_notifier = new QSocketNotifier(m_events.fd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HyprlandWindowSystem::readEvents);
}

HyprlandWindowSystem::~HyprlandWindowSystem() = default;

std::string HyprlandWindowSystem::socketFolderFromEnvironment()
{
    const char* signature = std::getenv("HYPRLAND_INSTANCE_SIGNATURE");
    // A signature that is empty or holds a slash is refused, so appending it to a path cannot
    // leave the hypr folder.
    if (!signature || !*signature || std::string_view(signature).find('/') != std::string_view::npos)
        return {};
    std::vector<std::string> folders;
    // XDG_RUNTIME_DIR is used only when it is an absolute path, and its folder is tried before
    // /tmp/hypr.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        folders.push_back(std::string(runtime) + "/hypr/" + signature);
    folders.push_back(std::string("/tmp/hypr/") + signature);
    for (const auto& folder : folders) {
        // A folder is chosen only if its request socket accepts a connection now; that probe
        // connection closes when the temporary is destroyed.
        if (IpcSocket::connect(folder + "/.socket.sock").isOpen())
            return folder;
    }
    return {};
}

std::optional<std::string> HyprlandWindowSystem::request(const std::string& command) const
{
    if (m_folder.empty())
        return std::nullopt;
    // One connection per command, because the reply is read up to end of file; the abandonSwitch
    // is passed as the cancel, so throwing it ends the wait before the default timeout.
    IpcSocket socket =
        IpcSocket::connect(m_folder + "/.socket.sock", IpcSocket::defaultTimeout, abandonSwitch());
    if (!socket.send(command))
        return std::nullopt;
    // nullopt on a failed connection (send on a closed socket fails), a timeout, a thrown cancel
    // or a reply over maxReplyBytes.
    return socket.receiveAll();
}

// Called with m_mutex held, as clients does around describe; the maps and counter are mutable so
// const listing can hand out ids.
WindowId HyprlandWindowSystem::idFor(const std::string& address) const
{
    const auto found = m_ids.find(address);
    if (found != m_ids.end())
        return found->second;
    // Ids are never reused while the application runs, so a stale one names no window.
    const WindowId id = m_nextId++;
    // Both maps are filled together so activate can map an id back; clients erases both entries
    // once the address stops being listed.
    m_ids.emplace(address, id);
    m_addresses.emplace(id, address);
    return id;
}

// Turns one entry of `j/clients` into a Client, or nullopt when it has no non-empty address, since
// ids and activation both depend on the address.
std::optional<HyprlandWindowSystem::Client> HyprlandWindowSystem::describe(const nlohmann::json& client) const
{
    const auto address = Json::string(client, "address");
    if (!address || address->empty())
        return std::nullopt;
    Client described;
    described.address = *address;
    WindowInfo& info = described.window.info;
    info.id = idFor(*address);
    const auto pid = Json::integer(client, "pid").value_or(0);
    // A missing pid, or one outside 1 to 2^31-1, is stored as 0.
    info.pid = pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
    auto title = Json::string(client, "title");
    // An over-long title is left unset rather than cut.
    if (title && title->size() <= WindowSystem::maxTitleBytes)
        info.title = std::move(title);
    info.windowClass = Json::string(client, "class").value_or("");
    // The instance falls back to the class, e.g. class "foo" with no initialClass gives instance
    // "foo".
    info.instance = Json::string(client, "initialClass").value_or(info.windowClass);
    if (const nlohmann::json* workspace = Json::member(client, "workspace")) {
        // A missing id reads as 0; only ids from 1 up to below allDesktops become a desktop
        // number.
        described.workspace = Json::integer(*workspace, "id").value_or(0);
        // Special workspaces (negative ids) are shown over others on demand: no desktop of their own.
        if (described.workspace > 0 && described.workspace < WindowSystem::allDesktops)
            info.desktop = static_cast<std::uint32_t>(described.workspace);
    }
    const nlohmann::json* at = Json::member(client, "at");
    const nlohmann::json* size = Json::member(client, "size");
    // The frame is set only when both position and size are present; a missing element inside
    // either reads as 0.
    if (at && size)
        info.frame =
            QRect(coordinate(*at, 0), coordinate(*at, 1), coordinate(*size, 0), coordinate(*size, 1));
    // Older releases say a Bool, newer ones a mode (0 none, 1 maximised, 2 full screen) beside it.
    const nlohmann::json* fullscreen = Json::member(client, "fullscreen");
    if (fullscreen && fullscreen->is_boolean())
        info.isFullScreen = fullscreen->get<bool>();
    else if (fullscreen && fullscreen->is_number_integer())
        info.isFullScreen = fullscreen->get<std::int64_t>() == 2;
    // Missing flags count as mapped and not hidden, so such an entry is still listed and can be
    // shown.
    described.mapped = Json::boolean(client, "mapped").value_or(true);
    described.hidden = Json::boolean(client, "hidden").value_or(false);
    return described;
}

std::optional<std::vector<HyprlandWindowSystem::Client>> HyprlandWindowSystem::clients() const
{
    const auto reply = request("j/clients");
    const auto list = reply ? Json::parse(*reply) : std::nullopt;
    if (!list || !list->is_array())
        return std::nullopt;
    std::vector<Client> result;
    std::vector<std::int64_t> history;
    {
        // The lock covers parsing and pruning so ids are handed out and dropped in one step;
        // sorting afterwards touches only local vectors.
        std::lock_guard lock(m_mutex);
        std::set<std::string> present;
        for (const auto& client : *list) {
            if (auto window = describe(client)) {
                present.insert(window->address);
                result.push_back(std::move(*window));
                // A missing focusHistoryID sorts as INT_MAX, after every client that has one;
                // stable_sort keeps such clients in listed order.
                history.push_back(
                    Json::integer(client, "focusHistoryID").value_or(std::numeric_limits<int>::max()));
            }
        }
        // Ids of addresses absent from this listing are dropped from both maps, so activate on
        // them fails; a failed request returns earlier and keeps every id.
        for (auto it = m_ids.begin(); it != m_ids.end();) {
            if (present.contains(it->first)) {
                ++it;
            } else {
                m_addresses.erase(it->second);
                it = m_ids.erase(it);
            }
        }
    }
    // Most recently focused first.
    std::vector<std::size_t> order(result.size());
    // Indices are sorted rather than clients: history {2, 0, 1} gives order {1, 2, 0}, so the
    // client with focusHistoryID 0 comes first.
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&history](auto a, auto b) { return history[a] < history[b]; });
    std::vector<Client> sorted;
    for (const auto index : order)
        sorted.push_back(std::move(result[index]));
    return sorted;
}

bool HyprlandWindowSystem::canListWindows() const
{
    return !m_folder.empty();
}

bool HyprlandWindowSystem::canActivateWindows() const
{
    return !m_folder.empty();
}

bool HyprlandWindowSystem::canWatchActiveWindow() const
{
    return m_notifier != nullptr;
}

// Workspace ids on any monitor, regular or special; an id of 0 is skipped. A failed request gives
// an empty set, which leaves every window unshown.
std::set<std::int64_t> HyprlandWindowSystem::shownWorkspaces() const
{
    std::set<std::int64_t> shown;
    const auto reply = request("j/monitors");
    if (const auto monitors = reply ? Json::parse(*reply) : std::nullopt; monitors && monitors->is_array()) {
        for (const auto& monitor : *monitors) {
            for (const char* key : {"activeWorkspace", "specialWorkspace"}) {
                const nlohmann::json* workspace = Json::member(monitor, key);
                const auto id = workspace ? Json::integer(*workspace, "id") : std::nullopt;
                if (id && *id != 0)
                    shown.insert(*id);
            }
        }
    }
    return shown;
}

std::optional<std::vector<CompositorWindow>> HyprlandWindowSystem::snapshot(Flags flags) const
{
    auto listed = clients();
    // nullopt only when the client list, or for Flags::focused the active window, cannot be read;
    // an empty list returns an empty vector with no further requests.
    if (!listed)
        return std::nullopt;
    std::vector<CompositorWindow> result;
    if (listed->empty())
        return result;
    std::string activeAddress;
    if (flags == Flags::focused) {
        const auto reply = request("j/activewindow");
        const auto active = reply ? Json::parse(*reply) : std::nullopt;
        if (!active || !active->is_object())
            return std::nullopt;
        // With no address the string stays empty and no client is marked focused.
        activeAddress = Json::string(*active, "address").value_or("");
    }
    // Monitors are asked only for Flags::shown; otherwise the empty set leaves every window's
    // shown false.
    const auto workspaces = flags == Flags::shown ? shownWorkspaces() : std::set<std::int64_t>();
    for (Client& client : *listed) {
        // A client not yet mapped, or on its way out, is no window a user can reach.
        if (!client.mapped)
            continue;
        client.window.focused = !activeAddress.empty() && client.address == activeAddress;
        // E.g. a client on workspace 3 is shown when it is not hidden and some monitor's active or
        // special workspace is 3.
        client.window.shown = !client.hidden && workspaces.contains(client.workspace);
        result.push_back(std::move(client.window));
    }
    return result;
}

bool HyprlandWindowSystem::activate(WindowId id)
{
    std::string address;
    {
        // The address is copied under the lock and the request is sent after releasing it, so a
        // slow compositor does not block listing on other threads.
        std::lock_guard lock(m_mutex);
        const auto found = m_addresses.find(id);
        if (found == m_addresses.end())
            return false;
        address = found->second;
    }
    // Addresses come from the compositor, but a command line must never carry more than one.
    if (address.find_first_not_of("0123456789abcdefABCDEFx") != std::string::npos)
        return false;
    const auto reply = request("dispatch focuswindow address:" + address);
    // Success only when the compositor answers exactly "ok".
    return reply && *reply == "ok";
}

void HyprlandWindowSystem::readEvents()
{
    // Appends whatever is readable now and scans only complete lines; a trailing partial line
    // waits for the next call, and each signal is emitted at most once per call.
    const bool open = m_events.receiveAvailable(m_eventBuffer);
    bool active = false;
    bool stacking = false;
    std::size_t start = 0;
    for (std::size_t end; (end = m_eventBuffer.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view line = std::string_view(m_eventBuffer).substr(start, end - start);
        // The event name is the text before ">>"; a line without it is taken whole as the name.
        const std::string_view name = line.substr(0, line.find(">>"));
        if (name == "activewindow" || name == "activewindowv2")
            active = true;
        else if (name == "openwindow" || name == "closewindow" || name == "movewindow" ||
                 name == "movewindowv2" || name == "workspace" || name == "workspacev2" ||
                 name == "fullscreen" || name == "changefloatingmode" || name == "focusedmon")
            stacking = true;
    }
    // Drops consumed lines, e.g. "a>>1\nb>>" leaves "b>>" once start has moved to 5.
    m_eventBuffer.erase(0, start);
    if (m_eventBuffer.size() > maxEventLine)
        m_eventBuffer.clear();
    if (active)
        Q_EMIT activeWindowChanged();
    if (stacking)
        Q_EMIT stackingChanged();
    // False also covers a buffer over maxReplyBytes; the notifier is turned off before closing so
    // it stops firing on a dead descriptor.
    if (!open) {
        Log::debug("windows", "compositor closed the event stream");
        m_notifier->setEnabled(false);
        m_events.close();
    }
}

} // namespace velquist
