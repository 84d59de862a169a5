#pragma once

#include "Platform/PanelShaper.h"

#include <QRegion>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace velquist {

// Panels on an X server, through Qt's own xcb connection: the input and bounding shapes (Shape
// extension), the compositing manager's selection (_NET_WM_CM_Sn), the colour map of cut windows, and
// the window properties desktops read for shadows (_NET_WM_WINDOW_TYPE, _GTK_FRAME_EXTENTS). Made only where
// Qt runs on "xcb"; elsewhere `create` gives the unavailable form. Main thread.
class XcbPanelShaper final : public PanelShaper
{
  public:
    // The shaper for the running Qt platform.
    static std::unique_ptr<PanelShaper> create();

    bool canShapeInput() const override { return m_hasShape; }
    bool drawsTranslucency() const override;
    void setInputRegion(QWindow& window, const QRegion& region) override;
    void prepareCutWindow(QWindow& window) override;
    void setVisibleRegion(QWindow& window, const QRegion& region) override;
    void markAsDock(QWindow& window) override;
    void setDrawnShadowMargins(QWindow& window, const QMargins& margins) override;

  private:
    XcbPanelShaper(xcb_connection_t* connection, int screen);
    void setShape(QWindow& window, std::uint8_t kind, const QRegion& region);
    static std::vector<xcb_rectangle_t> deviceRectangles(const QWindow& window, const QRegion& region);
    xcb_atom_t atom(const char* name);

    xcb_connection_t* m_connection;
    int m_screen;
    bool m_hasShape = false;
    std::map<std::string, xcb_atom_t> m_atoms;
    // The bounding shape last set on each window, so that only what it loses is cleared.
    std::map<xcb_window_t, QRegion> m_visible;
};

} // namespace velquist
