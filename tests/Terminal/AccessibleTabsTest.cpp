#include "Terminal/AccessibleTabs.h"

#include "Terminal/TerminalTabs.h"
#include "support/FakeAccessibilityTree.h"
#include "support/ManualScheduler.h"
#include "support/RecordingSessionBus.h"
#include "support/RecordingWindowSystem.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

using Front = TerminalTabs::Front;

constexpr pid_t terminalPid = 700;
constexpr std::string_view push = "\x1b[22;0t";
constexpr std::string_view pop = "\x1b[23;0t";

// A terminal program as its tab lists and windows show it: each tab runs on a terminal device and
// is named after its title; a window is titled after its tab in front. Titles written to a device
// change them, through the title stack where the terminal keeps one.
class FakeTerminal
{
  public:
    struct Tab
    {
        std::string tty;
        std::string title;
        std::vector<std::string> stack = {};
    };
    struct Window
    {
        std::vector<Tab> tabs;
        int selected = 0;
    };

    FakeTerminal(test::FakeAccessibilityTree& tree, test::RecordingWindowSystem& windows, bool keepsStack)
        : m_tree(tree), m_windows(windows), m_keepsStack(keepsStack)
    {
        m_tree.onSelect([this](const AccessibleWindow& window, int index) {
            m_shown[std::stoul(window.tabList.substr(window.tabList.rfind('/') + 1))].selected = index;
            publish();
        });
    }

    void show(std::vector<Window> shown)
    {
        m_shown = std::move(shown);
        publish();
    }
    // Whether it reads the titles written to its devices (a terminal that is not running reads none).
    void setListening(bool listening) { m_listening = listening; }
    // Whether its tabs carry their titles in the tree; else only its windows do.
    void setTabsNamed(bool named) { m_tabsNamed = named; }
    // Whether the window system hears of its windows' new titles (else they keep the last it heard).
    void setWindowsRetitled(bool retitled) { m_windowsRetitled = retitled; }

    bool write(const std::string& tty, std::string_view bytes)
    {
        m_writes.emplace_back(tty, bytes);
        Tab* tab = find(tty);
        if (!tab)
            return false;
        if (!m_listening)
            return true;
        std::string_view rest = bytes;
        if (rest.starts_with(push)) {
            if (m_keepsStack)
                tab->stack.push_back(tab->title);
            rest.remove_prefix(push.size());
        }
        if (rest.starts_with(pop) && m_keepsStack && !tab->stack.empty()) {
            tab->title = tab->stack.back();
            tab->stack.pop_back();
        }
        if (rest.starts_with("\x1b]2;") && rest.ends_with('\x07'))
            tab->title = std::string(rest.substr(4, rest.size() - 5));
        publish();
        return true;
    }

    std::vector<std::pair<std::string, std::string>> writes() const { return m_writes; }
    std::string title(std::size_t window, std::size_t tab) const { return m_shown[window].tabs[tab].title; }
    int selected(std::size_t window) const { return m_shown[window].selected; }
    static WindowId windowId(std::size_t window) { return 100 + window; }

  private:
    Tab* find(const std::string& tty)
    {
        for (auto& window : m_shown)
            for (auto& tab : window.tabs)
                if (tab.tty == tty)
                    return &tab;
        return nullptr;
    }
    void publish()
    {
        std::vector<AccessibleWindow> accessible;
        std::vector<WindowInfo> shown;
        for (std::size_t w = 0; w < m_shown.size(); ++w) {
            const Window& window = m_shown[w];
            const std::string title = window.tabs[static_cast<std::size_t>(window.selected)].title;
            AccessibleWindow entry{title, ":1.7", "/list/" + std::to_string(w), {}};
            for (std::size_t t = 0; t < window.tabs.size(); ++t)
                entry.tabs.push_back({"/tab/" + std::to_string(w) + "/" + std::to_string(t),
                                      m_tabsNamed ? window.tabs[t].title : std::string(),
                                      static_cast<int>(t) == window.selected});
            accessible.push_back(std::move(entry));
            WindowInfo info;
            info.id = windowId(w);
            info.pid = terminalPid;
            info.title = title;
            shown.push_back(info);
        }
        m_tree.setWindows(terminalPid, std::move(accessible));
        if (m_windowsRetitled)
            m_windows.setWindows(std::move(shown));
    }

