/*
 * Drives KWin from the application through a script of its own. The script is built from a prelude
 * that bridges KWin 5 and 6 names and a body that answers questions and reports changes. It is
 * written to a private folder and loaded and started through KWin's Scripting interface on D-Bus.
 * A KWinReportReceiver, moved to a thread of its own and exported at reportPath, takes the
 * script's polls, answers and change reports, and its signals are passed on to the window-system
 * signals and the work-area refresh. Questions go out through ask, which does nothing until a
 * script has been started, and a new registration of KWin's bus name loads a fresh script under a
 * new load number.
 */
#include "Platform/Linux/KWinWindowSystem.h"

#include "Platform/Linux/KWinReportReceiver.h"
#include "Shared/Json.h"
#include "Shared/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace velquist {

namespace {

// Milliseconds allowed for each blocking call to KWin's Scripting object (loadScript, start),
// apart from how long an answer to a question is waited for.
constexpr auto callTimeout = 2000;

// Reads what KWin 5 and KWin 6 name differently, so one script serves both.
constexpr const char* prelude = R"JS(
var ws = workspace;
function windowList() {
    if (ws.stackingOrder) return ws.stackingOrder.slice().reverse();
    return ws.windowList ? ws.windowList() : ws.clientList();
}
function activeWindow() { return ws.activeWindow !== undefined ? ws.activeWindow : ws.activeClient; }
function onCurrentDesktop(w) {
    if (w.onAllDesktops) return true;
    if (w.desktops) return w.desktops.indexOf(ws.currentDesktop) >= 0;
    return w.desktop === ws.currentDesktop;
}
function desktopOf(w) {
    if (w.onAllDesktops) return -1;
    if (w.desktops) return w.desktops.length ? w.desktops[0].x11DesktopNumber : 0;
    return w.desktop;
}
)JS";

// The script's own part: its answers, what it reports as it happens, and the loop that fetches
// questions. `next` is held by the application until there is work, so the loop costs nothing
// while nobody asks; it ends once a later load has replaced the script.
constexpr const char* body = R"JS(
var IFACE = "org.velquist.KWinReport";
function listWindows() {
    var active = activeWindow();
    var out = [];
    var list = windowList();
    for (var i = 0; i < list.length; ++i) {
        var w = list[i];
        if (!w || !w.normalWindow) continue;
        var g = w.frameGeometry;
        out.push({id: String(w.internalId), pid: w.pid, title: w.caption, resourceName: String(w.resourceName),
                  resourceClass: String(w.resourceClass), desktop: desktopOf(w), x: g.x, y: g.y,
                  width: g.width, height: g.height, fullScreen: !!w.fullScreen, minimized: !!w.minimized,
                  active: w === active, onCurrentDesktop: onCurrentDesktop(w)});
    }
    return JSON.stringify(out);
}
function activate(target) {
    var list = windowList();
    for (var i = 0; i < list.length; ++i) {
        var w = list[i];
        if (!w || String(w.internalId) !== target) continue;
        if (w.minimized) w.minimized = false;
        if (!onCurrentDesktop(w)) ws.currentDesktop = w.desktops ? w.desktops[0] : w.desktop;
        if (ws.activeWindow !== undefined) ws.activeWindow = w; else ws.activeClient = w;
        return "true";
    }
    return "false";
}
// Each screen with the area KWin leaves to maximised windows, without its panels.
function workAreas() {
    var rect = function (g) { return {x: g.x, y: g.y, width: g.width, height: g.height}; };
    var out = [];
    if (ws.screens) {
        for (var i = 0; i < ws.screens.length; ++i)
            out.push({screen: rect(ws.screens[i].geometry),
                      area: rect(ws.clientArea(KWin.MaximizeArea, ws.screens[i], ws.currentDesktop))});
    } else {
        for (var j = 0; j < ws.numScreens; ++j)
            out.push({screen: rect(ws.clientArea(KWin.ScreenArea, j, ws.currentDesktop)),
                      area: rect(ws.clientArea(KWin.MaximizeArea, j, ws.currentDesktop))});
    }
    return JSON.stringify(out);
}
function reply(question) {
    if (question.ask === "list") return listWindows();
    if (question.ask === "workAreas") return workAreas();
    if (question.ask === "activate") return activate(String(question.target));
    return "";
}

