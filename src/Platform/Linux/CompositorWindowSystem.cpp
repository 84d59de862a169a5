/*
 * Answers each window query by taking one snapshot of the compositor's window list from the
 * subclass and filtering it. The ask queries keep a missing snapshot as "no answer", apart from
 * "no window". The other queries turn it into an empty list or none.
 */
#include "Platform/Linux/CompositorWindowSystem.h"

namespace velquist {

std::vector<CompositorWindow> CompositorWindowSystem::listing(Flags flags) const
{
    auto windows = snapshot(flags);
    return windows ? std::move(*windows) : std::vector<CompositorWindow>();
}

ActiveWindowAnswer CompositorWindowSystem::askActiveWindow() const
{
    // Only the focus flag is asked for, and the first focused window in the list is the answer.
    auto windows = snapshot(Flags::focused);
    if (!windows)
        return {.answered = false, .window = std::nullopt};
    for (CompositorWindow& window : *windows) {
        if (window.focused)
            return {.answered = true, .window = std::move(window.info)};
    }
    // The compositor answered but no window has the focus: answered with no window, unlike a
    // stalled read.
    return {.answered = true, .window = std::nullopt};
}

std::optional<WindowInfo> CompositorWindowSystem::activeWindow() const
{
    return askActiveWindow().window;
}

std::vector<WindowInfo> CompositorWindowSystem::windowsOf(pid_t pid) const
{
    std::vector<WindowInfo> result;
    // Zero and negative pids name no single process, so no list is asked for.
    if (pid <= 0)
        return result;
    for (CompositorWindow& window : listing(Flags::none)) {
        if (window.info.pid == pid)
            result.push_back(std::move(window.info));
    }
    return result;
}

std::optional<CompositorWindow> CompositorWindowSystem::listed(WindowId id) const
{
    // Id 0 is taken as no window and costs no request.
    if (id == 0)
        return std::nullopt;
    for (CompositorWindow& window : listing(Flags::none)) {
        if (window.info.id == id)
            return std::move(window);
    }
    return std::nullopt;
}

std::optional<WindowInfo> CompositorWindowSystem::window(WindowId id) const
{
    auto found = listed(id);
    return found ? std::optional(std::move(found->info)) : std::nullopt;
}

std::optional<std::string> CompositorWindowSystem::busObjectPath(WindowId id) const
{
    auto found = listed(id);
    return found ? std::move(found->busObjectPath) : std::nullopt;
}

std::vector<WindowInfo> CompositorWindowSystem::shownWindows() const
{
    // A stalled compositor looks like no window shown here; askShownWindows keeps the difference.
    return askShownWindows().value_or(std::vector<WindowInfo>());
}

std::optional<std::vector<WindowInfo>> CompositorWindowSystem::askShownWindows() const
{
    auto windows = snapshot(Flags::shown);
    if (!windows)
        return std::nullopt;
    std::vector<WindowInfo> result;
    for (CompositorWindow& window : *windows) {
        if (window.shown)
            result.push_back(std::move(window.info));
    }
    return result;
}

} // namespace velquist
