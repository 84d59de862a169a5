/*
 * Follows the OpenCode servers on this machine and mirrors their sessions into the session store.
 * A worker lists listening servers every discovery interval; `reconcile` opens two event streams
 * per new base URL, one for each API, and drops the streams and sessions of servers no longer
 * listed. Each stream payload is parsed into an update and routed by `apply`, which creates
 * sessions, moves status, keeps recent tool calls and the last assistant text, and holds at most
 * one permission or question per session in `m_pending` until a resolution releases it. `forget`
 * clears every per-session table together, also when the store drops a session on its own.
 */
#include "Adapters/OpenCodeAdapter.h"

#include "Actions/ActionDispatcher.h"
#include "Adapters/OpenCodeEvent.h"
#include "Adapters/OpenCodeEventStream.h"
#include "Core/SessionStore.h"
#include "Core/ToolText.h"
#include "Platform/WorkerTask.h"
#include "Shared/Log.h"
#include "Shared/ProcReader.h"
#include "Shared/TerminalCatalog.h"
#include "Terminal/TerminalBinder.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <algorithm>

namespace velquist {

namespace {

// Enough for the done summary, which shows 120 characters.
constexpr std::size_t kLastTextCharacters = 512;

std::string doneSummary(std::string_view text)
{
    return ToolText::truncated(ToolText::oneLine(text), 120, 119, "\u2026");
}

bool isWaiting(const Session& session)
{
    // A status that asks the user is kept by idle, busy and tool updates, so a held request stays
    // on screen until it is released.
    return session.status.asksForUser();
}

} // namespace

OpenCodeAdapter::OpenCodeAdapter(SessionStore& store, Services services, QObject* parent)
    : QObject(parent), m_store(store),
      m_services(std::move(services)), m_engine{AgentKind::opencode, "opencode", AgentMechanism::localServer,
                                                AgentCapabilities{true, true, true, true, true}, "opencode"},
      m_network(std::make_unique<QNetworkAccessManager>()), m_contextLimits(m_services.claudeSettings)
{
    // A proxy from the environment must never see traffic meant for a local server.
    m_network->setProxy(QNetworkProxy::NoProxy);
    // `findServers` can be supplied through the services; otherwise the listening servers are read
    // by `OpenCodeDiscovery`.
    if (!m_services.findServers)
        m_services.findServers = [] { return OpenCodeDiscovery::listeningServers(); };
    // A session the store drops on its own (its cap) takes its held request and notes with it.
    connect(&m_store, &SessionStore::sessionRemoved, this, [this](const std::string& id) {
        // The store holds other adapters' sessions too; only keys with this engine's prefix, such
        // as "opencode:abc", are this adapter's.
        if (id.starts_with(m_engine.idNamespace + ":"))
            forget(id);
    });
}

OpenCodeAdapter::~OpenCodeAdapter()
{
    stop();
    // Replies still in flight must not call back into an adapter being torn down.
    for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>()) {
        reply->disconnect(this);
        // Only replies still running without an error are aborted.
        if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
            reply->abort();
    }
    m_servers.clear();
    // The dispatcher is cleared only while it still names this adapter, so a resolver registered
    // since stays in place.
    if (m_services.dispatcher.resolver(AgentKind::opencode) == this)
        m_services.dispatcher.registerResolver(AgentKind::opencode, nullptr);
}

std::string OpenCodeAdapter::sessionKey(const std::string& openCodeSessionID) const
{
    // Example: namespace "opencode" and session "abc" give "opencode:abc", the prefix the
    // `sessionRemoved` filter tests.
    return m_engine.idNamespace + ":" + openCodeSessionID;
}

void OpenCodeAdapter::start()
{
    m_services.dispatcher.registerResolver(AgentKind::opencode, this);
    // `discover` returns at once while `m_stopped` is set, so it must be cleared first. The
    // timer's callback holds a QPointer, so a tick after destruction does nothing.
    m_stopped = false;
    discover();
    QPointer<OpenCodeAdapter> self(this);
    m_discoveryTimer = ScheduledTimer(m_services.scheduler,
                                      m_services.scheduler.scheduleRepeating(kDiscoveryInterval, [self] {
                                          if (self)
                                              self->discover();
                                      }));
}

