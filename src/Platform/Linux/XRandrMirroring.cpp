/*
 * Decides whether X displays mirror each other from the lit outputs XRandR reports and the CRTC
 * rectangles that feed them. queryMirroring runs that read on the worker pool through the shared
 * XcbLink and hands the result to `done`; readOutputs runs the same read on the caller's thread.
 * isMirrored judges the list, and observeDisplayChanges forwards Qt's screen added, removed and
 * geometry notices to `changed`.
 */
#include "Platform/Linux/XRandrMirroring.h"

#include "Platform/WorkerTask.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <set>
#include <utility>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace velquist {

XRandrMirroring::XRandrMirroring(std::string display, QThreadPool& workers)
    : m_link(std::make_shared<XcbLink>(std::move(display))), m_workers(workers)
{
}

bool XRandrMirroring::canDetectMirroring() const
{
    return !m_link->hasFailed();
}

std::optional<bool> XRandrMirroring::isMirrored(const std::vector<Output>& outputs)
{
    // None rather than false, so that an empty read is not taken for "not mirrored".
    if (outputs.empty())
        return std::nullopt;
    // Outputs placed at one position show the same picture even when their modes differ in size
    // ("same as" with a projector of another resolution); displays side by side never share one.
    std::set<std::uint32_t> crtcs;
    std::set<std::pair<int, int>> origins;
    for (const Output& output : outputs) {
        // Two outputs on CRTC 63 make the second insert fail, which means mirroring.
        if (!crtcs.insert(output.crtc).second)
            return true;
        // CRTCs 63 and 64 both at (0, 0) mirror each other, whereas (0, 0) and (1920, 0) do not;
        // sizes are not compared.
        if (!origins.insert({output.x, output.y}).second)
            return true;
    }
    return false;
}

void XRandrMirroring::queryMirroring(QObject* context, Answer done)
{
    // A failed link answers at once, so `done` can run before queryMirroring returns.
    if (m_link->hasFailed()) {
        done(std::nullopt);
        return;
    }
    runOnWorker<std::optional<bool>>(
        m_workers, context,
        [link = m_link]() -> std::optional<bool> {
            const auto outputs = readOutputs(*link);
            return outputs ? isMirrored(*outputs) : std::nullopt;
        },
        std::move(done));
}

void XRandrMirroring::observeDisplayChanges(QObject* context, std::function<void()> changed)
{
    // Without a QGuiApplication nothing is connected, so `changed` is never called.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // Each connection has `context` as its receiver, so it ends when `context` is destroyed.
    auto follow = [context, changed](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, context, [changed] { changed(); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    // A new screen is followed for later geometry changes and is also reported at once.
    QObject::connect(app, &QGuiApplication::screenAdded, context, [follow, changed](QScreen* screen) {
        follow(screen);
        changed();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, context, [changed] { changed(); });
}

std::optional<std::vector<XRandrMirroring::Output>> XRandrMirroring::readOutputs()
{
    return readOutputs(*m_link);
}

std::optional<std::vector<XRandrMirroring::Output>> XRandrMirroring::readOutputs(XcbLink& link)
{
    return link.query(readOutputsOn);
}

std::optional<std::vector<XRandrMirroring::Output>>
XRandrMirroring::readOutputsOn(xcb_connection_t* connection, xcb_window_t root)
{
    xcb_generic_error_t* error = nullptr;
    // The "current" form reads what the server knows without probing the hardware.
    auto* resources = xcb_randr_get_screen_resources_current_reply(
        connection, xcb_randr_get_screen_resources_current(connection, root), &error);
    std::free(error);
    if (!resources)
        return std::nullopt;
    const xcb_randr_output_t* ids = xcb_randr_get_screen_resources_current_outputs(resources);
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources);
    const xcb_timestamp_t stamp = resources->config_timestamp;
    std::vector<xcb_randr_get_output_info_cookie_t> cookies;
    // All output requests are sent before any reply is read, so their waits overlap.
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_randr_get_output_info(connection, ids[i], stamp));
    // `ids` points into `resources`, so it must not be used past this line.
    std::free(resources);

    std::vector<Output> outputs;
    bool complete = true;
    for (const auto& cookie : cookies) {
        error = nullptr;
        auto* info = xcb_randr_get_output_info_reply(connection, cookie, &error);
        std::free(error);
        // The loop goes on after a failure so that every cookie's reply is still taken; the result
        // is none all the same.
        if (!info) {
            complete = false;
            continue;
        }
        // Disconnected outputs and those without a CRTC are not lit, so they are left out.
        if (info->connection == XCB_RANDR_CONNECTION_CONNECTED && info->crtc != XCB_NONE)
            outputs.push_back(Output{info->crtc});
        std::free(info);
    }
    for (Output& output : outputs) {
        error = nullptr;
        auto* crtc = xcb_randr_get_crtc_info_reply(
            connection, xcb_randr_get_crtc_info(connection, output.crtc, stamp), &error);
        std::free(error);
        if (!crtc) {
            complete = false;
            continue;
        }
        output.x = crtc->x;
        output.y = crtc->y;
        output.width = crtc->width;
        output.height = crtc->height;
        std::free(crtc);
    }
    // Any failed output or CRTC makes the whole answer none rather than a partial list.
    if (!complete)
        return std::nullopt;
    return outputs;
}

} // namespace velquist
