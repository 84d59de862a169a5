/*
 * Tests QterminalTabs, which brings the qterminal tab on a given terminal device to the front.
 * FakeQterminal plays qterminal: it answers the bus calls for windows and tabs, publishes every
 * window with its front tab's title to a RecordingWindowSystem, renames a tab when a title
 * sequence is written to its device, and steps the focused window on Control+Page Down. The
 * chooser writes a numbered marker title to the device, brings the window showing it forward, then
 * writes the tab's old title back. Afterwards front() tells whether a window shows the chosen tab,
 * by the window's current title.
 */
#include "Terminal/QterminalTabs.h"

#include "support/RecordingSessionBus.h"
#include "support/RecordingWindowSystem.h"

#include <gtest/gtest.h>
#include <memory>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

// The bus service name is derived from this pid by QterminalTabs::service, and the fake only
// answers calls addressed to it.
constexpr pid_t qterminalPid = 4242;
const RunningApp qterminalApp{qterminalPid, "qterminal", "QTerminal", true};

// qterminal as its process tells it on the bus and shows it on the desktop: windows of tabs, each
// window titled after its tab in front, a title written to a tab's device naming that tab, and
// Control+Page Down taken by the window that has the focus (the one it was sent to when none has).
class FakeQterminal
{
  public:
    struct Tab
    {
        std::string tty;
        std::string title;
    };
    struct Window
    {
        WindowId id;
        std::vector<Tab> tabs;
        std::size_t front = 0;
    };

    FakeQterminal(test::RecordingSessionBus& bus, test::RecordingWindowSystem& windows)
        : m_bus(bus), m_windows(windows)
    {
        m_bus.respond([this](const BusCall& call) { return answer(call); });
        // Keys other than Control+Page Down, or any key while m_takesKeys is false, leave the tabs
        // alone. The front index wraps, so with two tabs front 1 steps to 0.
        m_windows.onKey([this](WindowId id, std::uint32_t keysym, std::uint16_t modifiers) {
            if (!m_takesKeys || keysym != QterminalTabs::pageDown ||
                modifiers != WindowSystem::controlModifier)
                return;
            const auto active = m_windows.activeWindow();
            // The active window takes the key if it is one of the fake's; otherwise the window the
            // key was sent to does.
            Window* window = find(active && find(active->id) ? active->id : id);
            window->front = (window->front + 1) % window->tabs.size();
            publish();
        });
    }

    // Windows are published before one is made active.
    void show(std::vector<Window> shown, std::optional<WindowId> active)
    {
        m_shown = std::move(shown);
        publish();
        m_windows.setActive(active);
    }
    // A user who bound the next tab to another key.
    void setTakesKeys(bool takes) { m_takesKeys = takes; }

    // Every write is recorded, but only the exact form ESC ] 2 ; title BEL renames a tab:
    // substr(4, size - 5) drops the four prefix bytes and the closing BEL, so "\x1b]2;~/work\x07"
    // gives "~/work".
    bool write(const std::string& tty, std::string_view bytes)
    {
        m_writes.emplace_back(tty, bytes);
        for (auto& window : m_shown)
            for (auto& tab : window.tabs)
                if (tab.tty == tty && bytes.starts_with("\x1b]2;") && bytes.ends_with('\x07'))
                    tab.title = std::string(bytes.substr(4, bytes.size() - 5));
        publish();
        return true;
    }

    std::vector<std::pair<std::string, std::string>> writes() const { return m_writes; }
    std::size_t front(std::size_t window) const { return m_shown[window].front; }
    std::string title(std::size_t window, std::size_t tab) const { return m_shown[window].tabs[tab].title; }

