// The real application under a compositor that draws shadows (picom, its sample configuration): the
// panel's window is typed a dock, which the compositor leaves without a shadow, and is drawn only
// within the bar while collapsed; the tour's card says where its own shadow is, so none is added.

#include "PanelOnX.h"

#include <xcb/shape.h>

namespace velquist::test {
namespace {

constexpr const char* kSampleConfiguration = "/usr/share/doc/picom/examples/picom.sample.conf";

class PanelUnderCompositorX11Test : public PanelOnX
{
  protected:
    PanelUnderCompositorX11Test() : PanelOnX(QSize(1440, 900)) {}

    void SetUp() override
    {
        PanelOnX::SetUp();
        if (IsSkipped())
            return;
        if (::access("/usr/bin/picom", X_OK) != 0 || !fs::exists(kSampleConfiguration))
            GTEST_SKIP() << "picom is not installed";
        // The sample as it ships, less synchronising to the display, which a virtual screen lacks
        // and without which picom refuses to start.
        std::ifstream sample(kSampleConfiguration);
        std::ofstream configuration(wmHome.path() / "picom.conf");
        for (std::string line; std::getline(sample, line);)
            configuration << (line.rfind("vsync = true", 0) == 0 ? "vsync = false;" : line) << '\n';
        configuration.close();
        compositor.setProcessEnvironment(childEnvironment());
        compositor.start(
            QStringLiteral("/usr/bin/picom"),
            {QStringLiteral("--config"), QString::fromStdString((wmHome.path() / "picom.conf").string())});
        ASSERT_TRUE(compositor.waitForStarted(10'000));
        ASSERT_TRUE(waitUntil([&] { return compositing(); }, 20s)) << "picom never took the screen";
    }
    void TearDown() override
    {
        PanelOnX::TearDown();
        if (compositor.state() != QProcess::NotRunning) {
            compositor.kill();
            compositor.waitForFinished(5000);
        }
    }

    bool compositing()
    {
        xcb_connection_t* c = x.connection();
        Freed<xcb_get_selection_owner_reply_t> owner{
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, x.atom("_NET_WM_CM_S0")), nullptr)};
        return owner.reply && owner.reply->owner != XCB_WINDOW_NONE;
    }

    bool start(nlohmann::json settings, QStringList arguments)
    {
        const fs::path defaults = home.path() / ".config/Velquist/defaults.json";
        fs::create_directories(defaults.parent_path());
        std::ofstream(defaults) << settings.dump();
        app.setProcessEnvironment(childEnvironment());
        app.start(QStringLiteral(VELQUIST_APP_PATH), arguments);
        return app.waitForStarted(10'000);
    }

    std::vector<xcb_atom_t> atoms(xcb_window_t window, const std::string& name)
    {
        const std::string bytes = x.property(window, x.atom(name), XCB_ATOM_ATOM);
        std::vector<xcb_atom_t> found(bytes.size() / sizeof(xcb_atom_t));
        std::memcpy(found.data(), bytes.data(), found.size() * sizeof(xcb_atom_t));
        return found;
    }

    // The union of a window's shape of `kind`, in its own coordinates.
    QRect shapeExtent(xcb_window_t window, xcb_shape_kind_t kind)
    {
        xcb_connection_t* c = x.connection();
        Freed<xcb_shape_get_rectangles_reply_t> reply{
            xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, kind), nullptr)};
        QRect extent;
        if (!reply.reply)
            return extent;
        const xcb_rectangle_t* rectangles = xcb_shape_get_rectangles_rectangles(reply.reply);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.reply); ++i)
            extent |= QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
        return extent;
    }

    // Every mapped window on the screen whose name is `name`, managed (inside a frame) or not.
    std::vector<xcb_window_t> windowsNamed(const std::string& name)
    {
        std::vector<xcb_window_t> found;
        std::vector<xcb_window_t> pending{x.root()};
        xcb_connection_t* c = x.connection();
        while (!pending.empty()) {
            const xcb_window_t parent = pending.back();
            pending.pop_back();
            Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr)};
            if (!tree.reply)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.reply);
            for (int i = 0; i < xcb_query_tree_children_length(tree.reply); ++i) {
                pending.push_back(children[i]);
                Freed<xcb_get_window_attributes_reply_t> attributes{
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr)};
                if (attributes.reply && attributes.reply->map_state == XCB_MAP_STATE_VIEWABLE &&
                    x.property(children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING) == name)
                    found.push_back(children[i]);
            }
        }
        return found;
    }

    QProcess compositor;
};

