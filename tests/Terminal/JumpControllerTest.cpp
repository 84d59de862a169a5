/*
 * Tests JumpController, which brings a session's terminal forward. It resolves the terminal
 * application from the session's owner PID or environment and activates the right window. It then
 * lets a matching rule, a registered focus strategy or a tab source pick the session's tab, and
 * checks that window is still in front. Each shortfall is reported as a JumpNote. The fixture
 * joins TerminalWorld's registry and binder with recording doubles for windows, URLs and the
 * session bus. A ManualScheduler stands in for time, so the fixture's jump helper advances it in
 * 10ms steps only while the jump waits, and counts how long that was.
 */
#include "Terminal/JumpController.h"

#include "Core/CommandLookup.h"
#include "Platform/UserDefaults.h"
#include "Terminal/AccessibleTabs.h"
#include "Terminal/JumpRuleStore.h"
#include "Terminal/MultiplexerFocus.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalFocusRegistry.h"
#include "Terminal/TerminalTabs.h"
#include "support/FakeAccessibilityTree.h"
#include "support/ManualScheduler.h"
#include "support/RecordingSessionBus.h"
#include "support/RecordingUrlOpener.h"
#include "support/RecordingWindowSystem.h"
#include "support/TerminalWorld.h"
#include "support/WaitUntil.h"

#include <QThreadPool>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

// Shorthand for the double's factory of a WindowInfo from id, owning PID and optional title.
constexpr auto window = &test::RecordingWindowSystem::makeWindow;
constexpr pid_t terminalPid = 777;
constexpr pid_t otherPid = 900;

// A terminal's own strategy that answers as the test says and notes each call.
class RecordingStrategy final : public TerminalFocusStrategy
{
  public:
    std::vector<std::string> bundleIDs() const override { return ids; }
    std::vector<std::string> ids{"net.kovidgoyal.kitty"};
    // Notes "sessionId@appIdentifier" for each call, runs `meanwhile` before answering, then
    // either answers with `answer` at once or keeps the callback in `held`.
    void focus(const Session& session, const RunningApp& app, QObject*, Done done) override
    {
        calls.push_back(session.id + "@" + app.identifier);
        if (meanwhile)
            meanwhile();
        if (hold)
            held = std::move(done);
        else
            done(answer);
    }
    bool answer = false;
    std::optional<JumpNote> remedy() const override { return remedyNote; }
    std::optional<JumpNote> remedyNote;
    // What happens on the desktop while the strategy works, before it answers.
    std::function<void()> meanwhile;
    // Keeps the answer in `held` instead, as a terminal's remote control still at work would.
    bool hold = false;
    Done held;
    std::vector<std::string> calls;
};

class JumpControllerTest : public ::testing::Test, protected test::TerminalWorld
{
  protected:
    // The registry owns the strategy, so a raw pointer is kept to steer it from the tests. The
    // terminal PID is registered as kitty, matching the strategy's default id. Window 10 of
    // another process starts in front of the terminal's window 11.
    void SetUp() override
    {
        auto owned = std::make_unique<RecordingStrategy>();
        strategy = owned.get();
        std::vector<std::unique_ptr<TerminalFocusStrategy>> list;
        list.push_back(std::move(owned));
        strategies = std::make_unique<TerminalFocusRegistry>(std::move(list));
        controller = std::make_unique<JumpController>(
            JumpController::Services{binder, windows, multiplexer, *strategies, urls, scheduler, workers});
        controller->setRules(&rules);
        registry.add({terminalPid, "net.kovidgoyal.kitty", "kitty", true});
        editorInFront(windows, window(10, otherPid, "editor"), {window(11, terminalPid, "~/proj - claude")});
        session.id = "claude:3f2a9c1e-1111";
        session.cwd = "/home/me/proj";
        session.terminal.ownerPID = terminalPid;
    }

    // A jump cancelled by the next one may still have a worker using the doubles below.
    ~JumpControllerTest() override { workers.waitForDone(); }

