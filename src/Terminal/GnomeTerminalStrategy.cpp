/*
 * Focuses a gnome-terminal tab by its screen object. The screen path from the session's variables
 * becomes a search-provider id. On a worker, each candidate server is first asked whether that
 * screen exists and then asked to activate it as a search result. A server that has the screen but
 * fails the activation sends the jump to the accessibility tree, with a setting as the remedy
 * should that fail too. A missing or malformed screen variable, or no bus, goes to the tree with
 * no remedy. `m_remedy` is reset on each focus.
 */
#include "Terminal/GnomeTerminalStrategy.h"

#include "Core/Session.h"
#include "Platform/SessionBus.h"
#include "Platform/WorkerTask.h"
#include "Shared/Log.h"
#include "Shared/TerminalCatalog.h"
#include "Terminal/BusNames.h"
#include "Terminal/Tmux.h"

#include <algorithm>

namespace velquist {

namespace {

constexpr std::string_view screenPrefix = "/org/gnome/Terminal/screen/";

} // namespace

// `m_tools` is declared before `m_tree`, so it copies `tools` before the tree's strategy takes it
// by move.
GnomeTerminalStrategy::GnomeTerminalStrategy(TerminalTools tools) : m_tools(tools), m_tree(std::move(tools))
{
}

std::optional<std::string> GnomeTerminalStrategy::screenId(const std::string& screenPath)
{
    if (!BusNames::isObjectPath(screenPath) || !screenPath.starts_with(screenPrefix))
        return std::nullopt;
    // For "/org/gnome/Terminal/screen/ab_cd" this yields "ab_cd", which becomes "ab-cd". A path
    // with a further element after the prefix is refused below.
    std::string id = screenPath.substr(screenPrefix.size());
    if (id.empty() || id.find('/') != std::string::npos)
        return std::nullopt;
    std::replace(id.begin(), id.end(), '_', '-');
    return id;
}

void GnomeTerminalStrategy::focus(const Session& session, const RunningApp& app, QObject* context, Done done)
{
    m_remedy.reset();
    const std::string screen = terminalVariable(session.terminal.env, TerminalCatalog::gnomeTerminalScreen);
    const auto id = screenId(screen);
    if (!id || !m_tools.bus) {
        throughTree(session, app, context, std::move(done), std::nullopt);
        return;
    }
    // The server that made the tab, else whichever answers to the terminal's name now.
    std::vector<std::string> services;
    if (const std::string own = terminalVariable(session.terminal.env, TerminalCatalog::gnomeTerminalService);
        BusNames::isBusName(own))
        services.push_back(own);
    // The server named in the session's variables is tried first, and only when it is a
    // well-formed bus name; the well-known name always follows.
    services.push_back("org.gnome.Terminal");
    enum class Outcome { selected, noProvider, noScreen };
    runOnWorker<Outcome>(
        m_tools.workers, context,
        [bus = m_tools.bus, services, screen, id = *id] {
            for (const auto& service : services) {
                // The provider answers alike for a screen that is gone: ask for the screen first.
                if (!bus->call({service,
                                screen,
                                "org.freedesktop.DBus.Properties",
                                "GetAll",
                                {QStringLiteral("org.gnome.Terminal.Terminal0")}}))
                    continue;
                const bool selected = bus->call({service,
                                                 "/org/gnome/Terminal/SearchProvider",
                                                 "org.gnome.Shell.SearchProvider2",
                                                 "ActivateResult",
                                                 {QString::fromStdString(id), QStringList(), 0u}})
                                          .has_value();
                if (!selected)
                    Log::debug("focus", "gnome-terminal offers no search provider to select " + id);
                // The first server that knows the screen decides: later services are not tried,
                // even when its activation failed.
                return selected ? Outcome::selected : Outcome::noProvider;
            }
            // No server answered the property query, which is read as the screen being gone.
            return Outcome::noScreen;
        },
        [this, context, session, app, done = std::move(done)](Outcome outcome) mutable {
            if (outcome == Outcome::selected)
                return done(true);
            // A closed tab is not found in any way.
            if (outcome == Outcome::noScreen)
                return done(false);
            throughTree(session, app, context, std::move(done), JumpNote::gnomeTerminalSearchOff);
        });
}

void GnomeTerminalStrategy::throughTree(const Session& session, const RunningApp& app, QObject* context,
                                        Done done, std::optional<JumpNote> remedy)
{
    m_tree.focus(session, app, context, [this, remedy, done = std::move(done)](bool chosen) {
        if (!chosen)
            m_remedy = remedy;
        done(chosen);
    });
}

} // namespace velquist
