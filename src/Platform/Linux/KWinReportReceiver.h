#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

namespace velquist {

// Where the application's KWin script talks to it. The script asks for work with `next`, which
// is held open until there are questions (or a quiet while has passed, so the call never reaches
// D-Bus's time-out), answers each one with `answer` under the number it was given, and reports
// what changes with `changed`. Each load of the script carries its own number and sends it with
// `next`, so a call from a script that has gone is told apart from the current script's, and is
// told to stop asking. Every question has its own number, so answers cannot be mixed up however
// many callers ask at once. It lives on a thread of its own, so a caller that waits for an answer
// may be the main thread. Only KWin is listened to: a call from any other connection than the one
// holding KWin's bus name is refused, so no other process can take questions or forge answers.
class KWinReportReceiver final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velquist.KWinReport")

  public:
    static constexpr std::size_t maxReportBytes = 8u << 20;
    // How long a `next` with nothing to hand out is held before it is answered with no questions.
    static constexpr std::chrono::milliseconds quietPoll{15000};
    // What `next` answers a script that a later load replaced, in place of questions: it stops
    // asking. Were it told "no questions" instead, an earlier script still running (its KWin not
    // gone yet, or loaded twice) would ask again at once, round and round.
    static constexpr const char* replacedReply = "replaced";

    // Takes calls only from the holder of the bus name `compositor`.
    explicit KWinReportReceiver(QString compositor = QStringLiteral("org.kde.KWin"));

    // Hands `question` (an object; its "id" is filled in here) to the script and waits at most
    // `timeout` for the answer; none when it did not come in time or waiting was abandoned.
    std::optional<std::string> ask(nlohmann::json question, std::chrono::milliseconds timeout);
    // Ends every wait now and refuses later questions. Any thread.
    void abandon();
    // The script about to be loaded carries `load`: from now on only its `next` is given questions,
    // and those handed to an earlier script, which has gone and will not answer them, are put back
    // for it. Called before that script is loaded, so its first call is known. Any thread.
    void scriptReplaced(int load);

  public Q_SLOTS:
    // `load` is the calling script's number, as text: KWin passes a script's strings over D-Bus
    // as strings, whereas its numbers may come as doubles or integers.
    Q_SCRIPTABLE QString next(const QString& load);
    Q_SCRIPTABLE void answer(const QString& id, const QString& text);
    Q_SCRIPTABLE void changed(const QString& what);

  Q_SIGNALS:
    void activeWindowChanged();
    void stackingChanged();
    void workAreasChanged();

  private:
    // Whether the call being handled comes from the compositor; refuses it when not.
    bool fromCompositor();
    // The waiting questions as the script reads them; empties the queue into `m_handedOut`.
    QString takeQueued();
    // Gives the queue to a held `next`, if one is held. Called with `m_mutex` held.
    void handOverLocked();

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    bool m_abandoned = false;
    int m_load = 0;
    std::uint64_t m_nextId = 1;
    std::map<std::string, nlohmann::json> m_queued;
    std::map<std::string, nlohmann::json> m_handedOut;
    std::set<std::string> m_waiting;
    std::map<std::string, std::string> m_answers;
    std::optional<QDBusMessage> m_heldPoll;
    QDBusConnection m_connection{QString()};
    std::uint64_t m_pollSerial = 0;
    const QString m_compositor;
    // Unique names seen holding the compositor's name (never reused by another connection), and
    // those refused. Receiver thread only.
    std::set<QString> m_trusted;
    std::set<QString> m_refused;
};

} // namespace velquist
