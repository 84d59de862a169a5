/*
 * Turns the client's arguments into a relay, help or version request, and holds the texts printed
 * for the latter two.
 */
#include "quorvel/ClientCommandLine.h"

#include <algorithm>
#include <array>

namespace velquist::ClientCommandLine {

namespace {

constexpr std::array<std::string_view, 3> kOptionsWithValue{"--engine", "--decide-on", "--unavailable"};

bool takesValue(std::string_view argument)
{
    return std::find(kOptionsWithValue.begin(), kOptionsWithValue.end(), argument) != kOptionsWithValue.end();
}

} // namespace

Request read(const std::vector<std::string_view>& arguments)
{
    // The scan starts at 1, so the program name is never read as a request. For "quorvel --engine
    // --help --version", --help is the engine's value, but --version follows --help, which takes
    // no value, so version is returned.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (takesValue(arguments[i - 1]))
            continue;
        // The first help or version request found wins.
        if (arguments[i] == "--help" || arguments[i] == "-h")
            return Request::help;
        if (arguments[i] == "--version")
            return Request::version;
    }
    // No arguments past the program name also means a relay.
    return Request::relay;
}

std::string helpText()
{
    return "Usage: quorvel --engine AGENT [--decide-on EVENT] [--unavailable REPLY]\n"
           "Relays an AI coding agent's hook event, read as JSON from standard input, to the\n"
           "running Velquist, and prints the user's answer for the event it decides on.\n"
           "\n"
           "  --engine AGENT        the agent whose hook runs it: claude, codex, cursor, gemini\n"
           "                        or qwen (default: claude)\n"
           "  --decide-on EVENT     the hook event whose answer it waits for\n"
           "                        (default: PermissionRequest)\n"
           "  --unavailable REPLY   what it prints for that event when Velquist does not answer\n"
           "  -h, --help            show this help and exit\n"
           "  --version             show the version and exit\n"
           "\n"
           "Velquist writes the hook entries that run it into the agents' configuration files.\n";
}

std::string versionText(std::string_view version)
{
    return "quorvel " + std::string(version) + "\n";
}

} // namespace velquist::ClientCommandLine
