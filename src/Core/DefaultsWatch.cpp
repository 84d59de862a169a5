/*
 * Relays changes of the watched keys from the defaults store's observer, on whichever thread it
 * calls, to a `changed` signal on the main thread. The observer is registered in the constructor
 * and removed in the destructor.
 */
#include "Core/DefaultsWatch.h"

#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QPointer>

namespace velquist {

DefaultsWatch::DefaultsWatch(UserDefaults& defaults, std::initializer_list<WatchedSetting> settings,
                             QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    std::set<std::string> keys;
    for (const WatchedSetting& setting : settings)
        keys.insert(setting.key);
    // A guarded pointer, so a call delivered after the watch was deleted finds it null and emits
    // nothing.
    QPointer<DefaultsWatch> self(this);
    m_token = m_defaults.addObserver([self, keys = std::move(keys)](const std::string& key) {
        if (!keys.contains(key))
            return;
        // The pointer is only read on the main thread, where the watch is also deleted.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, name = QString::fromStdString(key)] {
                if (self)
                    Q_EMIT self->changed(name);
            },
            Qt::AutoConnection);
    });
}

DefaultsWatch::~DefaultsWatch()
{
    m_defaults.removeObserver(m_token);
}

} // namespace velquist
