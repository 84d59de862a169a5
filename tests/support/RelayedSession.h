#pragma once

#include "Core/Session.h"
#include "Shared/ProcReader.h"
#include "Shared/ProcessTree.h"
#include "Shared/TerminalCatalog.h"

#include <iterator>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace velquist::test {

// The session of an agent that runs as `pid` in /home/me/project, with the terminal variables and
// the terminal device the hook client relays read from that process, as the hook client reads them.
inline Session relayedSession(const std::string& id, pid_t pid)
{
    Session session;
    session.id = id;
    session.cwd = "/home/me/project";
    session.terminal.ownerPID = pid;
    const std::vector<std::string_view> names(std::begin(TerminalCatalog::relayedVariables),
                                              std::end(TerminalCatalog::relayedVariables));
    for (auto& [name, value] : ProcReader::environment(pid, names))
        session.terminal.env.emplace(std::move(name), std::move(value));
    if (const auto stat = ProcReader::stat(pid)) {
        if (std::string tty = ProcessTree::ttyName(stat->ttyNr); !tty.empty())
            session.terminal.tty = std::move(tty);
    }
    return session;
}

} // namespace velquist::test