void OpenCodeAdapter::stop()
{
    // A scan still running finds `m_stopped` in `reconcile` and changes nothing. Sessions stay in
    // the store; only the streams go.
    m_stopped = true;
    m_discoveryTimer.cancel();
    for (auto& [base, link] : m_servers) {
        link.original->stop();
        link.v2->stop();
    }
    m_servers.clear();
}

void OpenCodeAdapter::discover()
{
    // One scan at a time: a tick that comes while a scan runs is skipped, not queued.
    if (m_stopped || m_scanRunning)
        return;
    m_scanRunning = true;
    runOnWorker<std::optional<std::vector<OpenCodeServer>>>(
        m_services.workers, this, m_services.findServers,
        [this](std::optional<std::vector<OpenCodeServer>> servers) {
            m_scanRunning = false;
            if (!servers) {
                // A failed read says nothing about the servers: dropping them would make held
                // requests vanish until the next good pass.
                Log::debug("opencode", "socket table unreadable; keeping known servers");
                return;
            }
            reconcile(*servers);
        });
}

void OpenCodeAdapter::reconcile(const std::vector<OpenCodeServer>& servers)
{
    if (m_stopped)
        return;
    std::set<std::string> found;
    for (const auto& server : servers) {
        const std::string base = server.baseURL();
        // Servers are keyed by base URL: a second entry with the same base is skipped, and a known
        // base keeps its streams and PID.
        if (!found.insert(base).second)
            continue;
        if (!m_servers.contains(base))
            openStreams(server);
    }
    for (auto it = m_servers.begin(); it != m_servers.end();) {
        if (found.contains(it->first)) {
            ++it;
            continue;
        }
        const std::string base = it->first;
        // A vanished server's streams are stopped before their link is erased, then its sessions
        // leave the store.
        it->second.original->stop();
        it->second.v2->stop();
        it = m_servers.erase(it);
        dropSessions(base);
        Log::debug("opencode", "server " + base + " went away");
    }
}

void OpenCodeAdapter::openStreams(const OpenCodeServer& server)
{
    const std::string base = server.baseURL();
    Log::debug("opencode", "attaching to " + base + " (pid " + std::to_string(server.pid) + ")");
    ServerLink link;
    link.pid = server.pid;
    link.original = makeStream(base, server.pid, OpenCodeApi::original);
    link.v2 = makeStream(base, server.pid, OpenCodeApi::v2);
    // Assignment replaces any earlier link for this base; both streams start from their place in
    // the map.
    ServerLink& stored = m_servers[base] = std::move(link);
    stored.original->start();
    stored.v2->start();
}

std::unique_ptr<OpenCodeEventStream> OpenCodeAdapter::makeStream(const std::string& base, pid_t pid,
                                                                 OpenCodeApi api)
{
    // The v2 API listens on base + "/api/event", the original on base + "/event".
    const QUrl url(QString::fromStdString(base + (api == OpenCodeApi::v2 ? "/api/event" : "/event")));
    QPointer<OpenCodeAdapter> self(this);
    auto stream = std::make_unique<OpenCodeEventStream>(
        *m_network, m_services.scheduler, url, [self, base, pid, api](const std::string& payload) {
            if (!self)
                return;
            // Each callback carries its server's base, PID and API, so updates are filed under the
            // right server; a payload that does not parse is dropped.
            if (const auto update = OpenCodeEvent::parse(payload))
                self->apply(*update, base, pid, api);
        });
    stream->setOnConnected([self, base, pid, api] {
        if (self)
            self->fetchPending(base, pid, api);
    });
    return stream;
}

std::vector<std::string> OpenCodeAdapter::serverBases() const
{
    std::vector<std::string> bases;
    for (const auto& [base, link] : m_servers)
        bases.push_back(base);
    return bases;
}

