/*
 * Times each update or expose of a notch panel's window by catching it in a filter on the whole
 * application, delivering it from inside the filter, then waiting for the X server before
 * appending one line to the trace file. `fromEnvironment` opens the file and installs the filter.
 * `m_inside` lets the nested delivery pass straight through, and `m_failed` ends all writing after
 * the first bad write.
 */
#include "App/PanelPaintTrace.h"

#include "UI/NotchPanelMark.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace velquist {

namespace {

long long clockNs(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    // For example, 2 s and 5 ns give 2000000005.
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

} // namespace

std::unique_ptr<PanelPaintTrace> PanelPaintTrace::fromEnvironment(QApplication& app)
{
    const char* path = std::getenv("VELQUIST_PAINT_TRACE");
    if (!path || !*path)
        return nullptr;
    // Appending lets several runs share one file, and a new file is readable only by its owner.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "velquist: cannot open the paint trace %s\n", path);
        return nullptr;
    }
    std::unique_ptr<PanelPaintTrace> trace(new PanelPaintTrace(fd));
    app.installEventFilter(trace.get());
    return trace;
}

PanelPaintTrace::PanelPaintTrace(int fd) : m_fd(fd) {}

PanelPaintTrace::~PanelPaintTrace()
{
    ::close(m_fd);
}

bool PanelPaintTrace::isPanelWindow(QObject* watched) const
{
    if (watched->isWidgetType())
        return isNotchPanel(static_cast<QWidget*>(watched));
    // An expose reaches the widget's native window, not the widget.
    if (auto* window = qobject_cast<QWindow*>(watched); window && window->handle())
        return isNotchPanel(QWidget::find(window->winId()));
    return false;
}

bool PanelPaintTrace::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The `sendEvent` below passes through the application's filters again, this one included;
    // `m_inside` lets that nested delivery through instead of timing it twice. Any other event
    // returns false and Qt delivers it as usual.
    if (m_inside || (type != QEvent::UpdateRequest && type != QEvent::Expose) || !isPanelWindow(watched))
        return false;
    // The event is delivered here, inside the timing, and not again after.
    m_inside = true;
    const long long start = clockNs(CLOCK_MONOTONIC);
    const long long cpuStart = clockNs(CLOCK_THREAD_CPUTIME_ID);
    QCoreApplication::sendEvent(watched, event);
    // Waiting here counts the server's reading of the frame in the end time.
    waitForServer();
    record(start, clockNs(CLOCK_MONOTONIC), clockNs(CLOCK_THREAD_CPUTIME_ID) - cpuStart);
    m_inside = false;
    return true;
}

void PanelPaintTrace::waitForServer() const
{
    // On other platforms there is no wait, so a paint ends when `sendEvent` returns.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void PanelPaintTrace::record(long long startNs, long long endNs, long long cpuNs)
{
    char line[96];
    // Three 64-bit numbers take at most 20 characters each, so 96 bytes always hold the line.
    const int length = std::snprintf(line, sizeof line, "%lld %lld %lld\n", startNs, endNs, cpuNs);
    if (length <= 0 || m_failed)
        return;
    const ssize_t wrote = ::write(m_fd, line, static_cast<std::size_t>(length));
    // A failed write (-1) and a short one both set `m_failed`.
    if (wrote != length) {
        m_failed = true;
        std::fprintf(stderr, "velquist: the paint trace could not be written (%s); it stops\n",
                     wrote < 0 ? std::strerror(errno) : "short write");
    }
}

} // namespace velquist
