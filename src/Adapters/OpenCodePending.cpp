// The catching-up side of OpenCodeAdapter: a stream tells only of what happens while it is open,
// so each time one connects, the server's lists of waiting requests are read and reconciled with
// what the adapter holds.

#include "Adapters/OpenCodeAdapter.h"
#include "Adapters/OpenCodeEvent.h"
#include "Core/SessionStore.h"
#include "Shared/Log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <algorithm>

namespace velquist {

namespace {

// Picks the list to read by API and kind: a v2 server's questions come from
// "/api/question/request", and an original server's permissions from "/permission".
std::string listPath(OpenCodeApi api, bool questions)
{
    if (api == OpenCodeApi::v2)
        return questions ? "/api/question/request" : "/api/permission/request";
    return questions ? "/question" : "/permission";
}

// The trailing slash lets the caller append the encoded session id directly.
std::string sessionPath(OpenCodeApi api)
{
    return api == OpenCodeApi::v2 ? "/api/session/" : "/session/";
}

// Takes the request id from either asked case; it holds only for an update that is a permission or
// a question request, since for any other case the second lookup is null.
const std::string& requestID(const OpenCodeUpdate& update)
{
    if (const auto* permission = update.as<OpenCodeUpdate::PermissionAsked>())
        return permission->requestID;
    return update.as<OpenCodeUpdate::QuestionAsked>()->requestID;
}

} // namespace

// Two independent GETs, permissions first and then questions; their answers may come back in
// either order, and each is reconciled only against held requests of its own kind.
void OpenCodeAdapter::fetchPending(const std::string& serverBase, pid_t serverPID, OpenCodeApi api)
{
    fetchPendingList(serverBase, serverPID, api, false);
    fetchPendingList(serverBase, serverPID, api, true);
}

// Maps session key to held request id for one server, API and kind. Because m_pending is keyed by
// session, at most one request per session appears here.
std::map<std::string, std::string> OpenCodeAdapter::heldRequests(const std::string& serverBase,
                                                                 OpenCodeApi api, bool questions) const
{
    std::map<std::string, std::string> held;
    for (const auto& [id, prompt] : m_pending) {
        const auto server = m_sessionServer.find(id);
        if (server != m_sessionServer.end() && server->second == serverBase && prompt.api == api &&
            prompt.isQuestion == questions)
            held.emplace(id, prompt.requestID);
    }
    return held;
}

void OpenCodeAdapter::fetchPendingList(const std::string& serverBase, pid_t serverPID, OpenCodeApi api,
                                       bool questions)
{
    const std::string path = listPath(api, questions);
    // What was held when the list was asked for and is missing from it was answered meanwhile;
    // what comes to be held later may be newer than the list.
    auto heldBefore = heldRequests(serverBase, api, questions);
    // The snapshot travels with the callback, so takePending releases only requests that were held
    // before the GET went out.
    fetch(serverBase, path,
          [this, serverBase, serverPID, api, questions, path,
           heldBefore = std::move(heldBefore)](std::string_view body) {
              const auto listed = OpenCodeEvent::pendingRequests(body, questions, api);
              // A body that does not parse as a list changes nothing: held requests stay, and none
              // are added.
              if (!listed) {
                  Log::debug("opencode", "list " + path + " of " + serverBase + " is not a list of requests");
                  return;
              }
              takePending(*listed, serverBase, serverPID, api, heldBefore);
          });
}

// A request listed for a session no event has described yet: the session's own description gives
// its folder, so the card names it from the start rather than at OpenCode's next event.
void OpenCodeAdapter::fetchSessionFolder(const std::string& serverBase, OpenCodeApi api,
                                         const std::string& openCodeID)
{
    // The id is percent-encoded so that no character in it can add or change a path segment.
    const std::string path =
        sessionPath(api) + QUrl::toPercentEncoding(QString::fromStdString(openCodeID)).toStdString();
    fetch(serverBase, path, [this, serverBase, openCodeID](std::string_view body) {
        const auto described = OpenCodeEvent::sessionDescribed(body);
        const auto* upsert = described ? described->as<OpenCodeUpdate::Upsert>() : nullptr;
        if (!upsert || upsert->sessionID != openCodeID || !upsert->cwd) {
            Log::debug("opencode", "session " + openCodeID + " of " + serverBase + " names no folder");
            return;
        }
        // Listed sessions are stored under the namespaced key, not under OpenCode's bare id.
        const std::string id = sessionKey(openCodeID);
        const Session* known = m_store.session(id);
        // An event that told the folder meanwhile is newer than this answer.
        if (known && known->cwd == kUnknownFolder)
            m_store.update(id, [&](Session& s) { s.cwd = *upsert->cwd; });
    });
}

// Shared GET for list and session reads: JSON only, no redirects, nothing cached. take runs only
// on a 200 with no error, while the adapter runs and the server is still known; on any failure it
// is not called.
void OpenCodeAdapter::fetch(const std::string& serverBase, const std::string& path,
                            std::function<void(std::string_view)> take)
{
    if (m_stopped)
        return;
    QNetworkRequest request(QUrl(QString::fromStdString(serverBase + path)));
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply* reply = m_network->get(request);
    QPointer<QNetworkReply> guard(reply);
    auto body = std::make_shared<QByteArray>();
    reply->setReadBufferSize(64 * 1024);
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body] {
        // The cap is checked before appending. An answer that would pass kMaxPendingListBytes is
        // dropped whole and aborted, so finished sees an error and never hands a partial body on.
        if (body->size() + reply->bytesAvailable() > kMaxPendingListBytes) {
            body->clear();
            reply->abort();
            return;
        }
        body->append(reply->readAll());
    });
    // The timer is shared so the finished handler can cancel it. The QPointer guard keeps the
    // timer from touching a reply that has already been deleted.
    auto timeout = std::make_shared<ScheduledTimer>(
        m_services.scheduler, m_services.scheduler.schedule(kReplyTimeout, [guard] {
            if (guard && !guard->isFinished() && guard->error() == QNetworkReply::NoError)
                guard->abort();
        }));
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, body, timeout, serverBase, path, take = std::move(take)] {
                timeout->cancel();
                reply->deleteLater();
                // A server that was dropped meanwhile gets its late answer ignored.
                if (m_stopped || !m_servers.contains(serverBase))
                    return;
                // A missing status reads as 0, so a connection failure is logged as "HTTP 0".
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (reply->error() != QNetworkReply::NoError || status != 200) {
                    Log::debug("opencode", "get " + path + " of " + serverBase + " failed (HTTP " +
                                               std::to_string(status) +
                                               "): " + reply->errorString().toStdString());
                    return;
                }
                // Bytes still unread when the reply finishes are added before the body is handed
                // over.
                body->append(reply->readAll());
                take(std::string_view(body->constData(), static_cast<std::size_t>(body->size())));
            });
}