const OpenCodeEventStream* OpenCodeAdapter::stream(const std::string& serverBase, OpenCodeApi api) const
{
    const auto found = m_servers.find(serverBase);
    if (found == m_servers.end())
        return nullptr;
    // None for an unknown base.
    return api == OpenCodeApi::v2 ? found->second.v2.get() : found->second.original.get();
}

void OpenCodeAdapter::forget(const std::string& id)
{
    // The tool history and settled IDs are not per session; their caps bound them instead.
    m_pending.erase(id);
    m_sessionServer.erase(id);
    m_autoApprove.erase(id);
    m_lastText.erase(id);
}

void OpenCodeAdapter::dropSessions(const std::string& serverBase)
{
    // IDs are collected first because `forget` erases from `m_sessionServer`, which the loop
    // walks.
    std::vector<std::string> ids;
    for (const auto& [id, base] : m_sessionServer) {
        if (base == serverBase)
            ids.push_back(id);
    }
    for (const auto& id : ids) {
        forget(id);
        m_store.remove(id);
    }
}

void OpenCodeAdapter::rememberTool(const std::string& callID, const ToolDetail& tool)
{
    // A bounded queue: the oldest call goes once the cap is reached. A repeated call ID is kept
    // twice, and `rememberedTool` searches newest first, so the latest wins.
    while (m_toolByCallID.size() >= kToolHistoryCap)
        m_toolByCallID.pop_front();
    m_toolByCallID.emplace_back(callID, tool);
}

const ToolDetail* OpenCodeAdapter::rememberedTool(const std::string& callID) const
{
    for (auto it = m_toolByCallID.rbegin(); it != m_toolByCallID.rend(); ++it) {
        if (it->first == callID)
            return &it->second;
    }
    return nullptr;
}

void OpenCodeAdapter::upsertSession(const OpenCodeUpdate::Upsert& update, const std::string& id,
                                    pid_t serverPID)
{
    // A known session takes only a new folder; its title counts only when it is created.
    if (m_store.session(id)) {
        if (update.cwd)
            m_store.update(id, [&](Session& s) { s.cwd = *update.cwd; });
        return;
    }
    Session session;
    session.id = id;
    session.agent = AgentKind::opencode;
    session.cwd = update.cwd.value_or("unknown");
    session.status = SessionStatus::Idle{};
    if (update.title)
        session.lastActivity = ToolText::activityLine(*update.title);
    session.startedAt = session.updatedAt = m_services.clock.now();
    session.terminal.ownerPID = serverPID;
    m_store.upsert(std::move(session));
    // The session is stored before binding, so the worker's result can find it.
    bindTerminal(id, serverPID);
}

// The server's terminal, found as a hook agent's is: its own variables name the tmux pane or the
// screen window it runs in, and inside tmux the terminal is the attached client's. Walks /proc,
// asks the X server and runs tmux: on a worker.
void OpenCodeAdapter::bindTerminal(const std::string& id, pid_t serverPID)
{
    const TerminalBinder* binder = m_services.terminalBinder;
    if (!binder)
        return;
    struct Found
    {
        TerminalEnvironment env;
        std::optional<TerminalBinder::Candidate> terminal;
    };
    runOnWorker<Found>(
        m_services.workers, this,
        [binder, serverPID] {
            Found found;
            static const std::vector<std::string_view> names(std::begin(TerminalCatalog::relayedVariables),
                                                             std::end(TerminalCatalog::relayedVariables));
            for (auto& [name, value] : ProcReader::environment(serverPID, names))
                found.env.emplace(std::move(name), std::move(value));
            found.terminal = binder->resolveTerminal(serverPID, found.env);
            return found;
        },
        [this, id](Found found) {
            const Session* session = m_store.session(id);
            // The session may be gone, or a terminal may already be bound, by the time the worker
            // returns.
            if (!session || session->terminal.appName)
                return;
            m_store.update(id, [&](Session& s) {
                // Variables already known are not overwritten.
                if (s.terminal.env.empty())
                    s.terminal.env = std::move(found.env);
                if (found.terminal) {
                    s.terminal.appName = found.terminal->name;
                    s.terminal.bundleID = found.terminal->bundleID;
                }
            });
        });
}