    // Starts a jump and runs it to its end, advancing the scheduler only while the jump waits on
    // it. Returns the result and how long the jump waited.
    std::pair<std::optional<bool>, std::chrono::milliseconds> jump()
    {
        // The loop ends when the jump answers or after 5s of scheduler time. A jump that never
        // waits on the scheduler reports 0ms.
        std::optional<bool> result;
        // Cleared so a note from an earlier jump in the same test cannot pass for this one.
        note.reset();
        controller->focus(
            session, [&result](bool focused) { result = focused; }, [this](JumpNote told) { note = told; });
        std::chrono::milliseconds waited{0};
        while (!result && waited < 5s) {
            // Waiting for a pending timer before advancing lets worker threads reach their wait,
            // so time moves only when the jump really waits.
            test::waitUntil([&] { return result || scheduler.pendingCount() > 0; }, 5s);
            if (result)
                break;
            scheduler.advance(10ms);
            waited += 10ms;
        }
        return {result, waited};
    }

    test::ManualScheduler scheduler;
    MultiplexerFocus multiplexer{tmux};
    test::RecordingWindowSystem windows;
    test::RecordingUrlOpener urls;
    QThreadPool workers;
    UserDefaults defaults;
    JumpRuleStore rules{defaults};
    RecordingStrategy* strategy = nullptr;
    std::unique_ptr<TerminalFocusRegistry> strategies;
    std::unique_ptr<JumpController> controller;
    Session session;
    // What the jump said of falling short.
    std::optional<JumpNote> note;
};

} // namespace

TEST_F(JumpControllerTest, WithoutAnApplicationNothingIsActivatedAndTheJumpSaysWhy)
{
    struct Case
    {
        const char* what;
        std::optional<std::int64_t> owner;
        TerminalEnvironment env;
        std::optional<std::string> boundTo;
        JumpNote note;
    };
    // An owner PID meant to name no running process, below the 32-bit pid ceiling.
    const std::int64_t gone = std::numeric_limits<std::int32_t>::max() - 1;
    // A live owner with no known terminal above it means there was never one to find, noTerminal.
    // Once the session is bound to a terminal ("xterm") that cannot be found, it reads as closed,
    // terminalClosed. A tmux pane counts the same way.
    const Case cases[] = {
        {"bound to no terminal at all", std::nullopt, {}, std::nullopt, JumpNote::noTerminal},
        // The test runs in no terminal application the registry knows, as an agent over ssh does.
        {"a live owner never under a terminal", ::getpid(), {}, std::nullopt, JumpNote::noTerminal},
        {"a live owner whose terminal went", ::getpid(), {}, "xterm", JumpNote::terminalClosed},
        {"an owner that is gone", gone, {}, std::nullopt, JumpNote::terminalClosed},
        {"a tmux pane no client shows",
         std::nullopt,
         {{"TMUX_PANE", "%3"}},
         std::nullopt,
         JumpNote::noTerminal},
        {"a tmux pane whose terminal went",
         std::nullopt,
         {{"TMUX_PANE", "%3"}},
         "xterm",
         JumpNote::terminalClosed},
    };
    for (const auto& c : cases) {
        session.terminal.ownerPID = c.owner;
        session.terminal.env = c.env;
        session.terminal.bundleID = c.boundTo;
        EXPECT_EQ(jump().first, false) << c.what;
        EXPECT_EQ(note, c.note) << c.what;
    }
    // Checked over all cases together: no case reached a window or the strategy.
    EXPECT_TRUE(windows.activated().empty());
    EXPECT_TRUE(strategy->calls.empty());
}

TEST_F(JumpControllerTest, ActivatesTheTerminalThenItsStrategyDecides)
{
    strategy->answer = true;
    const auto [result, waited] = jump();
    EXPECT_EQ(result, true);
    EXPECT_EQ(windows.activated(), (std::vector<WindowId>{11}));
    // The activation is granted at once, so the jump never waited on the scheduler.
    EXPECT_EQ(waited, 0ms);
    EXPECT_EQ(strategy->calls, (std::vector<std::string>{"claude:3f2a9c1e-1111@net.kovidgoyal.kitty"}));
}

