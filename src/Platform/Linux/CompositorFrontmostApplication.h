#pragma once

#include "Platform/Linux/FollowedActiveWindow.h"

#include <QObject>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velquist {

class WindowSystem;

// The active window and its owner as a compositor's window system reports them: read again on a
// thread of its own whenever the window system says the active window changed, so a read is a
// plain load and the main thread never waits on the compositor. Focus goes back through the
// window system's activation, asked for on that same thread; without it (the active window cannot
// be followed, so none is ever remembered to go back to) nothing is asked.
//
// A read the compositor did not answer (stalled past its time-out) tells nothing of the focus: the
// last window read stays, and the compositor is asked again a little later, a bounded number of
// times, since it sends no new change for a focus that has not moved.
class CompositorFrontmostApplication final : public QObject, public FollowedActiveWindow
{
    Q_OBJECT

  public:
    // Runs `ask` on this object's thread `delay` from now (the application's scheduler).
    using Later = std::function<void(std::chrono::milliseconds delay, std::function<void()> ask)>;

    // How long after an unanswered read the compositor is asked again, and how many times at most
    // before the next change it reports.
    static constexpr std::chrono::milliseconds askAgainAfter{1000};
    static constexpr int maxAsksAgain = 10;

    // `windows` must outlive this object and watch the active window. Reads asked again wait on
    // `later`; without it, on Qt's timers.
    explicit CompositorFrontmostApplication(WindowSystem& windows, Later later = {},
                                            QObject* parent = nullptr);
    ~CompositorFrontmostApplication() override;

    bool canTellFrontmost() const override;
    void activate(std::uint32_t window) override;

  private:
    // The active window changed: a read of its own, with its own asks again.
    void requestRead();
    void read();
    void askAgainLater();
    void run();

    WindowSystem& m_windows;
    const Later m_later;
    // Main thread: a read asked again is waiting on `m_later`.
    bool m_askAgainArmed = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = true;
    bool m_stopping = false;
    // Reads asked again since the last change the compositor reported.
    int m_asksAgain = 0;
    // The window to bring forward next, 0 for none; a later request replaces one not yet made.
    std::uint32_t m_activation = 0;
    std::thread m_thread;
};

} // namespace velquist
