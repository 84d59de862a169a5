#pragma once

#include "Platform/SessionBus.h"

#include <QDBusConnection>

namespace velquist {

// The session bus through Qt D-Bus; calls from any thread.
class QtSessionBus final : public SessionBus
{
  public:
    explicit QtSessionBus(QDBusConnection connection = QDBusConnection::sessionBus());

    bool isConnected() const override;
    std::optional<QVariantList> call(const BusCall& call) override;

  private:
    QDBusConnection m_connection;
};

} // namespace velquist
