// The real application on a real X server with a window manager: its panel shows a request from the
// real hook client, and a real click on the panel answers it.

#include "PanelOnX.h"
#include "support/base/RecordedInput.h"

using namespace velquist;
using namespace std::chrono_literals;
using velquist::test::XServer;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

class PanelWithX11Test : public test::PanelOnX
{
  protected:
    PanelWithX11Test() : PanelOnX({kScreenWidth, kScreenHeight}) {}
};

} // namespace

TEST_F(PanelWithX11Test, AllowAndDenyClickedOnThePanelReachTheAgent)
{
    ASSERT_TRUE(startApplication()) << app.readAllStandardError().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return panel().has_value(); }, 30s)) << "the panel shows";
    const QRect frame = *panel();
    EXPECT_EQ(frame.top(), 0);
    EXPECT_EQ(frame.left() + frame.width() / 2, kScreenWidth / 2);

    struct Case
    {
        const char* session;
        const char* expected;
    };
    for (const Case& c : {Case{"e2e-allow", "allow"}, Case{"e2e-deny", "deny"}}) {
        SCOPED_TRACE(c.expected);
        ASSERT_TRUE(askPermission(c.session));
        const auto allow = openAndFindAllow();
        ASSERT_TRUE(allow.has_value()) << "the request shows its Allow button";
        if (std::string(c.expected) == "allow")
            click({allow->left() + 10, allow->center().y()});
        else // Deny sits just left of Allow, 7 pixels apart
            click({allow->left() - 7 - 18, allow->center().y()});
        EXPECT_EQ(decision(), std::string(c.expected)) << app.readAllStandardError().toStdString();
        // Away from the panel, so the next request opens it afresh.
        x.run({"xdotool", "mousemove", std::to_string(kScreenWidth / 2), std::to_string(kScreenHeight - 10)});
    }
}

// Claude Code's own request to run `touch` in its project, as recorded: "Always allow" from the
// Allow menu grants the folder and the accept-edits mode the card spoke of, kept in the project.
TEST_F(PanelWithX11Test, AlwaysAllowFromTheMenuGrantsWhatTheCardSaid)
{
    ASSERT_TRUE(startApplication()) << app.readAllStandardError().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return panel().has_value(); }, 30s)) << "the panel shows";
    nlohmann::json request = test::recordedInput("claude-code-2.1.345/permission-touch.json");
    ASSERT_TRUE(askPermission("e2e-always", request));
    const auto allow = openAndFindAllow();
    ASSERT_TRUE(allow.has_value()) << "the request shows its Allow button";
    // The menu's chevron ends the capsule: its right end, along a row above the label and divider.
    const QImage shown = screenshot(x, {kScreenWidth, kScreenHeight});
    int right = allow->left();
    while (test::isColour(shown, right + 1, allow->top() + 3, QColor(255, 149, 0)))
        ++right;
    click({right - 10, allow->center().y()});
    test::settle(300ms);
    x.run({"xdotool", "key", "Down", "Down", "Return"});
    const auto printed = printedDecision();
    ASSERT_TRUE(printed.has_value()) << app.readAllStandardError().toStdString();
    EXPECT_EQ(printed->value("behavior", std::string()), "allow");
    nlohmann::json granted = request["permission_suggestions"];
    for (auto& suggestion : granted)
        suggestion["destination"] = "localSettings";
    EXPECT_EQ(printed->value("updatedPermissions", nlohmann::json()), granted);
}

namespace {

// A window of the test's own under the panel, noting the button presses it receives.
class WindowBelow
{
  public:
    WindowBelow(XServer& x, QRect frame, bool fullScreen = false) : m_x(x)
    {
        xcb_connection_t* c = x.connection();
        m_window = xcb_generate_id(c);
        const std::uint32_t events = XCB_EVENT_MASK_BUTTON_PRESS;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, x.root(), std::int16_t(frame.x()),
                          std::int16_t(frame.y()), std::uint16_t(frame.width()),
                          std::uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_EVENT_MASK, &events);
        if (fullScreen) {
            const xcb_atom_t state = x.atom("_NET_WM_STATE_FULLSCREEN");
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM,
                                32, 1, &state);
        }
        xcb_map_window(c, m_window);
        x.sync();
    }
    ~WindowBelow()
    {
        xcb_destroy_window(m_x.connection(), m_window);
        m_x.sync();
    }

    xcb_window_t id() const { return m_window; }
    // Reads what the server sent; true when a press reached this window.
    bool pressed()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_x.connection())) {
            if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS &&
                reinterpret_cast<xcb_button_press_event_t*>(event)->event == m_window)
                m_pressed = true;
            std::free(event);
        }
        return m_pressed;
    }
    void forget()
    {
        pressed();
        m_pressed = false;
    }

  private:
    XServer& m_x;
    xcb_window_t m_window = 0;
    bool m_pressed = false;
};