function tell(what) { callDBus(SERVICE, PATH, IFACE, "changed", what); }
// A window that enters or leaves full screen, moves to another desktop or is minimised stays in
// the stacking order: only its own signals say so. Its new size comes after the full-screen
// change, once the client has answered.
function follow(w) {
    if (!w) return;
    var signals = [w.fullScreenChanged, w.desktopChanged, w.desktopsChanged, w.minimizedChanged,
                   w.frameGeometryChanged];
    for (var i = 0; i < signals.length; ++i)
        if (signals[i]) signals[i].connect(function () { tell("stacking"); });
}
var opened = windowList();
for (var i = 0; i < opened.length; ++i) follow(opened[i]);
(ws.windowActivated || ws.clientActivated).connect(function () { tell("active"); });
// A panel takes its room from the work areas, as screens do theirs.
function panelMoved(w) { if (w && w.dock) tell("workAreas"); }
(ws.windowAdded || ws.clientAdded).connect(function (w) { follow(w); tell("stacking"); panelMoved(w); });
(ws.windowRemoved || ws.clientRemoved).connect(function (w) { tell("stacking"); panelMoved(w); });
var screenSignals = [ws.screensChanged, ws.numberScreensChanged, ws.screenResized, ws.virtualScreenGeometryChanged];
for (var s = 0; s < screenSignals.length; ++s)
    if (screenSignals[s]) screenSignals[s].connect(function () { tell("workAreas"); });
if (ws.clientMinimized) ws.clientMinimized.connect(function () { tell("stacking"); });
if (ws.clientUnminimized) ws.clientUnminimized.connect(function () { tell("stacking"); });
ws.currentDesktopChanged.connect(function () { tell("active"); tell("stacking"); });

function poll() {
    callDBus(SERVICE, PATH, IFACE, "next", LOAD, function (text) {
        if (text === REPLACED) return;
        var questions = [];
        try { questions = JSON.parse(text); } catch (e) {}
        for (var i = 0; i < questions.length; ++i) {
            var answer = "";
            try { answer = reply(questions[i]); } catch (e) {}
            callDBus(SERVICE, PATH, IFACE, "answer", String(questions[i].id), answer);
        }
        poll();
    });
}
poll();
)JS";

// Wraps text as a JSON string value and dumps it, so it can stand in the generated script as a
// quoted, escaped JavaScript string literal.
std::string literal(const std::string& text)
{
    return Json::dump(nlohmann::json(text));
}

// A method call on KWin's /Scripting object under org.kde.kwin.Scripting, ready to send on any bus
// with the given arguments.
QDBusMessage scripting(const QString& method, const QList<QVariant>& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(KWinWindowSystem::service),
                                                       QStringLiteral("/Scripting"),
                                                       QStringLiteral("org.kde.kwin.Scripting"), method);
    call.setArguments(arguments);
    return call;
}

} // namespace

KWinWindowSystem::KWinWindowSystem(QDBusConnection bus, std::filesystem::path scriptFolder,
                                   std::chrono::milliseconds answerTimeout, QObject* parent)
    : CompositorWindowSystem(parent), m_bus(std::move(bus)), m_folder(std::move(scriptFolder)),
      m_answerTimeout(answerTimeout)
{
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, error);
    // Without a connected bus or a usable folder no receiver is made, so m_watching stays false,
    // every capability answers false and create gives nullptr.
    if (!m_bus.isConnected() || error)
        return;
    // Made without a parent so it can be moved to the receiver thread; it is deleted there through
    // deleteLater once that thread finishes.
    m_receiver = new KWinReportReceiver;
    m_receiver->moveToThread(&m_receiverThread);
    connect(&m_receiverThread, &QThread::finished, m_receiver, &QObject::deleteLater);
    // The receiver lives on another thread, so these signals reach this object as queued calls on
    // its own thread.
    connect(m_receiver, &KWinReportReceiver::activeWindowChanged, this, &WindowSystem::activeWindowChanged);
    connect(m_receiver, &KWinReportReceiver::stackingChanged, this, &WindowSystem::stackingChanged);
    connect(m_receiver, &KWinReportReceiver::workAreasChanged, this, [this] { m_workAreas.refresh(); });
    m_receiverThread.start();
    // ExportScriptableSlots exports only the Q_SCRIPTABLE slots next, answer and changed, which
    // are what the script calls.
    m_registered = m_bus.registerObject(QString::fromLatin1(reportPath), m_receiver,
                                        QDBusConnection::ExportScriptableSlots);
    // When the path cannot be taken no script is loaded, so m_watching stays false and no question
    // is ever asked.
    if (!m_registered) {
        Log::debug("windows", "cannot take the D-Bus path for KWin's answers");
        return;
    }
    // A KWin that starts again (after a crash, or replaced by the user) has none of our script.
    auto* watcher = new QDBusServiceWatcher(QString::fromLatin1(service), m_bus,
                                            QDBusServiceWatcher::WatchForRegistration, this);
    // Each new registration of org.kde.KWin loads a fresh script under the next load number, with
    // its own file and plugin name.
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { loadScript(); });
    loadScript();
}

