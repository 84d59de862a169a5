#pragma once

#include "Platform/Linux/GnomeShellLink.h"
#include "Platform/ShellStatusItem.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <filesystem>

namespace velquist {

// The status item drawn by our GNOME Shell extension in the top bar (`ShowStatusItem`): the
// extension sends each chosen entry back with `Activate(id)` on `path`, which is taken only from
// GNOME Shell's own connection. The extension drops the item when we leave the bus; it is shown
// again whenever the extension comes back.
class GnomeShellStatusItem final : public ShellStatusItem
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velquist.StatusMenu")

  public:
    static constexpr const char* path = "/org/velquist/StatusMenu";

    explicit GnomeShellStatusItem(QDBusConnection bus,
                                  std::filesystem::path keyFile = GnomeShellLink::defaultKeyFile(),
                                  QObject* parent = nullptr);
    ~GnomeShellStatusItem() override;

    bool isAvailable() const override { return m_registered; }
    void show(const QString& iconName, const std::vector<Entry>& entries) override;
    void hide() override;

  public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QString& id, const QDBusMessage& message);

  private:
    void send();

    GnomeShellLink m_link;
    bool m_registered = false;
    // The item as last shown; empty while hidden.
    QString m_item;
};

} // namespace velquist
