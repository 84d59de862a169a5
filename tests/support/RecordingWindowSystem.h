#pragma once

#include "Platform/WindowSystem.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

namespace velquist::test {

// A desktop of the test's windows. Activating a window makes it the active one and the front-most
// of its owner's (unless the test says the window manager refuses), and emits the change signal as
// a window manager would. Notes every activation asked for.
class RecordingWindowSystem final : public WindowSystem
{
  public:
    // An ordinary window of `pid` on the first desktop.
    static WindowInfo makeWindow(WindowId id, pid_t pid, std::optional<std::string> title)
    {
        return {id, pid, std::move(title), "t", "T", 0, {}, false};
    }

    // Front-most first.
    void setWindows(std::vector<WindowInfo> windows)
    {
        std::lock_guard lock(m_mutex);
        m_windows = std::move(windows);
    }
    void setActive(std::optional<WindowId> id)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_active == id)
                return;
            m_active = id;
        }
        Q_EMIT activeWindowChanged();
    }
    void setAvailable(bool list, bool activate, bool watch)
    {
        m_canList = list;
        m_canActivate = activate;
        m_canWatch = watch;
    }
    void setActivationGranted(bool granted) { m_granted = granted; }
    // The desktop shown; none (the default) when desktops cannot be told. A switch asked for is
    // only noted: the test makes it, as a window manager would, when it chooses.
    void setCurrentDesktop(std::optional<std::uint32_t> desktop)
    {
        std::lock_guard lock(m_mutex);
        m_desktop = desktop;
    }
    std::vector<std::uint32_t> switches() const
    {
        std::lock_guard lock(m_mutex);
        return m_switches;
    }
    std::optional<std::uint32_t> currentDesktop() const override
    {
        std::lock_guard lock(m_mutex);
        return m_desktop;
    }
    bool switchDesktop(std::uint32_t desktop) override
    {
        std::lock_guard lock(m_mutex);
        m_switches.push_back(desktop);
        return m_canActivate && m_desktop.has_value();
    }
    std::vector<WindowId> activated() const
    {
        std::lock_guard lock(m_mutex);
        return m_activated;
    }

    bool canListWindows() const override { return m_canList; }
    bool canActivateWindows() const override { return m_canActivate; }
    bool canWatchActiveWindow() const override { return m_canWatch; }
    std::optional<WindowInfo> activeWindow() const override
    {
        std::lock_guard lock(m_mutex);
        return m_active ? find(*m_active) : std::nullopt;
    }
    std::vector<WindowInfo> windowsOf(pid_t pid) const override
    {
        std::lock_guard lock(m_mutex);
        std::vector<WindowInfo> result;
        for (const auto& window : m_windows) {
            if (pid > 0 && window.pid == pid)
                result.push_back(window);
        }
        return result;
    }
    std::optional<WindowInfo> window(WindowId id) const override
    {
        std::lock_guard lock(m_mutex);
        return find(id);
    }
    // Every window the test set, in its order: the test leaves out what is not on screen.
    std::vector<WindowInfo> shownWindows() const override
    {
        std::lock_guard lock(m_mutex);
        return m_windows;
    }
    // None while the test says the window system does not answer (a compositor stalled past the
    // time-out); each question is counted.
    std::optional<std::vector<WindowInfo>> askShownWindows() const override
    {
        std::lock_guard lock(m_mutex);
        ++m_shownAsked;
        if (!m_answering)
            return std::nullopt;
        return m_windows;
    }
    void setAnswering(bool answering)
    {
        std::lock_guard lock(m_mutex);
        m_answering = answering;
    }
    int shownAsked() const
    {
        std::lock_guard lock(m_mutex);
        return m_shownAsked;
    }
    // Windows changed their stacking, as a window manager would announce.
    void restack(std::vector<WindowInfo> windows)
    {
        setWindows(std::move(windows));
        Q_EMIT stackingChanged();
    }
    // `inner` lies inside the top-level window `outer`.
    void setInner(WindowId inner, WindowId outer)
    {
        std::lock_guard lock(m_mutex);
        m_inner[inner] = outer;
    }
    std::optional<WindowId> topLevelOf(WindowId id) const override
    {
        std::lock_guard lock(m_mutex);
        if (const auto outer = m_inner.find(id); outer != m_inner.end())
            id = outer->second;
        return find(id) ? std::optional(id) : std::nullopt;
    }
    void setBusObjectPath(WindowId id, std::string path)
    {
        std::lock_guard lock(m_mutex);
        m_paths[id] = std::move(path);
    }
    std::optional<std::string> busObjectPath(WindowId id) const override
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_paths.find(id);
        return found == m_paths.end() ? std::nullopt : std::optional(found->second);
    }
    bool activate(WindowId id) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_activated.push_back(id);
            if (!m_canActivate || !find(id))
                return false;
            if (!m_granted)
                return true;
            const auto at = std::find_if(m_windows.begin(), m_windows.end(),
                                         [id](const WindowInfo& window) { return window.id == id; });
            std::rotate(m_windows.begin(), at, at + 1);
        }
        setActive(id);
        return true;
    }

    // Each key sent: the window, the key and the modifiers; `onKey` hears of it (its owner acts on it).
    using KeySent = std::function<void(WindowId id, std::uint32_t keysym, std::uint16_t modifiers)>;
    void onKey(KeySent sent)
    {
        std::lock_guard lock(m_mutex);
        m_onKey = std::move(sent);
    }
    std::vector<WindowId> keysSentTo() const
    {
        std::lock_guard lock(m_mutex);
        return m_keys;
    }
    bool sendKey(WindowId id, std::uint32_t keysym, std::uint16_t modifiers) override
    {
        KeySent sent;
        {
            std::lock_guard lock(m_mutex);
            m_keys.push_back(id);
            if (!find(id))
                return false;
            sent = m_onKey;
        }
        if (sent)
            sent(id, keysym, modifiers);
        return true;
    }

  private:
    std::optional<WindowInfo> find(WindowId id) const
    {
        for (const auto& window : m_windows) {
            if (window.id == id)
                return window;
        }
        return std::nullopt;
    }

    mutable std::mutex m_mutex;
    std::vector<WindowInfo> m_windows;
    bool m_answering = true;
    mutable int m_shownAsked = 0;
    std::optional<std::uint32_t> m_desktop;
    std::vector<std::uint32_t> m_switches;
    std::optional<WindowId> m_active;
    std::map<WindowId, WindowId> m_inner;
    std::map<WindowId, std::string> m_paths;
    std::vector<WindowId> m_activated;
    std::vector<WindowId> m_keys;
    KeySent m_onKey;
    bool m_canList = true;
    bool m_canActivate = true;
    bool m_canWatch = true;
    bool m_granted = true;
};

} // namespace velquist::test
