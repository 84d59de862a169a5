#pragma once

// The real application on a real X server with a window manager, driven as a user would: what the
// screen shows, the panel's window, a request from the real hook client and the decision it prints.

#include "Shared/HomePaths.h"
#include "Shared/Json.h"
#include "support/AppEnvironment.h"
#include "support/InstalledHook.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"
#include "support/base/TemporaryFolder.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>
#include <xcb/shape.h>

namespace velquist::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

template <typename T> struct Freed
{
    T* reply;
    ~Freed() { std::free(reply); }
};

inline std::optional<std::uint32_t> cardinal(XServer& x, xcb_window_t window, const std::string& name)
{
    Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        x.connection(), xcb_get_property(x.connection(), 0, window, x.atom(name), XCB_ATOM_CARDINAL, 0, 1),
        nullptr)};
    if (!reply.reply || reply.reply->format != 32 || xcb_get_property_value_length(reply.reply) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.reply));
}

// The mapped top-level windows of `pid` that the window manager does not manage, with their frames.
inline std::vector<std::pair<xcb_window_t, QRect>> unmanagedWindowsOf(XServer& x, qint64 pid)
{
    xcb_connection_t* c = x.connection();
    std::vector<std::pair<xcb_window_t, QRect>> found;
    Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr)};
    if (!tree.reply)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree.reply);
    for (int i = 0; i < xcb_query_tree_children_length(tree.reply); ++i) {
        Freed<xcb_get_window_attributes_reply_t> attributes{
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr)};
        if (!attributes.reply || !attributes.reply->override_redirect ||
            attributes.reply->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        if (cardinal(x, children[i], "_NET_WM_PID") != std::uint32_t(pid))
            continue;
        Freed<xcb_get_geometry_reply_t> geometry{
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr)};
        if (geometry.reply)
            found.push_back({children[i], QRect(geometry.reply->x, geometry.reply->y, geometry.reply->width,
                                                geometry.reply->height)});
    }
    return found;
}

// What the screen shows now.
inline QImage screenshot(XServer& x, QSize screen)
{
    xcb_connection_t* c = x.connection();
    Freed<xcb_get_image_reply_t> image{
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), 0, 0,
                                          std::uint16_t(screen.width()), std::uint16_t(screen.height()), ~0u),
                            nullptr)};
    if (!image.reply)
        return {};
    const QImage view(xcb_get_image_data(image.reply), screen.width(), screen.height(), QImage::Format_RGB32);
    return view.copy();
}

inline bool isColour(const QImage& image, int x, int y, QColor colour)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return false;
    const QColor pixel = image.pixelColor(x, y);
    return std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
               std::abs(pixel.blue() - colour.blue()) <
           30;
}

// The filled capsule of `colour` (the primary action of a card): the first block of at least `block`
// pixels of it, grown to the capsule's full extent along its top rows.
inline std::optional<QRect> filledCapsule(const QImage& image, QColor colour, QSize block = {14, 5})
{
    for (int y = 0; y + block.height() <= image.height(); ++y) {
        for (int x = 0; x + block.width() <= image.width(); ++x) {
            bool solid = true;
            for (int dy = 0; dy < block.height() && solid; ++dy)
                for (int dx = 0; dx < block.width() && solid; dx += 1)
                    solid = isColour(image, x + dx, y + dy, colour);
            if (!solid)
                continue;
            int left = x;
            while (isColour(image, left - 1, y + 1, colour))
                --left;
            int bottom = y + block.height() - 1;
            while (isColour(image, left + 2, bottom + 1, colour))
                ++bottom;
            int top = y;
            while (isColour(image, left + 2, top - 1, colour))
                --top;
            return QRect(QPoint(left, top), QPoint(x + block.width() - 1, bottom));
        }
    }
    return std::nullopt;
}

