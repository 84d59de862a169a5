/*
 * Plays KWin's scripting side for tests. loadScript records script texts, and start reads SERVICE
 * and LOAD from the newest one and begins a loop of asynchronous "next" calls to that client's
 * report object. Each batch of questions is answered with the recorded window list or, for
 * activate, with true or false. Answers queue in m_held and are sent by answerHeld unless held. A
 * generation counter, bumped by start and restart, ends older poll loops. The mutex guards the
 * shared fields, and D-Bus sends happen outside it.
 */
#include "support/FakeKWin.h"

#include "Platform/Linux/KWinReportReceiver.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace velquist::test {

namespace {

const QString reportPath = QStringLiteral("/Velquist/KWinReport");
const QString reportInterface = QStringLiteral("org.velquist.KWinReport");

} // namespace

void FakeKWin::setWindows(QString json)
{
    std::lock_guard lock(m_mutex);
    m_windows = std::move(json);
}

void FakeKWin::hold(bool held)
{
    {
        std::lock_guard lock(m_mutex);
        m_holding = held;
    }
    // Releasing runs answerHeld in this object's thread, directly when the caller is already
    // there, so answers queued while held go out.
    if (!held)
        QMetaObject::invokeMethod(this, [this] { answerHeld(); });
}

QStringList FakeKWin::loadedScripts() const
{
    std::lock_guard lock(m_mutex);
    return m_scripts;
}

QStringList FakeKWin::unloaded() const
{
    std::lock_guard lock(m_mutex);
    return m_unloaded;
}

QStringList FakeKWin::questions() const
{
    std::lock_guard lock(m_mutex);
    return m_questions;
}

int FakeKWin::loadScript(const QString& filePath, const QString&)
{
    QFile file(filePath);
    // An unreadable file returns -1 and records nothing; otherwise the result is the script's
    // index, so the third script loaded returns 2.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    std::lock_guard lock(m_mutex);
    m_scripts << QString::fromUtf8(file.readAll());
    return static_cast<int>(m_scripts.size()) - 1;
}

bool FakeKWin::unloadScript(const QString& pluginName)
{
    std::lock_guard lock(m_mutex);
    m_unloaded << pluginName;
    return true;
}

void FakeKWin::start()
{
    // The script names its caller in SERVICE and its load in LOAD; only the newest one runs, as
    // after a restart.
    static const QRegularExpression service(QStringLiteral("var SERVICE = \"([^\"]+)\""));
    static const QRegularExpression loadNumber(QStringLiteral("var LOAD = \"([^\"]+)\""));
    int generation = 0;
    QString load;
    {
        std::lock_guard lock(m_mutex);
        // With no script, or one lacking either marker, the client and generation stay as they
        // were and no loop starts.
        if (m_scripts.isEmpty())
            return;
        const auto match = service.match(m_scripts.back());
        const auto loadMatch = loadNumber.match(m_scripts.back());
        if (!match.hasMatch() || !loadMatch.hasMatch())
            return;
        m_client = match.captured(1);
        load = loadMatch.captured(1);
        // Any loop from an earlier start sees the mismatch on its next reply and stops.
        generation = ++m_generation;
    }
    poll(generation, load);
}

void FakeKWin::restart()
{
    std::lock_guard lock(m_mutex);
    // The client and scripts stay; a new loop runs only when start is called again.
    ++m_generation;
    m_held.clear();
    m_holding = false;
}

void FakeKWin::announce(const QString& what)
{
    QString client;
    {
        std::lock_guard lock(m_mutex);
        client = m_client;
    }
    // Sent one-way to the client taken by the last successful start.
    QDBusMessage call =
        QDBusMessage::createMethodCall(client, reportPath, reportInterface, QStringLiteral("changed"));
    call << what;
    m_bus.send(call);
}

void FakeKWin::poll(int generation, const QString& load)
{
    QString client;
    {
        std::lock_guard lock(m_mutex);
        client = m_client;
    }
    QDBusMessage next =
        QDBusMessage::createMethodCall(client, reportPath, reportInterface, QStringLiteral("next"));
    next << load;
    // Parented to this, so a watcher whose reply never comes goes with the fake; deleteLater frees
    // each one once finished.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(next), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, load](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QString> reply = *call;
                {
                    std::lock_guard lock(m_mutex);
                    // A script whose caller has gone, or that a newer one replaced, stops, as KWin's would.
                    if (reply.isError() || generation != m_generation ||
                        reply.value() == QLatin1String(KWinReportReceiver::replacedReply))
                        return;
                    // A reply that is not a JSON array parses as empty, so nothing is queued, but
                    // polling still goes on.
                    const QJsonArray list = QJsonDocument::fromJson(reply.value().toUtf8()).array();
                    for (const auto& entry : list) {
                        const QJsonObject question = entry.toObject();
                        m_questions << QString::fromUtf8(
                            QJsonDocument(question).toJson(QJsonDocument::Compact));
                        // With windows [{"id":"w1"}], a question {"ask":"activate","target":"w1"}
                        // is answered "true" and target "w2" "false"; any other ask gets the whole
                        // list text.
                        QString text = m_windows;
                        if (question.value(QStringLiteral("ask")) == QStringLiteral("activate"))
                            text = m_windows.contains(QStringLiteral("\"%1\"").arg(
                                       question.value(QStringLiteral("target")).toString()))
                                       ? QStringLiteral("true")
                                       : QStringLiteral("false");
                        m_held.append({question.value(QStringLiteral("id")).toString(), text});
                    }
                }
                // This batch's answers are sent before the next poll, each under its question's
                // id.
                answerHeld();
                // The same generation and load carry on until an error, a newer generation or the
                // replaced reply ends the loop.
                poll(generation, load);
            });
}

void FakeKWin::answerHeld()
{
    QList<QPair<QString, QString>> answers;
    QString client;
    {
        std::lock_guard lock(m_mutex);
        if (m_holding)
            return;
        // Swapping under the lock and sending after it keeps D-Bus calls outside the mutex; while
        // held, batches pile up in m_held.
        answers.swap(m_held);
        client = m_client;
    }
    for (const auto& [id, text] : answers) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(client, reportPath, reportInterface, QStringLiteral("answer"));
        message << id << text;
        m_bus.send(message);
    }
}

} // namespace velquist::test