TEST_F(JumpControllerTest, AStrategysSuccessCountsOnlyOnceTheSessionsWindowIsInFront)
{
    // A compositor that lets a terminal choose its tab but not raise its window leaves another in
    // front of it.
    struct Case
    {
        const char* what;
        std::vector<WindowInfo> terminalWindows;
        std::string windowId;
        // The window in front once the strategy answered; none: the one the jump raised before it.
        std::optional<WindowId> inFrontAfter;
        bool granted;
        bool result;
        std::optional<JumpNote> note;
        std::vector<WindowId> activated;
    };
    const std::vector<WindowInfo> one{window(11, terminalPid, "a")};
    const std::vector<WindowInfo> two{window(11, terminalPid, "a"), window(12, terminalPid, "b")};
    // With one window left behind, the jump raises 11 a second time and succeeds only if that is
    // granted. With a WINDOWID of 12, that window is raised both times. With two windows and no
    // WINDOWID the jump does not re-raise on a guess and fails with windowNotRaised.
    const Case cases[] = {
        {"left in front", one, "", std::nullopt, true, true, std::nullopt, {11}},
        {"behind, raised again", one, "", 10, true, true, std::nullopt, {11, 11}},
        {"behind, kept back", one, "", 10, false, false, JumpNote::windowNotRaised, {11, 11}},
        {"its named window behind another of its own", two, "12", 11, true, true, std::nullopt, {12, 12}},
        {"its named window kept back", two, "12", 10, false, false, JumpNote::windowNotRaised, {12, 12}},
        // Of several windows nothing tells which holds the session: none is raised on a guess.
        {"one of several unnamed ones behind", two, "", 10, true, false, JumpNote::windowNotRaised, {11}},
    };
    strategy->answer = true;
    for (const auto& c : cases) {
        editorInFront(windows, window(10, otherPid, "editor"), c.terminalWindows);
        windows.setActivationGranted(true);
        session.terminal.env = {};
        if (!c.windowId.empty())
            session.terminal.env = {{"WINDOWID", c.windowId}};
        // Runs inside the strategy's call, so the desktop changes between the jump's first
        // activation and its check afterwards.
        strategy->meanwhile = [&] {
            if (c.inFrontAfter)
                windows.setActive(*c.inFrontAfter);
            windows.setActivationGranted(c.granted);
        };
        // The double records every activation of the test, so each case compares only what was
        // added since it began.
        const auto before = static_cast<std::ptrdiff_t>(windows.activated().size());
        EXPECT_EQ(jump().first, c.result) << c.what;
        EXPECT_EQ(note, c.note) << c.what;
        const auto all = windows.activated();
        EXPECT_EQ(std::vector<WindowId>(all.begin() + before, all.end()), c.activated) << c.what;
    }
}

TEST_F(JumpControllerTest,
       OfSeveralUnnamedWindowsTheAccessibilityTreeTellsWhichToBringElseTheStrategysChoiceStands)
{
    // gnome-terminal's search provider chooses the session's tab and leaves its window behind
    // another of its windows; the tree shows each window's tabs, named after their titles, and a
    // window is titled after its current tab.
    registry.add({terminalPid, "org.gnome.Terminal", "Terminal", true});
    strategy->ids = {"org.gnome.Terminal"};
    strategy->answer = true;
    session.terminal.tty = "pts/5";
    test::FakeAccessibilityTree tree;
    // Two gnome-terminal windows, each with one tab named like the window.
    std::vector<AccessibleWindow> shown{{"one", ":1.7", "/list/0", {{"/tab/0", "one", true}}},
                                        {"two", ":1.7", "/list/1", {{"/tab/1", "two", true}}}};
    // The session's terminal device shows in window 12, or in none; a title written to it retitles
    // its tab and window until it is put back.
    std::optional<std::size_t> sessionIn;
    // Serialises writes to the session's device so a retitle of the tree and desktop is never seen
    // half done.
    std::mutex titles;
    const auto retitle = [&](const std::string& title) {
        std::vector<AccessibleWindow> now = shown;
        // Index 0 maps to window 11 and index 1 to window 12, in both the tree and the desktop
        // list.
        now[*sessionIn].tabs[0].name = now[*sessionIn].name = title;
        tree.setWindows(terminalPid, now);
        auto desktop = windows.shownWindows();
        for (auto& shownWindow : desktop) {
            if (shownWindow.id == 11 + *sessionIn)
                shownWindow.title = title;
        }
        windows.setWindows(desktop);
    };
    AccessibleTabs accessible(
        tree, scheduler,
        [&](const std::string& tty, std::string_view bytes) {
            const std::lock_guard lock(titles);
            // Returning false tells AccessibleTabs nothing was written, as for a device that shows
            // in no window.
            if (tty != "pts/5" || !sessionIn)
                return false;
            const auto start = bytes.find("\x1b]2;");
            // Bytes holding an OSC 2 sequence set the title up to its BEL, e.g. "\x1b]2;abc\x07"
            // retitles to "abc". Any other write puts the original name back.
            retitle(start == std::string_view::npos
                        ? shown[*sessionIn].name
                        : std::string(bytes.substr(start + 4, bytes.find('\x07', start) - start - 4)));
            return true;
        },
        [] { return std::string("velquist-marker"); }, 50ms);
    TerminalTabs tabs(windows, nullptr, &accessible);
    controller->setTabs(&tabs);

    struct Case
    {
        const char* what;
        std::optional<std::size_t> sessionIn;
        bool result;
        std::optional<JumpNote> note;
        std::vector<WindowId> activated;
    };
    // When the tree finds the written title in window 12, that window is raised after 11. When no
    // window shows it, the strategy's success with 11 stands.
    const Case cases[] = {
        {"the tree tells", 1, true, std::nullopt, {11, 12}},
        {"nothing tells", std::nullopt, true, std::nullopt, {11}},
    };
    for (const auto& c : cases) {
        sessionIn = c.sessionIn;
        tree.setWindows(terminalPid, shown);
        editorInFront(windows, window(10, otherPid, "editor"),
                      {window(11, terminalPid, "one"), window(12, terminalPid, "two")});
        const auto before = static_cast<std::ptrdiff_t>(windows.activated().size());
        EXPECT_EQ(jump().first, c.result) << c.what;
        EXPECT_EQ(note, c.note) << c.what;
        const auto all = windows.activated();
        EXPECT_EQ(std::vector<WindowId>(all.begin() + before, all.end()), c.activated) << c.what;
        EXPECT_EQ(windows.activeWindow()->id, c.activated.back()) << c.what;
        // After each jump the marker title must have been replaced by the tab's own name again.
        EXPECT_EQ(windows.window(12)->title, "two") << c.what << ": the title was put back";
    }
    // Detached because the controller keeps a pointer to `tabs`, which ends with this test.
    controller->setTabs(nullptr);
}

