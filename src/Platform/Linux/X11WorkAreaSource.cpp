/*
 * Works out each monitor's work area on an X desktop by taking, from the monitors RandR reports,
 * the bands that panel windows reserve with struts. The constructor opens its own connection and
 * asks for property changes on the root window and for RandR screen and CRTC notices. It then
 * hooks the connection's socket to readEvents and reads once. readEvents drains the queue, keeps
 * the events that matters accepts, and calls read. read gathers the root size, every client's
 * strut and the monitors, and passes them through strutFrom and fromStruts. It calls the change
 * handler only when the result differs from m_areas.
 */
#include "Platform/Linux/X11WorkAreaSource.h"

#include "Platform/Linux/XcbConnection.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <xcb/randr.h>

namespace velquist {

namespace {

// Both ranges are inclusive: 0..99 against 100..200 is false, and 0..100 against 100..200 is true.
bool overlaps(std::int64_t start, std::int64_t end, std::int64_t low, std::int64_t high)
{
    return start <= high && end >= low;
}

// The monitors of `root` in device pixels; the whole root when RandR reports none.
std::vector<QRect> monitorsOf(xcb_connection_t* c, xcb_window_t root, QSize rootSize)
{
    std::vector<QRect> monitors;
    xcb_generic_error_t* error = nullptr;
    // The third argument asks for active monitors only. A failed request gives a null reply,
    // leaves `monitors` empty and so falls to the whole root below.
    if (auto* reply = xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), &error)) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem;
             xcb_randr_monitor_info_next(&it))
            monitors.emplace_back(it.data->x, it.data->y, it.data->width, it.data->height);
        std::free(reply);
    }
    std::free(error);
    if (monitors.empty())
        monitors.emplace_back(QPoint(0, 0), rootSize);
    return monitors;
}

} // namespace

X11WorkAreaSource::X11WorkAreaSource(const std::string& display, QObject* parent)
    : QObject(parent), m_x(std::make_unique<XcbConnection>(display))
{
    // Without a connection, no events are selected and no notifier is made, so m_areas stays empty
    // for good.
    if (!m_x->ensure())
        return;
    xcb_connection_t* c = m_x->get();
    const xcb_window_t root = m_x->roots().front();
    // Interned once here, so that matters can compare each PropertyNotify's atom without a round
    // trip.
    m_workAreaAtom = m_x->atom("_NET_WORKAREA");
    m_clientListAtom = m_x->atom("_NET_CLIENT_LIST");
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // This selects property changes on the root only, not on the panels' own windows. A panel that
    // changes its strut is therefore heard only when _NET_WORKAREA or the client list changes.
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &events);
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr && randr->present)
        xcb_randr_select_input(c, root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    // The selections must reach the server before the socket is watched, or early changes would go
    // unheard.
    xcb_flush(c);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11WorkAreaSource::readEvents);
    // The handler cannot be set yet, so this first read only fills m_areas.
    read();
}

X11WorkAreaSource::~X11WorkAreaSource() = default;

bool X11WorkAreaSource::canReadWorkAreas() const
{
    return m_x->isConnected();
}

std::optional<X11WorkAreaSource::Strut> X11WorkAreaSource::strutFrom(const std::vector<std::uint32_t>& values,
                                                                     QSize root)
{
    Strut strut{};
    // A _NET_WM_STRUT_PARTIAL longer than twelve values keeps its first twelve.
    if (values.size() >= strut.size()) {
        std::copy_n(values.begin(), strut.size(), strut.begin());
        return strut;
    }
    if (values.size() < 4)
        return std::nullopt;
    // Along the whole of each edge.
    const auto width = std::uint32_t(std::max(root.width(), 1) - 1);
    const auto height = std::uint32_t(std::max(root.height(), 1) - 1);
    return Strut{values[0], values[1], values[2], values[3], 0, height, 0, height, 0, width, 0, width};
}

