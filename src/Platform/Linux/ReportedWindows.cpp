/*
 * Parses the JSON window list a compositor reports into CompositorWindow values, keeping a two-way
 * map between the compositor's ids and small WindowIds. read assigns ids under the lock. It then
 * drops map entries whose ids were absent from that list, so a WindowId lasts only while the
 * window keeps being listed. compositorId looks up the reverse map, and idFor relies on its caller
 * holding the lock.
 */
#include "Platform/Linux/ReportedWindows.h"

#include "Shared/Json.h"

#include <algorithm>
#include <set>

namespace velquist {

std::optional<std::vector<CompositorWindow>> ReportedWindows::read(const std::string& text)
{
    const auto list = Json::parse(text);
    // When the text is not a JSON array, the maps are left untouched.
    if (!list || !list->is_array())
        return std::nullopt;
    std::vector<CompositorWindow> result;
    std::lock_guard lock(m_mutex);
    std::set<std::string> present;
    for (const auto& entry : *list) {
        const auto compositorId = Json::string(entry, "id");
        // An entry without an id is skipped, gets no WindowId and does not keep any id alive.
        if (!compositorId || compositorId->empty())
            continue;
        present.insert(*compositorId);
        CompositorWindow window;
        window.info.id = idFor(*compositorId);
        const auto pid = Json::integer(entry, "pid").value_or(0);
        // A non-positive pid, or one above 2^31 - 1, becomes 0 rather than being truncated.
        window.info.pid = pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
        auto title = Json::string(entry, "title");
        // An over-long title is dropped, leaving the title unset rather than cut.
        if (title && title->size() <= WindowSystem::maxTitleBytes)
            window.info.title = std::move(title);
        window.info.instance = Json::string(entry, "resourceName").value_or("");
        window.info.windowClass = Json::string(entry, "resourceClass").value_or("");
        // Listed from 1; ours from 0, as EWMH does.
        const auto desktop = Json::integer(entry, "desktop").value_or(0);
        // "desktop" 1 becomes 0 and -1 becomes allDesktops. A value of 0, a missing value or one
        // at or above allDesktops leaves the default.
        if (desktop == -1)
            window.info.desktop = WindowSystem::allDesktops;
        else if (desktop > 0 && desktop < WindowSystem::allDesktops)
            window.info.desktop = static_cast<std::uint32_t>(desktop - 1);
        const auto get = [&entry](std::string_view key) {
            // The clamp to ±1e6 keeps the int conversion in range for huge reported coordinates.
            return static_cast<int>(std::clamp<double>(Json::number(entry, key).value_or(0), -1e6, 1e6));
        };
        window.info.frame = QRect(get("x"), get("y"), get("width"), get("height"));
        window.info.isFullScreen = Json::boolean(entry, "fullScreen").value_or(false);
        window.focused = Json::boolean(entry, "active").value_or(false);
        // A window counts as shown only when it is on the current desktop and not minimized.
        window.shown = Json::boolean(entry, "onCurrentDesktop").value_or(false) &&
                       !Json::boolean(entry, "minimized").value_or(false);
        if (auto path = Json::string(entry, "gtkWindowObjectPath"); path && !path->empty())
            window.busObjectPath = std::move(path);
        result.push_back(std::move(window));
    }
    // Pruning runs after all entries are read. A window that is still listed keeps its WindowId;
    // one that returns after being dropped gets a fresh id.
    for (auto it = m_ids.begin(); it != m_ids.end();) {
        if (present.contains(it->first)) {
            ++it;
        } else {
            m_compositorIds.erase(it->second);
            it = m_ids.erase(it);
        }
    }
    return result;
}

std::optional<std::string> ReportedWindows::compositorId(WindowId id) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_compositorIds.find(id);
    if (found == m_compositorIds.end())
        return std::nullopt;
    return found->second;
}

WindowId ReportedWindows::idFor(const std::string& compositorId)
{
    const auto found = m_ids.find(compositorId);
    if (found != m_ids.end())
        return found->second;
    // Ids start at 1 and only grow, so a dropped id is never handed out again.
    const WindowId id = m_nextId++;
    m_ids.emplace(compositorId, id);
    m_compositorIds.emplace(id, compositorId);
    return id;
}

} // namespace velquist
