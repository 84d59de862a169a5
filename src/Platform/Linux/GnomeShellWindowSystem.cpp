#include "Platform/Linux/GnomeShellWindowSystem.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>

namespace velquist {

namespace {

constexpr int callTimeout = 2000;

} // namespace

GnomeShellWindowSystem::GnomeShellWindowSystem(QDBusConnection bus, QObject* parent)
    : CompositorWindowSystem(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    const QString name = QString::fromLatin1(service);
    auto* watcher = new QDBusServiceWatcher(
        name, m_bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
        this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { setPresent(true); });
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setPresent(false); });
    m_bus.connect(name, QString::fromLatin1(path), QString::fromLatin1(interface), QStringLiteral("Changed"),
                  this, SLOT(changed(QString)));
    m_present = m_bus.interface() && m_bus.interface()->isServiceRegistered(name);
}

void GnomeShellWindowSystem::setPresent(bool present)
{
    if (m_present.exchange(present) == present)
        return;
    Q_EMIT activeWindowChanged();
    Q_EMIT stackingChanged();
}

void GnomeShellWindowSystem::changed(const QString& what)
{
    if (what == QLatin1String("active"))
        Q_EMIT activeWindowChanged();
    else if (what == QLatin1String("stacking"))
        Q_EMIT stackingChanged();
}

std::string GnomeShellWindowSystem::unreachableDesktop() const
{
    return m_present ? std::string() : std::string("GNOME");
}

std::vector<CompositorWindow> GnomeShellWindowSystem::snapshot(Flags) const
{
    if (!m_present || abandonSwitch()->isCancelled())
        return {};
    const QDBusReply<QString> reply =
        m_bus.call(QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                  QString::fromLatin1(interface), QStringLiteral("List")),
                   QDBus::Block, callTimeout);
    return reply.isValid() ? m_windows.read(reply.value().toStdString()) : std::vector<CompositorWindow>();
}

bool GnomeShellWindowSystem::activate(WindowId id)
{
    const auto compositorId = m_windows.compositorId(id);
    if (!m_present || !compositorId || abandonSwitch()->isCancelled())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                       QString::fromLatin1(interface), QStringLiteral("Activate"));
    call << QString::fromStdString(*compositorId);
    const QDBusReply<bool> reply = m_bus.call(call, QDBus::Block, callTimeout);
    return reply.isValid() && reply.value();
}

} // namespace velquist