// Abandoning comes first so a thread blocked in ask returns at once; the unload is sent without
// waiting for KWin; the thread's finished signal then deletes the receiver before the folder and
// its script file are removed.
KWinWindowSystem::~KWinWindowSystem()
{
    if (m_receiver)
        m_receiver->abandon();
    if (!m_plugin.isEmpty())
        m_bus.call(scripting(QStringLiteral("unloadScript"), {m_plugin}), QDBus::NoBlock);
    if (m_registered)
        m_bus.unregisterObject(QString::fromLatin1(reportPath));
    m_receiverThread.quit();
    m_receiverThread.wait();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void KWinWindowSystem::loadScript()
{
    // Each load has a number of its own, written into its script, by which the receiver tells the
    // script's calls from those of an earlier one still on their way. It also names the load: KWin
    // only schedules the removal of an unloaded script, so the old name may still be taken for a
    // moment. KWin may read a script's file after `start` returns, so each load has a file of its
    // own; the one before is no longer read, as the KWin it was for has gone.
    const int load = ++m_loads;
    // For example process 4321 on its third load gives the plugin name velquist-4321-3.
    const QString plugin = QStringLiteral("velquist-%1-%2").arg(::getpid()).arg(load);
    // The generated script is the prelude, four variable lines the body relies on, then the body.
    // SERVICE is this connection's unique name, so the script's callDBus reaches this connection;
    // LOAD is the load number as a string, matching next's QString parameter.
    const std::string script =
        std::string(prelude) + "var SERVICE = " + literal(m_bus.baseService().toStdString()) +
        ";\nvar PATH = " + literal(reportPath) + ";\nvar LOAD = " + literal(std::to_string(load)) +
        ";\nvar REPLACED = " + literal(KWinReportReceiver::replacedReply) + ";\n" + body;
    std::error_code ignored;
    if (!m_scriptFile.empty())
        std::filesystem::remove(m_scriptFile, ignored);
    // For example the third load writes velquist-3.js inside the folder, after the second load's
    // file was removed above.
    m_scriptFile = m_folder / ("velquist-" + std::to_string(load) + ".js");
    std::ofstream(m_scriptFile, std::ios::trunc) << script;
    m_receiver->scriptReplaced(load);
    const QDBusReply<int> id = m_bus.call(
        scripting(QStringLiteral("loadScript"), {QString::fromStdString(m_scriptFile.string()), plugin}),
        QDBus::Block, callTimeout);
    // A failed call or a negative id means KWin did not take the script; m_plugin and m_watching
    // keep whatever they held before.
    if (!id.isValid() || id.value() < 0) {
        Log::debug("windows", "KWin did not load our script: " + id.error().message().toStdString());
        return;
    }
    // Remembered so the destructor can unload this script by name.
    m_plugin = plugin;
    // Runs every loaded script that is not running yet, so no script's own object is needed (KWin 5
    // and 6 name those differently).
    m_bus.call(scripting(QStringLiteral("start"), {}), QDBus::Block, callTimeout);
    // From here on ask hands questions to the receiver; nothing in this file sets it back to
    // false.
    m_watching = true;
}

// Ends the base class's waits and the receiver's, after which the receiver also refuses later
// questions.
void KWinWindowSystem::abandonQueries()
{
    CompositorWindowSystem::abandonQueries();
    if (m_receiver)
        m_receiver->abandon();
}

// Gives a system only when KWin's name is on the session bus and the script was started. The
// folder lies under XDG_RUNTIME_DIR, or the temporary path when that is unset, and is named by
// process id, such as /run/user/1000/velquist-kwin-4321.
std::unique_ptr<KWinWindowSystem> KWinWindowSystem::create()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(QString::fromLatin1(service)))
        return nullptr;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath());
    auto system = std::make_unique<KWinWindowSystem>(
        bus, std::filesystem::path(runtime.toStdString()) / ("velquist-kwin-" + std::to_string(::getpid())));
    return system->canListWindows() ? std::move(system) : nullptr;
}

// Before any script has been started this returns none at once instead of waiting out the
// time-out.
std::optional<std::string> KWinWindowSystem::ask(nlohmann::json question) const
{
    if (!m_watching)
        return std::nullopt;
    return m_receiver->ask(std::move(question), m_answerTimeout);
}

std::vector<WorkArea> KWinWindowSystem::workAreasFrom(const std::string& text)
{
    return FollowedWorkAreas::fromList(text);
}

// The flags are not used; the script's JSON list of windows is read by m_windows, which maps
// KWin's internal ids to the application's window ids.
std::optional<std::vector<CompositorWindow>> KWinWindowSystem::snapshot(Flags) const
{
    const auto text = ask({{"ask", "list"}});
    return text ? m_windows.read(*text) : std::nullopt;
}

// All capabilities of this class depend only on whether a script has been started.
bool KWinWindowSystem::canListWindows() const
{
    return m_watching;
}

bool KWinWindowSystem::canActivateWindows() const
{
    return m_watching;
}

bool KWinWindowSystem::canWatchActiveWindow() const
{
    return m_watching;
}

// A window id unknown to m_windows fails without asking. Otherwise the result is true only when
// the script answered exactly "true"; a time-out gives none, which compares unequal.
bool KWinWindowSystem::activate(WindowId id)
{
    const auto compositorId = m_windows.compositorId(id);
    return compositorId && ask({{"ask", "activate"}, {"target", *compositorId}}) == "true";
}

} // namespace velquist
