#include "Terminal/KonsoleStrategy.h"

#include "Core/Session.h"
#include "Platform/SessionBus.h"
#include "Platform/WorkerTask.h"
#include "Shared/TerminalCatalog.h"
#include "Terminal/BusNames.h"

#include <charconv>

namespace velquist {

namespace {

constexpr std::string_view sessionsPrefix = "/Sessions/";

std::string variable(const Session& session, std::string_view name)
{
    const auto found = session.terminal.env.find(std::string(name));
    return found == session.terminal.env.end() ? std::string() : found->second;
}

} // namespace

KonsoleStrategy::KonsoleStrategy(TerminalTools tools) : m_tools(std::move(tools)) {}

std::optional<KonsoleStrategy::Tab> KonsoleStrategy::tab(const Session& session)
{
    Tab tab{variable(session, TerminalCatalog::konsoleService),
            variable(session, TerminalCatalog::konsoleWindow)};
    const std::string path = variable(session, TerminalCatalog::konsoleSession);
    if (!BusNames::isBusName(tab.service) || !BusNames::isObjectPath(tab.window) || tab.window == "/" ||
        !path.starts_with(sessionsPrefix))
        return std::nullopt;
    const std::string_view number = std::string_view(path).substr(sessionsPrefix.size());
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), tab.session);
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || tab.session < 1)
        return std::nullopt;
    return tab;
}

void KonsoleStrategy::focus(const Session& session, const RunningApp&, QObject* context, Done done)
{
    const auto target = tab(session);
    if (!target || !m_tools.bus) {
        done(false);
        return;
    }
    runOnWorker<bool>(
        context,
        [bus = m_tools.bus, target = *target] {
            const auto call = [&](const char* method, QVariantList arguments) {
                return bus->call(
                    {target.service, target.window, "org.kde.konsole.Window", method, std::move(arguments)});
            };
            if (!call("setCurrentSession", {target.session}))
                return false;
            const auto current = call("currentSession", {});
            return current && current->size() == 1 && current->front().toInt() == target.session;
        },
        std::move(done));
}

} // namespace velquist
