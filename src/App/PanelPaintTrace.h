#pragma once

#include <QObject>
#include <memory>

class QApplication;

namespace velquist {

// An opt-in record of every paint of a notch panel's window, for measuring frames on a real
// display from outside the process: VELQUIST_PAINT_TRACE names a file, and each paint appends one
// line "<start> <end> <cpu>": when it began and ended in nanoseconds of CLOCK_MONOTONIC, and the
// main thread's CPU time spent in it (what the paint cost, whatever else held the machine). A
// paint runs from the window's update (or expose) to the X server having taken the frame: Qt
// paints into the backing store, sends it and flushes, and a round trip on Qt's own connection then
// waits until the server has read the picture. Unset, nothing is installed and nothing costs. Main
// thread.
class PanelPaintTrace final : public QObject
{
  public:
    // The trace VELQUIST_PAINT_TRACE asks for, filtering `app`'s events; none when it is unset or
    // its file cannot be opened (said on standard error).
    static std::unique_ptr<PanelPaintTrace> fromEnvironment(QApplication& app);
    ~PanelPaintTrace() override;
    PanelPaintTrace(const PanelPaintTrace&) = delete;
    PanelPaintTrace& operator=(const PanelPaintTrace&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit PanelPaintTrace(int fd);
    bool isPanelWindow(QObject* watched) const;
    void waitForServer() const;
    void record(long long startNs, long long endNs, long long cpuNs);

    const int m_fd;
    bool m_inside = false;
    bool m_failed = false;
};

} // namespace velquist
