/*
 * Keeps the last work areas the injected reader returned and calls the change handler only when a
 * later reading differs. Setting the first handler triggers one unannounced reading; `refresh`
 * then rereads and announces, and does nothing while no handler is set. The static helpers turn a
 * compositor's JSON answer into work areas.
 */
#include "Platform/Linux/FollowedWorkAreas.h"

#include "Shared/Json.h"

#include <nlohmann/json.hpp>

namespace velquist {

void FollowedWorkAreas::setChangeHandler(std::function<void()> handler)
{
    // A reading happens only when no handler was set before and the new one is non-empty.
    // Replacing a handler does not reread, and clearing it stops `refresh`.
    const bool first = !m_changed && handler;
    m_changed = std::move(handler);
    if (first)
        read(false);
}

void FollowedWorkAreas::refresh()
{
    if (m_changed)
        read(true);
}

void FollowedWorkAreas::read(bool announce)
{
    auto areas = m_read();
    // A failed reading keeps the previous areas rather than emptying them.
    if (!areas || *areas == m_areas)
        return;
    m_areas = std::move(*areas);
    if (announce && m_changed)
        m_changed();
}

std::optional<QRect> FollowedWorkAreas::rectangle(const nlohmann::json& node, std::string_view key)
{
    if (!node.is_object())
        return std::nullopt;
    const auto rect = node.find(key);
    if (rect == node.end() || !rect->is_object())
        return std::nullopt;
    const auto x = Json::integer(*rect, "x"), y = Json::integer(*rect, "y");
    const auto width = Json::integer(*rect, "width"), height = Json::integer(*rect, "height");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return QRect(int(*x), int(*y), int(*width), int(*height));
}

std::vector<WorkArea> FollowedWorkAreas::fromList(const std::string& text)
{
    std::vector<WorkArea> result;
    const auto answer = Json::parse(text);
    if (!answer || !answer->is_array())
        return result;
    for (const nlohmann::json& entry : *answer) {
        const auto screen = rectangle(entry, "screen");
        const auto area = rectangle(entry, "area");
        if (screen && area)
            result.push_back({*screen, *area & *screen});
    }
    return result;
}

} // namespace velquist
