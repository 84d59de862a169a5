#pragma once

#include <QObject>
#include <QString>
#include <concepts>
#include <initializer_list>
#include <set>
#include <string>

namespace velquist {

class UserDefaults;

// One entry of the settings table (`StoredSettings::hidesWhenIdle`, ...) for a watch: the entry, not
// its key's spelling, so a mistyped name fails to compile.
struct WatchedSetting
{
    template <typename Entry>
    requires std::convertible_to<decltype(Entry::key), const char*> WatchedSetting(const Entry& entry)
        : key(entry.key)
    {
    }
    std::string key;
};

// Tells the main thread when one of a few settings changes, whichever thread changed it: the one way
// an object follows a setting. The object holds the watch (as its child) and connects `changed`.
class DefaultsWatch final : public QObject
{
    Q_OBJECT

  public:
    DefaultsWatch(UserDefaults& defaults, std::initializer_list<WatchedSetting> settings,
                  QObject* parent = nullptr);
    ~DefaultsWatch() override;

  Q_SIGNALS:
    // On the main thread, after the value under `key` changed.
    void changed(const QString& key);

  private:
    UserDefaults& m_defaults;
    int m_token = 0;
};

} // namespace velquist
