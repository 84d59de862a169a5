/*
 * Starts a session dbus-daemon as a child of the test, reads the bus address it prints, and stops
 * it again; alongside are the fake desktop services that answer, refuse or announce over that bus.
 * The bus remembers each connection name it hands out, so its destructor can drop those
 * connections before it kills the daemon. The fake portals send their error replies on their own
 * `connection` member, which the test must set to the connection they are registered on.
 */
#include "support/PrivateBus.h"

#include <QDBusMessage>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace velquist::test {

PrivateBus::PrivateBus()
{
    int fds[2];
    // Without the daemon or a pipe, `m_pid` stays -1 and the address stays empty, so `isRunning()`
    // is false and the destructor kills nothing.
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0 || ::pipe(fds) != 0)
        return;
    // Made before the fork: the child of a process with threads must not allocate.
    const std::string print = "--print-address=" + std::to_string(fds[1]);
    m_pid = ::fork();
    // In the child, stderr goes to /dev/null so the daemon's chatter stays out of test output; 127
    // is the exit code when the exec itself fails.
    if (m_pid == 0) {
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", print.c_str(),
                nullptr);
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string address;
    char buffer[512];
    pollfd ready{fds[0], POLLIN, 0};
    // The daemon writes its address as one line, such as "unix:path=…,guid=…\n". Reading stops at
    // the first newline, after 20 seconds with nothing to read, at end of file or on a read error.
    while (address.find('\n') == std::string::npos && ::poll(&ready, 1, 20000) == 1) {
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        address.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    // Only a full line counts: a partial address is dropped, which leaves the bus not running.
    if (const auto end = address.find('\n'); end != std::string::npos)
        m_address = QString::fromStdString(address.substr(0, end));
}

PrivateBus::~PrivateBus()
{
    // Connections are dropped first, while the daemon they talk to still exists.
    for (const QString& name : m_names)
        QDBusConnection::disconnectFromBus(name);
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

QDBusConnection PrivateBus::connect(const QString& name) const
{
    // The name is kept so the destructor can disconnect it; `m_names` is mutable because `connect`
    // is const.
    m_names << name;
    return QDBusConnection::connectToBus(m_address, name);
}

void FakeLoginSession::setLocked(QDBusConnection& bus, bool value)
{
    locked = value;
    QDBusMessage signal = QDBusMessage::createSignal(FakeLoginManager::sessionPath(),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The PropertiesChanged arguments are the interface, the changed properties and the list of
    // invalidated ones, which is empty here.
    signal << QStringLiteral("org.freedesktop.login1.Session")
           << QVariantMap{{QStringLiteral("LockedHint"), value}} << QStringList{};
    bus.send(signal);
}

QDBusVariant FakeSettingsPortal::ReadOne(const QString& group, const QString& key,
                                         const QDBusMessage& message)
{
    asked << QStringLiteral("ReadOne ") + group + ' ' + key;
    // An old portal has no ReadOne, so the caller sees UnknownMethod, as it would from a real
    // portal of that age.
    if (oldPortal)
        return refuse(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    if (!value.isValid())
        return refuse(message, QStringLiteral("org.freedesktop.portal.Error.NotFound"));
    return QDBusVariant(value);
}

QDBusVariant FakeSettingsPortal::Read(const QString& group, const QString& key, const QDBusMessage& message)
{
    asked << QStringLiteral("Read ") + group + ' ' + key;
    if (!value.isValid())
        return refuse(message, QStringLiteral("org.freedesktop.portal.Error.NotFound"));
    // The older call wraps the value in one more variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
}

QDBusVariant FakeSettingsPortal::refuse(const QDBusMessage& message, const QString& error)
{
    // A delayed reply stops Qt from also sending the empty return value, so the error sent by hand
    // is the caller's only answer.
    message.setDelayedReply(true);
    connection.send(message.createErrorReply(error, QStringLiteral("refused")));
    return {};
}

void FakeSettingsPortal::change(QDBusConnection& bus, const QVariant& newValue)
{
    value = newValue;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations")
           << QVariant::fromValue(QDBusVariant(newValue));
    bus.send(signal);
}

} // namespace velquist::test

namespace velquist::test {

QDBusObjectPath FakeOpenUriPortal::OpenURI(const QString&, const QString& uri, const QVariantMap&,
                                           const QDBusMessage& message)
{
    // Refusing follows the same pattern as `FakeSettingsPortal::refuse`: the reply is delayed,
    // then an error is sent on `connection`.
    if (refuse) {
        message.setDelayedReply(true);
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotAllowed"),
                                                 QStringLiteral("refused")));
        return {};
    }
    opened << uri;
    // Every accepted URI gets the same request path.
    return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t"));
}

} // namespace velquist::test
