#include "Platform/Linux/GnomeShellWindowSystem.h"

#include "Shared/Json.h"

#include <QDBusReply>
#include <algorithm>

namespace velquist {

namespace {

constexpr int callTimeout = 2000;

} // namespace

GnomeShellWindowSystem::GnomeShellWindowSystem(QDBusConnection bus, std::filesystem::path keyFile,
                                               QObject* parent)
    : CompositorWindowSystem(parent), m_link(std::move(bus), std::move(keyFile))
{
    connect(&m_link, &GnomeShellLink::presenceChanged, this, &GnomeShellWindowSystem::setPresent);
    connect(&m_link, &GnomeShellLink::changed, this, &GnomeShellWindowSystem::changed);
    m_present = m_link.isPresent();
}

void GnomeShellWindowSystem::setPresent(bool present)
{
    if (m_present.exchange(present) == present)
        return;
    Q_EMIT activeWindowChanged();
    Q_EMIT stackingChanged();
    Q_EMIT workAreasChanged();
}

void GnomeShellWindowSystem::changed(const QString& what)
{
    if (what == QLatin1String("active"))
        Q_EMIT activeWindowChanged();
    else if (what == QLatin1String("stacking"))
        Q_EMIT stackingChanged();
    else if (what == QLatin1String("workareas"))
        Q_EMIT workAreasChanged();
}

std::string GnomeShellWindowSystem::unreachableDesktop() const
{
    return m_present ? std::string() : std::string("GNOME");
}

std::vector<CompositorWindow> GnomeShellWindowSystem::snapshot(Flags) const
{
    if (!m_present || abandonSwitch()->isCancelled())
        return {};
    const QDBusReply<QString> reply = m_link.call(QStringLiteral("List"), {}, callTimeout);
    return reply.isValid() ? m_windows.read(reply.value().toStdString()) : std::vector<CompositorWindow>();
}

bool GnomeShellWindowSystem::activate(WindowId id)
{
    const auto compositorId = m_windows.compositorId(id);
    if (!m_present || !compositorId || abandonSwitch()->isCancelled())
        return false;
    const QDBusReply<bool> reply =
        m_link.call(QStringLiteral("Activate"), {QString::fromStdString(*compositorId)}, callTimeout);
    return reply.isValid() && reply.value();
}

std::optional<std::string> GnomeShellWindowSystem::busObjectPath(WindowId id) const
{
    for (CompositorWindow& window : snapshot(Flags::none)) {
        if (window.info.id == id && !window.gtkWindowObjectPath.empty())
            return std::move(window.gtkWindowObjectPath);
    }
    return std::nullopt;
}

std::vector<ScreenWorkArea> GnomeShellWindowSystem::workAreas() const
{
    std::vector<ScreenWorkArea> areas;
    if (!m_present || abandonSwitch()->isCancelled())
        return areas;
    const QDBusReply<QString> reply = m_link.call(QStringLiteral("WorkAreas"), {}, callTimeout);
    const auto list = reply.isValid() ? Json::parse(reply.value().toStdString()) : std::nullopt;
    if (!list || !list->is_array())
        return areas;
    for (const auto& entry : *list) {
        const auto get = [&entry](std::string_view key) {
            return static_cast<int>(std::clamp<double>(Json::number(entry, key).value_or(0), -1e6, 1e6));
        };
        const QRect screen(get("x"), get("y"), get("width"), get("height"));
        const QRect work(get("workX"), get("workY"), get("workWidth"), get("workHeight"));
        if (screen.isEmpty())
            continue;
        // A work area is never larger than its monitor.
        areas.push_back({screen, work.intersected(screen)});
    }
    return areas;
}

} // namespace velquist
