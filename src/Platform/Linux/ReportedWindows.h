#pragma once

#include "Platform/Linux/CompositorWindowSystem.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

// The window list a script of ours inside the compositor writes as JSON (KWin's script, GNOME
// Shell's extension), read into windows. The compositor names a window by an id of its own (KWin's
// internal uuid, Mutter's 64-bit id); each gets a small `WindowId` for as long as it is listed.
// Any thread.
class ReportedWindows
{
  public:
    // The windows in `text`, front-most first as listed; none when it is not a list. An entry is
    // an object with "id", "pid", "title", "resourceName", "resourceClass", "desktop" (counted from
    // 1, -1 for all), "x", "y", "width", "height", "fullScreen", "minimized", "active",
    // "onCurrentDesktop" and, for a GTK application's window, "gtkWindowObjectPath".
    std::optional<std::vector<CompositorWindow>> read(const std::string& text);
    // The compositor's own id for `id`; none when never handed out or gone.
    std::optional<std::string> compositorId(WindowId id) const;

  private:
    WindowId idFor(const std::string& compositorId);

    mutable std::mutex m_mutex;
    std::map<std::string, WindowId> m_ids;
    std::map<WindowId, std::string> m_compositorIds;
    WindowId m_nextId = 1;
};

} // namespace velquist
