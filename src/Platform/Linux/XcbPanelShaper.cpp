#include "Platform/Linux/XcbPanelShaper.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <xcb/shape.h>

namespace velquist {

std::unique_ptr<PanelShaper> XcbPanelShaper::create()
{
    // The native interface exists only on the xcb platform; asking elsewhere crashes.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::make_unique<UnavailablePanelShaper>();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return std::make_unique<UnavailablePanelShaper>();
    return std::unique_ptr<PanelShaper>(new XcbPanelShaper(x11->connection(), 0));
}

XcbPanelShaper::XcbPanelShaper(xcb_connection_t* connection, int screen)
    : m_connection(connection), m_screen(screen)
{
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(m_connection, &xcb_shape_id);
    m_hasShape = shape && shape->present;
}

bool XcbPanelShaper::drawsTranslucency() const
{
    // A compositing manager owns this selection for as long as it runs.
    const std::string name = "_NET_WM_CM_S" + std::to_string(m_screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 1, std::uint16_t(name.size()), name.c_str()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

void XcbPanelShaper::setInputRegion(QWindow& window, const QRegion& region)
{
    setShape(window, XCB_SHAPE_SK_INPUT, region);
}

void XcbPanelShaper::setVisibleRegion(QWindow& window, const QRegion& region)
{
    if (!m_hasShape || !window.handle())
        return;
    // Drawing is clipped to the bounding shape, so whatever the window showed where the shape is
    // about to end stays in its pixels. A compositor that shows a window's whole buffer (an X
    // server run by a Wayland compositor hands it on unclipped) would go on showing it there.
    // Clearing what the new region leaves out of the old one first, while the old shape still lets
    // it through, leaves nothing behind (before the first shape, the whole window shows); where the
    // compositor clips to the shape, those pixels are cut anyway. What a growing shape takes in was
    // cleared when it last left, so an opening panel clears nothing.
    const auto known = m_visible.find(xcb_window_t(window.winId()));
    const QRegion before =
        known != m_visible.end() ? known->second : QRegion(QRect(QPoint(0, 0), window.size()));
    const QRegion cleared = before - region;
    m_visible[xcb_window_t(window.winId())] = region;
    if (!cleared.isEmpty() && window.format().alphaBufferSize() > 0) {
        const std::vector<xcb_rectangle_t> rectangles = deviceRectangles(window, cleared);
        const xcb_gcontext_t context = xcb_generate_id(m_connection);
        const std::uint32_t transparent = 0;
        xcb_create_gc(m_connection, context, xcb_window_t(window.winId()), XCB_GC_FOREGROUND, &transparent);
        xcb_poly_fill_rectangle(m_connection, xcb_window_t(window.winId()), context,
                                std::uint32_t(rectangles.size()), rectangles.data());
        xcb_free_gc(m_connection, context);
    }
    setShape(window, XCB_SHAPE_SK_BOUNDING, region);
}

std::vector<xcb_rectangle_t> XcbPanelShaper::deviceRectangles(const QWindow& window, const QRegion& region)
{
    // The server counts in device pixels.
    const qreal ratio = window.devicePixelRatio();
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& rect : region) {
        const QRect device(
            QPoint(qRound(rect.x() * ratio), qRound(rect.y() * ratio)),
            QPoint(qRound((rect.right() + 1) * ratio) - 1, qRound((rect.bottom() + 1) * ratio) - 1));
        rectangles.push_back({std::int16_t(device.x()), std::int16_t(device.y()),
                              std::uint16_t(device.width()), std::uint16_t(device.height())});
    }
    return rectangles;
}

void XcbPanelShaper::setShape(QWindow& window, std::uint8_t kind, const QRegion& region)
{
    if (!m_hasShape || !window.handle())
        return;
    const std::vector<xcb_rectangle_t> rectangles = deviceRectangles(window, region);
    xcb_shape_rectangles(m_connection, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(window.winId()), 0, 0, std::uint32_t(rectangles.size()),
                         rectangles.data());
    xcb_flush(m_connection);
}

xcb_atom_t XcbPanelShaper::atom(const char* name)
{
    const auto known = m_atoms.find(name);
    if (known != m_atoms.end())
        return known->second;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t interned = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    if (interned != XCB_ATOM_NONE)
        m_atoms.emplace(name, interned);
    return interned;
}

void XcbPanelShaper::markAsDock(QWindow& window)
{
    if (!window.handle())
        return;
    const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    if (type == XCB_ATOM_NONE || dock == XCB_ATOM_NONE)
        return;
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), type,
                        XCB_ATOM_ATOM, 32, 1, &dock);
    xcb_flush(m_connection);
}

void XcbPanelShaper::setDrawnShadowMargins(QWindow& window, const QMargins& margins)
{
    if (!window.handle())
        return;
    const xcb_atom_t extents = atom("_GTK_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE)
        return;
    // Left, right, top, bottom, in device pixels.
    const qreal ratio = window.devicePixelRatio();
    const std::array<std::uint32_t, 4> values{
        std::uint32_t(qRound(margins.left() * ratio)), std::uint32_t(qRound(margins.right() * ratio)),
        std::uint32_t(qRound(margins.top() * ratio)), std::uint32_t(qRound(margins.bottom() * ratio))};
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), extents,
                        XCB_ATOM_CARDINAL, 32, std::uint32_t(values.size()), values.data());
    xcb_flush(m_connection);
}

void XcbPanelShaper::prepareCutWindow(QWindow& window)
{
    if (!window.handle() || window.format().alphaBufferSize() > 0)
        return;
    // Qt gives each window a colour map of its own. A cut window uses the root visual, so the
    // screen's default map serves it as well.
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < m_screen && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return;
    const std::uint32_t colormap = screens.data->default_colormap;
    xcb_change_window_attributes(m_connection, xcb_window_t(window.winId()), XCB_CW_COLORMAP, &colormap);
    xcb_flush(m_connection);
}

} // namespace velquist