void OpenCodeAdapter::markIdle(const std::string& id)
{
    const Session* session = m_store.session(id);
    // A session waiting on the user is not marked done, so its held request stays.
    if (!session || isWaiting(*session))
        return;
    std::optional<std::string> summary;
    // Without a last text the session is done with no summary.
    if (const auto text = m_lastText.find(id); text != m_lastText.end())
        summary = doneSummary(text->second);
    m_store.update(id, [&](Session& s) { s.status = SessionStatus::Done{summary}; });
}

void OpenCodeAdapter::apply(const OpenCodeUpdate& update, const std::string& serverBase, pid_t serverPID,
                            OpenCodeApi api)
{
    const std::string id = sessionKey(update.sessionID());
    if (const auto* upsert = update.as<OpenCodeUpdate::Upsert>()) {
        m_sessionServer[id] = serverBase;
        upsertSession(*upsert, id, serverPID);
    } else if (update.as<OpenCodeUpdate::Idle>()) {
        markIdle(id);
    } else if (update.as<OpenCodeUpdate::Busy>()) {
        m_store.update(id, [](Session& s) {
            // Busy starts working only from another state, so a working session keeps its
            // activity.
            if (!isWaiting(s) && !s.status.is<SessionStatus::Working>())
                s.status = SessionStatus::Working{};
        });
    } else if (update.as<OpenCodeUpdate::Removed>()) {
        forget(id);
        m_store.remove(id);
    } else if (const auto* tool = update.as<OpenCodeUpdate::ToolActivity>()) {
        // Nothing is remembered for a session the store does not hold: a server could name any.
        if (tool->tool && tool->callID && m_store.session(id)) {
            rememberTool(*tool->callID, *tool->tool);
            refreshHeldTool(id, *tool->callID, *tool->tool);
        }
        m_store.update(id, [&](Session& s) {
            if (isWaiting(s))
                return;
            s.status = SessionStatus::Working{tool->activity};
            s.lastActivity = tool->activity;
        });
    } else if (const auto* text = update.as<OpenCodeUpdate::AssistantText>()) {
        if (m_store.session(id))
            m_lastText[id] = ToolText::truncated(text->text, kLastTextCharacters, kLastTextCharacters, "");
    } else if (const auto* context = update.as<OpenCodeUpdate::Context>()) {
        // The limit is found from the model and the used tokens by `m_contextLimits`.
        const std::int64_t limit = m_contextLimits.limit(context->model, context->tokens);
        m_store.update(id, [&](Session& s) {
            s.context = ContextUsage{context->tokens, limit, context->model};
        });
    } else if (const auto* permission = update.as<OpenCodeUpdate::PermissionAsked>()) {
        m_sessionServer[id] = serverBase;
        // A request may name a session not yet seen; an empty upsert creates it first so the
        // request has somewhere to show.
        upsertSession(OpenCodeUpdate::Upsert{update.sessionID(), std::nullopt, std::nullopt}, id, serverPID);
        askPermission(*permission, id, api);
    } else if (const auto* question = update.as<OpenCodeUpdate::QuestionAsked>()) {
        m_sessionServer[id] = serverBase;
        upsertSession(OpenCodeUpdate::Upsert{update.sessionID(), std::nullopt, std::nullopt}, id, serverPID);
        askQuestion(*question, id, api);
    } else if (const auto* resolved = update.as<OpenCodeUpdate::Resolved>()) {
        if (resolved->requestID)
            rememberSettled(*resolved->requestID);
        release(id, resolved->requestID);
    }
}

