#include "Terminal/GnuScreen.h"

#include "Core/CommandLookup.h"
#include "Shared/MachineLoad.h"
#include "Shared/TerminalCatalog.h"

#include <algorithm>

namespace velquist {

namespace {

bool isDigits(const std::string& text)
{
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

GnuScreen::GnuScreen(ProcessRunner& runner, CommandLookup& lookup) : m_runner(runner), m_lookup(lookup) {}

std::optional<GnuScreen::Window> GnuScreen::window(const TerminalEnvironment& env)
{
    const auto session = env.find(std::string(TerminalCatalog::screenSession));
    const auto number = env.find(std::string(TerminalCatalog::screenWindow));
    if (session == env.end() || number == env.end() || session->second.empty() ||
        session->second.size() > 200 || session->second.find('/') != std::string::npos ||
        session->second.front() == '-' || !isDigits(number->second))
        return std::nullopt;
    return Window{session->second, number->second};
}

std::optional<std::string> GnuScreen::numberIn(const std::string& answer)
{
    const auto end = std::find_if(answer.begin(), answer.end(), [](char c) { return c < '0' || c > '9'; });
    std::string number(answer.begin(), end);
    if (!isDigits(number))
        return std::nullopt;
    return number;
}

std::optional<std::string> GnuScreen::executable()
{
    return m_lookup.find("screen", {"/usr/local/bin/screen", "/usr/bin/screen"});
}

ProcessResult GnuScreen::run(std::vector<std::string> arguments)
{
    const auto screen = executable();
    if (!screen)
        return {};
    return m_runner.run({*screen, std::move(arguments), MachineLoad::stretched(commandTimeout)});
}

bool GnuScreen::select(const Window& window)
{
    // Selecting the window already shown makes screen print "This IS window N" and hold its next
    // command for the message's wait (a second by default), so the shown one is left as it is.
    if (currentWindow(window.session) == window.number)
        return true;
    // screen takes the command whether or not the window exists; what it shows afterwards tells.
    if (!run({"-S", window.session, "-X", "select", window.number}).succeeded())
        return false;
    return currentWindow(window.session) == window.number;
}

std::optional<std::string> GnuScreen::currentWindow(const std::string& session)
{
    const auto answer = run({"-S", session, "-Q", "number"});
    if (!answer.succeeded())
        return std::nullopt;
    return numberIn(answer.output);
}

} // namespace velquist