void OpenCodeAdapter::takePending(const std::vector<OpenCodeUpdate>& listed, const std::string& serverBase,
                                  pid_t serverPID, OpenCodeApi api,
                                  const std::map<std::string, std::string>& heldBefore)
{
    // First pass: a request that was held before the GET and is absent from the list was answered
    // elsewhere. It is released only while holds still agrees for that same request id.
    for (const auto& entry : heldBefore) {
        const auto& [id, held] = entry;
        // Requests are matched by request id, not by session.
        const bool stillListed = std::any_of(listed.begin(), listed.end(), [&](const OpenCodeUpdate& update) {
            return requestID(update) == entry.second;
        });
        if (!stillListed && holds(id, held))
            release(id, held);
    }
    // Second pass: every listed request not settled here is applied as if its event had just
    // arrived.
    for (const auto& update : listed) {
        // An answer that went out after the list was made must not bring its request back.
        if (std::find(m_settled.begin(), m_settled.end(), requestID(update)) != m_settled.end())
            continue;
        apply(update, serverBase, serverPID, api);
        const Session* shown = m_store.session(sessionKey(update.sessionID()));
        // The session may have been created by apply just now with no folder known, and that is
        // fetched on its own.
        if (shown && shown->cwd == kUnknownFolder)
            fetchSessionFolder(serverBase, api, update.sessionID());
    }
}

} // namespace velquist
