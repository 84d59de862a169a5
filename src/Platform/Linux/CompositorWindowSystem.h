#pragma once

#include "Platform/Linux/IpcCancel.h"
#include "Platform/WindowSystem.h"

#include <optional>
#include <string>
#include <vector>

namespace velquist {

// What a compositor's list says of one window beside its facts: whether it has the focus and
// whether it is on screen now.
struct CompositorWindow
{
    WindowInfo info;
    bool focused = false;
    bool shown = false;
    // The object path its GTK application gave it on the session bus, where the compositor tells.
    std::optional<std::string> busObjectPath;
};

// A window system that reads every window at once from its compositor and answers each query from
// that list. Subclasses say how to read the list and how to bring a window forward.
class CompositorWindowSystem : public WindowSystem
{
  public:
    using WindowSystem::WindowSystem;

    std::optional<WindowInfo> activeWindow() const override;
    ActiveWindowAnswer askActiveWindow() const override;
    std::vector<WindowInfo> windowsOf(pid_t pid) const override;
    std::optional<WindowInfo> window(WindowId id) const override;
    std::vector<WindowInfo> shownWindows() const override;
    std::optional<std::vector<WindowInfo>> askShownWindows() const override;
    std::optional<std::string> busObjectPath(WindowId id) const override;
    void abandonQueries() override { m_abandon.cancel(); }

  protected:
    // What the compositor's requests watch, so that abandoning them cuts a wait short.
    const IpcCancel* abandonSwitch() const { return &m_abandon; }

    // Which of the flags a query reads, so a compositor that needs a request of its own for one
    // can leave it out.
    enum class Flags { none, focused, shown };

    // The compositor's windows now, front-most first; none when it did not answer (cannot be asked,
    // stalled past its time-out, or replied with nothing readable). Only the flag named by `flags`
    // need be filled in.
    virtual std::optional<std::vector<CompositorWindow>> snapshot(Flags flags) const = 0;

  private:
    // Every listed window; empty when the compositor did not answer.
    std::vector<CompositorWindow> listing(Flags flags) const;
    // The listed window `id`; none when it is not listed.
    std::optional<CompositorWindow> listed(WindowId id) const;

    IpcCancel m_abandon;
};

} // namespace velquist
