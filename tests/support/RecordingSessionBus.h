/*
 * Stands in for the session bus: each call is recorded, then answered by the test's responder
 * while connected, and with nothing otherwise. One mutex guards the call list and the responder.
 * The responder runs while that lock is held, so it must not call `respond` or `calls`.
 */
#pragma once

#include "Platform/SessionBus.h"

#include <functional>
#include <mutex>
#include <vector>

namespace velquist::test {

// A session bus that notes every call and answers as the test says (by default: not at all).
class RecordingSessionBus final : public SessionBus
{
  public:
    using Responder = std::function<std::optional<QVariantList>(const BusCall&)>;

    void respond(Responder responder)
    {
        std::lock_guard lock(m_mutex);
        m_responder = std::move(responder);
    }
    std::vector<BusCall> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void setConnected(bool connected) { m_connected = connected; }

    bool isConnected() const override { return m_connected; }
    std::optional<QVariantList> call(const BusCall& call) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
        // A call made while disconnected is still recorded.
        return m_connected && m_responder ? m_responder(call) : std::nullopt;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<BusCall> m_calls;
    Responder m_responder;
    bool m_connected = true;
};

} // namespace velquist::test
