/*
 * Talks to the compositor over its i3-style socket in two ways. Each query through `request` opens
 * a short connection, sends one framed message and reads the single reply. One long-lived
 * connection, opened in the constructor, carries the subscribed events. `snapshot` walks the
 * `get_tree` reply and carries each workspace's desktop number down to the leaf windows beneath
 * it. `readEvents` reassembles frames from the event connection and hands each one to
 * `handleEvent`, which refreshes the followed work areas and emits the window signals. The lambda
 * given to the followed work areas feeds the `get_outputs` and `get_workspaces` replies through
 * `workAreasFrom` on each refresh.
 */
#include "Platform/Linux/SwayWindowSystem.h"

#include "Shared/Json.h"
#include "Shared/Log.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace velquist {

namespace {

// Every frame starts with these six bytes, then a 32-bit payload length and a 32-bit type in the
// machine's byte order, so the header is 14 bytes.
constexpr std::string_view magic = "i3-ipc";
constexpr std::size_t headerSize = magic.size() + 8;
// Event messages have the high bit of their type set.
constexpr std::uint32_t eventBit = 0x80000000u;
constexpr std::uint32_t workspaceEvent = eventBit | 0;
constexpr std::uint32_t outputEvent = eventBit | 1;
constexpr std::uint32_t windowEvent = eventBit | 3;
constexpr std::uint32_t barConfigEvent = eventBit | 4;

// Reads a 32-bit header field in host byte order; memcpy avoids an unaligned load, and callers
// only pass offsets whose four bytes are already in `bytes`.
std::uint32_t readWord(std::string_view bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A missing rect yields an empty QRect. Each missing field reads as 0, and each value is clamped
// to ±1,000,000 before narrowing to int, so an absurd number in the reply cannot overflow.
QRect rectOf(const nlohmann::json& node)
{
    const nlohmann::json* rect = Json::member(node, "rect");
    if (!rect)
        return {};
    const auto get = [rect](std::string_view key) {
        return static_cast<int>(
            std::clamp<std::int64_t>(Json::integer(*rect, key).value_or(0), -1'000'000, 1'000'000));
    };
    return {get("x"), get("y"), get("width"), get("height")};
}

// Gathers the tiled children and then the floating children, keeping only those that are objects,
// and then reorders them by their position in the node's focus list.
std::vector<const nlohmann::json*> childNodes(const nlohmann::json& node)
{
    std::vector<const nlohmann::json*> result;
    for (const char* key : {"nodes", "floating_nodes"}) {
        const nlohmann::json* list = Json::member(node, key);
        if (list && list->is_array()) {
            for (const auto& child : *list) {
                if (child.is_object())
                    result.push_back(&child);
            }
        }
    }
    // Most recently focused first, as the node's focus list orders its children.
    const nlohmann::json* focus = Json::member(node, "focus");
    if (focus && focus->is_array()) {
        // A child's rank is its index in the focus list. A child absent from the list, or one
        // without an id, ranks at the list's size, so the stable sort keeps such children after
        // the listed ones and in their gathered order.
        const auto rank = [focus](const nlohmann::json* child) {
            const auto id = Json::integer(*child, "id");
            const auto found =
                std::find(focus->begin(), focus->end(), id ? nlohmann::json(*id) : nlohmann::json());
            return static_cast<std::size_t>(found - focus->begin());
        };
        std::stable_sort(result.begin(), result.end(),
                         [&rank](const auto* a, const auto* b) { return rank(a) < rank(b); });
    }
    return result;
}

// What the walk carries down from the nearest enclosing workspace; no desktop means the node is
// outside any workspace or in the scratchpad.
struct Workspace
{
    std::optional<std::uint32_t> desktop;
};

} // namespace

// On each refresh, the work-area source queries outputs and workspaces afresh and gives up with
// nullopt if either query fails. With an empty path nothing is connected and the notifier stays
// null, so `canWatchActiveWindow` reports false.
SwayWindowSystem::SwayWindowSystem(std::string socketPath, QObject* parent)
    : CompositorWindowSystem(parent), m_path(std::move(socketPath)),
      m_workAreas([this]() -> std::optional<std::vector<WorkArea>> {
          const auto outputs = request(getOutputs, {});
          const auto workspaces = request(getWorkspaces, {});
          if (!outputs || !workspaces)
              return std::nullopt;
          return workAreasFrom(*outputs, *workspaces);
      })
{
    if (m_path.empty())
        return;
    m_events = IpcSocket::connect(m_path);
    if (!m_events.isOpen() ||
        !m_events.send(frame(subscribe, R"(["window","workspace","output","barconfig_update"])"))) {
        Log::debug("windows", "cannot subscribe to the compositor's window events");
        m_events.close();
        return;
    }
    // The reply to `subscribe` itself arrives as the first message on this connection;
    // `handleEvent` passes over it because its type carries no event bit.
    m_notifier = new QSocketNotifier(m_events.fd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SwayWindowSystem::readEvents);
}

SwayWindowSystem::~SwayWindowSystem() = default;

std::string SwayWindowSystem::socketFromEnvironment()
{
    // An unset or empty variable means no sway. A path that is set but does not accept a
    // connection is also reported as empty, so the caller falls back.
    const char* path = std::getenv("SWAYSOCK");
    if (!path || !*path)
        return {};
    return IpcSocket::connect(path).isOpen() ? std::string(path) : std::string();
}

// Length and type are appended as raw host-order bytes. For example, `frame(getTree, {})` is the
// six magic bytes, a zero length word and a type word of 4, 14 bytes in all.
std::string SwayWindowSystem::frame(std::uint32_t type, std::string_view payload)
{
    std::string bytes(magic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    bytes.append(reinterpret_cast<const char*>(&type), sizeof type);
    bytes.append(payload);
    return bytes;
}

// Each call uses a connection of its own, so calls from different threads never interleave on one
// stream. Returns nullopt when there is no path, a send or receive fails, the magic is wrong, or
// the reply's type differs from the request's; otherwise returns whatever `Json::parse` makes of
// the body.
std::optional<nlohmann::json> SwayWindowSystem::request(std::uint32_t type, std::string_view payload) const
{
    if (m_path.empty())
        return std::nullopt;
    IpcSocket socket = IpcSocket::connect(m_path, IpcSocket::defaultTimeout, abandonSwitch());
    if (!socket.send(frame(type, payload)))
        return std::nullopt;
    // Events are not subscribed on this connection, so the next message is the reply.
    const auto header = socket.receive(headerSize);
    if (!header || header->compare(0, magic.size(), magic) != 0)
        return std::nullopt;
    // The length word at offset 6 sizes the body read, and the type word at offset 10 must echo
    // the request.
    const auto body = socket.receive(readWord(*header, magic.size()));
    if (!body || readWord(*header, magic.size() + 4) != type)
        return std::nullopt;
    return Json::parse(*body);
}

std::optional<std::vector<CompositorWindow>> SwayWindowSystem::snapshot(Flags) const
{
    const auto tree = request(getTree, {});
    if (!tree || !tree->is_object())
        return std::nullopt;
    std::vector<CompositorWindow> result;
    // Counts the non-scratchpad workspaces in tree order, so that a workspace without a usable
    // number gets 1000 plus that count as its desktop.
    std::uint32_t workspaceIndex = 0;
    const auto walk = [&](const auto& self, const nlohmann::json& node, const Workspace& workspace) -> void {
        const std::string type = Json::string(node, "type").value_or("");
        if (type == "workspace") {
            Workspace inner;
            const std::string name = Json::string(node, "name").value_or("");
            // The scratchpad holds hidden windows: they belong to no desktop.
            if (name != "__i3_scratch") {
                const auto num = Json::integer(node, "num");
                // A num in range becomes the desktop as it is; a missing, negative or too large
                // num falls back. For example, a named workspace with num -1 that is seen third
                // gets desktop 1002.
                inner.desktop = num && *num >= 0 && *num < WindowSystem::allDesktops
                                    ? static_cast<std::uint32_t>(*num)
                                    : 1000 + workspaceIndex;
                ++workspaceIndex;
            }
            // The workspace's children are walked with its own desktop, and the return keeps the
            // workspace node itself from being taken as a window.
            for (const auto* child : childNodes(node))
                self(self, *child, inner);
            return;
        }
        const auto kids = childNodes(node);
        const auto id = Json::integer(node, "id");
        const auto pid = Json::integer(node, "pid");
        // Only a leaf container with a positive id below `WindowSystem::allDesktops` and a
        // positive pid counts as a window; split containers have children and are walked through
        // instead.
        if ((type == "con" || type == "floating_con") && kids.empty() && id && *id > 0 &&
            *id < WindowSystem::allDesktops && pid && *pid > 0) {
            CompositorWindow window;
            window.info.id = static_cast<WindowId>(*id);
            // A pid past the range of pid_t is stored as 0 rather than wrapping to a negative
            // value.
            window.info.pid = *pid <= 0x7fffffff ? static_cast<pid_t>(*pid) : 0;
            auto title = Json::string(node, "name");
            // An over-long title is left unset rather than cut.
            if (title && title->size() <= WindowSystem::maxTitleBytes)
                window.info.title = std::move(title);
            // Native Wayland windows give an app id, which is used as both instance and class;
            // XWayland windows give X11 properties instead.
            if (auto appId = Json::string(node, "app_id")) {
                window.info.instance = *appId;
                window.info.windowClass = *appId;
            } else if (const nlohmann::json* x11 = Json::member(node, "window_properties")) {
                window.info.instance = Json::string(*x11, "instance").value_or("");
                window.info.windowClass = Json::string(*x11, "class").value_or("");
            }
            window.info.desktop = workspace.desktop;
            window.info.frame = rectOf(node);
            window.info.isFullScreen = Json::integer(node, "fullscreen_mode").value_or(0) != 0;
            window.focused = Json::boolean(node, "focused").value_or(false);
            // A window that is visible on the scratchpad has no desktop, so it is not counted as
            // shown.
            window.shown = Json::boolean(node, "visible").value_or(false) && workspace.desktop.has_value();
            result.push_back(std::move(window));
            return;
        }
        for (const auto* child : kids)
            self(self, *child, workspace);
    };
    // The root starts with no workspace, so any window found above the workspaces has no desktop.
    walk(walk, *tree, Workspace{});
    return result;
}

bool SwayWindowSystem::canListWindows() const
{
    return !m_path.empty();
}

bool SwayWindowSystem::canActivateWindows() const
{
    return !m_path.empty();
}

bool SwayWindowSystem::canWatchActiveWindow() const
{
    return m_notifier != nullptr;
}

bool SwayWindowSystem::activate(WindowId id)
{
    // Id 0 is refused; otherwise, for example, id 42 sends `[con_id=42] focus`.
    return id != 0 && runCommandText("[con_id=" + std::to_string(id) + "] focus");
}

bool SwayWindowSystem::runCommandText(const std::string& command) const
{
    const auto reply = request(runCommand, command);
    // The reply holds one result per command part. A missing, non-array or empty reply fails, and
    // so does any part whose success field is absent or false.
    if (!reply || !reply->is_array() || reply->empty())
        return false;
    return std::all_of(reply->begin(), reply->end(), [](const nlohmann::json& part) {
        return Json::boolean(part, "success").value_or(false);
    });
}

void SwayWindowSystem::readEvents()
{
    // Appends what the socket has to the buffer and returns false once the compositor has closed
    // it; frames that were already read are still handled below.
    const bool open = m_events.receiveAvailable(m_eventBuffer);
    std::size_t used = 0;
    // Handles every complete frame in the buffer; a partial frame breaks the loop and waits in the
    // buffer for the next notification.
    while (m_eventBuffer.size() - used >= headerSize) {
        const std::string_view rest = std::string_view(m_eventBuffer).substr(used);
        // Without the magic where a frame must start, the next frame boundary cannot be found, so
        // following stops for good.
        if (rest.compare(0, magic.size(), magic) != 0) {
            Log::debug("windows", "compositor event stream out of step; no longer following it");
            m_eventBuffer.clear();
            used = 0;
            m_notifier->setEnabled(false);
            m_events.close();
            return;
        }
        const std::uint32_t length = readWord(rest, magic.size());
        // The loop condition keeps this subtraction from going below zero.
        if (rest.size() - headerSize < length)
            break;
        handleEvent(readWord(rest, magic.size() + 4), rest.substr(headerSize, length));
        used += headerSize + length;
    }
    // Consumed frames are erased once, after the loop, rather than one by one.
    m_eventBuffer.erase(0, used);
    if (!open) {
        Log::debug("windows", "compositor closed the event stream");
        m_notifier->setEnabled(false);
        m_events.close();
    }
}

namespace {

// A workspace's rectangle also stands in by its gaps, alike on every side; what a bar takes comes
// on top of that on its own side. The smallest inset is the gaps (no bar takes all four sides).
QRect withoutGaps(const QRect& workspace, const QRect& output)
{
    // Insets from each output edge. For example, a 1920x1080 output at 0,0 with a 30-pixel top bar
    // and 10-pixel gaps gives a workspace from 10,40 to 1909,1069, so left is 10, top 40, right 10
    // and bottom 10.
    const int left = workspace.left() - output.left();
    const int top = workspace.top() - output.top();
    const int right = output.right() - workspace.right();
    const int bottom = output.bottom() - workspace.bottom();
    // The gaps are the smallest inset, 10 here, and are never negative. Growing by 10 on each side
    // leaves 0,30 to 1919,1079, which takes off only the bar.
    const int gaps = std::max(0, std::min({left, top, right, bottom}));
    return workspace.adjusted(-gaps, -gaps, gaps, gaps);
}

} // namespace

std::vector<WorkArea> SwayWindowSystem::workAreasFrom(const nlohmann::json& outputs,
                                                      const nlohmann::json& workspaces)
{
    const auto areaOf = [](const nlohmann::json& node) { return FollowedWorkAreas::rectangle(node, "rect"); };
    std::vector<WorkArea> result;
    if (!outputs.is_array())
        return result;
    for (const nlohmann::json& output : outputs) {
        // Inactive outputs and outputs without a rect are left out entirely.
        if (!output.is_object() || !Json::boolean(output, "active").value_or(false))
            continue;
        const auto screen = areaOf(output);
        if (!screen)
            continue;
        const std::string name = Json::string(output, "name").value_or("");
        // Both fields start as the whole output, so an output that shows no visible workspace
        // keeps its full rectangle as the work area.
        WorkArea area{*screen, *screen};
        if (workspaces.is_array()) {
            for (const nlohmann::json& workspace : workspaces) {
                if (!workspace.is_object() || Json::string(workspace, "output").value_or("") != name ||
                    !Json::boolean(workspace, "visible").value_or(false))
                    continue;
                // The workspace rect is clipped to its output before the gaps come off; if several
                // visible workspaces name the same output, the last one listed wins.
                if (const auto rect = areaOf(workspace))
                    area.area = withoutGaps(*rect & *screen, *screen);
            }
        }
        result.push_back(area);
    }
    return result;
}

void SwayWindowSystem::handleEvent(std::uint32_t type, std::string_view payload)
{
    // A bar that comes, goes or changes its mode, an output or a workspace shown elsewhere moves
    // the work areas.
    if (type == outputEvent || type == barConfigEvent || type == workspaceEvent)
        m_workAreas.refresh();
    // Only window and workspace events need their payload read; output and bar events stop after
    // the refresh.
    if (type != windowEvent && type != workspaceEvent)
        return;
    const auto event = Json::parse(payload);
    const std::string change = event ? Json::string(*event, "change").value_or("") : "";
    // A workspace gaining focus brings a different window to the front and changes which windows
    // show, hence both signals.
    if (type == workspaceEvent) {
        if (change == "focus") {
            Q_EMIT activeWindowChanged();
            Q_EMIT stackingChanged();
        }
        return;
    }
    if (change == "focus") {
        Q_EMIT activeWindowChanged();
    } else if (change == "new" || change == "close" || change == "move" || change == "floating" ||
               change == "fullscreen_mode") {
        // These changes add, remove or rearrange windows; other window changes, such as a new
        // title, emit nothing.
        Q_EMIT stackingChanged();
        // A closed focused window leaves nothing, or its neighbour, in front without a focus event
        // for the workspace that lost it.
        if (change == "close")
            Q_EMIT activeWindowChanged();
    }
}

} // namespace velquist
