#include "quorvel/ClientCommandLine.h"
#include "quorvel/HookClient.h"
#include "quorvel/StandardStreams.h"

#include <csignal>

using namespace velquist;

int main(int argc, char** argv)
{
    // An application that closes its end early must not kill us before the fallback is printed.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        // Asked from a terminal: answered before standard input is read.
        switch (ClientCommandLine::read({argv, argv + argc})) {
        case ClientCommandLine::Request::help:
            StandardStreams::writeOutput(ClientCommandLine::helpText());
            return 0;
        case ClientCommandLine::Request::version:
            StandardStreams::writeOutput(ClientCommandLine::versionText(VELQUIST_VERSION));
            return 0;
        case ClientCommandLine::Request::relay:
            break;
        }
        HookClient::run(argc, argv);
    } catch (...) {
        // The agent only ever sees status 0; a hook failure must not stop its work.
    }
    return 0;
}
