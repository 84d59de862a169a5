/*
 * Exposes the extension's window list, activation and work areas, all gated on `m_present`, which
 * follows the link's `presenceChanged`. Listing and activating block on the bus for at most
 * `callTimeout`. Work areas are fetched without waiting: at construction, on each return of the
 * extension and on each "workareas" change. They are kept under a mutex, so any thread can read
 * them without waiting.
 */
#include "Platform/Linux/GnomeShellWindowSystem.h"

#include "Platform/Linux/FollowedWorkAreas.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <algorithm>

namespace velquist {

namespace {

// Milliseconds passed to `GnomeShellLink::call`.
constexpr int callTimeout = 2000;

} // namespace

GnomeShellWindowSystem::GnomeShellWindowSystem(QDBusConnection bus, std::filesystem::path keyFile,
                                               QObject* parent)
    : CompositorWindowSystem(parent), m_link(std::move(bus), std::move(keyFile))
{
    connect(&m_link, &GnomeShellLink::presenceChanged, this, &GnomeShellWindowSystem::setPresent);
    connect(&m_link, &GnomeShellLink::changed, this, &GnomeShellWindowSystem::changed);
    m_present = m_link.isPresent();
    readWorkAreasLater();
}

void GnomeShellWindowSystem::setPresent(bool present)
{
    // `exchange` turns a repeated report of the same presence into a no-op.
    if (m_present.exchange(present) == present)
        return;
    Q_EMIT activeWindowChanged();
    Q_EMIT stackingChanged();
    if (present)
        readWorkAreasLater();
    else
        setWorkAreas({});
}

void GnomeShellWindowSystem::changed(const QString& what)
{
    if (what == QLatin1String("active"))
        Q_EMIT activeWindowChanged();
    else if (what == QLatin1String("stacking"))
        Q_EMIT stackingChanged();
    else if (what == QLatin1String("workareas"))
        readWorkAreasLater();
}

std::string GnomeShellWindowSystem::unreachableDesktop() const
{
    return m_present ? std::string() : std::string("GNOME");
}

std::optional<std::vector<CompositorWindow>> GnomeShellWindowSystem::snapshot(Flags) const
{
    if (!m_present || abandonSwitch()->isCancelled())
        return std::nullopt;
    const QDBusReply<QString> reply = m_link.call(QStringLiteral("List"), {}, callTimeout);
    // An error reply, including the link's own refusal or a timeout, gives none.
    return reply.isValid() ? m_windows.read(reply.value().toStdString()) : std::nullopt;
}

bool GnomeShellWindowSystem::activate(WindowId id)
{
    // The compositor's id is looked up first; an id `m_windows` does not know gives false.
    const auto compositorId = m_windows.compositorId(id);
    if (!m_present || !compositorId || abandonSwitch()->isCancelled())
        return false;
    const QDBusReply<bool> reply =
        m_link.call(QStringLiteral("Activate"), {QString::fromStdString(*compositorId)}, callTimeout);
    return reply.isValid() && reply.value();
}

std::vector<WorkArea> GnomeShellWindowSystem::workAreas() const
{
    std::lock_guard lock(m_areasMutex);
    return m_workAreas;
}

void GnomeShellWindowSystem::readWorkAreasLater()
{
    const auto pending = m_link.callLater(QStringLiteral("WorkAreas"), {});
    if (!pending)
        return;
    auto* watcher = new QDBusPendingCallWatcher(*pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // `deleteLater` defers deletion to the event loop, so reading the reply afterwards is
        // still valid.
        const QDBusPendingReply<QString> reply = *call;
        // An answer that comes after the extension went is of no use.
        if (reply.isValid() && m_present)
            setWorkAreas(FollowedWorkAreas::fromList(reply.value().toStdString()));
    });
}

void GnomeShellWindowSystem::setChangeHandler(std::function<void()> handler)
{
    m_workAreasHandler = std::move(handler);
}

void GnomeShellWindowSystem::setWorkAreas(std::vector<WorkArea> areas)
{
    {
        std::lock_guard lock(m_areasMutex);
        // An identical answer returns before emitting, so repeated equal readings notify nobody.
        if (areas == m_workAreas)
            return;
        m_workAreas = std::move(areas);
    }
    // Emitted after the lock is released, so handlers may call `workAreas` without deadlocking.
    Q_EMIT workAreasChanged();
    if (m_workAreasHandler)
        m_workAreasHandler();
}

} // namespace velquist
