#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace velquist {

// A status item the desktop's own shell draws in its top bar (GNOME Shell, through our extension),
// for a desktop where no tray shows the tray icon: an icon and a menu of plain entries, whose
// choice comes back as `activated`. Main thread.
class ShellStatusItem : public QObject
{
    Q_OBJECT

  public:
    struct Entry
    {
        // Sent back with `activated` when the entry is chosen.
        QString id;
        QString label;
        bool enabled = true;
        // A check mark shown or not; none: the entry is not checkable.
        std::optional<bool> checked;
        // A line between groups (the other fields are unused).
        bool separator = false;

        bool operator==(const Entry&) const = default;
    };

    using QObject::QObject;
    ~ShellStatusItem() override = default;

    // Whether the shell can show an item now or later in this session.
    virtual bool isAvailable() const = 0;
    // Shows the item with the theme icon `iconName` and `entries`, replacing what it showed; kept
    // (and shown again when the shell comes back) until `hide`.
    virtual void show(const QString& iconName, const std::vector<Entry>& entries) = 0;
    virtual void hide() = 0;

  Q_SIGNALS:
    // The entry `id` was chosen in the shell's menu.
    void activated(const QString& id);
};

} // namespace velquist
