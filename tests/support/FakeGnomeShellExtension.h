#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <mutex>

namespace velquist::test {

// Our GNOME Shell extension's D-Bus object as the shell offers it: the recorded window list, and
// an activation granted when its id is listed. Thread-safe.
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
    QStringList activated() const
    {
        std::lock_guard lock(m_mutex);
        return m_activated;
    }

  public Q_SLOTS:
    QString List()
    {
        std::lock_guard lock(m_mutex);
        return m_windows;
    }
    bool Activate(const QString& id)
    {
        std::lock_guard lock(m_mutex);
        m_activated << id;
        return m_windows.contains(QStringLiteral("\"%1\"").arg(id));
    }

  Q_SIGNALS:
    void Changed(const QString& what);

  private:
    mutable std::mutex m_mutex;
    QString m_windows = QStringLiteral("[]");
    QStringList m_activated;
};

} // namespace velquist::test