TEST_F(JumpControllerTest, ATerminalThatNeverComesToTheFrontFailsAfterOneAndAHalfSeconds)
{
    windows.setActivationGranted(false);
    const auto [result, waited] = jump();
    EXPECT_EQ(result, false);
    EXPECT_EQ(note, JumpNote::windowNotRaised) << "the terminal was found; it did not come forward";
    // With activation never granted, the jump polls for 1500ms of scheduler time, i.e. 150 steps
    // of 10ms, and the strategy is never called.
    EXPECT_EQ(waited, std::chrono::milliseconds(1500));
    EXPECT_TRUE(strategy->calls.empty());
}

// The window manager focuses the window used last on the desktop it switches to, when it gets to
// it: a window asked for before that loses to it. The jump asks for the session's window only once
// the switch has settled (or, where a window on every desktop keeps the focus, after as long as an
// activation is waited for).
TEST_F(JumpControllerTest, AWindowOnAnotherDesktopIsAskedForOnceTheSwitchHasSettled)
{
    registry.add({terminalPid, "xterm", "XTerm", true});
    for (const bool settles : {true, false}) {
        SCOPED_TRACE(settles ? "the manager focuses the desktop's last window" : "the focus stays");
        WindowInfo editor = window(10, otherPid, "editor");
        WindowInfo terminal = window(11, terminalPid, "~/proj - claude");
        WindowInfo lastThere = window(13, otherPid, "used last on desktop 1");
        // The terminal and the window last used there sit on desktop 1, while desktop 0 is shown
        // with the editor in front.
        terminal.desktop = lastThere.desktop = 1;
        windows.setWindows({editor, lastThere, terminal});
        windows.setActive(10);
        windows.setCurrentDesktop(0);
        const std::size_t askedBefore = windows.activated().size();
        const std::size_t switchedBefore = windows.switches().size();
        // Only activations asked for since this pass began.
        const auto asked = [&] {
            const auto all = windows.activated();
            return std::vector<WindowId>(all.begin() + std::ptrdiff_t(askedBefore), all.end());
        };
        std::optional<bool> result;
        controller->focus(session, [&result](bool focused) { result = focused; });
        // One settle poll of scheduler time, taken only once the jump waits on a timer.
        const auto step = [&] {
            ASSERT_TRUE(test::waitUntil([&] { return result || scheduler.pendingCount() > 0; }));
            scheduler.advance(JumpController::desktopSettlePoll);
        };
        // The jump first switches to the terminal's desktop, then waits on the switch.
        ASSERT_TRUE(test::waitUntil([&] { return windows.switches().size() > switchedBefore; }));
        EXPECT_EQ(windows.switches().back(), 1u);
        // Five polls while desktop 0 is still reported current: nothing may be asked for yet.
        for (int poll = 0; poll < 5; ++poll)
            step();
        EXPECT_TRUE(asked().empty()) << "asked for before the desktop was shown";
        windows.setCurrentDesktop(1);
        // In the settling pass, the manager gives the focus to window 13 three polls after the
        // switch; the jump must wait for that before asking for 11.
        if (settles) {
            for (int poll = 0; poll < 3; ++poll)
                step();
            EXPECT_TRUE(asked().empty()) << "asked for before the manager chose the focus";
            windows.setActive(13);
        }
        // Without a focus change, the jump asks once desktopSettlePolls have passed; 100 more
        // polls only bound the loop.
        for (int poll = 0; !result && poll < JumpController::desktopSettlePolls + 100; ++poll)
            step();
        ASSERT_EQ(result, true);
        EXPECT_EQ(asked(), std::vector<WindowId>{11});
        EXPECT_EQ(windows.activeWindow()->id, 11u) << "the session's window stays in front";
        // The next pass reuses the same doubles, so this pass's workers must finish first.
        workers.waitForDone();
    }
}

