/*
 * Tracks whether the extension's bus name is held by the same connection as GNOME Shell's name,
 * and builds calls to that connection carrying the key read from the key file. The constructor
 * watches both names and the `Changed` signal, then checks once. Each owner change re-runs
 * `check`, which stores the trusted unique name under the mutex. Both `call` and `callLater` go
 * through `message`, so no call is made while no trusted name is known or the key file yields
 * nothing.
 */
#include "Platform/Linux/GnomeShellLink.h"

#include "Shared/Log.h"
#include "Shared/LogOutput.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace velquist {

namespace {

// Upper bound on the key read; a longer file is cut to its first 256 bytes.
constexpr std::size_t maxKeyBytes = 256;

QDBusMessage failure(const QString& why)
{
    return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Failed"), why);
}

} // namespace

std::filesystem::path GnomeShellLink::defaultKeyFile()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A missing or relative XDG_RUNTIME_DIR gives an empty path. `message` cannot open that path,
    // so every call is refused.
    if (!runtime || *runtime != '/')
        return {};
    return std::filesystem::path(runtime) / "velquist/gnome-shell-key";
}

GnomeShellLink::GnomeShellLink(QDBusConnection bus, std::filesystem::path keyFile, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_keyFile(std::move(keyFile))
{
    // Without a connection nothing is watched and `m_shell` stays empty, so the link never reports
    // itself present.
    if (!m_bus.isConnected())
        return;
    auto* watcher = new QDBusServiceWatcher(this);
    watcher->setConnection(m_bus);
    watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    watcher->setWatchedServices({QString::fromLatin1(service), QString::fromLatin1(shellService)});
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { check(); });
    // Any sender's signal is received here; `heard` passes on only those from the trusted
    // connection.
    m_bus.connect(QString(), QString::fromLatin1(path), QString::fromLatin1(interface),
                  QStringLiteral("Changed"), this, SLOT(heard(QString, QDBusMessage)));
    check();
}

QString GnomeShellLink::owner(const QString& name) const
{
    const QDBusReply<QString> reply = m_bus.interface()->serviceOwner(name);
    // An error reply, such as for a name with no owner, gives an empty name, which counts as not
    // held.
    return reply.isValid() ? reply.value() : QString();
}

void GnomeShellLink::check()
{
    const QString extension = owner(QString::fromLatin1(service));
    const QString shell = owner(QString::fromLatin1(shellService));
    // Example: the extension's name held by ":1.40" and the shell's by ":1.12" gives an empty
    // trusted name.
    const QString trusted = !extension.isEmpty() && extension == shell ? shell : QString();
    // `m_refused` limits the warning to once per refused holder instead of once per owner change.
    if (!extension.isEmpty() && trusted.isEmpty() && extension != m_refused) {
        m_refused = extension;
        Log::warning("windows", "the bus name " + std::string(service) + " is held by " +
                                    extension.toStdString() +
                                    ", which is not GNOME Shell: its windows are not asked for or trusted");
    }
    bool changedPresence = false;
    {
        std::lock_guard lock(m_mutex);
        // Compares presence rather than the name, so the shell moving to a new connection updates
        // `m_shell` without a signal.
        changedPresence = m_shell.isEmpty() != trusted.isEmpty();
        m_shell = trusted;
    }
    // Emitted after the lock is released, so a slot may call `isPresent` without deadlocking on
    // the non-recursive mutex.
    if (changedPresence)
        Q_EMIT presenceChanged(!trusted.isEmpty());
}

bool GnomeShellLink::isPresent() const
{
    std::lock_guard lock(m_mutex);
    return !m_shell.isEmpty();
}

bool GnomeShellLink::isShell(const QString& sender) const
{
    std::lock_guard lock(m_mutex);
    return !m_shell.isEmpty() && sender == m_shell;
}

void GnomeShellLink::heard(const QString& what, const QDBusMessage& message)
{
    if (isShell(message.service()))
        Q_EMIT changed(what);
}

std::optional<QDBusMessage> GnomeShellLink::message(const QString& method,
                                                    const QList<QVariant>& arguments) const
{
    QString shell;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock, so the file read and message building run without holding it.
        shell = m_shell;
    }
    if (shell.isEmpty())
        return std::nullopt;
    // Read at every call: the extension writes a new key each time it is enabled.
    std::ifstream file(m_keyFile, std::ios::binary);
    std::string key(maxKeyBytes, '\0');
    file.read(key.data(), static_cast<std::streamsize>(key.size()));
    // `gcount` is the number of bytes actually read, so a short file shrinks the key to its
    // length; a file that cannot be opened gives 0.
    key.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    if (key.empty()) {
        Log::debug("windows", "the GNOME Shell extension's key cannot be read from " + m_keyFile.string());
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(shell, QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), method);
    QList<QVariant> withKey{QString::fromStdString(key)};
    withKey.append(arguments);
    call.setArguments(withKey);
    return call;
}

QDBusMessage GnomeShellLink::call(const QString& method, const QList<QVariant>& arguments, int timeout) const
{
    const auto call = message(method, arguments);
    if (!call)
        return failure(QStringLiteral("GNOME Shell does not offer the extension, or its key is unreadable"));
    return m_bus.call(*call, QDBus::Block, timeout);
}

std::optional<QDBusPendingCall> GnomeShellLink::callLater(const QString& method,
                                                          const QList<QVariant>& arguments) const
{
    const auto call = message(method, arguments);
    if (!call)
        return std::nullopt;
    return m_bus.asyncCall(*call);
}

} // namespace velquist
