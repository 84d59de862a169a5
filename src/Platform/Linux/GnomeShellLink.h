#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <filesystem>
#include <mutex>
#include <optional>

namespace velquist {

// The way to our GNOME Shell extension on the session bus, trusted only when it is GNOME Shell's:
// the extension's name (`org.velquist.Windows`) counts only while the connection that holds it is
// the one holding `org.gnome.Shell`, so a process that takes the name first is refused (with a log
// line) and never asked. Calls go to that connection's unique name, which no other process can
// ever hold, and carry the key the extension writes for the user alone, without which it answers
// nobody. The extension's `Changed` signal is passed on only from that connection. Main thread,
// except `call` and `isShell`, which any thread may use.
class GnomeShellLink final : public QObject
{
    Q_OBJECT

  public:
    static constexpr const char* service = "org.velquist.Windows";
    static constexpr const char* path = "/org/velquist/Windows";
    static constexpr const char* interface = "org.velquist.Windows";
    static constexpr const char* shellService = "org.gnome.Shell";

    // $XDG_RUNTIME_DIR/velquist/gnome-shell-key, where the extension keeps its key.
    static std::filesystem::path defaultKeyFile();

    GnomeShellLink(QDBusConnection bus, std::filesystem::path keyFile, QObject* parent = nullptr);

    // Whether GNOME Shell itself offers the extension now.
    bool isPresent() const;
    // Calls the extension's `method` with the key before `arguments`, waiting at most `timeout`
    // milliseconds; an error reply when the extension is not GNOME Shell's or the key is unreadable.
    QDBusMessage call(const QString& method, const QList<QVariant>& arguments, int timeout) const;
    // The same call, made without waiting; none when it cannot be made.
    std::optional<QDBusPendingCall> callLater(const QString& method, const QList<QVariant>& arguments) const;
    // Whether `sender` (a unique bus name) is GNOME Shell's connection.
    bool isShell(const QString& sender) const;
    QDBusConnection& bus() { return m_bus; }

  Q_SIGNALS:
    // The extension came or went (or the name's holder turned out not to be GNOME Shell).
    void presenceChanged(bool present);
    // The extension's `Changed` signal: "active", "stacking" or "workareas".
    void changed(const QString& what);

  private Q_SLOTS:
    void heard(const QString& what, const QDBusMessage& message);

  private:
    // The call to GNOME Shell's connection with the key; none when there is none or no key.
    std::optional<QDBusMessage> message(const QString& method, const QList<QVariant>& arguments) const;
    void check();
    QString owner(const QString& name) const;

    QDBusConnection m_bus;
    const std::filesystem::path m_keyFile;
    mutable std::mutex m_mutex;
    // GNOME Shell's unique name while it holds the extension's name; empty otherwise.
    QString m_shell;
    QString m_refused;
};

} // namespace velquist