TEST_F(JumpControllerTest, ARuleWinsOverTheStrategyUnlessItsUrlIsNotOpened)
{
    windows.setActive(11); // already in front: no activation at all
    // The rule's bundle id differs from the registered one only in case and still applies; {cwd}
    // is filled with the session's folder.
    rules.add(
        {"0E4C1D2A-5B6C-4D7E-8F90-A1B2C3D4E5F6", "NET.kovidgoyal.kitty", "myterm://focus?d={cwd}", true});
    EXPECT_EQ(jump().first, true);
    EXPECT_EQ(urls.opened(), (std::vector<std::string>{"myterm://focus?d=/home/me/proj"}));
    EXPECT_TRUE(strategy->calls.empty());
    // The rule's URL alone made the jump: no strategy call and, with 11 already in front, no
    // activation.
    EXPECT_TRUE(windows.activated().empty());

    // When the URL cannot be opened, the jump falls back to the strategy.
    urls.setOpens(false);
    strategy->answer = true;
    EXPECT_EQ(jump().first, true);
    EXPECT_EQ(strategy->calls.size(), 1u);
}

TEST_F(JumpControllerTest, WithoutAStrategyTheWindowIsChosenByTitle)
{
    // A terminal without tabs: its window is the session's whole surface.
    registry.add({terminalPid, "xterm", "XTerm", true});
    struct Case
    {
        const char* what;
        std::vector<WindowInfo> windows;
        bool canList;
        std::optional<bool> result;
        std::vector<WindowId> activated; // after the terminal's activation
        std::optional<JumpNote> note;
    };
    // Titles are matched against the session's folder; when several match, one holding "claude" in
    // any case wins. No unique match, or windows that cannot be listed, leaves the choice undone
    // with windowNotChosen.
    const Case cases[] = {
        {"one window: nothing to choose", {window(11, terminalPid, "x")}, true, true, {}, std::nullopt},
        {"the folder names one window",
         {window(11, terminalPid, "~/other"), window(12, terminalPid, "~/proj: zsh"),
          window(13, terminalPid, std::nullopt)},
         true,
         true,
         {12},
         std::nullopt},
        {"the folder names two, \"claude\" one",
         {window(11, terminalPid, "proj"), window(12, terminalPid, "proj \u2014 Claude"),
          window(13, terminalPid, "proj")},
         true,
         true,
         {12},
         std::nullopt},
        {"no unique match: hands off",
         {window(11, terminalPid, "a"), window(12, terminalPid, "b")},
         true,
         false,
         {},
         JumpNote::windowNotChosen},
        {"windows cannot be read",
         {window(11, terminalPid, "x")},
         false,
         false,
         {},
         JumpNote::windowNotChosen},
    };
    for (const auto& c : cases) {
        windows.setWindows(c.windows);
        // The first flag decides whether the double can list windows.
        windows.setAvailable(c.canList, true, true);
        // Window 11 starts in front, so only the window chosen by title shows up as an activation.
        windows.setActive(11);
        const auto before = windows.activated().size();
        EXPECT_EQ(jump().first, c.result) << c.what;
        EXPECT_EQ(note, c.note) << c.what;
        const auto all = windows.activated();
        EXPECT_EQ(std::vector<WindowId>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  c.activated)
            << c.what;
    }
}

