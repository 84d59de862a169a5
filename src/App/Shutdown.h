#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velquist {

// How the application ends. A request ends the event loop whatever window is open (a window that
// refuses to close, as the settings window does, cannot hold it), so the usual shutdown runs and
// saves the state; should that shutdown itself hang (a sound, a worker, a window system that
// stopped answering), the deadline ends the process. An exit that skips the end of the event
// loop (the X server going away makes the window system's plug-in call exit) still runs the last
// save. One per process, made before anything it guards.
class Shutdown
{
  public:
    static constexpr std::chrono::milliseconds kDeadline{1800};

    explicit Shutdown(std::chrono::milliseconds deadline = kDeadline);
    // Disarms the deadline: the process got this far by itself.
    ~Shutdown();
    Shutdown(const Shutdown&) = delete;
    Shutdown& operator=(const Shutdown&) = delete;

    // Ends the event loop with status 0 and starts the deadline. Any thread.
    void request();
    // Starts the deadline alone (the event loop is ending already).
    void arm();
    // Runs `save` when the process exits without the event loop's end having run it (`disarmSave`
    // after the normal shutdown saved). Main thread.
    void saveOnExit(std::function<void()> save);
    void disarmSave();
    // Runs that save now, once, for an end that skips the C library's exit.
    static void runPendingSave();

  private:
    void wait();

    const std::chrono::milliseconds m_deadline;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_over = false;
    std::thread m_thread;
};

} // namespace velquist
