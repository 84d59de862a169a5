#include "Platform/Linux/AtspiAccessibilityTree.h"

#include "Platform/Linux/QtSessionBus.h"
#include "Shared/Log.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusObjectPath>
#include <atomic>
#include <deque>
#include <set>

namespace velquist {

namespace {

constexpr std::string_view accessible = "org.a11y.atspi.Accessible";
constexpr std::string_view rootPath = "/org/a11y/atspi/accessible/root";
// AT-SPI's state bit of a selected child.
constexpr int selectedState = 23;
// A window's widgets are searched this deep and this far for its tab list: a terminal's tab list
// lies a few containers below its window; a hostile or huge tree is not walked whole.
constexpr int deepest = 10;
constexpr int mostObjects = 400;

struct Object
{
    std::string owner;
    std::string path;
};

// An object reference "(so)" as the bus returns it, plain.
std::optional<Object> reference(const QVariant& value)
{
    const QVariantList pair = value.toList();
    if (pair.size() != 2)
        return std::nullopt;
    const QVariant& path = pair.at(1);
    const QString text = path.userType() == qMetaTypeId<QDBusObjectPath>()
                             ? path.value<QDBusObjectPath>().path()
                             : path.toString();
    if (pair.at(0).toString().isEmpty() || text.isEmpty())
        return std::nullopt;
    return Object{pair.at(0).toString().toStdString(), text.toStdString()};
}

std::vector<Object> children(SessionBus& bus, const Object& object)
{
    std::vector<Object> found;
    const auto reply = bus.call({object.owner, object.path, std::string(accessible), "GetChildren", {}});
    if (!reply || reply->size() != 1)
        return found;
    for (const QVariant& child : reply->front().toList()) {
        if (auto ref = reference(child))
            found.push_back(std::move(*ref));
    }
    return found;
}

std::string roleName(SessionBus& bus, const Object& object)
{
    const auto reply = bus.call({object.owner, object.path, std::string(accessible), "GetRoleName", {}});
    return reply && reply->size() == 1 ? reply->front().toString().toStdString() : std::string();
}

std::string name(SessionBus& bus, const Object& object)
{
    const auto reply =
        bus.call({object.owner,
                  object.path,
                  "org.freedesktop.DBus.Properties",
                  "Get",
                  {QString::fromUtf8(accessible.data(), accessible.size()), QStringLiteral("Name")}});
    return reply && reply->size() == 1 ? reply->front().toString().toStdString() : std::string();
}

bool isSelected(SessionBus& bus, const Object& object)
{
    const auto reply = bus.call({object.owner, object.path, std::string(accessible), "GetState", {}});
    if (!reply || reply->size() != 1)
        return false;
    const QVariantList words = reply->front().toList();
    return words.size() == 2 && (words.at(0).toUInt() & (1u << selectedState)) != 0;
}

// Widgets that never hold a tab list: not searched below.
bool holdsNoTabList(const std::string& role)
{
    static const std::set<std::string, std::less<>> leaves{
        "menu bar", "menu",       "menu item", "tool bar", "terminal",     "push button", "toggle button",
        "label",    "scroll bar", "text",      "entry",    "status bar",   "icon",        "image",
        "page tab", "check box",  "separator", "tool tip", "page tab list"};
    return leaves.contains(role);
}

// The first page tab list below `window`, breadth first.
std::optional<Object> tabListBelow(SessionBus& bus, const Object& window)
{
    std::deque<std::pair<Object, int>> queue{{window, 0}};
    int seen = 0;
    while (!queue.empty() && seen++ < mostObjects) {
        auto [object, depth] = std::move(queue.front());
        queue.pop_front();
        if (depth > 0) {
            const std::string role = roleName(bus, object);
            if (role == "page tab list")
                return object;
            if (holdsNoTabList(role))
                continue;
        }
        if (depth == deepest)
            continue;
        for (auto& child : children(bus, object))
            queue.emplace_back(std::move(child), depth + 1);
    }
    return std::nullopt;
}

std::atomic<int> connections{0};

} // namespace

AtspiAccessibilityTree::AtspiAccessibilityTree(SessionBus& sessionBus) : m_sessionBus(sessionBus) {}

AtspiAccessibilityTree::~AtspiAccessibilityTree() = default;

SessionBus* AtspiAccessibilityTree::bus()
{
    if (m_bus && m_bus->isConnected())
        return m_bus.get();
    m_bus.reset();
    m_pids.clear();
    const auto address =
        m_sessionBus.call({"org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", {}});
    if (!address || address->size() != 1 || address->front().toString().isEmpty())
        return nullptr;
    const QString name = QStringLiteral("velquist-accessibility-%1").arg(connections++);
    QDBusConnection connection = QDBusConnection::connectToBus(address->front().toString(), name);
    if (!connection.isConnected()) {
        Log::debug("accessibility", "the accessibility bus could not be reached: " +
                                        connection.lastError().message().toStdString());
        QDBusConnection::disconnectFromBus(name);
        return nullptr;
    }
    m_bus = std::make_unique<QtSessionBus>(connection);
    return m_bus.get();
}

bool AtspiAccessibilityTree::isAvailable()
{
    const std::lock_guard lock(m_mutex);
    return bus() != nullptr;
}

std::vector<AccessibleWindow> AtspiAccessibilityTree::windowsOf(pid_t pid)
{
    const std::lock_guard lock(m_mutex);
    std::vector<AccessibleWindow> windows;
    SessionBus* const a11y = bus();
    if (!a11y)
        return windows;
    for (const Object& app : children(*a11y, {"org.a11y.atspi.Registry", std::string(rootPath)})) {
        auto known = m_pids.find(app.owner);
        if (known == m_pids.end()) {
            const auto reply = a11y->call({"org.freedesktop.DBus",
                                           "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus",
                                           "GetConnectionUnixProcessID",
                                           {QString::fromStdString(app.owner)}});
            if (!reply || reply->size() != 1)
                continue;
            known = m_pids.emplace(app.owner, static_cast<pid_t>(reply->front().toUInt())).first;
        }
        if (known->second != pid)
            continue;
        for (const Object& top : children(*a11y, app)) {
            AccessibleWindow window{name(*a11y, top), {}, {}, {}};
            if (const auto list = tabListBelow(*a11y, top)) {
                window.owner = list->owner;
                window.tabList = list->path;
                for (const Object& tab : children(*a11y, *list))
                    window.tabs.push_back({tab.path, name(*a11y, tab), isSelected(*a11y, tab)});
            }
            windows.push_back(std::move(window));
        }
    }
    return windows;
}

bool AtspiAccessibilityTree::selectTab(const AccessibleWindow& window, int index)
{
    const std::lock_guard lock(m_mutex);
    SessionBus* const a11y = bus();
    if (!a11y || window.tabList.empty() || index < 0 || index >= static_cast<int>(window.tabs.size()))
        return false;
    const Object tab{window.owner, window.tabs[static_cast<std::size_t>(index)].path};
    // GTK's tab lists take a selection; Qt's tabs only a press.
    const auto chosen =
        a11y->call({window.owner, window.tabList, "org.a11y.atspi.Selection", "SelectChild", {index}});
    if (chosen && chosen->size() == 1 && chosen->front().toBool() && isSelected(*a11y, tab))
        return true;
    a11y->call({tab.owner, tab.path, "org.a11y.atspi.Action", "DoAction", {0}});
    return isSelected(*a11y, tab);
}

} // namespace velquist