TEST_F(JumpControllerTest, TheWindowItsTerminalNamedComesBeforeTitlesAndTheWindowUsedLast)
{
    registry.add({terminalPid, "xterm", "XTerm", true});
    // Two windows of one terminal process; the title names the other one.
    windows.setWindows({window(10, otherPid, "editor"), window(11, terminalPid, "~/proj - claude"),
                        window(12, terminalPid, "\u2733 Claude Code")});
    windows.setActive(10);
    // 0x2a00003 is 44040195 in decimal, the WINDOWID of the first case, standing for an inner
    // window of 12.
    windows.setInner(0x2a00003, 12);
    struct Case
    {
        const char* what;
        std::string windowId;
        WindowId expected;
    };
    // A WINDOWID counts only when it parses as a number and names a window, or an inner one, of
    // the terminal's own process; otherwise the title "~/proj - claude" picks 11.
    const Case cases[] = {
        {"an inner window of the second", "44040195", 12},
        {"the second itself", "12", 12},
        {"a window of no one: the title decides", "99", 11},
        {"another application's: the title decides", "10", 11},
        {"not a number: the title decides", "12x", 11},
    };
    for (const auto& c : cases) {
        windows.setActive(10);
        session.terminal.env = {{"WINDOWID", c.windowId}};
        EXPECT_EQ(jump().first, true) << c.what;
        ASSERT_TRUE(windows.activeWindow()) << c.what;
        EXPECT_EQ(windows.activeWindow()->id, c.expected) << c.what;
    }
}

TEST_F(JumpControllerTest, ATerminalWithTabsThatCannotChooseOneSaysSoAndIsNoSuccess)
{
    // kitty without remote control: its strategy cannot focus, and X11 knows no tabs.
    windows.setWindows({window(11, terminalPid, "~/proj - claude")});
    // The strategy answers false by default, so a terminal with tabs fails with tabNotChosen while
    // its window is still raised.
    EXPECT_EQ(jump().first, false);
    EXPECT_EQ(note, JumpNote::tabNotChosen);
    ASSERT_TRUE(windows.activeWindow());
    EXPECT_EQ(windows.activeWindow()->id, 11u) << "its window still comes";

    strategy->answer = true;
    EXPECT_EQ(jump().first, true);
    // The helper clears the note, and a successful jump sets none.
    EXPECT_FALSE(note);
}

TEST_F(JumpControllerTest, WhereTheStrategyNamesARemedyTheNoteSaysItInsteadOfWhatFellShort)
{
    struct Case
    {
        const char* what;
        std::vector<WindowInfo> terminalWindows;
        std::optional<JumpNote> remedy;
        std::optional<JumpNote> note;
    };
    const std::vector<WindowInfo> one{window(11, terminalPid, "a")};
    const std::vector<WindowInfo> two{window(11, terminalPid, "a"), window(12, terminalPid, "b")};
    // A strategy's remedy replaces both tabNotChosen with one window and windowNotChosen with two.
    const Case cases[] = {
        {"its tab", one, std::nullopt, JumpNote::tabNotChosen},
        {"its tab, with a remedy", one, JumpNote::gnomeTerminalSearchOff, JumpNote::gnomeTerminalSearchOff},
        {"its window", two, std::nullopt, JumpNote::windowNotChosen},
        {"its window, with a remedy", two, JumpNote::gnomeTerminalSearchOff,
         JumpNote::gnomeTerminalSearchOff},
    };
    for (const auto& c : cases) {
        editorInFront(windows, window(10, otherPid, "editor"), c.terminalWindows);
        strategy->remedyNote = c.remedy;
        EXPECT_EQ(jump().first, false) << c.what;
        EXPECT_EQ(note, c.note) << c.what;
    }
}

