/*
 * Works out which registered desktop application shows a terminal session. `resolveApp` checks the
 * owner pid and then its ancestors for the first registered application. `resolveTerminal` falls
 * back to a tmux client of the session's pane. `resolveWindowHost` starts from a window id in the
 * environment, and `resolveHostApp` scans given pids for a regular application. The static helpers
 * build a tmux client's environment and pick a terminal's own window. The worker overload captures
 * `this`, so the binder must outlive its run.
 */
#include "Terminal/TerminalBinder.h"

#include "Platform/WorkerTask.h"
#include "Shared/Log.h"
#include "Shared/ProcReader.h"
#include "Shared/ProcessTree.h"
#include "Shared/TerminalCatalog.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace velquist {

namespace {

std::optional<pid_t> asPid(std::int64_t value)
{
    // Accepts 1 through 2147483647. Zero, negatives and larger values such as 2147483648 give
    // none, so they never reach the registry as pids.
    if (value < 1 || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<pid_t>(value);
}

} // namespace

TerminalBinder::TerminalBinder(const AppRegistry& registry, Tmux* tmux, const WindowSystem* windows)
    : m_registry(registry), m_tmux(tmux), m_windows(windows)
{
}

std::optional<RunningApp> TerminalBinder::resolveApp(std::int64_t ownerPID) const
{
    const auto owner = asPid(ownerPID);
    if (!owner)
        return std::nullopt;
    // The owner itself comes first, then up to `ancestorLimit` ancestors in the order ProcessTree
    // gives them. The first with a non-empty identifier wins.
    std::vector<pid_t> chain{*owner};
    const auto ancestors = ProcessTree::ancestors(*owner, ancestorLimit);
    chain.insert(chain.end(), ancestors.begin(), ancestors.end());
    for (const pid_t pid : chain) {
        if (auto app = m_registry.application(pid); app && !app->identifier.empty())
            return app;
    }
    return std::nullopt;
}

std::optional<TerminalBinder::Candidate> TerminalBinder::resolveTerminal(std::int64_t ownerPID,
                                                                         const TerminalEnvironment& env) const
{
    // tmux is consulted only when no application was found in the owner's process chain.
    if (const auto app = resolveApp(ownerPID))
        return Candidate{app->pid, app->identifier, app->localizedName};
    return resolveTmuxHost(env);
}

std::optional<TerminalBinder::Candidate>
TerminalBinder::resolveWindowHost(const TerminalEnvironment& env) const
{
    const auto named = env.find(std::string(TerminalCatalog::windowId));
    if (!m_windows || named == env.end())
        return std::nullopt;
    WindowId id = 0;
    const std::string& text = named->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The whole text must parse as a decimal id, and 0 is refused. "0", "12ab" and overflowing
    // text all give none. The id is then taken up to its top-level window, whose owning pid must
    // be positive and registered.
    if (error != std::errc() || end != text.data() + text.size() || id == 0)
        return std::nullopt;
    const auto top = m_windows->topLevelOf(id);
    const auto window = top ? m_windows->window(*top) : std::nullopt;
    if (!window || window->pid <= 0)
        return std::nullopt;
    if (const auto app = m_registry.application(window->pid); app && !app->identifier.empty())
        return Candidate{app->pid, app->identifier, app->localizedName};
    return std::nullopt;
}

std::optional<TerminalBinder::Candidate>
TerminalBinder::resolveHostApp(const std::vector<std::int64_t>& ancestorPIDs) const
{
    for (const std::int64_t value : ancestorPIDs) {
        const auto pid = asPid(value);
        // Invalid pids are skipped rather than ending the scan. Unlike `resolveApp`, a hit must
        // also be a regular application.
        if (!pid)
            continue;
        const auto app = m_registry.application(*pid);
        if (app && !app->identifier.empty() && app->isRegular)
            return Candidate{app->pid, app->identifier, app->localizedName};
    }
    return std::nullopt;
}

std::optional<TerminalBinder::Candidate> TerminalBinder::resolveTmuxHost(const TerminalEnvironment& env) const
{
    auto view = resolveTmuxView(env);
    if (!view)
        return std::nullopt;
    // Dereferencing the pane here is sound, because `resolveTmuxView` returns a value only when
    // the environment names one.
    Log::debug("focus", "tmux pane " + *Tmux::pane(env) + " shown by " + view->terminal.bundleID);
    return std::move(view->terminal);
}

std::optional<TerminalBinder::TmuxView> TerminalBinder::resolveTmuxView(const TerminalEnvironment& env) const
{
    const auto pane = Tmux::pane(env);
    if (!m_tmux || !pane)
        return std::nullopt;
    // The first client whose process chain resolves to an application is used, whether or not it
    // shows this pane. The view records whether it does, along with the client's pid.
    for (const auto& client : m_tmux->clients(env)) {
        if (const auto app = resolveApp(client.pid))
            return TmuxView{
                {app->pid, app->identifier, app->localizedName}, client.pane == *pane, client.pid};
    }
    return std::nullopt;
}

TerminalEnvironment TerminalBinder::clientEnvironment(const TerminalEnvironment& paneEnv, pid_t clientPid)
{
    // What lies inside the pane stays the pane's: tmux, and a screen session started in it.
    static constexpr std::string_view inside[] = {TerminalCatalog::tmux, TerminalCatalog::tmuxPane,
                                                  TerminalCatalog::screenSession,
                                                  TerminalCatalog::screenWindow};
    // Built once: the relayed variable names minus the four that belong to the pane.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> wanted;
        for (const std::string_view name : TerminalCatalog::relayedVariables) {
            if (std::find(std::begin(inside), std::end(inside), name) == std::end(inside))
                wanted.push_back(name);
        }
        return wanted;
    }();
    TerminalEnvironment env;
    // tmux and screen values come from the pane's environment. Every other relayed name is read
    // from the client process, as the terminal the client runs in set it.
    for (const std::string_view name : inside) {
        if (const auto found = paneEnv.find(std::string(name)); found != paneEnv.end())
            env.insert(*found);
    }
    for (auto& [name, value] : ProcReader::environment(clientPid, names))
        env.emplace(std::move(name), std::move(value));
    return env;
}

std::optional<WindowId> TerminalBinder::ownWindow(const WindowSystem& system,
                                                  const std::vector<WindowInfo>& windows,
                                                  const TerminalEnvironment& env)
{
    if (const auto named = env.find(std::string(TerminalCatalog::windowId)); named != env.end()) {
        WindowId id = 0;
        const std::string& text = named->second;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
        const auto top = error == std::errc() && end == text.data() + text.size() && id != 0
                             ? system.topLevelOf(id)
                             : std::nullopt;
        // The id is accepted only when its top-level window is among `windows`.
        if (top && std::any_of(windows.begin(), windows.end(),
                               [&](const WindowInfo& window) { return window.id == *top; }))
            return top;
    }
    // Failing that, a single window is taken as the terminal's own. Several windows with no
    // matching id give none.
    if (windows.size() == 1)
        return windows.front().id;
    return std::nullopt;
}

void TerminalBinder::resolveTmuxHost(const TerminalEnvironment& env, QThreadPool& workers, QObject* context,
                                     std::function<void(std::optional<Candidate>)> done) const
{
    // The lookup runs on `workers`, and `done` receives the candidate or none.
    runOnWorker<std::optional<Candidate>>(
        workers, context, [this, env] { return resolveTmuxHost(env); }, std::move(done));
}

} // namespace velquist