TEST_F(PanelUnderCompositorX11Test, ThePanelIsADockDrawnOnlyWithinTheCollapsedBar)
{
    ASSERT_TRUE(start({{"IntroMoviePlayed", true}}, {QStringLiteral("--mock-data")}));
    std::optional<xcb_window_t> window;
    QRect frame;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& [id, rect] : unmanagedWindowsOf(x, app.processId()))
                if (rect.height() == 600)
                    window = id, frame = rect;
            return window.has_value();
        },
        30s));

    // Each window the application shows, under its name, is typed for what it is.
    const std::vector<xcb_window_t> shown = windowsNamed("Velquist");
    ASSERT_EQ(shown.size(), 1u) << "the panel is the only window shown";
    EXPECT_TRUE(waitUntil(
        [&] {
            return atoms(*window, "_NET_WM_WINDOW_TYPE") == std::vector{x.atom("_NET_WM_WINDOW_TYPE_DOCK")};
        },
        10s))
        << "the panel is not typed a dock alone";

    // Collapsed, nothing of the 840 x 600 window is drawn beyond the bar and its smoothed edge.
    QRect drawn;
    EXPECT_TRUE(waitUntil(
        [&] {
            drawn = shapeExtent(*window, XCB_SHAPE_SK_BOUNDING);
            return !drawn.isEmpty() && drawn.height() <= 40 && drawn.width() < 400;
        },
        10s))
        << "drawn: " << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
    const QRect input = shapeExtent(*window, XCB_SHAPE_SK_INPUT);
    EXPECT_TRUE(drawn.contains(input)) << "what takes clicks is drawn";
    EXPECT_NEAR(drawn.center().x(), frame.width() / 2, 2) << "the bar is centred";

    // Opened, the sheet and the shadow it casts are drawn; collapsed again, the bar alone.
    x.run({"xdotool", "mousemove", std::to_string(screenSize.width() / 2), "6"});
    EXPECT_TRUE(waitUntil([&] { return shapeExtent(*window, XCB_SHAPE_SK_BOUNDING).height() > 100; }, 10s))
        << "the open sheet is not drawn";
    x.run({"xdotool", "mousemove", "20", std::to_string(screenSize.height() - 20)});
    EXPECT_TRUE(waitUntil(
        [&] {
            drawn = shapeExtent(*window, XCB_SHAPE_SK_BOUNDING);
            return !drawn.isEmpty() && drawn.height() <= 40;
        },
        15s))
        << "after closing, drawn: " << drawn.width() << "x" << drawn.height();
    EXPECT_EQ(atoms(*window, "_NET_WM_WINDOW_TYPE"), std::vector{x.atom("_NET_WM_WINDOW_TYPE_DOCK")});
}

TEST_F(PanelUnderCompositorX11Test, TheTourCardSaysItDrawsItsOwnShadow)
{
    ASSERT_TRUE(start(nlohmann::json::object(), {}));
    std::vector<xcb_window_t> cards;
    ASSERT_TRUE(waitUntil(
        [&] {
            return x.run({"xdotool", "search", "--onlyvisible", "--name", "^Velquist Introduction$"}) == 0;
        },
        30s))
        << "the card never showed";
    cards = windowsNamed("Velquist Introduction");
    ASSERT_EQ(cards.size(), 1u);
    const std::string extents = x.property(cards[0], x.atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    ASSERT_EQ(extents.size(), 4 * sizeof(std::uint32_t));
    std::uint32_t margins[4];
    std::memcpy(margins, extents.data(), sizeof margins);
    // Left, right, top, bottom: the card's blurred shadow, lower than it is wide.
    EXPECT_EQ((std::vector<std::uint32_t>{margins, margins + 4}),
              (std::vector<std::uint32_t>{44, 44, 24, 64}));

    // Only the card itself takes clicks; its shadow lets them through.
    Freed<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(x.connection(), xcb_get_geometry(x.connection(), cards[0]), nullptr)};
    ASSERT_TRUE(geometry.reply);
    const QRect body =
        QRect(0, 0, geometry.reply->width, geometry.reply->height).marginsRemoved(QMargins(44, 24, 44, 64));
    EXPECT_TRUE(waitUntil([&] { return shapeExtent(cards[0], XCB_SHAPE_SK_INPUT) == body; }, 10s));
}

} // namespace
} // namespace velquist::test