std::vector<WorkArea> X11WorkAreaSource::fromStruts(const std::vector<QRect>& monitors, QSize root,
                                                    const std::vector<Strut>& struts)
{
    // Returning nothing when no strut is positive lets callers fall back to _NET_WORKAREA.
    const bool reserves = std::any_of(struts.begin(), struts.end(), [](const Strut& strut) {
        return strut[0] > 0 || strut[1] > 0 || strut[2] > 0 || strut[3] > 0;
    });
    if (!reserves)
        return {};
    std::vector<WorkArea> result;
    for (const QRect& monitor : monitors) {
        // Edges as coordinates one past the last pixel, so that a strut is compared with them as is.
        std::int64_t left = monitor.left();
        std::int64_t top = monitor.top();
        // A monitor at x 1920 that is 1920 wide gets right = 3840.
        std::int64_t right = std::int64_t(monitor.left()) + monitor.width();
        std::int64_t bottom = std::int64_t(monitor.top()) + monitor.height();
        // A left strut reaches from the root's left edge to x = s[0], so it cuts a monitor only
        // past that monitor's left edge. With monitors at x 0 and 1920, a 48-wide left strut moves
        // the first monitor's left edge to 48 and leaves the second alone.
        for (const Strut& s : struts) {
            // Each strut is a band along one edge of the root window, over the range it names.
            if (s[0] > 0 && overlaps(s[4], s[5], monitor.top(), monitor.bottom()) &&
                std::int64_t(s[0]) > monitor.left())
                left = std::max<std::int64_t>(left, s[0]);
            // A right strut starts at root width minus its size. For a 3840-wide root and s[1] =
            // 48 that is 3792: it cuts the monitor whose right() is 3839 but not the one whose
            // right() is 1919.
            if (s[1] > 0 && overlaps(s[6], s[7], monitor.top(), monitor.bottom()) &&
                std::int64_t(root.width()) - s[1] <= monitor.right())
                right = std::min<std::int64_t>(right, std::int64_t(root.width()) - s[1]);
            if (s[2] > 0 && overlaps(s[8], s[9], monitor.left(), monitor.right()) &&
                std::int64_t(s[2]) > monitor.top())
                top = std::max<std::int64_t>(top, s[2]);
            // The bottom strut is measured up from the root's bottom in the same way, and its
            // range is a span of x.
            if (s[3] > 0 && overlaps(s[10], s[11], monitor.left(), monitor.right()) &&
                std::int64_t(root.height()) - s[3] <= monitor.bottom())
                bottom = std::min<std::int64_t>(bottom, std::int64_t(root.height()) - s[3]);
        }
        // Struts that cross each other give an empty area rather than a negative size.
        right = std::max(right, left);
        bottom = std::max(bottom, top);
        result.push_back({monitor, QRect(int(left), int(top), int(right - left), int(bottom - top))});
    }
    return result;
}

void X11WorkAreaSource::read()
{
    if (!m_x->isConnected())
        return;
    xcb_connection_t* c = m_x->get();
    const xcb_window_t root = m_x->roots().front();
    QSize rootSize;
    // Taken from the setup first, so that a failed geometry request below still leaves a size.
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem; xcb_screen_next(&screens)) {
        if (screens.data->root == root) {
            rootSize = QSize(screens.data->width_in_pixels, screens.data->height_in_pixels);
            break;
        }
    }
    // The root's size changes with the monitors; the setup keeps the first, so ask.
    xcb_generic_error_t* error = nullptr;
    if (auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, root), &error)) {
        rootSize = QSize(geometry->width, geometry->height);
        std::free(geometry);
    }
    std::free(error);
    const auto clients = XcbConnection::values32(m_x->take(m_x->ask(root, m_clientListAtom, 1 << 18)));
    const xcb_atom_t partialAtom = m_x->atom("_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t strutAtom = m_x->atom("_NET_WM_STRUT");
    // Every property request is sent before any reply is taken. The waits for all clients thus
    // overlap instead of costing two round trips per window.
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    for (const std::uint32_t window : clients)
        cookies.emplace_back(m_x->ask(window, partialAtom, 48), m_x->ask(window, strutAtom, 16));
    std::vector<Strut> struts;
    for (const auto& [partial, whole] : cookies) {
        auto values = XcbConnection::values32(m_x->take(partial));
        const auto wholeValues = XcbConnection::values32(m_x->take(whole));
        // A partial strut needs 12 values, so an absent or short one falls back to the plain
        // _NET_WM_STRUT. Windows that declare neither are dropped by strutFrom.
        if (values.size() < 12)
            values = wholeValues;
        if (const auto strut = strutFrom(values, rootSize))
            struts.push_back(*strut);
    }
    auto areas = fromStruts(monitorsOf(c, root, rootSize), rootSize, struts);
    // An unchanged result is not reported, so a burst of irrelevant changes costs no callback.
    if (areas == m_areas)
        return;
    m_areas = std::move(areas);
    if (m_handler)
        m_handler();
}

bool X11WorkAreaSource::matters(const xcb_generic_event_t* event)
{
    // The root's other properties (the active window, the stacking) change at every click.
    if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
        const xcb_atom_t atom = reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom;
        return atom == m_workAreaAtom || atom == m_clientListAtom;
    }
    // Nothing else is asked for but RandR's notices of changed monitors.
    return true;
}

void X11WorkAreaSource::readEvents()
{
    // A broken connection's socket would stay readable and fire this slot without end.
    if (!m_x->isConnected()) {
        m_notifier->setEnabled(false);
        return;
    }
    bool any = false;
    // The whole queue is drained first, so any number of relevant events costs a single read.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_x->get())) {
        any = any || matters(event);
        std::free(event);
    }
    // Reading waits for answers, behind which more events may queue unannounced.
    while (any) {
        read();
        any = false;
        // Events pulled in while read waited for replies were already taken off the socket. They
        // sit only in xcb's queue and would not wake the notifier, so the loop reads again until
        // none of them matter.
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_x->get())) {
            any = any || matters(event);
            std::free(event);
        }
    }
}

} // namespace velquist
