/*
 * Checks HyprlandWindowSystem against FakeHyprland, which serves Hyprland's two sockets inside a
 * temporary folder. On .socket.sock each command is read once, recorded and answered from a reply
 * table. On .socket2.sock the connection is kept so the test can stream event lines. Tests cover
 * client order by focus history, stable ids, and which windows are shown on the monitor's active
 * workspace. They also cover the active window, focusing by address, abandoned queries, and event
 * lines turned into signals.
 */
#include "Platform/Linux/HyprlandWindowSystem.h"

#include "support/FakeUnixServer.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <unistd.h>

using namespace velquist;

namespace {

// As Hyprland answers `j/clients`: two foot windows on workspace 1 (the one behind, full screen in
// the newer mode form), an XWayland xterm on workspace 3, a hidden special-workspace window.
constexpr const char* recordedClients = R"([
  {"address": "0x55d0c2a1b2c0", "mapped": true, "hidden": false, "at": [0, 0], "size": [1920, 1080],
   "workspace": {"id": 1, "name": "1"}, "floating": false, "fullscreen": 2, "monitor": 0,
   "class": "foot", "title": "~/work: 3f2a9c1e claude", "initialClass": "foot", "pid": 201,
   "xwayland": false, "focusHistoryID": 1},
  {"address": "0x55d0c2a1c000", "mapped": true, "hidden": false, "at": [10, 40], "size": [800, 600],
   "workspace": {"id": 1, "name": "1"}, "floating": true, "fullscreen": false, "monitor": 0,
   "class": "foot", "title": "second", "initialClass": "foot", "pid": 201, "focusHistoryID": 0},
  {"address": "0x55d0c2a1d000", "mapped": true, "hidden": false, "at": [0, 0], "size": [960, 1080],
   "workspace": {"id": 3, "name": "3"}, "fullscreen": false, "class": "XTerm", "initialClass": "xterm",
   "title": "xterm", "pid": 202, "xwayland": true, "focusHistoryID": 2},
  {"address": "0x55d0c2a1e000", "mapped": true, "hidden": true, "at": [0, 0], "size": [300, 300],
   "workspace": {"id": -98, "name": "special:magic"}, "class": "pavucontrol", "title": "Volume",
   "pid": 203, "focusHistoryID": 3}
])";

// The reply table and command log are guarded by m_mutex, and m_stream is atomic, because the
// sockets' callbacks use them apart from the test's own calls.
class FakeHyprland
{
  public:
    explicit FakeHyprland(const std::filesystem::path& folder)
        : m_requests(folder / ".socket.sock", [this](int fd) { return serve(fd); }),
          m_events(folder / ".socket2.sock", [this](int fd) {
              // Keeps the event connection's descriptor for send; the destructor closes it.
              m_stream = fd;
              return true;
          })
    {
        // Every FakeHyprland starts with the recorded clients and one monitor showing workspace 1
        // with no special workspace.
        reply("j/clients", recordedClients);
        reply("j/monitors", R"([{"id": 0, "activeWorkspace": {"id": 1}, "specialWorkspace": {"id": 0}}])");
    }
    ~FakeHyprland()
    {
        if (m_stream >= 0)
            ::close(m_stream);
    }

    void reply(const std::string& command, std::string answer)
    {
        std::lock_guard lock(m_mutex);
        m_replies[command] = std::move(answer);
    }
    std::vector<std::string> commands() const
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    bool streaming() const { return m_stream >= 0; }
    void send(const std::string& lines) { test::FakeUnixServer::writeAll(m_stream, lines); }

  private:
    bool serve(int fd)
    {
        char buffer[4096];
        // One read of up to 4096 bytes is taken as a whole command, so a command must arrive in a
        // single write.
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        std::string answer;
        {
            std::lock_guard lock(m_mutex);
            m_commands.emplace_back(buffer, static_cast<std::size_t>(got));
            const auto found = m_replies.find(m_commands.back());
            // A command with no reply set gets "unknown request".
            answer = found != m_replies.end() ? found->second : "unknown request";
        }
        test::FakeUnixServer::writeAll(fd, answer);
        return false;
    }

    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_replies;
    std::vector<std::string> m_commands;
    std::atomic<int> m_stream{-1};
    // The servers are declared last, so the tables and m_stream their callbacks use are built
    // before them and destroyed after them.
    test::FakeUnixServer m_requests;
    test::FakeUnixServer m_events;
};

} // namespace

