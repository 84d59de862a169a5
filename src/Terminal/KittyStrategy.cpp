/*
 * Focuses a kitty window for a session. `matches` builds the ordered `--match` values: window id,
 * then owner pid, then an anchored folder pattern. `focus` tries them on kitty's socket through
 * KittyRemoteControl. Only when the socket never answered in kitty's protocol does it try them
 * through `kitten @` or `kitty @` run as a process. Both rounds run on a worker and report through
 * `done`.
 */
#include "Terminal/KittyStrategy.h"

#include "Core/Session.h"
#include "Platform/ProcessRunner.h"
#include "Platform/WorkerTask.h"
#include "Shared/Log.h"
#include "Shared/MachineLoad.h"
#include "Shared/TerminalCatalog.h"
#include "Terminal/KittyRemoteControl.h"

#include <algorithm>

namespace velquist {

KittyStrategy::KittyStrategy(TerminalTools tools) : m_tools(std::move(tools)) {}

// Each regex metacharacter gets a backslash and both ends are anchored. So "/a.b" becomes
// "^/a\.b$", which matches that folder only, not "/aXb" or "/a.b/c".
std::string KittyStrategy::anchoredPattern(const std::string& text)
{
    static constexpr std::string_view special = "\\^$.|?*+()[]{}";
    std::string pattern = "^";
    for (const char c : text) {
        if (special.find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

std::vector<std::string> KittyStrategy::matches(const Session& session)
{
    std::vector<std::string> result;
    const auto& env = session.terminal.env;
    // The window id is used only when it is non-empty and all decimal digits. The folder is
    // skipped when empty or the literal "unknown". The push order sets the order the ids are tried
    // in.
    if (const auto id = env.find(std::string(TerminalCatalog::kittyWindowId));
        id != env.end() && !id->second.empty() &&
        std::all_of(id->second.begin(), id->second.end(), [](char c) { return c >= '0' && c <= '9'; }))
        result.push_back("id:" + id->second);
    if (session.terminal.ownerPID)
        result.push_back("pid:" + std::to_string(*session.terminal.ownerPID));
    if (!session.cwd.empty() && session.cwd != "unknown")
        result.push_back("cwd:" + anchoredPattern(session.cwd));
    return result;
}

void KittyStrategy::focus(const Session& session, const RunningApp& app, QObject* context, Done done)
{
    const auto address = session.terminal.env.find(std::string(TerminalCatalog::kittyListenOn));
    // Without a listen address there is nowhere to send a command, so this fails at once without a
    // worker.
    if (address == session.terminal.env.end() || address->second.empty()) {
        done(false);
        return;
    }
    runOnWorker<bool>(
        m_tools.workers, context,
        [tools = m_tools, app, to = address->second, matches = matches(session)] {
            // kitty's socket first: its answer takes milliseconds, its command-line tools start an
            // interpreter for each command.
            bool spoken = false;
            for (const auto& match : matches) {
                const auto reply = KittyRemoteControl::send(to, "focus-window", {{"match", match}},
                                                            MachineLoad::stretched(socketTimeout));
                // A reply not spoken means the socket is unreachable or wants another form. Every
                // other match would meet the same socket, so the loop leaves for the command-line
                // tools.
                if (!reply.spoken)
                    break;
                spoken = true;
                if (reply.ok)
                    return true;
                Log::debug("focus", "kitty focus-window --match " + match + ": " + reply.error);
            }
            // Once kitty has answered on its socket, its refusals stand, and the command-line
            // tools are not asked the same thing.
            if (spoken)
                return false;
            auto tool = tools.locate("kitten", app);
            if (!tool)
                tool = tools.locate("kitty", app);
            if (!tool)
                return false;
            for (const auto& match : matches) {
                // The first match whose `@ --to <address> focus-window --match <match>` run
                // succeeds ends the search.
                const auto result = tools.runner.run({*tool,
                                                      {"@", "--to", to, "focus-window", "--match", match},
                                                      MachineLoad::stretched(commandTimeout)});
                if (result.succeeded())
                    return true;
                Log::debug("focus", "kitty focus-window --match " + match + " failed");
            }
            return false;
        },
        std::move(done));
}

} // namespace velquist
