#pragma once

#include "Platform/WorkAreaSource.h"

#include <QRect>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquist {

// The work areas a compositor reports, kept so that reading them costs nothing: read once someone
// follows them (that first reading is not announced), then again at each refresh the compositor's
// events call for, announced when they changed. Main thread.
class FollowedWorkAreas
{
  public:
    // Asks the compositor; none when it could not be asked.
    using Read = std::function<std::optional<std::vector<WorkArea>>()>;

    explicit FollowedWorkAreas(Read read) : m_read(std::move(read)) {}

    const std::vector<WorkArea>& areas() const { return m_areas; }
    void setChangeHandler(std::function<void()> handler);
    // Reads again, when followed.
    void refresh();

    // The rectangle a compositor reports under `key` of `node` as {"x", "y", "width", "height"};
    // none when it is missing, malformed or empty.
    static std::optional<QRect> rectangle(const nlohmann::json& node, std::string_view key);
    // The work areas of a compositor's answer `text`: a list of {"screen": rectangle, "area":
    // rectangle}, each area cut to its screen; an entry without both is left out, and an answer
    // that is not a list gives none.
    static std::vector<WorkArea> fromList(const std::string& text);

  private:
    void read(bool announce);

    const Read m_read;
    std::vector<WorkArea> m_areas;
    std::function<void()> m_changed;
};

} // namespace velquist