TEST_F(JumpControllerTest, AWindowThatHoldsOneTabShowsTheSessionsTabWhateverChoseIt)
{
    // gnome-terminal without its search provider: nothing chooses a tab, but its window may hold one.
    test::RecordingSessionBus bus;
    bool severalTabs = false;
    // The first element of Describe's answer tells whether the window holds several tabs.
    bus.respond([&](const BusCall& call) -> std::optional<QVariantList> {
        if (call.path == "/org/gnome/Terminal/window/1" && call.method == "Describe")
            return QVariantList{QVariant(QVariantList{severalTabs, QStringLiteral("i"), QVariantList{0}})};
        return std::nullopt;
    });
    TerminalTabs tabs(windows, &bus);
    controller->setTabs(&tabs);
    registry.add({terminalPid, "org.gnome.Terminal", "Terminal", true});
    windows.setBusObjectPath(11, "/org/gnome/Terminal/window/1");
    // With a single tab, that tab is the session's, so the jump succeeds though the strategy
    // answers false.
    EXPECT_EQ(jump().first, true);
    EXPECT_FALSE(note);

    severalTabs = true;
    // The editor is put back in front so the second jump has to bring the window again.
    windows.setActive(10);
    EXPECT_EQ(jump().first, false);
    EXPECT_EQ(note, JumpNote::tabNotChosen);
    controller->setTabs(nullptr);
}

TEST_F(JumpControllerTest, ARaisedWindowThatDoesNotKeepTheFocusIsNoSuccess)
{
    windows.setWindows({window(11, terminalPid, "~/proj"), window(12, terminalPid, "elsewhere")});
    windows.setActive(12);
    windows.setActivationGranted(false);
    EXPECT_EQ(jump().first, false);
    EXPECT_EQ(note, JumpNote::windowNotRaised);
    // Window 11 is asked for once; when it does not keep the focus, the jump fails with
    // windowNotRaised.
    EXPECT_EQ(windows.activated(), (std::vector<WindowId>{11}));
}

TEST_F(JumpControllerTest, ANewJumpCancelsTheOneStillRunning)
{
    windows.setActivationGranted(false);
    bool firstDone = false;
    controller->focus(session, [&firstDone](bool) { firstDone = true; });
    // The first jump is now waiting on the scheduler for an activation that is never granted.
    ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() > 0; }));

    windows.setActivationGranted(true);
    strategy->answer = true;
    EXPECT_EQ(jump().first, true);
    // Time well past the 1.5s limit, so a first jump still alive would finish now.
    scheduler.advance(2s);
    test::drain(workers);
    // A cancelled jump never calls its callback, and only the second jump reached the strategy.
    EXPECT_FALSE(firstDone);
    EXPECT_EQ(strategy->calls.size(), 1u);
}

TEST_F(JumpControllerTest, ANewJumpStartsOnceTheStepStillAtWorkOfTheCancelledOneHasAnswered)
{
    // The first jump's strategy is at work: a terminal's remote control brings its window forward
    // whenever it gets there, and nothing can call it back.
    strategy->hold = true;
    bool firstDone = false;
    controller->focus(session, [&firstDone](bool) { firstDone = true; });
    ASSERT_TRUE(test::waitUntil([&] { return static_cast<bool>(strategy->held); }));
    ASSERT_EQ(windows.activated(), (std::vector<WindowId>{11}));

    // The second session belongs to another process, registered as xterm, whose window is 10.
    registry.add({otherPid, "xterm", "XTerm", true});
    Session other = session;
    other.id = "claude:3f2a9c1e-2222";
    other.terminal.ownerPID = otherPid;
    std::optional<bool> second;
    controller->focus(other, [&second](bool focused) { second = focused; });
    test::drain(workers);
    // The second jump waits while the first one's strategy step is still out.
    EXPECT_EQ(windows.activated(), (std::vector<WindowId>{11}))
        << "the second jump went ahead of the first's step";
    EXPECT_FALSE(second.has_value());

    // The step answers (its window came forward): the second jump runs now and its window ends in front.
    auto answer = std::exchange(strategy->held, nullptr);
    strategy->hold = false;
    answer(true);
    ASSERT_TRUE(test::waitUntil([&] { return second.has_value(); }));
    EXPECT_EQ(second, true);
    // The second jump runs only after the first step's answer, so its window 10 is activated last.
    EXPECT_EQ(windows.activated(), (std::vector<WindowId>{11, 10}));
    // The first jump's step answered, but its callback stays silent because it was cancelled.
    EXPECT_FALSE(firstDone);
}
