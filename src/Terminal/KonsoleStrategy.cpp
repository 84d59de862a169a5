/*
 * Focuses a konsole tab over the session bus. `tab` reads the service, window path and session
 * number from the session's environment. `focus` asks that window to make the session current,
 * then reads back the current session to confirm it.
 */
#include "Terminal/KonsoleStrategy.h"

#include "Core/Session.h"
#include "Platform/SessionBus.h"
#include "Platform/WorkerTask.h"
#include "Shared/TerminalCatalog.h"
#include "Terminal/BusNames.h"
#include "Terminal/Tmux.h"

#include <charconv>

namespace velquist {

namespace {

constexpr std::string_view sessionsPrefix = "/Sessions/";

} // namespace

KonsoleStrategy::KonsoleStrategy(TerminalTools tools) : m_tools(std::move(tools)) {}

std::optional<KonsoleStrategy::Tab> KonsoleStrategy::tab(const Session& session)
{
    Tab tab{terminalVariable(session.terminal.env, TerminalCatalog::konsoleService),
            terminalVariable(session.terminal.env, TerminalCatalog::konsoleWindow)};
    const std::string path = terminalVariable(session.terminal.env, TerminalCatalog::konsoleSession);
    // Besides malformed names, the root path "/" is refused as a window.
    if (!BusNames::isBusName(tab.service) || !BusNames::isObjectPath(tab.window) || tab.window == "/" ||
        !path.starts_with(sessionsPrefix))
        return std::nullopt;
    const std::string_view number = std::string_view(path).substr(sessionsPrefix.size());
    // The number must fill the whole rest of the path. "/Sessions/3" gives 3, while "/Sessions/",
    // "/Sessions/3a" and "/Sessions/0" give none.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), tab.session);
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || tab.session < 1)
        return std::nullopt;
    return tab;
}

void KonsoleStrategy::focus(const Session& session, const RunningApp&, QObject* context, Done done)
{
    const auto target = tab(session);
    // Without a bus connection there is nothing to call, so this fails without a worker.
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
            // When the request itself fails, no confirmation is asked for.
            if (!call("setCurrentSession", {target.session}))
                return false;
            const auto current = call("currentSession", {});
            // This is true only for a reply of exactly one value equal to the requested number, so
            // a window that ignored the request counts as a failure.
            return current && current->size() == 1 && current->front().toInt() == target.session;
        },
        std::move(done));
}

} // namespace velquist
