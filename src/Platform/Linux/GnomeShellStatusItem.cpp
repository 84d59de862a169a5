/*
 * Publishes the status menu as JSON to the extension and exports `Activate` at `path` for the
 * extension's choices. `show` serializes the entries and sends them only when the text differs
 * from the last. `send` also runs whenever the link reports the extension present again, so the
 * last item is shown again after the extension returns. `hide` clears the stored item and asks the
 * extension to drop it.
 */
#include "Platform/Linux/GnomeShellStatusItem.h"

#include "Shared/Json.h"
#include "Shared/Log.h"
#include "Shared/LogOutput.h"

#include <QDBusPendingCallWatcher>
#include <nlohmann/json.hpp>

namespace velquist {

GnomeShellStatusItem::GnomeShellStatusItem(QDBusConnection bus, std::filesystem::path keyFile,
                                           QObject* parent)
    : ShellStatusItem(parent), m_link(std::move(bus), std::move(keyFile))
{
    if (!m_link.bus().isConnected())
        return;
    // Only scriptable slots, here `Activate`, are exported. If the path cannot be taken,
    // `isAvailable` is false and `send` never calls.
    m_registered =
        m_link.bus().registerObject(QString::fromLatin1(path), this, QDBusConnection::ExportScriptableSlots);
    if (!m_registered)
        Log::debug("tray", "cannot take the D-Bus path for the top bar's status menu");
    connect(&m_link, &GnomeShellLink::presenceChanged, this, [this](bool present) {
        if (present)
            send();
    });
}

GnomeShellStatusItem::~GnomeShellStatusItem()
{
    if (m_registered)
        m_link.bus().unregisterObject(QString::fromLatin1(path));
}

void GnomeShellStatusItem::show(const QString& iconName, const std::vector<Entry>& entries)
{
    nlohmann::json list = nlohmann::json::array();
    for (const Entry& entry : entries) {
        if (entry.separator) {
            list.push_back({{"separator", true}});
            continue;
        }
        nlohmann::json item{
            {"id", entry.id.toStdString()}, {"label", entry.label.toStdString()}, {"enabled", entry.enabled}};
        if (entry.checked)
            item["checked"] = *entry.checked;
        list.push_back(std::move(item));
    }
    const QString item = QString::fromStdString(
        Json::dump(nlohmann::json{{"icon", iconName.toStdString()}, {"entries", std::move(list)}}));
    // Comparing the serialized text avoids a D-Bus call when nothing shown has changed.
    if (item == m_item)
        return;
    m_item = item;
    send();
}

void GnomeShellStatusItem::hide()
{
    // Hiding twice sends `HideStatusItem` only once; its result is not watched.
    if (m_item.isEmpty())
        return;
    m_item.clear();
    m_link.callLater(QStringLiteral("HideStatusItem"), {});
}

void GnomeShellStatusItem::send()
{
    if (m_item.isEmpty() || !m_registered || !m_link.isPresent())
        return;
    const auto pending = m_link.callLater(QStringLiteral("ShowStatusItem"), {m_item});
    if (!pending)
        return;
    // The watcher is parented to this object and deletes itself after logging any error.
    auto* watcher = new QDBusPendingCallWatcher(*pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* call) {
        if (call->isError())
            Log::warning("tray", "GNOME Shell did not show the status item in its top bar: " +
                                     call->error().message().toStdString());
        call->deleteLater();
    });
}

void GnomeShellStatusItem::Activate(const QString& id, const QDBusMessage& message)
{
    if (!m_link.isShell(message.service())) {
        Log::warning("tray", "refused a status menu choice from " + message.service().toStdString() +
                                 ", which is not GNOME Shell");
        // A delayed reply stops Qt from sending its own automatic reply, so only the error below
        // goes back.
        message.setDelayedReply(true);
        m_link.bus().send(message.createErrorReply(QDBusError::AccessDenied,
                                                   QStringLiteral("only GNOME Shell may choose here")));
        return;
    }
    Q_EMIT activated(id);
}

} // namespace velquist
