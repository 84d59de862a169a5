#include "Platform/Linux/KWinReportReceiver.h"

#include "Shared/Json.h"
#include "Shared/Log.h"
#include "Shared/LogOutput.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QTimer>

namespace velquist {

KWinReportReceiver::KWinReportReceiver(QString compositor) : m_compositor(std::move(compositor)) {}

bool KWinReportReceiver::fromCompositor()
{
    const QString sender = message().service();
    if (m_trusted.contains(sender))
        return true;
    const QDBusReply<QString> owner = connection().interface()->serviceOwner(m_compositor);
    if (owner.isValid() && owner.value() == sender) {
        m_trusted.insert(sender);
        return true;
    }
    if (m_refused.insert(sender).second)
        Log::warning("windows", "refused a call to KWin's report receiver from " + sender.toStdString() +
                                    ", which is not KWin");
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("only KWin may report here"));
    return false;
}

std::optional<std::string> KWinReportReceiver::ask(nlohmann::json question, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (m_abandoned)
        return std::nullopt;
    const std::string id = std::to_string(m_nextId++);
    question["id"] = id;
    m_queued.emplace(id, std::move(question));
    m_waiting.insert(id);
    handOverLocked();
    m_arrived.wait_for(lock, timeout, [&] { return m_abandoned || m_answers.contains(id); });
    m_waiting.erase(id);
    m_queued.erase(id);
    m_handedOut.erase(id);
    auto node = m_answers.extract(id);
    if (node.empty()) {
        if (!m_abandoned)
            Log::debug("windows", "KWin's script did not answer question " + id + " in time");
        return std::nullopt;
    }
    return std::move(node.mapped());
}

void KWinReportReceiver::abandon()
{
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_arrived.notify_all();
}

void KWinReportReceiver::scriptReplaced(int load)
{
    std::lock_guard lock(m_mutex);
    m_load = load;
    // A held call can only be an earlier script's, as the new one is not loaded yet.
    if (m_heldPoll) {
        m_connection.send(m_heldPoll->createReply(QString::fromLatin1(replacedReply)));
        m_heldPoll.reset();
    }
    m_queued.merge(m_handedOut);
    m_handedOut.clear();
}

QString KWinReportReceiver::takeQueued()
{
    nlohmann::json list = nlohmann::json::array();
    for (auto& [id, question] : m_queued)
        list.push_back(question);
    m_handedOut.merge(m_queued);
    m_queued.clear();
    return QString::fromStdString(Json::dump(list));
}

void KWinReportReceiver::handOverLocked()
{
    if (!m_heldPoll || m_queued.empty())
        return;
    m_connection.send(m_heldPoll->createReply(takeQueued()));
    m_heldPoll.reset();
}

QString KWinReportReceiver::next(const QString& load)
{
    if (!fromCompositor())
        return {};
    std::lock_guard lock(m_mutex);
    // An earlier script's call may come after the news of the script that replaced it (a dying
    // KWin's last call, delivered on this thread after the main thread heard of the new KWin): it
    // takes nothing, or what it took would go to a script that is gone.
    if (load != QString::number(m_load))
        return QString::fromLatin1(replacedReply);
    // A script calls again only once it has read the last reply; a held call it no longer waits
    // for is answered, so it does not linger.
    if (m_heldPoll) {
        m_connection.send(m_heldPoll->createReply(QStringLiteral("[]")));
        m_heldPoll.reset();
    }
    if (!m_queued.empty())
        return takeQueued();
    setDelayedReply(true);
    m_connection = connection();
    m_heldPoll = message();
    const std::uint64_t serial = ++m_pollSerial;
    QTimer::singleShot(quietPoll, this, [this, serial] {
        std::lock_guard quiet(m_mutex);
        if (m_heldPoll && m_pollSerial == serial) {
            m_connection.send(m_heldPoll->createReply(QStringLiteral("[]")));
            m_heldPoll.reset();
        }
    });
    return {};
}

void KWinReportReceiver::answer(const QString& id, const QString& text)
{
    if (!fromCompositor())
        return;
    {
        std::lock_guard lock(m_mutex);
        const std::string key = id.toStdString();
        // An answer nobody waits for any more (its caller gave up) is dropped.
        if (!m_waiting.contains(key))
            return;
        // An earlier script may answer a question put back for its successor, which then need not.
        m_queued.erase(key);
        m_handedOut.erase(key);
        // One too long to take is still an answer, an unreadable one, so its caller need not wait.
        m_answers[key] =
            static_cast<std::size_t>(text.size()) > maxReportBytes ? std::string() : text.toStdString();
    }
    m_arrived.notify_all();
}

void KWinReportReceiver::changed(const QString& what)
{
    if (!fromCompositor())
        return;
    if (what == QLatin1String("active"))
        Q_EMIT activeWindowChanged();
    else if (what == QLatin1String("stacking"))
        Q_EMIT stackingChanged();
    else if (what == QLatin1String("workAreas"))
        Q_EMIT workAreasChanged();
}

} // namespace velquist
