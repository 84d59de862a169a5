#include "Terminal/TerminalTabs.h"

#include "Core/Session.h"
#include "Platform/SessionBus.h"
#include "Shared/Json.h"
#include "Shared/MachineLoad.h"
#include "Shared/TerminalCatalog.h"
#include "Terminal/AccessibleTabs.h"
#include "Terminal/BusNames.h"
#include "Terminal/KittyRemoteControl.h"
#include "Terminal/KittyStrategy.h"
#include "Terminal/KonsoleStrategy.h"
#include "Terminal/QterminalTabs.h"

#include <algorithm>
#include <charconv>

namespace velquist {

namespace {

using Front = TerminalTabs::Front;

Front konsoleFront(SessionBus& bus, const TerminalEnvironment& env)
{
    Session session;
    session.terminal.env = env;
    const auto tab = KonsoleStrategy::tab(session);
    if (!tab)
        return Front::unknown;
    const auto current =
        bus.call({tab->service, tab->window, "org.kde.konsole.Window", "currentSession", {}});
    if (!current || current->size() != 1)
        return Front::unknown;
    return current->front().toInt() == tab->session ? Front::session : Front::other;
}

// gnome-terminal enables a window's "active-tab" action only while the window holds two or more tabs.
Front gnomeTerminalFront(SessionBus& bus, const WindowSystem& windows, const TerminalEnvironment& env,
                         WindowId window)
{
    const auto path = windows.busObjectPath(window);
    if (!path || !BusNames::isObjectPath(*path))
        return Front::unknown;
    std::string service = terminalVariable(env, TerminalCatalog::gnomeTerminalService);
    if (!BusNames::isBusName(service))
        service = "org.gnome.Terminal";
    const auto reply =
        bus.call({service, *path, "org.gtk.Actions", "Describe", {QStringLiteral("active-tab")}});
    // (bgav): whether it is enabled, its parameter type, its state.
    if (!reply || reply->size() != 1)
        return Front::unknown;
    const QVariantList description = reply->front().toList();
    if (description.size() != 3 || description.front().typeId() != QMetaType::Bool)
        return Front::unknown;
    return description.front().toBool() ? Front::unknown : Front::onlyTab;
}

// terminator tells which of its terminals has the focus: in the window in front, that one's tab is.
Front terminatorFront(SessionBus& bus, const TerminalEnvironment& env)
{
    const std::string service = terminalVariable(env, TerminalCatalog::terminatorService);
    const std::string path = terminalVariable(env, TerminalCatalog::terminatorPath);
    const std::string terminal = terminalVariable(env, TerminalCatalog::terminatorUuid);
    if (!service.starts_with("net.tenshu.Terminator") || !BusNames::isBusName(service) ||
        !BusNames::isObjectPath(path) || terminal.empty())
        return Front::unknown;
    // Its interface is named as its bus name is.
    const auto focused = bus.call({service, path, service, "get_focused_terminal", {}});
    if (!focused || focused->size() != 1 || focused->front().typeId() != QMetaType::QString)
        return Front::unknown;
    return focused->front().toString().toStdString() == terminal ? Front::session : Front::other;
}

// kitty, where it listens for remote control, lists its windows (its tabs, and the terminals in
// each) with the X window each of its windows is: the session's terminal is in front where its tab
// is the one its window shows and that window is `window`.
Front kittyFront(const TerminalEnvironment& env, WindowId window)
{
    const std::string listenOn = terminalVariable(env, TerminalCatalog::kittyListenOn);
    const std::string idText = terminalVariable(env, TerminalCatalog::kittyWindowId);
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    if (listenOn.empty() || error != std::errc() || end != idText.data() + idText.size())
        return Front::unknown;
    const auto reply = KittyRemoteControl::send(listenOn, "ls", {{"all_env_vars", false}},
                                                MachineLoad::stretched(KittyStrategy::socketTimeout));
    if (!reply.ok)
        return Front::unknown;
    const auto windows = Json::parse(reply.data);
    if (!windows || !windows->is_array())
        return Front::unknown;
    const auto integer = [](const nlohmann::json& object, const char* key) -> std::optional<std::int64_t> {
        const auto found = object.find(key);
        return found != object.end() && found->is_number_integer() ? std::optional(found->get<std::int64_t>())
                                                                   : std::nullopt;
    };
    const auto truth = [](const nlohmann::json& object, const char* key) {
        const auto found = object.find(key);
        return found != object.end() && found->is_boolean() && found->get<bool>();
    };
    for (const auto& osWindow : *windows) {
        if (!osWindow.is_object() || !osWindow.contains("tabs") || !osWindow["tabs"].is_array())
            continue;
        for (const auto& tab : osWindow["tabs"]) {
            if (!tab.is_object() || !tab.contains("windows") || !tab["windows"].is_array())
                continue;
            const auto& terminals = tab["windows"];
            if (std::none_of(terminals.begin(), terminals.end(), [&](const nlohmann::json& terminal) {
                    return terminal.is_object() && integer(terminal, "id") == id;
                }))
                continue;
            const auto platformWindow = integer(osWindow, "platform_window_id");
            if (!platformWindow)
                return Front::unknown;
            // Its tab: "is_active" in later versions, "is_active_tab" before.
            const bool shown = truth(tab, "is_active") || truth(tab, "is_active_tab");
            return *platformWindow == std::int64_t(window) && shown ? Front::session : Front::other;
        }
    }
    return Front::unknown;
}

} // namespace

TerminalTabs::TerminalTabs(const WindowSystem& windows, SessionBus* bus, AccessibleTabs* accessible,
                           QterminalTabs* qterminal)
    : m_windows(windows), m_bus(bus), m_accessible(accessible), m_qterminal(qterminal)
{
}

TerminalTabs::Front TerminalTabs::front(const RunningApp& app, const TerminalEnvironment& env,
                                        WindowId window, const std::string& tty) const
{
    if (TerminalCatalog::showsNoTabs(app.identifier))
        return Front::onlyTab;
    Front front = Front::unknown;
    if (m_bus && app.identifier == "org.kde.konsole")
        front = konsoleFront(*m_bus, env);
    else if (m_bus && app.identifier == "org.gnome.Terminal")
        front = gnomeTerminalFront(*m_bus, m_windows, env, window);
    else if (app.identifier == kitty)
        front = kittyFront(env, window);
    // qterminal tells its tabs on the bus whether or not it is on the tree.
    if (front == Front::unknown && m_bus && app.identifier == "qterminal")
        front = m_qterminal ? m_qterminal->front(app, tty, window) : QterminalTabs(*m_bus).front(app);
    // terminator's bus tells the focused terminal, not its window: the tree tells both. gnome-terminal's
    // tells that the window holds one tab, not whose: of several windows, the tree tells whether it
    // is the session's.
    if ((front == Front::unknown || front == Front::onlyTab) && m_accessible &&
        TerminalCatalog::accessibleTabs(app.identifier)) {
        if (const Front told = m_accessible->front(app, tty, m_windows, window); told != Front::unknown)
            front = told;
    }
    if (front == Front::unknown && m_bus && app.identifier == "terminator")
        front = terminatorFront(*m_bus, env);
    return front;
}

bool TerminalTabs::frontTellsWindow(const std::string& identifier)
{
    return TerminalCatalog::accessibleTabs(identifier) || identifier == kitty;
}

std::optional<WindowId> TerminalTabs::windowOf(const RunningApp& app, const std::string& tty) const
{
    // A terminal that shows its titles on its windows alone chooses its terminal, and so its window,
    // itself: the marker would only wait for that window to come.
    const auto* listed = TerminalCatalog::accessibleTabs(app.identifier);
    if (!m_accessible || (listed && listed->shown == TerminalCatalog::TitleShown::windowOnly))
        return std::nullopt;
    const auto place = m_accessible->locate(app, tty, m_windows, true);
    return place ? place->desktopWindow : std::nullopt;
}

} // namespace velquist
