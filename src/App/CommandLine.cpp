/*
 * Reads the application's own arguments and prints what an action other than running needs.
 * `parse` walks the arguments in order and stops at the first request for help or the version, or
 * at the first mistake. Its own flags set fields and parsing goes on. Qt's standard options are
 * stepped over, together with the next argument for those that take a value, so QApplication can
 * read them later. `report` turns the chosen action into output and an exit status: 0 for help,
 * version and run, 2 for a mistake.
 */
#include "App/CommandLine.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace velquist {

namespace {

// QGuiApplication and QApplication take these, with one dash or two; the second list takes a
// value in the next argument.
constexpr std::array<std::string_view, 7> kQtSwitches{"reverse", "widgetcount", "nograb",       "dograb",
                                                      "sync",    "testability", "qmljsdebugger"};
constexpr std::array<std::string_view, 16> kQtOptionsWithValue{"platform",
                                                               "platformpluginpath",
                                                               "platformtheme",
                                                               "plugin",
                                                               "qwindowgeometry",
                                                               "geometry",
                                                               "qwindowtitle",
                                                               "title",
                                                               "qwindowicon",
                                                               "icon",
                                                               "session",
                                                               "display",
                                                               "name",
                                                               "style",
                                                               "stylesheet",
                                                               "visual"};

// The option's name without its dashes, and without "=value" when one is attached.
std::string_view qtOptionName(std::string_view argument)
{
    // The caller has already rejected "-" and "--", so at least one character is left:
    // "--platform=xcb" becomes "platform=xcb", and "-style" becomes "style".
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    // When there is no '=', find gives npos and substr keeps the whole rest, so "platform=xcb"
    // gives "platform" and "style" stays "style".
    return argument.substr(0, argument.find('='));
}

template <std::size_t N> bool contains(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

CommandLine CommandLine::parse(const std::vector<std::string_view>& arguments)
{
    // `fail` writes the error into `line` through the reference and returns a copy of it. Each
    // mistake therefore ends parsing with the action set to error.
    CommandLine line;
    auto fail = [&line](std::string message) {
        line.m_action = Action::error;
        line.m_error = std::move(message);
        return line;
    };
    // Index 0 is never read; parsing begins with the second element.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Help and version return at once, so arguments after them go unchecked. "--help --bogus"
        // gives help, while "--bogus --help" gives an error, because the mistake is met first.
        if (argument == "--help" || argument == "-h") {
            line.m_action = Action::help;
            return line;
        }
        if (argument == "--version") {
            line.m_action = Action::version;
            return line;
        }
        if (argument == "--mock-data") {
            line.m_mockData = true;
            continue;
        }
        if (argument == "--verbose") {
            line.m_verbose = true;
            continue;
        }
        // Bare words, a lone "-" and "--" are all rejected; "--" does not end the options here.
        if (!argument.starts_with('-') || argument == "-" || argument == "--")
            return fail("unexpected argument '" + std::string(argument) + "'");
        const std::string_view name = qtOptionName(argument);
        if (contains(kQtSwitches, name))
            continue;
        // "-display=:1" carries its value and takes one argument. "-display :1" also takes the
        // next one, so ":1" is never read as an argument of its own.
        if (contains(kQtOptionsWithValue, name)) {
            if (argument.find('=') != std::string_view::npos)
                continue;
            // A value option given as the last argument has nothing left to take, so it is a
            // mistake.
            if (i + 1 == arguments.size())
                return fail("option '" + std::string(argument) + "' needs a value");
            ++i;
            continue;
        }
        // Every other dashed argument lands here, including our own flags given a value:
        // "--verbose=1" gives the name "verbose", which neither Qt list holds.
        return fail("unrecognized option '" + std::string(argument) + "'");
    }
    // Reached only when every argument was taken, so the action is still run.
    return line;
}

std::string CommandLine::helpText()
{
    return "Usage: velquist [OPTION]...\n"
           "Shows the sessions of your AI coding agents in a panel at the top of each screen,\n"
           "and answers their permission requests.\n"
           "\n"
           "  --mock-data   fill the panel with demonstration sessions\n"
           "  --verbose     write every diagnostic message to standard error\n"
           "  -h, --help    show this help and exit\n"
           "  --version     show the version and exit\n"
           "\n"
           "Qt's standard options (-platform, -display, -style, ...) are passed on to Qt.\n"
           "QT_LOGGING_RULES=\"velquist.*.debug=true\" also turns on the messages of chosen areas.\n";
}

std::string CommandLine::versionText(std::string_view version)
{
    return "velquist " + std::string(version) + "\n";
}

int CommandLine::report(std::string_view version) const
{
    switch (m_action) {
    case Action::help:
        std::fputs(helpText().c_str(), stdout);
        return 0;
    case Action::version:
        std::fputs(versionText(version).c_str(), stdout);
        return 0;
    case Action::error:
        std::fprintf(stderr, "velquist: %s\nTry 'velquist --help' for more information.\n", m_error.c_str());
        return 2;
    // Running prints nothing and gives 0, the same status as help and version, so the caller
    // decides from the action whether to go on.
    case Action::run:
        break;
    }
    return 0;
}

} // namespace velquist