// Whether `above` is stacked over `below` among the root's children.
bool stackedAbove(XServer& x, xcb_window_t above, xcb_window_t below)
{
    xcb_connection_t* c = x.connection();
    test::Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr)};
    if (!tree.reply)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.reply);
    int abovePosition = -1;
    int belowPosition = -1;
    for (int i = 0; i < xcb_query_tree_children_length(tree.reply); ++i) {
        if (children[i] == above)
            abovePosition = i;
        // A managed window sits inside the window manager's frame, a child of the root.
        test::Freed<xcb_query_tree_reply_t> inner{
            xcb_query_tree_reply(c, xcb_query_tree(c, children[i]), nullptr)};
        if (children[i] == below)
            belowPosition = i;
        else if (inner.reply) {
            const xcb_window_t* grand = xcb_query_tree_children(inner.reply);
            for (int j = 0; j < xcb_query_tree_children_length(inner.reply); ++j)
                if (grand[j] == below)
                    belowPosition = i;
        }
    }
    return abovePosition > belowPosition && belowPosition >= 0;
}

} // namespace

TEST_F(PanelWithX11Test, ClicksBesideTheNotchReachTheWindowBelow)
{
    ASSERT_TRUE(startApplication()) << app.readAllStandardError().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return panel().has_value(); }, 30s));
    WindowBelow below(x, {0, 0, kScreenWidth, kScreenHeight});
    xcb_window_t panelWindow = 0;
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto& [window, frame] : unmanagedWindowsOf(x, app.processId()))
            if (frame.height() == 600)
                panelWindow = window;
        return panelWindow && stackedAbove(x, panelWindow, below.id());
    })) << "the panel stays above a window mapped after it";

    // Inside the panel's window, beside the notch.
    click({kScreenWidth / 2 + 250, 100});
    EXPECT_TRUE(test::waitUntil([&] { return below.pressed(); })) << "the click passed through the panel";

    below.forget();
    click({kScreenWidth / 2, 5});
    test::settle(300ms);
    EXPECT_FALSE(below.pressed()) << "the notch itself keeps its clicks";
}

TEST_F(PanelWithX11Test, AFullScreenWindowHidesThePanelWhenTheSettingSaysSo)
{
    ASSERT_TRUE(startApplication({{"hidesOverFullScreen", true}}))
        << app.readAllStandardError().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return panel().has_value(); }, 30s));
    {
        WindowBelow video(x, {0, 0, kScreenWidth, kScreenHeight}, true);
        EXPECT_TRUE(test::waitUntil([&] { return !panel().has_value(); }))
            << "the panel steps aside over the full-screen window";
    }
    EXPECT_TRUE(test::waitUntil([&] { return panel().has_value(); })) << "and comes back when it goes";
}

// A user who names Wayland for every Qt program, as guides to Wayland desktops often advise, in a
// Wayland session that has its X server: the panel still runs on X11, at the top of the screen and
// opening under the pointer, and the application says why it set the choice aside. The session's
// compositor is not this test's to serve: the application must not need it.
TEST_F(PanelWithX11Test, AUsersWaylandChoiceForEveryQtProgramLeavesThePanelOnTheXDisplay)
{
    for (const char* platform : {"wayland", "wayland;xcb"}) {
        SCOPED_TRACE(platform);
        extraEnvironment = {{QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform)},
                            {QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland")},
                            {QStringLiteral("WAYLAND_DISPLAY"),
                             QString::fromStdString((wmHome.path() / "wayland-unserved").string())}};
        ASSERT_TRUE(startApplication()) << app.readAllStandardError().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return isCollapsed(); }, 30s))
            << app.readAllStandardError().toStdString();
        EXPECT_EQ(panel()->top(), 0);
        EXPECT_EQ(panel()->left() + panel()->width() / 2, kScreenWidth / 2);
        moveTo(kScreenWidth / 2, 5);
        EXPECT_TRUE(test::waitUntil([&] { return isOpen(); }, 10s)) << "hovering the bar opens the panel";
        moveTo(kScreenWidth / 2, kScreenHeight - 50);
        EXPECT_TRUE(test::waitUntil([&] { return isCollapsed(); }, 10s)) << "leaving it closes it";

        app.terminate();
        ASSERT_TRUE(app.waitForFinished(10'000));
        const std::string said = app.readAllStandardError().toStdString();
        EXPECT_NE(said.find("QT_QPA_PLATFORM=" + std::string(platform) + " set aside"), std::string::npos)
            << said;
    }
}
