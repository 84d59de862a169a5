// A card's "Jump" on a real desktop: when the jump cannot reach the session's terminal, or its tab,
// the card says so at once.

#include "Actions/ActionDispatcher.h"
#include "Actions/StoreCardActions.h"
#include "Core/CommandLookup.h"
#include "Core/QtScheduler.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "Platform/Linux/LinuxAppRegistry.h"
#include "Platform/Linux/LinuxProcessRunner.h"
#include "Platform/Linux/LinuxWindowSystem.h"
#include "Terminal/JumpController.h"
#include "Terminal/MultiplexerFocus.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalFocusRegistry.h"
#include "UI/Kit/ViewTicker.h"
#include "UI/SessionRow.h"
#include "support/ChildProcess.h"
#include "support/ManualScheduler.h"
#include "support/Prompts.h"
#include "support/RecordingUrlOpener.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"
#include "support/base/TemporaryFolder.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

// Fixture for a session card's Jump on a real X server. Process commands run for real. One
// QThreadPool is shared by the focus strategies and the controller, and a session store on a
// manual clock feeds a SessionRow whose jump forwards to controller.focus.
class JumpNoteX11Test : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!x.isRunning() || ::access("/usr/bin/xterm", X_OK) != 0 || !x.startWindowManager(home.path()))
            GTEST_SKIP() << "no Xvfb, openbox or xterm";
    }
    // Waits for every task of the shared pool before the members those tasks use are destroyed.
    void TearDown() override { workers.waitForDone(); }

    bool activeIs(pid_t pid) const
    {
        const auto active = windows.activeWindow();
        return active && active->pid == pid;
    }

    // The card of a session that asks for a permission, bound to `owner` as the hook client bound it.
    SessionRow& show(pid_t owner, std::string bundleID)
    {
        Session session;
        session.id = "claude:3f2a9c1e-1111";
        session.cwd = "/home/me/project";
        // The session waits for permission to run the bash command "make".
        session.status = SessionStatus::NeedsPermission{test::request(ToolDetail::Bash{"make", {}, false})};
        // Both timestamps come from the manual clock, so the card's times do not move on their
        // own.
        session.startedAt = session.updatedAt = clock.now();
        session.terminal.ownerPID = owner;
        // The bundle ID names the terminal application, here "xterm" or kitty's ID.
        session.terminal.bundleID = std::move(bundleID);
        store.upsert(session);
        // The jump entry ignores the controller's bool result and hands the card's note callback
        // to focus, which is how a failure text reaches the card.
        SessionRowContext context{actions,
                                  ticker,
                                  workers,
                                  [this](const Session& s, std::function<void(JumpNote)> note) {
                                      controller.focus(
                                          s, [](bool) {}, std::move(note));
                                  },
                                  nullptr,
                                  nullptr,
                                  [] { return true; }};
        // The card is built from the stored copy of the session, not from the local value.
        row = std::make_unique<SessionRow>(SessionCard::of(*store.session(session.id)), context);
        // The row gets a fixed width of 440 and its preferred height, then is shown so that clicks
        // reach it.
        row->resize(440, row->sizeHint().height());
        row->show();
        return *row;
    }

    // Clicks the card's "Jump" and waits for the card to say `text`; how long that took.
    std::optional<std::chrono::milliseconds> jumpUntilSaid(SessionRow& card, const QString& text)
    {
        QElapsedTimer clicked;
        // The timer starts before the click, so the measured time covers the whole jump up to the
        // note.
        clicked.start();
        QTest::mouseClick(card.jumpButton(), Qt::LeftButton);
        // Gives up after ten seconds; nullopt then tells the caller the text never appeared.
        if (!test::waitUntil([&] { return card.noteText() == text; }, 10s))
            return std::nullopt;
        return std::chrono::milliseconds(clicked.elapsed());
    }

    // Members are built in declaration order, so x exists before windows uses x.display(), and
    // workers exists before strategies and controller receive it.
    test::XServer x;
    test::TemporaryFolder home;
    LinuxWindowSystem windows{x.display()};
    LinuxAppRegistry registry{windows, {{home.path()}, "C"}};
    LinuxProcessRunner runner;
    CommandLookup lookup{runner};
    Tmux tmux{runner, lookup};
    TerminalBinder binder{registry, &tmux};
    MultiplexerFocus multiplexer{tmux};
    test::RecordingUrlOpener urls;
    QThreadPool workers;
    TerminalFocusRegistry strategies{TerminalTools{runner, windows, urls, {}, nullptr, workers}};
    QtScheduler scheduler;
    JumpController controller{{binder, windows, multiplexer, strategies, urls, scheduler, workers}};

    // The manual clock serves as both the clock and the scheduler of the store and the ticker.
    test::ManualScheduler clock;
    SilenceRuleStore silence{home.path() / "silence.json"};
    // Sessions and silence rules are kept under the temporary home.
    SessionStore store{clock, clock, home.path() / "sessions.json", &silence};
    ActionDispatcher dispatcher{clock, {}};
    StoreCardActions actions{store, dispatcher};
    ViewTicker ticker{clock, clock};
    // The card belongs to the fixture, so it lives until the fixture is destroyed.
    std::unique_ptr<SessionRow> row;
};

} // namespace

TEST_F(JumpNoteX11Test, AClosedTerminalsJumpSaysSoWithinTwoSeconds)
{
    auto terminal = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{"/usr/bin/xterm", "-T", "agent", "-e", "sleep", "600"}, x.display());
    ASSERT_TRUE(test::waitUntil([&] { return activeIs(terminal->pid()); })) << "xterm did not start";
    // The pid is kept while the process is alive, so the card stays bound to it after it is gone.
    const pid_t owner = terminal->pid();
    SessionRow& card = show(owner, "xterm");
    ASSERT_NE(card.jumpButton(), nullptr);

    terminal.reset(); // the user closes it
    // The note is matched by its exact text.
    const auto took = jumpUntilSaid(card, "Its terminal was closed");
    ASSERT_TRUE(took) << "the card says " << card.noteText().toStdString();
    // Two seconds from click to note is the limit.
    EXPECT_LE(*took, 2000ms);
}

TEST_F(JumpNoteX11Test, ATerminalWithTabsItCannotChooseBringsTheWindowAndSaysSo)
{
    if (::access("/usr/bin/kitty", X_OK) != 0)
        GTEST_SKIP() << "no kitty";
    // kitty without remote control: its window can come, its tab cannot be chosen.
    const test::ChildProcess kitty({"/usr/bin/kitty", "sleep", "600"}, x.display());
    ASSERT_TRUE(test::waitUntil([&] { return activeIs(kitty.pid()); })) << "kitty did not start";
    // Another window becomes active, so kitty coming back to the front is a real change.
    const test::ChildProcess other({"/usr/bin/xterm", "-T", "other", "-e", "sleep", "600"}, x.display());
    ASSERT_TRUE(test::waitUntil([&] { return activeIs(other.pid()); }));

    SessionRow& card = show(kitty.pid(), "net.kovidgoyal.kitty");
    // kitty's window can still be raised, but without remote control its tab cannot be selected,
    // so this note is expected.
    const auto took = jumpUntilSaid(card, "Its tab could not be chosen");
    ASSERT_TRUE(took) << "the card says " << card.noteText().toStdString();
    EXPECT_TRUE(activeIs(kitty.pid())) << "the window still comes";
}