  private:
    // Object paths carry the window and tab index, e.g. tabPath(0, 1) is "/tabs/0-1", which answer
    // matches against call.path.
    static std::string windowPath(std::size_t w) { return "/windows/" + std::to_string(w); }
    static std::string tabPath(std::size_t w, std::size_t t)
    {
        return "/tabs/" + std::to_string(w) + "-" + std::to_string(t);
    }
    Window* find(WindowId id)
    {
        for (auto& window : m_shown)
            if (window.id == id)
                return &window;
        return nullptr;
    }
    // Calls to another service, or methods the fake does not know, get nullopt. getActiveWindow
    // answers "/" when the active window is none of qterminal's.
    std::optional<QVariantList> answer(const BusCall& call)
    {
        if (call.service != QterminalTabs::service(qterminalPid))
            return std::nullopt;
        if (call.method == "getWindows") {
            QVariantList paths;
            for (std::size_t w = 0; w < m_shown.size(); ++w)
                paths.push_back(QString::fromStdString(windowPath(w)));
            return QVariantList{paths};
        }
        if (call.method == "getActiveWindow") {
            const auto active = m_windows.activeWindow();
            for (std::size_t w = 0; w < m_shown.size(); ++w)
                if (active && m_shown[w].id == active->id)
                    return QVariantList{QString::fromStdString(windowPath(w))};
            return QVariantList{QStringLiteral("/")};
        }
        for (std::size_t w = 0; w < m_shown.size(); ++w) {
            if (call.path != windowPath(w))
                continue;
            if (call.method == "getActiveTab")
                return QVariantList{QString::fromStdString(tabPath(w, m_shown[w].front))};
            if (call.method == "getTabs") {
                QVariantList paths;
                for (std::size_t t = 0; t < m_shown[w].tabs.size(); ++t)
                    paths.push_back(QString::fromStdString(tabPath(w, t)));
                return QVariantList{paths};
            }
        }
        return std::nullopt;
    }
    // Each window is titled after its front tab and owned by qterminalPid, so renaming or stepping
    // a tab changes a visible window title.
    void publish()
    {
        std::vector<WindowInfo> shown;
        for (const Window& window : m_shown) {
            WindowInfo info;
            info.id = window.id;
            info.pid = qterminalPid;
            info.title = window.tabs[window.front].title;
            shown.push_back(info);
        }
        m_windows.setWindows(std::move(shown));
    }

    test::RecordingSessionBus& m_bus;
    test::RecordingWindowSystem& m_windows;
    std::vector<Window> m_shown;
    std::vector<std::pair<std::string, std::string>> m_writes;
    bool m_takesKeys = true;
};

class QterminalTabsTest : public ::testing::Test
{
  protected:
    // The marker counter sits in a shared_ptr so every copy of the callback counts on from the
    // same number, giving "velquist-tab-1", then "-2" and so on.
    QterminalTabs tabs(std::chrono::milliseconds wait = AccessibleTabs::markerWait)
    {
        return QterminalTabs(
            bus,
            [this](const std::string& tty, std::string_view bytes) { return terminal.write(tty, bytes); },
            [markers = std::make_shared<int>(0)] { return "velquist-tab-" + std::to_string(++*markers); },
            wait);
    }

    test::RecordingSessionBus bus;
    test::RecordingWindowSystem windows;
    // Declared after bus and windows so both exist before FakeQterminal, which keeps references to
    // them, is built.
    FakeQterminal terminal{bus, windows};
};

using Writes = std::vector<std::pair<std::string, std::string>>;

} // namespace

TEST_F(QterminalTabsTest, ChoosesTheMarkedTabInItsWindowAndPutsEveryTitleBack)
{
    // Window 1 of two tabs, its second in front; window 2 of one tab has the focus, so keys reach
    // window 1 only once it is the active one.
    terminal.show({{1, {{"pts/1", "~/work"}, {"pts/2", "✳ Claude Code"}}, 1}, {2, {{"pts/3", "other"}}}}, 2);
    QterminalTabs chooser = tabs();

    // Choosing pts/1 writes the marker, then "~/work" back; window 1's front moves from 1 to 0,
    // one step as (1 + 1) % 2, and window 1 becomes active.
    EXPECT_TRUE(chooser.choose(qterminalApp, "pts/1", windows));
    EXPECT_EQ(terminal.front(0), 0u);
    ASSERT_TRUE(windows.activeWindow());
    EXPECT_EQ(windows.activeWindow()->id, 1u);
    EXPECT_EQ(terminal.writes(),
              (Writes{{"pts/1", "\x1b]2;velquist-tab-1\x07"}, {"pts/1", "\x1b]2;~/work\x07"}}));
    EXPECT_EQ(terminal.title(0, 0), "~/work");
    EXPECT_EQ(terminal.title(0, 1), "✳ Claude Code");
    // Every key goes to window 1; window 2 has one tab and needs no stepping.
    for (const WindowId window : windows.keysSentTo())
        EXPECT_EQ(window, 1u) << "a window of one tab is never stepped";

    // The window of one tab beside it: found by its title alone.
    EXPECT_TRUE(chooser.choose(qterminalApp, "pts/3", windows));
    EXPECT_EQ(windows.activeWindow()->id, 2u);
    EXPECT_EQ(terminal.writes().back(), (std::pair<std::string, std::string>{"pts/3", "\x1b]2;other\x07"}));
    EXPECT_EQ(terminal.front(0), 0u) << "the other window's tabs are left as they were";
}

