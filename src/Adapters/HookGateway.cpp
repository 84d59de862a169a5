/*
 * Routes what the hook socket server delivers to the adapter registered under each event's engine,
 * and owns both the server and the adapters. start builds the server with callbacks into this
 * gateway. Plain events go to the adapter's apply, and a false return is counted as set aside.
 * Requests that wait for a decision go to the adapter's receive, or are closed when no adapter
 * matches. stop reports the intake tally, then shuts the server down before stopping and dropping
 * the adapters.
 */
#include "Adapters/HookGateway.h"

#include "Adapters/HookAdapter.h"
#include "Ingestion/HookSocketServer.h"
#include "Ingestion/PendingDecision.h"
#include "Shared/Log.h"

#include <cstdio>

namespace velquist {

HookGateway::HookGateway(Scheduler& scheduler, const Clock& clock, std::filesystem::path socketPath,
                         HookServerLimits limits, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_clock(clock), m_socketPath(std::move(socketPath)),
      m_limits(limits)
{
}

HookGateway::~HookGateway()
{
    // The server goes first, so nothing is delivered to adapters being destroyed.
    m_server.reset();
    m_adapters.clear();
}

HookAdapter& HookGateway::addAdapter(std::unique_ptr<HookAdapter> adapter)
{
    // The key is read before the move empties `adapter`; assigning into an occupied slot destroys
    // the earlier adapter for that namespace.
    auto& slot = m_adapters[adapter->engine().idNamespace];
    slot = std::move(adapter);
    return *slot;
}

HookAdapter* HookGateway::adapter(const std::string& engine) const
{
    const auto found = m_adapters.find(engine);
    return found == m_adapters.end() ? nullptr : found->second.get();
}

void HookGateway::start()
{
    // The server lives inside the gateway, so its callbacks never outlive it.
    auto server = std::make_unique<HookSocketServer>(
        m_scheduler, m_clock, [this](const HookEvent& event) { deliverEvent(event); },
        [this](std::shared_ptr<PendingDecision> decision) { deliverDecision(std::move(decision)); },
        m_socketPath, m_limits);
    // Started before it replaces m_server, so a throw from start leaves any earlier server in
    // place.
    server->start();
    m_server = std::move(server);
}

void HookGateway::stop()
{
    if (m_server) {
        // One line on the way out, for whoever measures the intake.
        const HookIntakeQueue::Tally tally = m_server->queue().tally();
        // handedOut also counts the set-aside events, so they are subtracted: 10 handed out with 2
        // set aside prints 8 handled.
        if (tally.handedOut + tally.merged + tally.refused > 0)
            std::fprintf(stderr,
                         "velquist: hook intake: %llu events handled, %llu merged into later ones, %llu "
                         "dropped, %llu set aside for sessions that went for want of room\n",
                         static_cast<unsigned long long>(tally.handedOut - m_setAside),
                         static_cast<unsigned long long>(tally.merged),
                         static_cast<unsigned long long>(tally.refused), m_setAside);
        m_server->stop();
        m_server.reset();
    }
    for (auto& [engine, adapter] : m_adapters)
        adapter->stop();
    m_adapters.clear();
}

bool HookGateway::isListening() const
{
    return m_server && m_server->isListening();
}

void HookGateway::deliverEvent(const HookEvent& event)
{
    if (HookAdapter* target = adapter(event.engine)) {
        // A false return means the event's session had gone for want of room; it is counted for
        // the tally in stop.
        if (!target->apply(event))
            ++m_setAside;
        return;
    }
    Log::debug("hook", "no adapter for engine " + event.engine + "; event dropped");
}

void HookGateway::deliverDecision(std::shared_ptr<PendingDecision> decision)
{
    if (HookAdapter* target = adapter(decision->event().engine)) {
        target->receive(std::move(decision));
        return;
    }
    Log::debug("hook", "no adapter for engine " + decision->event().engine + "; decision passed back");
    // Closed at once so the hook client falls back instead of waiting out its timeout.
    decision->close();
}

} // namespace velquist