TEST(HyprlandWindowSystemTest, ListsClientsMostRecentlyFocusedFirstWithStableIds)
{
    test::TemporaryFolder folder;
    FakeHyprland hyprland(folder.path());
    HyprlandWindowSystem windows(folder.path().string());
    ASSERT_TRUE(windows.canListWindows());

    const auto foot = windows.windowsOf(201);
    ASSERT_EQ(foot.size(), 2u);
    // focusHistoryID 0 sorts first, so "second" comes before the full-screen window with 1.
    EXPECT_EQ(foot[0].title, "second");
    EXPECT_EQ(foot[0].frame, QRect(10, 40, 800, 600));
    EXPECT_FALSE(foot[0].isFullScreen);
    EXPECT_EQ(foot[1].title, "~/work: 3f2a9c1e claude");
    // A fullscreen value of 2 counts as full screen, as does true.
    EXPECT_TRUE(foot[1].isFullScreen);
    EXPECT_EQ(foot[1].desktop, 1u);
    EXPECT_EQ(foot[1].windowClass, "foot");
    EXPECT_NE(foot[0].id, foot[1].id);
    EXPECT_NE(foot[0].id, 0u);
    // Read again, each window keeps its id.
    EXPECT_EQ(windows.windowsOf(201), foot);

    const auto xterm = windows.windowsOf(202);
    ASSERT_EQ(xterm.size(), 1u);
    // instance comes from initialClass and windowClass from class.
    EXPECT_EQ(xterm[0].instance, "xterm");
    EXPECT_EQ(xterm[0].windowClass, "XTerm");
    EXPECT_EQ(xterm[0].desktop, 3u);
    // A special workspace (negative id) gives no desktop.
    EXPECT_EQ(windows.windowsOf(203).at(0).desktop, std::nullopt);

    // Only the monitor's workspace is on screen, and a hidden window is not.
    const auto shown = windows.shownWindows();
    // Only the two workspace-1 windows show, in focus order; the xterm on workspace 3 and the
    // hidden window are left out.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, foot[0].id);
    EXPECT_EQ(shown[1].id, foot[1].id);

    hyprland.reply("j/activewindow", R"({"address": "0x55d0c2a1c000", "pid": 201, "class": "foot",
        "title": "second", "workspace": {"id": 1}, "at": [10, 40], "size": [800, 600]})");
    ASSERT_TRUE(windows.activeWindow());
    // The active window is matched by address to the id handed out by the list.
    EXPECT_EQ(windows.activeWindow()->id, foot[0].id);
    hyprland.reply("j/activewindow", "{}");
    EXPECT_FALSE(windows.activeWindow());
    // "{}" is an answer meaning no window has focus; text that is not JSON is no answer at all.
    EXPECT_TRUE(windows.askActiveWindow().answered) << "nothing has the focus";
    hyprland.reply("j/activewindow", "not json");
    EXPECT_FALSE(windows.activeWindow());
    EXPECT_FALSE(windows.askActiveWindow().answered) << "an unreadable answer tells nothing of the focus";
}

TEST(HyprlandWindowSystemTest, AbandonedQueriesAreNotAsked)
{
    test::TemporaryFolder folder;
    FakeHyprland hyprland(folder.path());
    HyprlandWindowSystem windows(folder.path().string());
    ASSERT_FALSE(windows.windowsOf(201).empty());
    const auto asked = hyprland.commands().size();

    windows.abandonQueries();
    EXPECT_FALSE(windows.askActiveWindow().answered);
    EXPECT_TRUE(windows.windowsOf(201).empty());
    EXPECT_TRUE(windows.shownWindows().empty());
    // After abandonQueries, every query answers empty without sending any command.
    EXPECT_EQ(hyprland.commands().size(), asked);
}

TEST(HyprlandWindowSystemTest, FocusesAWindowByItsAddress)
{
    test::TemporaryFolder folder;
    FakeHyprland hyprland(folder.path());
    HyprlandWindowSystem windows(folder.path().string());
    const auto xterm = windows.windowsOf(202).at(0);
    // Activation sends "dispatch focuswindow address:" with the listed address and succeeds on
    // "ok".
    hyprland.reply("dispatch focuswindow address:0x55d0c2a1d000", "ok");
    EXPECT_TRUE(windows.activate(xterm.id));
    EXPECT_EQ(hyprland.commands().back(), "dispatch focuswindow address:0x55d0c2a1d000");
    // An id never handed out asks nothing; a refusal is reported.
    const auto asked = hyprland.commands().size();
    EXPECT_FALSE(windows.activate(9999));
    EXPECT_EQ(hyprland.commands().size(), asked);
    // Any other reply to the dispatch counts as a refusal.
    hyprland.reply("dispatch focuswindow address:0x55d0c2a1d000", "No such window found");
    EXPECT_FALSE(windows.activate(xterm.id));

    // An empty folder gives a window system that can do nothing.
    HyprlandWindowSystem none("");
    EXPECT_FALSE(none.canListWindows());
    EXPECT_FALSE(none.canWatchActiveWindow());
    EXPECT_FALSE(none.activate(xterm.id));
}

TEST(HyprlandWindowSystemTest, FollowsEventLines)
{
    test::TemporaryFolder folder;
    FakeHyprland hyprland(folder.path());
    HyprlandWindowSystem windows(folder.path().string());
    ASSERT_TRUE(windows.canWatchActiveWindow());
    // Events are sent only once the event socket is connected, or send would have no descriptor.
    ASSERT_TRUE(test::waitUntil([&] { return hyprland.streaming(); }));
    QSignalSpy active(&windows, &WindowSystem::activeWindowChanged);
    QSignalSpy stacking(&windows, &WindowSystem::stackingChanged);

    // Active-window events raise activeWindowChanged but not stackingChanged.
    hyprland.send("activewindow>>foot,second\nactivewindowv2>>55d0c2a1c000\n");
    ASSERT_TRUE(test::waitUntil([&] { return active.count() >= 1; }));
    EXPECT_EQ(stacking.count(), 0);
    // A line cut in two counts when it is whole; unknown events are ignored.
    hyprland.send("submap>>resize\nopenwin");
    test::settle();
    EXPECT_EQ(stacking.count(), 0);
    hyprland.send("dow>>55d0c2a1f000,1,foot,foot\n");
    // The completed openwindow line raises one stacking change.
    ASSERT_TRUE(test::waitUntil([&] { return stacking.count() == 1; }));
}