TEST_F(QterminalTabsTest, TheTabAJumpFoundTellsTheGlanceWhetherItsWindowShowsIt)
{
    terminal.show({{1, {{"pts/1", "~/work"}, {"pts/2", "✳ Claude Code"}}, 1}, {2, {{"pts/3", "other"}}}}, 2);
    QterminalTabs chooser = tabs();
    // Before any choose the chooser knows no tab for pts/1, so it cannot judge.
    EXPECT_EQ(chooser.front(qterminalApp, "pts/1", 1), TerminalTabs::Front::unknown) << "not yet found";
    ASSERT_TRUE(chooser.choose(qterminalApp, "pts/1", windows));
    EXPECT_EQ(chooser.front(qterminalApp, "pts/1", 1), TerminalTabs::Front::session);
    EXPECT_EQ(chooser.front(qterminalApp, "pts/1", 2), TerminalTabs::Front::other);
    // The user steps to the other tab, and back.
    windows.sendKey(1, QterminalTabs::pageDown, WindowSystem::controlModifier);
    EXPECT_EQ(chooser.front(qterminalApp, "pts/1", 1), TerminalTabs::Front::other);
    windows.sendKey(1, QterminalTabs::pageDown, WindowSystem::controlModifier);
    EXPECT_EQ(chooser.front(qterminalApp, "pts/1", 1), TerminalTabs::Front::session);

    // The window of one tab beside it.
    ASSERT_TRUE(chooser.choose(qterminalApp, "pts/3", windows));
    EXPECT_EQ(chooser.front(qterminalApp, "pts/3", 2), TerminalTabs::Front::session);
    EXPECT_EQ(chooser.front(qterminalApp, "pts/3", 1), TerminalTabs::Front::other);
}

TEST_F(QterminalTabsTest, OneWindowOfOneTabIsBroughtWithoutAMarkerAndATabbedOneIsReadAsUnknown)
{
    // One window with one tab and no active window: front(app) answers onlyTab, and choose only
    // activates window 1, writing no marker and sending no key.
    terminal.show({{1, {{"pts/1", "~/work"}}}}, std::nullopt);
    QterminalTabs chooser = tabs();
    EXPECT_EQ(chooser.front(qterminalApp), TerminalTabs::Front::onlyTab);
    EXPECT_TRUE(chooser.choose(qterminalApp, "pts/1", windows));
    EXPECT_EQ(windows.activated(), std::vector<WindowId>{1});
    EXPECT_TRUE(terminal.writes().empty());
    EXPECT_TRUE(windows.keysSentTo().empty());

    terminal.show({{1, {{"pts/1", "a"}, {"pts/2", "b"}}}}, 1);
    // With two tabs, front(app) cannot say which tab shows and answers unknown.
    EXPECT_EQ(chooser.front(qterminalApp), TerminalTabs::Front::unknown);
}

// In each case choose fails before touching the terminal: no bus answer, a next-tab key the fake
// ignores, or an empty device. The front tab stays at 1 and nothing is written.
TEST_F(QterminalTabsTest, NothingIsWrittenWhereItCannotChoose)
{
    struct Case
    {
        const char* what;
        bool onTheBus;
        bool takesKeys;
        std::string tty;
    };
    for (const Case& c : {Case{"another program, or qterminal without its bus", false, true, "pts/1"},
                          Case{"the next tab bound to another key", true, false, "pts/1"},
                          Case{"no terminal device", true, true, ""}}) {
        SCOPED_TRACE(c.what);
        test::RecordingSessionBus ownBus;
        test::RecordingWindowSystem ownWindows;
        FakeQterminal own(ownBus, ownWindows);
        own.show({{1, {{"pts/1", "a"}, {"pts/2", "b"}}, 1}}, 1);
        own.setTakesKeys(c.takesKeys);
        ownBus.setConnected(c.onTheBus);
        // The chooser is built without a wait or a marker callback.
        QterminalTabs chooser(
            ownBus, [&own](const std::string& tty, std::string_view bytes) { return own.write(tty, bytes); });
        EXPECT_FALSE(chooser.choose(qterminalApp, c.tty, ownWindows));
        EXPECT_TRUE(own.writes().empty());
        EXPECT_EQ(own.front(0), 1u);
    }
}
