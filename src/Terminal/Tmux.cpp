/*
 * Runs tmux commands aimed at a session's own server and lists the clients attached to it. `run`
 * prepends "-S" with the socket taken from the session's "TMUX" variable, so every command reaches
 * the server the pane lives on. `clients` first asks which tmux session holds the pane, then lists
 * the clients. It orders them so that clients of that session come first and, within each group,
 * the most recently active ones lead.
 */
#include "Terminal/Tmux.h"

#include "Core/CommandLookup.h"
#include "Shared/MachineLoad.h"
#include "Shared/TerminalCatalog.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <sstream>

namespace velquist {

namespace {

// One parsed row of `list-clients`. The session and activity fields serve only for ordering, and
// only the pid and pane reach the caller.
struct ClientLine
{
    pid_t pid = 0;
    std::int64_t activity = 0;
    std::string session;
    std::string pane;
};

// Succeeds only when the whole text is a number: "123x" fails, and so does an empty string.
template <typename Number> bool parseNumber(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::string trimmed(const std::string& text)
{
    // Text that is all whitespace gives an empty string. Otherwise both ends are cut, so "$3\n"
    // gives "$3".
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

Tmux::Tmux(ProcessRunner& runner, CommandLookup& lookup) : m_runner(runner), m_lookup(lookup) {}

std::optional<std::string> Tmux::pane(const TerminalEnvironment& env)
{
    // A variable that is present but empty counts as not being inside tmux.
    const auto found = env.find(std::string(TerminalCatalog::tmuxPane));
    if (found == env.end() || found->second.empty())
        return std::nullopt;
    return found->second;
}

// Takes the text before the first comma, so "/tmp/tmux-1000/default,1234,0" gives
// "/tmp/tmux-1000/default". Without a comma the whole value is kept; with nothing before the comma
// there is no socket.
std::optional<std::string> Tmux::socketPath(std::string_view tmuxVariable)
{
    const auto comma = tmuxVariable.find(',');
    const auto first = tmuxVariable.substr(0, comma);
    if (first.empty())
        return std::nullopt;
    return std::string(first);
}

std::optional<std::string> Tmux::executable()
{
    return m_lookup.find("tmux", {"/usr/local/bin/tmux", "/usr/bin/tmux"});
}

ProcessResult Tmux::run(const std::string& executable, const TerminalEnvironment& env,
                        std::vector<std::string> arguments)
{
    // The timeout grows with machine load. Without a usable "TMUX" variable no "-S" is added, and
    // tmux uses its default server.
    ProcessRequest request{executable, {}, MachineLoad::stretched(commandTimeout)};
    if (const auto tmux = env.find(std::string(TerminalCatalog::tmux)); tmux != env.end()) {
        if (auto socket = socketPath(tmux->second)) {
            request.arguments.push_back("-S");
            request.arguments.push_back(std::move(*socket));
        }
    }
    // The caller's arguments follow "-S", since tmux takes that option before the command.
    request.arguments.insert(request.arguments.end(), std::make_move_iterator(arguments.begin()),
                             std::make_move_iterator(arguments.end()));
    return m_runner.run(request);
}

std::vector<Tmux::Client> Tmux::clients(const TerminalEnvironment& env)
{
    // Outside tmux nothing is run at all.
    const auto paneId = pane(env);
    if (!paneId)
        return {};
    const auto tmux = executable();
    if (!tmux)
        return {};
    // A window may be linked into several sessions; clients of the pane's own session show it for
    // certain, the others at least show the server the pane lives on.
    const auto paneSession = run(*tmux, env, {"display-message", "-p", "-t", *paneId, "#{session_id}"});
    // If this command fails, `session` stays empty, and the clients are ordered by activity alone.
    const std::string session = paneSession.succeeded() ? trimmed(paneSession.output) : std::string();
    const auto listing =
        run(*tmux, env, {"list-clients", "-F", "#{client_pid} #{client_activity} #{session_id} #{pane_id}"});
    if (!listing.succeeded())
        return {};

    std::vector<ClientLine> clients;
    std::istringstream lines(listing.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string pidText, activityText;
        ClientLine client;
        fields >> pidText >> activityText >> client.session >> client.pane;
        // Lines whose pid or activity is not a whole number, or whose pid is 0 or 1, are skipped.
        // Missing session or pane fields are left empty.
        if (parseNumber(pidText, client.pid) && client.pid > 1 && parseNumber(activityText, client.activity))
            clients.push_back(std::move(client));
    }
    // A stable sort, so clients with equal keys keep tmux's order. For example, with session "$1",
    // client B ($1, activity 10) comes before client A ($2, activity 90).
    std::stable_sort(clients.begin(), clients.end(), [&session](const ClientLine& a, const ClientLine& b) {
        const bool aShows = !session.empty() && a.session == session;
        const bool bShows = !session.empty() && b.session == session;
        if (aShows != bShows)
            return aShows;
        return a.activity > b.activity;
    });
    std::vector<Client> result;
    for (auto& client : clients)
        result.push_back({client.pid, std::move(client.pane)});
    return result;
}

} // namespace velquist
