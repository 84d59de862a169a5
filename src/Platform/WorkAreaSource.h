#pragma once

#include <QRect>
#include <functional>
#include <vector>

namespace velquist {

// What one monitor leaves to windows once the desktop's own panels along its edges (a top bar, a
// dock, a taskbar) have taken their room.
struct WorkArea
{
    // Both in the display server's device pixels, the space the pointer is reported in.
    QRect screen; // the whole monitor
    QRect area;   // the part of it left to windows
    bool operator==(const WorkArea&) const = default;
};

// The desktop's work area of each monitor, read from the desktop itself: a single rectangle for
// every monitor (as X11's _NET_WORKAREA gives) cannot tell a panel on one monitor from a panel on
// all of them.
class WorkAreaSource
{
  public:
    virtual ~WorkAreaSource() = default;
    // Whether this desktop's work areas can be read at all.
    virtual bool canReadWorkAreas() const = 0;
    // The monitors the desktop reported, each with its work area; empty when it reported none.
    // Cheap: kept from the last reading, which the change handler announces.
    virtual std::vector<WorkArea> workAreas() const = 0;
    // Called on the main thread after a panel appeared, moved or went, or a monitor changed.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

} // namespace velquist