class PanelOnX : public ::testing::Test
{
  protected:
    // A screen of `screen` device pixels, shown by the application at `scale`.
    explicit PanelOnX(QSize screen, qreal scale = 1)
        : screenSize(screen), scale(scale),
          x(std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x24")
    {
    }

    void SetUp() override
    {
        if (!x.isRunning() || !x.startWindowManager(wmHome.path()))
            GTEST_SKIP() << "no Xvfb or openbox";
        for (const char* tool : {"/usr/bin/xdotool"})
            if (::access(tool, X_OK) != 0)
                GTEST_SKIP() << tool << " is not installed";
    }
    void TearDown() override
    {
        for (QProcess* process : {&hook, &app}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // The environment of a child: the temporary home, our display; never this process's HOME.
    QProcessEnvironment childEnvironment() const
    {
        auto environment = test::appEnvironment(home.path(), x.display());
        for (const auto& [name, value] : extraEnvironment) {
            if (value.isEmpty())
                environment.remove(name);
            else
                environment.insert(name, value);
        }
        return environment;
    }

    // Starts the application with `settings` as its saved defaults; the introduction counts as
    // played, so the panel shows the sessions alone.
    bool startApplication(nlohmann::json settings = nlohmann::json::object())
    {
        settings["IntroMoviePlayed"] = true;
        const fs::path defaults = home.path() / ".config/Velquist/defaults.json";
        fs::create_directories(defaults.parent_path());
        std::ofstream(defaults) << settings.dump();
        app.setProcessEnvironment(childEnvironment());
        app.start(QStringLiteral(VELQUIST_APP_PATH), {});
        return app.waitForStarted(10'000) &&
               test::waitUntil([&] { return fs::exists(HomePaths(home.path()).socketPath()); }, 30s);
    }

    // Runs the installed PermissionRequest hook as Claude Code does, the request on its input: a
    // command to list files, or `payload` when given.
    bool askPermission(const std::string& sessionId, std::optional<nlohmann::json> payload = std::nullopt)
    {
        const std::string command = test::installedClaudeHook(home.path(), "PermissionRequest");
        if (command.empty())
            return false;
        hook.setProcessEnvironment(childEnvironment());
        hook.start("/bin/sh", {"-c", QString::fromStdString(command)});
        if (!hook.waitForStarted(10'000))
            return false;
        const nlohmann::json request = {{"session_id", sessionId},
                                        {"hook_event_name", "PermissionRequest"},
                                        {"cwd", (home.path() / "project").string()},
                                        {"permission_mode", "default"},
                                        {"tool_name", "Bash"},
                                        {"tool_input", {{"command", "ls -la"}}}};
        hook.write(QByteArray::fromStdString(payload ? payload->dump() : request.dump()));
        hook.closeWriteChannel();
        return true;
    }

    // The panel's window on screen, in device pixels.
    std::optional<QRect> panel()
    {
        const auto windows = unmanagedWindowsOf(x, app.processId());
        for (const auto& [window, frame] : windows) {
            if (frame.height() == qRound(600 * scale))
                return frame;
        }
        return std::nullopt;
    }

    // Points of the panel in the screen's device pixels.
    int device(qreal points) const { return qRound(points * scale); }

    // The part of the panel's window that takes the pointer, in the screen's device pixels.
    std::optional<QRect> notch()
    {
        xcb_connection_t* c = x.connection();
        for (const auto& [window, frame] : unmanagedWindowsOf(x, app.processId())) {
            if (frame.height() != device(600))
                continue;
            Freed<xcb_shape_get_rectangles_reply_t> reply{xcb_shape_get_rectangles_reply(
                c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr)};
            if (!reply.reply)
                return std::nullopt;
            const xcb_rectangle_t* rectangles = xcb_shape_get_rectangles_rectangles(reply.reply);
            QRect bounds;
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.reply); ++i)
                bounds |= QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
            return bounds.translated(frame.topLeft());
        }
        return std::nullopt;
    }
    // Open: the notch spans its 760 points (less the thin tips of its top corners).
    bool isOpen()
    {
        const auto area = notch();
        return area && area->width() >= device(740) && area->width() <= device(760) + 2;
    }
    // Collapsed: the bar, 32 points tall.
    bool isCollapsed()
    {
        const auto area = notch();
        return area && area->width() < device(500) && std::abs(area->height() - device(32)) <= 1;
    }
    void moveTo(int deviceX, int deviceY)
    {
        x.run({"xdotool", "mousemove", std::to_string(deviceX), std::to_string(deviceY)});
    }

    // Hovers the notch so it opens, then finds the request's filled "Allow" capsule once it has
    // stopped moving: in one place for longer than a loaded machine may hold a frame of the opening.
    std::optional<QRect> openAndFindAllow()
    {
        const auto frame = panel();
        if (!frame)
            return std::nullopt;
        x.run({"xdotool", "mousemove", std::to_string(screenSize.width() / 2), "6"});
        std::optional<QRect> last;
        QElapsedTimer still;
        test::waitUntil(
            [&] {
                // The panel hangs from the top: its 600 points are all there is to search.
                const QSize top(screenSize.width(), std::min(screenSize.height(), qRound(600 * scale)));
                // Scaled, so the pip of the same colour on a session's mark stays too small to count.
                const auto capsule = filledCapsule(screenshot(x, top), QColor(255, 149, 0),
                                                   QSize(qRound(14 * scale), qRound(5 * scale)));
                if (!capsule || capsule != last)
                    still.start();
                last = capsule;
                return capsule && still.elapsed() >= 500;
            },
            30s);
        if (last && still.elapsed() >= 500)
            return last;
        return std::nullopt;
    }

    // The decision the hook client printed, once it has ended.
    std::optional<nlohmann::json> printedDecision()
    {
        if (!test::waitUntil([&] { return hook.state() == QProcess::NotRunning; }, 30s))
            return std::nullopt;
        const auto printed = Json::parse(hook.readAllStandardOutput().toStdString());
        if (!printed)
            return std::nullopt;
        return printed->value("/hookSpecificOutput/decision"_json_pointer, nlohmann::json::object());
    }
    std::optional<std::string> decision()
    {
        const auto printed = printedDecision();
        if (!printed)
            return std::nullopt;
        return printed->value("behavior", std::string());
    }

    void click(QPoint at)
    {
        x.run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y())});
        test::settle(100ms);
        x.run({"xdotool", "click", "1"});
    }

    const QSize screenSize;
    const qreal scale;
    // Set in the application's environment, in order; an empty value removes the variable.
    std::vector<std::pair<QString, QString>> extraEnvironment;
    XServer x;
    test::TemporaryFolder wmHome;
    test::TemporaryFolder home;
    QProcess app;
    QProcess hook;
};

} // namespace velquist::test