void OpenCodeAdapter::release(const std::string& id, const std::optional<std::string>& requestID)
{
    const auto held = m_pending.find(id);
    // A resolution naming another request leaves the held one: an old request's end never clears a
    // newer one. With no ID, or nothing held, any wait on screen is cleared.
    if (held != m_pending.end()) {
        if (requestID && *requestID != held->second.requestID)
            return;
        m_pending.erase(held);
    }
    m_store.update(id, [](Session& s) {
        if (!isWaiting(s))
            return;
        s.status = SessionStatus::Idle{};
        s.lastActivity = "Resolved";
    });
}

bool OpenCodeAdapter::holds(const std::string& id, const std::string& requestID) const
{
    const auto held = m_pending.find(id);
    return held != m_pending.end() && held->second.requestID == requestID;
}

void OpenCodeAdapter::rememberSettled(const std::string& requestID)
{
    // A bounded queue of `kSettledMemory` IDs; repeats are not checked.
    while (m_settled.size() >= kSettledMemory)
        m_settled.pop_front();
    m_settled.push_back(requestID);
}

void OpenCodeAdapter::askQuestion(const OpenCodeUpdate::QuestionAsked& update, const std::string& id,
                                  OpenCodeApi api)
{
    // A repeated announcement of the held request changes nothing; a different request replaces
    // it.
    if (holds(id, update.requestID))
        return;
    m_pending[id] = PendingPrompt{update.requestID, true, update.inquiry, api, std::nullopt};
    m_store.update(id, [&](Session& s) {
        s.status = SessionStatus::WaitingForInput{update.inquiry};
        s.lastActivity = update.inquiry.questions.empty()
                             ? std::nullopt
                             : std::optional<std::string>(update.inquiry.questions.front().question);
    });
}

// A call's input often arrives only after the permission that it caused ("pending" parts carry an
// empty input): the held request then shows the complete call, so the user sees what is allowed.
void OpenCodeAdapter::refreshHeldTool(const std::string& id, const std::string& callID,
                                      const ToolDetail& tool)
{
    const auto held = m_pending.find(id);
    // Only a held permission whose call ID matches is refreshed; questions and other calls are
    // left.
    if (held == m_pending.end() || held->second.isQuestion || held->second.callID != callID)
        return;
    m_store.update(id, [&](Session& s) {
        const auto* asked = s.status.as<SessionStatus::NeedsPermission>();
        // An unchanged tool skips the update, so the store is not touched for nothing.
        if (!asked || asked->request.tool == tool)
            return;
        PermissionRequest request = asked->request;
        // Name and summary both become the tool's title, which `showsRequest`-style comparisons
        // then see.
        request.toolName = request.summary = tool.title();
        request.tool = tool;
        s.status = SessionStatus::NeedsPermission{request};
        s.lastActivity = request.summary;
    });
}

void OpenCodeAdapter::askPermission(const OpenCodeUpdate::PermissionAsked& update, const std::string& id,
                                    OpenCodeApi api)
{
    // The stream and the list of waiting requests may both tell of one request.
    if (holds(id, update.requestID))
        return;
    // For an auto-approved session the request is answered at once and nothing is held.
    if (m_autoApprove.contains(id)) {
        autoApprove(id, update.requestID, api);
        return;
    }
    m_pending[id] = PendingPrompt{update.requestID, false, std::nullopt, api, update.callID};
    // A tool remembered by call ID is preferred over the one the request carries; without either
    // the request shows "a tool" and its own title.
    const ToolDetail* tool = update.callID ? rememberedTool(*update.callID) : nullptr;
    if (!tool && update.tool)
        tool = &*update.tool;
    PermissionRequest request;
    request.toolName = tool ? tool->title() : "a tool";
    request.summary = tool ? tool->title() : update.title;
    if (tool)
        request.tool = *tool;
    // Always-allow is never offered for these requests.
    request.supportsAlwaysAllow = false;
    m_store.update(id, [&](Session& s) {
        s.status = SessionStatus::NeedsPermission{request};
        s.lastActivity = request.summary;
    });
}

} // namespace velquist
