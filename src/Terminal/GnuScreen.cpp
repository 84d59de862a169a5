#include "Terminal/GnuScreen.h"

#include "Core/CommandLookup.h"
#include "Shared/MachineLoad.h"
#include "Shared/TerminalCatalog.h"

#include <algorithm>
#include <string_view>

namespace velquist {

namespace {

bool isDigits(const std::string& text)
{
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An answer without the line end and blanks screen puts around it.
std::string_view trimmedAnswer(std::string_view answer)
{
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r'; };
    while (!answer.empty() && blank(answer.front()))
        answer.remove_prefix(1);
    while (!answer.empty() && blank(answer.back()))
        answer.remove_suffix(1);
    return answer;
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
    // One query both selects and tells: screen answers nothing where it switched to the window,
    // "This IS window N (title)." where the window was already shown, and lists its windows where
    // it has no such window. No second command follows: screen holds a query that comes after
    // another one's answer for `messageWait`, and a check afterwards would wait that out.
    const auto answer = run({"-S", window.session, "-Q", "select", window.number});
    if (!answer.succeeded())
        return false;
    const std::string_view said = trimmedAnswer(answer.output);
    if (said.empty())
        return true;
    const std::string shown = "This IS window " + window.number;
    return said.starts_with(shown) && said.size() > shown.size() &&
           (said[shown.size()] == ' ' || said[shown.size()] == '.');
}

std::optional<std::string> GnuScreen::currentWindow(const std::string& session)
{
    const auto answer = run({"-S", session, "-Q", "number"});
    if (!answer.succeeded())
        return std::nullopt;
    return numberIn(answer.output);
}

} // namespace velquist