    test::FakeAccessibilityTree& m_tree;
    test::RecordingWindowSystem& m_windows;
    bool m_keepsStack;
    bool m_listening = true;
    bool m_tabsNamed = true;
    bool m_windowsRetitled = true;
    std::vector<Window> m_shown;
    std::vector<std::pair<std::string, std::string>> m_writes;
};

class AccessibleTabsTest : public ::testing::Test
{
  protected:
    AccessibleTabs tabsFor(FakeTerminal& terminal,
                           std::chrono::milliseconds wait = AccessibleTabs::markerWait)
    {
        return AccessibleTabs(
            tree, clock,
            [&terminal](const std::string& tty, std::string_view bytes) {
                return terminal.write(tty, bytes);
            },
            [markers = std::make_shared<int>(0)] { return "velquist-tab-" + std::to_string(++*markers); },
            wait);
    }

    test::FakeAccessibilityTree tree;
    test::RecordingWindowSystem windows;
    test::ManualScheduler clock;
};

const RunningApp xfce{terminalPid, "xfce4-terminal", "Xfce Terminal", true};
const RunningApp qterminal{terminalPid, "qterminal", "QTerminal", true};

} // namespace

TEST_F(AccessibleTabsTest, ChoosesTheTabWhoseTerminalWasMarkedAndPutsItsTitleBack)
{
    struct Case
    {
        const char* what;
        RunningApp app;
        bool keepsStack;
        // The two writes: marking, and putting back.
        std::string mark;
        std::string restore;
    };
    const Case cases[] = {
        {"a title stack", xfce, true, std::string(push) + "\x1b]2;velquist-tab-1\x07", std::string(pop)},
        {"no title stack", qterminal, false, "\x1b]2;velquist-tab-1\x07", "\x1b]2;✳ Claude Code\x07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingWindowSystem windows;
        FakeTerminal terminal(tree, windows, c.keepsStack);
        terminal.show({{{{"pts/1", "~/work"}, {"pts/2", "✳ Claude Code"}}, 0}, {{{"pts/3", "other"}}, 0}});
        windows.setActive(FakeTerminal::windowId(1));
        AccessibleTabs tabs = tabsFor(terminal);

        EXPECT_TRUE(tabs.choose(c.app, "pts/2", windows));
        EXPECT_EQ(terminal.selected(0), 1);
        EXPECT_EQ(windows.activated(), std::vector<WindowId>{FakeTerminal::windowId(0)});
        EXPECT_EQ(terminal.writes(), (std::vector<std::pair<std::string, std::string>>{
                                         {"pts/2", c.mark}, {"pts/2", c.restore}}));
        EXPECT_EQ(terminal.title(0, 1), "✳ Claude Code");
        windows.setActive(FakeTerminal::windowId(0));
        EXPECT_EQ(tabs.front(c.app, "pts/2", windows, FakeTerminal::windowId(0)), Front::session);
        EXPECT_EQ(tabs.front(c.app, "pts/1", windows, FakeTerminal::windowId(0)), Front::other);
    }
}

TEST_F(AccessibleTabsTest, WritesNothingToATerminalThatIsNotOnTheTree)
{
    FakeTerminal terminal(tree, windows, true);
    terminal.show({{{{"pts/1", "a"}, {"pts/2", "b"}}, 0}});
    tree.setAvailable(false);
    AccessibleTabs tabs = tabsFor(terminal);
    EXPECT_FALSE(tabs.choose(xfce, "pts/2", windows));
    EXPECT_EQ(tabs.front(xfce, "pts/2", windows, FakeTerminal::windowId(0)), Front::unknown);
    EXPECT_TRUE(terminal.writes().empty());
    // Nor to a program the catalog does not list, nor without a terminal device.
    tree.setAvailable(true);
    EXPECT_FALSE(tabs.choose({terminalPid, "org.example.Unknown", {}, true}, "pts/2", windows));
    EXPECT_FALSE(tabs.choose(xfce, "", windows));
    EXPECT_TRUE(terminal.writes().empty());
}

TEST_F(AccessibleTabsTest, AMarkerNeverShownIsStillTakenBack)
{
    FakeTerminal terminal(tree, windows, false);
    terminal.show({{{{"pts/1", "a"}, {"pts/2", "b\x1b]2;evil\x07"}}, 0}});
    terminal.setListening(false);
    AccessibleTabs tabs = tabsFor(terminal, 0ms);
    EXPECT_FALSE(tabs.choose(qterminal, "pts/2", windows));
    ASSERT_EQ(terminal.writes().size(), 2u);
    // Not knowing the tab, the title goes back to the terminal's own.
    EXPECT_EQ(terminal.writes().back().second, "\x1b]2;\x07");
    EXPECT_TRUE(tree.selections().empty());
}

TEST_F(AccessibleTabsTest, AnOldTitleIsWrittenBackWithoutItsControlCharacters)
{
    FakeTerminal terminal(tree, windows, false);
    terminal.show({{{{"pts/1", "a"}, {"pts/2", "b\x1b]2;evil\x07"}}, 1}});
    AccessibleTabs tabs = tabsFor(terminal);
    EXPECT_TRUE(tabs.choose(qterminal, "pts/2", windows));
    EXPECT_EQ(terminal.writes().back().second, "\x1b]2;b]2;evil\x07");
}

TEST_F(AccessibleTabsTest, TheGlanceMarksATabbedTerminalOnceAndAWindowOfOneTabNever)
{
    FakeTerminal terminal(tree, windows, true);
    terminal.show({{{{"pts/1", "a"}}, 0}});
    AccessibleTabs tabs = tabsFor(terminal);
    EXPECT_EQ(tabs.front(xfce, "pts/1", windows, FakeTerminal::windowId(0)), Front::onlyTab);
    EXPECT_TRUE(terminal.writes().empty());

    // Two windows: which holds the session is found once, then remembered.
    terminal.show({{{{"pts/1", "a"}, {"pts/2", "b"}}, 0}, {{{"pts/3", "c"}}, 0}});
    EXPECT_EQ(tabs.front(xfce, "pts/3", windows, FakeTerminal::windowId(1)), Front::session);
    EXPECT_EQ(tabs.front(xfce, "pts/3", windows, FakeTerminal::windowId(0)), Front::other);
    EXPECT_EQ(tabs.front(xfce, "pts/2", windows, FakeTerminal::windowId(0)), Front::other);
    EXPECT_EQ(terminal.writes().size(), 4u);
    // The user brings the tab forward: read without another mark.
    terminal.show({{{{"pts/1", "a"}, {"pts/2", "b"}}, 1}, {{{"pts/3", "c"}}, 0}});
    EXPECT_EQ(tabs.front(xfce, "pts/2", windows, FakeTerminal::windowId(0)), Front::session);
    EXPECT_EQ(tabs.front(xfce, "pts/2", windows, FakeTerminal::windowId(1)), Front::other);
    EXPECT_EQ(terminal.writes().size(), 4u);
    EXPECT_TRUE(tree.selections().empty()) << "the glance never chooses a tab";
}

TEST_F(AccessibleTabsTest, ATerminalWhoseTabsAreUnnamedIsFoundByItsWindowWhileItsTabIsInFront)
{
    const RunningApp tilix{terminalPid, "com.gexperts.Tilix", "Tilix", true};
    FakeTerminal terminal(tree, windows, true);
    terminal.setTabsNamed(false);
    terminal.show({{{{"pts/1", "a"}}, 0}});
    AccessibleTabs tabs = tabsFor(terminal, 20ms);
    EXPECT_EQ(tabs.front(tilix, "pts/1", windows, FakeTerminal::windowId(0)), Front::onlyTab);
    EXPECT_TRUE(terminal.writes().empty());

    // Two tabs, another in front: not in front, and not looked for again while that holds.
    terminal.show({{{{"pts/1", "a"}, {"pts/2", "b"}}, 0}, {{{"pts/3", "c"}}, 0}});
    EXPECT_EQ(tabs.front(tilix, "pts/2", windows, FakeTerminal::windowId(0)), Front::other);
    EXPECT_EQ(tabs.front(tilix, "pts/2", windows, FakeTerminal::windowId(0)), Front::other);
    EXPECT_EQ(terminal.writes().size(), 2u);
    EXPECT_EQ(terminal.title(0, 1), "b");

    // The user brings it forward: found in its window, then remembered by its tab.
    terminal.show({{{{"pts/1", "a"}, {"pts/2", "b"}}, 1}, {{{"pts/3", "c"}}, 0}});
    EXPECT_EQ(tabs.front(tilix, "pts/2", windows, FakeTerminal::windowId(0)), Front::session);
    EXPECT_EQ(tabs.front(tilix, "pts/2", windows, FakeTerminal::windowId(1)), Front::other);
    EXPECT_EQ(terminal.writes().size(), 4u);
    terminal.show({{{{"pts/1", "a"}, {"pts/2", "b"}}, 0}, {{{"pts/3", "c"}}, 0}});
    EXPECT_EQ(tabs.front(tilix, "pts/2", windows, FakeTerminal::windowId(0)), Front::other);
    terminal.show({{{{"pts/1", "a"}, {"pts/2", "b"}}, 1}, {{{"pts/3", "c"}}, 0}});
    EXPECT_EQ(tabs.front(tilix, "pts/2", windows, FakeTerminal::windowId(0)), Front::session);
    EXPECT_EQ(terminal.writes().size(), 4u);

    // The other window's only tab is its own.
    EXPECT_EQ(tabs.front(tilix, "pts/3", windows, FakeTerminal::windowId(1)), Front::session);
    EXPECT_EQ(tabs.front(tilix, "pts/3", windows, FakeTerminal::windowId(0)), Front::other);
    EXPECT_TRUE(tree.selections().empty());
    // Its jump chooses the window itself: no marker for it.
    const auto writes = terminal.writes().size();
    EXPECT_EQ(TerminalTabs(windows, nullptr, &tabs).windowOf(tilix, "pts/1"), std::nullopt);
    EXPECT_EQ(terminal.writes().size(), writes);
}

TEST_F(AccessibleTabsTest, ATerminalThatKeepsTheMarkerPastItsStackGetsItsTitleWrittenBack)
{
    // A terminal listed with a title stack that gives back nothing.
    FakeTerminal terminal(tree, windows, false);
    terminal.show({{{{"pts/1", "a"}, {"pts/2", "✳ Claude Code"}}, 0}});
    AccessibleTabs tabs = tabsFor(terminal, 20ms);
    EXPECT_TRUE(tabs.choose(xfce, "pts/2", windows));
    EXPECT_EQ(terminal.writes(), (std::vector<std::pair<std::string, std::string>>{
                                     {"pts/2", std::string(push) + "\x1b]2;velquist-tab-1\x07"},
                                     {"pts/2", std::string(pop)},
                                     {"pts/2", "\x1b]2;✳ Claude Code\x07"}}));
    EXPECT_EQ(terminal.title(0, 1), "✳ Claude Code");
}

// gnome-terminal's window actions tell that a window holds one tab, not whose tab it is: with several
// windows, the tree tells which of them holds the session.
TEST_F(AccessibleTabsTest, AGnomeTerminalWindowOfOneTabIsTheSessionsOnlyWhereTheTreeSaysSo)
{
    const RunningApp gnomeTerminal{terminalPid, "org.gnome.Terminal", "Terminal", true};
    FakeTerminal terminal(tree, windows, true);
    terminal.show({{{{"pts/1", "a"}, {"pts/2", "b"}}, 1}, {{{"pts/3", "c"}}, 0}});
    windows.setBusObjectPath(FakeTerminal::windowId(0), "/org/gnome/Terminal/window/1");
    windows.setBusObjectPath(FakeTerminal::windowId(1), "/org/gnome/Terminal/window/2");
    test::RecordingSessionBus bus;
    // (bgav): "active-tab" is enabled only in a window of two or more tabs.
    bus.respond([](const BusCall& call) -> std::optional<QVariantList> {
        if (call.method != "Describe")
            return std::nullopt;
        const bool tabbed = call.path == "/org/gnome/Terminal/window/1";
        return QVariantList{
            QVariant(QVariantList{tabbed, QStringLiteral("i"), QVariantList{tabbed ? 1 : 0}})};
    });
    AccessibleTabs accessible = tabsFor(terminal);
    const TerminalTabs tabs(windows, &bus, &accessible);
    const TerminalEnvironment env{{"GNOME_TERMINAL_SERVICE", "org.gnome.Terminal"}};
    EXPECT_EQ(tabs.front(gnomeTerminal, env, FakeTerminal::windowId(1), "pts/3"), Front::session);
    EXPECT_EQ(tabs.front(gnomeTerminal, env, FakeTerminal::windowId(1), "pts/2"), Front::other);
    EXPECT_EQ(tabs.front(gnomeTerminal, env, FakeTerminal::windowId(1), "pts/1"), Front::other);
    EXPECT_EQ(tabs.front(gnomeTerminal, env, FakeTerminal::windowId(0), "pts/2"), Front::session);
    // Without the tree, all that is known is that the window holds one tab.
    const TerminalTabs busOnly(windows, &bus);
    EXPECT_EQ(busOnly.front(gnomeTerminal, env, FakeTerminal::windowId(1), "pts/1"), Front::onlyTab);
}

// A session that titles its terminal as the marker is written (an agent as its turn ends) titles
// over it before the tree is read: the marker is written again, and the glance and the jump find
// the session's window all the same.
TEST_F(AccessibleTabsTest, AMarkerTheSessionTitledOverIsWrittenAgain)
{
    const RunningApp gnomeTerminal{terminalPid, "org.gnome.Terminal", "Terminal", true};
    for (const bool jump : {false, true}) {
        SCOPED_TRACE(jump ? "the jump" : "the glance");
        test::RecordingWindowSystem windows;
        FakeTerminal terminal(tree, windows, true);
        // Windows of one tab show no tab bar, and so no tab names.
        terminal.setTabsNamed(false);
        terminal.show({{{{"pts/1", "✳ Claude Code"}}, 0}, {{{"pts/2", "b"}}, 0}});
        windows.setActive(FakeTerminal::windowId(1));
        bool titled = false;
        AccessibleTabs tabs(
            tree, clock,
            [&](const std::string& tty, std::string_view bytes) {
                const bool written = terminal.write(tty, bytes);
                // The terminal reads the agent's title with the marker.
                if (!std::exchange(titled, true))
                    terminal.write(tty, "\x1b]2;✳ Claude Code\x07");
                return written;
            },
            [] { return std::string("velquist-tab-1"); });

        if (jump) {
            EXPECT_TRUE(tabs.choose(gnomeTerminal, "pts/1", windows));
            EXPECT_EQ(windows.activated(), std::vector<WindowId>{FakeTerminal::windowId(0)});
        } else {
            EXPECT_EQ(tabs.front(gnomeTerminal, "pts/1", windows, FakeTerminal::windowId(0)), Front::session);
            EXPECT_EQ(tabs.front(gnomeTerminal, "pts/1", windows, FakeTerminal::windowId(1)), Front::other);
        }
        EXPECT_EQ(terminal.title(0, 0), "✳ Claude Code");
    }
}

// A tab not found is looked for again: at once where the terminal's windows changed, else once a
// wait is over that doubles with each miss; never at each glance.
TEST_F(AccessibleTabsTest, ATabNotFoundIsLookedForAgainLaterAndNotAtEveryGlance)
{
    const RunningApp gnomeTerminal{terminalPid, "org.gnome.Terminal", "Terminal", true};
    struct Case
    {
        const char* what;
        std::function<void(FakeTerminal&, bool)> shows;
    };
    const Case cases[] = {
        {"the marker not shown", [](FakeTerminal& terminal, bool shown) { terminal.setListening(shown); }},
        {"the marker shown in the tree, not on the window",
         [](FakeTerminal& terminal, bool shown) { terminal.setWindowsRetitled(shown); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeAccessibilityTree tree;
        test::RecordingWindowSystem windows;
        FakeTerminal terminal(tree, windows, true);
        terminal.setTabsNamed(false);
        terminal.show({{{{"pts/1", "a"}}, 0}, {{{"pts/2", "b"}}, 0}});
        c.shows(terminal, false);
        AccessibleTabs tabs(
            tree, clock,
            [&](const std::string& tty, std::string_view bytes) { return terminal.write(tty, bytes); },
            [] { return std::string("velquist-tab-1"); }, 0ms);
        // Each look writes the marker and puts the title back.
        const auto looks = [&] { return terminal.writes().size() / 2; };
        const auto glance = [&] {
            return tabs.front(gnomeTerminal, "pts/1", windows, FakeTerminal::windowId(0));
        };

        EXPECT_NE(glance(), Front::session);
        EXPECT_EQ(looks(), 1u);
        struct Step
        {
            const char* what;
            std::chrono::milliseconds later;
            std::size_t looks;
        };
        const auto first = AccessibleTabs::retryFirst;
        for (const Step& step :
             {Step{"at once", 0ms, 1}, Step{"nor before its wait is over", first - 1ms, 1},
              Step{"once it is", 1ms, 2}, Step{"the wait doubled", first, 2}, Step{"and over", first, 3}}) {
            SCOPED_TRACE(step.what);
            clock.advance(step.later);
            EXPECT_NE(glance(), Front::session);
            EXPECT_EQ(looks(), step.looks);
        }
        // Another window: looked for at once.
        terminal.show({{{{"pts/1", "a"}}, 0}, {{{"pts/2", "b"}}, 0}, {{{"pts/3", "c"}}, 0}});
        EXPECT_NE(glance(), Front::session);
        EXPECT_EQ(looks(), 4u);

        // Shown this time: found, and then remembered.
        c.shows(terminal, true);
        clock.advance(8 * first);
        EXPECT_EQ(glance(), Front::session);
        EXPECT_EQ(tabs.front(gnomeTerminal, "pts/1", windows, FakeTerminal::windowId(1)), Front::other);
        clock.advance(AccessibleTabs::retryLongest);
        EXPECT_EQ(glance(), Front::session);
        EXPECT_EQ(looks(), 5u);
        EXPECT_EQ(terminal.title(0, 0), "a");
    }
}

TEST_F(AccessibleTabsTest, TwoLookupsAtOnceTakeTurnsAndEachFindsItsOwnTab)
{
    // The first lookup is held just after its marker is written, while the second asks: were they to
    // overlap, the second marker would be taken for the title to put back, or found in the first's tab.
    FakeTerminal terminal(tree, windows, true);
    terminal.show({{{{"pts/1", "~/work"}, {"pts/2", "✳ Claude Code"}}, 0}, {{{"pts/3", "other"}}, 0}});
    std::mutex gate;
    std::unique_lock held(gate);
    std::atomic<bool> firstMarked = false;
    AccessibleTabs tabs(
        tree, clock,
        [&](const std::string& tty, std::string_view bytes) {
            const bool written = terminal.write(tty, bytes);
            if (tty == "pts/2" && !firstMarked.exchange(true))
                const std::lock_guard wait(gate);
            return written;
        },
        [markers = std::make_shared<std::atomic<int>>(0)] {
            return "velquist-tab-" + std::to_string(++*markers);
        });

    std::optional<bool> first;
    std::optional<bool> second;
    std::atomic<pid_t> secondThread = 0;
    std::thread one([&] { first = tabs.choose(xfce, "pts/2", windows); });
    EXPECT_TRUE(test::waitUntil([&] { return firstMarked.load(); }));
    std::thread two([&] {
        secondThread = static_cast<pid_t>(::syscall(SYS_gettid));
        second = tabs.choose(xfce, "pts/3", windows);
    });
    // The second waits for its turn, asleep on a lock, before it writes or asks the tree anything.
    const auto waitsOnALock = [&] {
        std::ifstream call("/proc/self/task/" + std::to_string(secondThread.load()) + "/syscall");
        std::string number;
        return secondThread != 0 && call >> number && number == std::to_string(SYS_futex);
    };
    EXPECT_TRUE(test::waitUntil(waitsOnALock));
    EXPECT_EQ(terminal.writes().size(), 1u);
    held.unlock();
    one.join();
    two.join();

    EXPECT_EQ(first, true);
    EXPECT_EQ(second, true);
    EXPECT_EQ(terminal.writes(), (std::vector<std::pair<std::string, std::string>>{
                                     {"pts/2", std::string(push) + "\x1b]2;velquist-tab-1\x07"},
                                     {"pts/2", std::string(pop)},
                                     {"pts/3", std::string(push) + "\x1b]2;velquist-tab-2\x07"},
                                     {"pts/3", std::string(pop)}}));
    EXPECT_EQ(terminal.selected(0), 1);
    EXPECT_EQ(terminal.title(0, 1), "✳ Claude Code");
    EXPECT_EQ(terminal.title(1, 0), "other");
    // Each brings its own window; which of the two comes last is up to the threads, after the turns.
    std::vector<WindowId> activated = windows.activated();
    std::sort(activated.begin(), activated.end());
    EXPECT_EQ(activated, (std::vector<WindowId>{FakeTerminal::windowId(0), FakeTerminal::windowId(1)}));
}
