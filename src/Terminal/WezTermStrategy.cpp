/*
 * Focuses the WezTerm pane that runs a session. The pane number relayed in the session's
 * environment is used when it is plain decimal; otherwise a pane is picked from the JSON of
 * `wezterm cli list`, first by the session's tty, then by its working directory. Locating the tool
 * and both wezterm calls run on a worker, and the outcome goes to `done`.
 */
#include "Terminal/WezTermStrategy.h"

#include "Core/Session.h"
#include "Platform/ProcessRunner.h"
#include "Platform/WorkerTask.h"
#include "Shared/Json.h"
#include "Shared/TerminalCatalog.h"

#include <QUrl>
#include <algorithm>

namespace velquist {

namespace {

std::optional<std::string> paneFromEnvironment(const Session& session)
{
    const auto pane = session.terminal.env.find(std::string(TerminalCatalog::weztermPane));
    // Only 1 to 18 ASCII digits pass, so any accepted value is below 10^18 and fits a signed
    // 64-bit id; a sign, a space or a 19th digit sends the lookup to the pane list instead.
    if (pane == session.terminal.env.end() || pane->second.empty() || pane->second.size() > 18 ||
        !std::all_of(pane->second.begin(), pane->second.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return pane->second;
}

} // namespace

WezTermStrategy::WezTermStrategy(TerminalTools tools) : m_tools(std::move(tools)) {}

std::optional<std::int64_t> WezTermStrategy::paneID(const std::string& listJSON,
                                                    const std::optional<std::string>& tty,
                                                    const std::string& cwd)
{
    const auto list = Json::parse(listJSON);
    // Malformed JSON, a non-array, or a single non-object entry rejects the whole list.
    if (!list || !list->is_array() ||
        !std::all_of(list->begin(), list->end(), [](const auto& pane) { return pane.is_object(); }))
        return std::nullopt;
    const auto idOf = [](const nlohmann::json& pane) -> std::optional<std::int64_t> {
        const auto id = pane.find("pane_id");
        if (id == pane.end() || !id->is_number_integer())
            return std::nullopt;
        return id->get<std::int64_t>();
    };
    // The first pane whose tty_name equals "/dev/" + tty decides, so tty "ttys003" matches
    // "/dev/ttys003". If that pane has no integer pane_id, the search stops and falls to the cwd
    // match rather than trying later panes.
    if (tty) {
        for (const auto& pane : *list) {
            const auto name = pane.find("tty_name");
            if (name != pane.end() && name->is_string() && name->get<std::string>() == "/dev/" + *tty) {
                if (const auto id = idOf(pane))
                    return id;
                break;
            }
        }
    }
    for (const auto& pane : *list) {
        const auto folder = pane.find("cwd");
        if (folder == pane.end() || !folder->is_string())
            continue;
        const QUrl url(QString::fromStdString(folder->get<std::string>()));
        if (url.isValid() && !url.scheme().isEmpty() && url.path().toStdString() == cwd)
            return idOf(pane);
    }
    return std::nullopt;
}

void WezTermStrategy::focus(const Session& session, const RunningApp& app, QObject* context, Done done)
{
    runOnWorker<bool>(
        context,
        [tools = m_tools, app, pane = paneFromEnvironment(session), tty = session.terminal.tty,
         cwd = session.cwd] {
            const auto tool = tools.locate("wezterm", app);
            if (!tool)
                return false;
            // With an environment pane the list is never run. Without one, `target` stays empty
            // unless the list yields an id, and focus then fails.
            auto target = pane;
            if (!target) {
                const auto list = tools.runner.run({*tool, {"cli", "list", "--format", "json"}});
                if (!list.succeeded())
                    return false;
                if (const auto id = paneID(list.output, tty, cwd))
                    target = std::to_string(*id);
            }
            return target &&
                   tools.runner.run({*tool, {"cli", "activate-pane", "--pane-id", *target}}).succeeded();
        },
        std::move(done));
}

} // namespace velquist
