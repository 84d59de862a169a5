#pragma once

// What the desktop tests under GNOME Shell on X11 share: the top bar's work area and leaving the
// overview GNOME starts in.

#include "support/HeadlessDesktop.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <cstdint>
#include <optional>
#include <string>

namespace velquist::test {

// The top of the screen's work area as the desktop publishes it, or none before it has.
inline std::optional<int> workAreaTop(XServer& x)
{
    const std::string value = x.property(x.root(), x.atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    if (value.size() < 16)
        return std::nullopt;
    return int(reinterpret_cast<const std::uint32_t*>(value.data())[1]);
}

// GNOME starts in its overview, which takes the pointer everywhere and shows no ordinary windows; a
// user leaves it first. True once the shell says it has. Plain property calls: a QDBusInterface
// would leave the shell's introspected interfaces in Qt's cache past the connection's end, which the
// leak checker reports.
inline bool leaveGnomeOverview(HeadlessDesktop& desktop)
{
    QDBusConnection bus = desktop.bus(QStringLiteral("velquist-overview"));
    const auto overview = [&](const QString& method, QList<QVariant> arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.freedesktop.DBus.Properties"), method);
        call.setArguments(
            QList<QVariant>{QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive")} + arguments);
        return bus.call(call);
    };
    overview(QStringLiteral("Set"), {QVariant::fromValue(QDBusVariant(false))});
    return waitUntil([&] {
        const QDBusMessage reply = overview(QStringLiteral("Get"), {});
        return reply.type() == QDBusMessage::ReplyMessage &&
               !reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    });
}

} // namespace velquist::test
