#pragma once

#include "Platform/WorkAreaSource.h"

#include <QObject>
#include <QSize>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <xcb/xcb.h>

class QSocketNotifier;

namespace velquist {

class XcbConnection;

// Work areas of an X desktop. _NET_WORKAREA is one rectangle for all monitors, so each monitor's is
// made from the struts its panels declare (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT, on the windows
// of the client list) on the monitors RandR reports. Where no window declares one (GNOME's top bar
// is drawn by the window manager itself) nothing is reported and the toolkit's reading of
// _NET_WORKAREA stands. Read again when the client list, _NET_WORKAREA or the monitors change.
// Main thread.
class X11WorkAreaSource final : public QObject, public WorkAreaSource
{
    Q_OBJECT
  public:
    // `display` as in DISPLAY; empty or unreachable reports nothing.
    explicit X11WorkAreaSource(const std::string& display, QObject* parent = nullptr);
    ~X11WorkAreaSource() override;

    bool canReadWorkAreas() const override;
    std::vector<WorkArea> workAreas() const override { return m_areas; }
    void setChangeHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

    // One window's reservation along the root window's edges, as _NET_WM_STRUT_PARTIAL lays it out:
    // left, right, top, bottom, then the start and end of each (left_start_y, left_end_y,
    // right_start_y, right_end_y, top_start_x, top_end_x, bottom_start_x, bottom_end_x).
    using Strut = std::array<std::uint32_t, 12>;
    // A _NET_WM_STRUT_PARTIAL (12 values) or _NET_WM_STRUT (4 values, along whole edges); none for
    // anything else.
    static std::optional<Strut> strutFrom(const std::vector<std::uint32_t>& values, QSize root);
    // Each monitor less what the struts reserve of it; empty when no strut reserves anything.
    static std::vector<WorkArea> fromStruts(const std::vector<QRect>& monitors, QSize root,
                                            const std::vector<Strut>& struts);

  private:
    void read();
    void readEvents();
    bool matters(const xcb_generic_event_t* event);

    std::unique_ptr<XcbConnection> m_x;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<WorkArea> m_areas;
    std::function<void()> m_handler;
    std::uint32_t m_workAreaAtom = 0;
    std::uint32_t m_clientListAtom = 0;
};

} // namespace velquist
