#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <mutex>

namespace velquist::test {

// Our GNOME Shell extension's D-Bus object as the shell offers it: the recorded window list and
// work areas, and an activation granted when its id is listed. Notes the key each call carried.
// Thread-safe.
class FakeGnomeShellExtension final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velquist.Windows")

  public:
    void setWindows(QString json)
    {
        std::lock_guard lock(m_mutex);
        m_windows = std::move(json);
    }
    void setWorkAreas(QString json)
    {
        std::lock_guard lock(m_mutex);
        m_workAreas = std::move(json);
    }
    QStringList activated() const
    {
        std::lock_guard lock(m_mutex);
        return m_activated;
    }
    QStringList keys() const
    {
        std::lock_guard lock(m_mutex);
        return m_keys;
    }

  public Q_SLOTS:
    QString List(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        m_keys << key;
        return m_windows;
    }
    bool Activate(const QString& key, const QString& id)
    {
        std::lock_guard lock(m_mutex);
        m_keys << key;
        m_activated << id;
        return m_windows.contains(QStringLiteral("\"%1\"").arg(id));
    }
    QString WorkAreas(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        m_keys << key;
        return m_workAreas;
    }

  Q_SIGNALS:
    void Changed(const QString& what);

  private:
    mutable std::mutex m_mutex;
    QString m_windows = QStringLiteral("[]");
    QString m_workAreas = QStringLiteral("[]");
    QStringList m_activated;
    QStringList m_keys;
};

} // namespace velquist::test
