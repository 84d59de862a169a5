/*
 * Exercises SessionRow, the card shown for one session. It runs against a real SessionStore,
 * SilenceRuleStore, ActionDispatcher and StoreCardActions, which share a ManualScheduler clock and
 * keep their files in a temporary folder. show() puts a session in the store and builds a row. The
 * row's clicks go through the store's card actions to the dispatcher, which hands decisions to
 * RecordingResolver from the event loop, so sent() pumps events before reading them. Jumps go to a
 * callback in the row's context, which records the session and can report a JumpNote chosen by the
 * test. setStatus() and setCard() push later states of the store to the same row.
 */
#include "UI/SessionRow.h"

#include "Actions/ActionDispatcher.h"
#include "Actions/StoreCardActions.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "UI/DemoPressSource.h"
#include "UI/Kit/ElidedLabel.h"
#include "UI/Kit/MetaPill.h"
#include "UI/Kit/OptionRowButton.h"
#include "UI/Kit/SplitCapsule.h"
#include "UI/NotchTextField.h"
#include "UI/PlanCard.h"
#include "UI/QuestionForm.h"
#include "UI/SessionRowFactory.h"
#include "UI/ToolDetailView.h"

#include "support/ManualScheduler.h"
#include "support/Prompts.h"
#include "support/base/TemporaryFolder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velquist;
using test::question;
using test::request;

namespace {

// Takes each decision by recording it with its session id and returning true.
class RecordingResolver final : public DecisionResolver
{
  public:
    bool resolveDecision(const ControlAction& action, const std::string& sessionID) override
    {
        calls.emplace_back(sessionID, action);
        return true;
    }
    // Holds every call in order. Only clearing it by hand starts a fresh record.
    std::vector<std::pair<std::string, ControlAction>> calls;
};

// The introduction's press on its demonstration's Allow, set by the test.
class HeldDemoPress final : public DemoPressSource
{
  public:
    bool isPressingAllow() const override { return m_pressing; }
    // Setting the press emits isPressingAllowChanged, which is how a row built earlier learns of
    // the change.
    void set(bool pressing)
    {
        m_pressing = pressing;
        Q_EMIT isPressingAllowChanged();
    }

  private:
    bool m_pressing = false;
};

// Notes the sessions the dispatcher asked to bring to the front.
struct RecordingJumper final : TerminalJumper
{
    void jump(const Session& session) override { jumps.push_back(session.id); }
    std::vector<std::string> jumps;
    bool terminalMissing = false;
};

// Members are built in declaration order. folder and clock come first because silence, store and
// the dispatcher take the folder's paths and the clock, and jumper must exist before the
// dispatcher is given it.
class SessionRowTest : public ::testing::Test
{
  protected:
    SessionRowTest()
        : silence(folder.path() / "silence-rules.json"),
          store(clock, clock, folder.path() / "sessions.json", &silence),
          dispatcher(clock, {.jumper = &jumper}), ticker(clock, clock)
    {
        // Claude Code and Gemini decisions go to the recording resolver.
        dispatcher.registerResolver(AgentKind::claudeCode, &resolver);
        dispatcher.registerResolver(AgentKind::gemini, &resolver);
    }

    // Every session made here has the id "claude:abc", the folder /home/u/proj, and the test
    // process as its terminal's owner. Tests change the id when they need two sessions.
    Session make(SessionStatus status, AgentKind agent = AgentKind::claudeCode)
    {
        Session session;
        session.id = "claude:abc";
        session.agent = agent;
        session.cwd = "/home/u/proj";
        session.status = std::move(status);
        // The start and update times are the manual clock's now, which moves only when a test
        // advances it.
        session.startedAt = session.updatedAt = clock.now();
        session.terminal.ownerPID = ::getpid();
        return session;
    }

    // Puts the session in the store and builds its row.
    SessionRow& show(const Session& session)
    {
        store.upsert(session);
        // The jump callback records the session. When jumpNote is set, it also reports that note
        // back as the jump's outcome. Reduce motion is read each time the row asks, so a test can
        // change reduceMotion after the row exists.
        SessionRowContext context{actions,
                                  ticker,
                                  workers,
                                  [this](const Session& s, std::function<void(JumpNote)> note) {
                                      jumps.push_back(s.id);
                                      if (jumpNote)
                                          note(*jumpNote);
                                  },
                                  nullptr,
                                  nullptr,
                                  [this] { return reduceMotion; }};
        context.demoPress = &press;
        // Each call replaces row and destroys the row built before it. A reference from an earlier
        // show() must not be used after the next call.
        row = std::make_unique<SessionRow>(SessionCard::of(*store.session(session.id)), context);
        // The row is 440 wide at the height it asks for, and it is shown so that visibility checks
        // and painting work.
        row->resize(440, row->sizeHint().height());
        row->show();
        return *row;
    }

    void setStatus(SessionStatus status)
    {
        // The store changes first, and then the row is given the store's new card.
        store.update("claude:abc", [&](Session& s) { s.status = status; });
        row->setCard(SessionCard::of(*store.session("claude:abc")));
    }

    // The dispatcher hands decisions on from the event loop.
    std::vector<ControlAction> sent()
    {
        QApplication::processEvents();
        QApplication::processEvents();
        // Returns every call since the last clear, not only the new ones. A later check therefore
        // lists earlier actions too.
        std::vector<ControlAction> actions;
        for (const auto& [id, action] : resolver.calls)
            actions.push_back(action);
        return actions;
    }

    test::TemporaryFolder folder;
    test::ManualScheduler clock;
    SilenceRuleStore silence;
    SessionStore store;
    RecordingJumper jumper;
    std::vector<std::string>& fallbackJumps = jumper.jumps;
    ActionDispatcher dispatcher;
    StoreCardActions actions{store, dispatcher};
    ViewTicker ticker;
    RecordingResolver resolver;
    // Holds the session ids passed to the context's jump callback, in order.
    std::vector<std::string> jumps;
    // What the next jump says of its end, if anything.
    std::optional<JumpNote> jumpNote;
    std::vector<bool> textEntry;
    HeldDemoPress press;
    // Read by the context's reduce-motion callback each time it is called.
    bool reduceMotion = false;
    // Where a write's target is looked at; the rows go before it waits for the last look.
    QThreadPool workers;
    // Holds the row from the latest show(), which each call replaces.
    std::unique_ptr<SessionRow> row;
};

} // namespace

TEST_F(SessionRowTest, AllowDenyAndTheAllowMenu)
{
    SessionRow& card =
        show(make(SessionStatus::NeedsPermission{request(ToolDetail::Bash{"make", {}, false})}));
    ASSERT_NE(card.allowControl(), nullptr);
    EXPECT_EQ(card.allowControl()->mainButton()->text(), "Allow");
    QMenu* menu = card.allowControl()->menu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Allow for this session");

    QTest::mouseClick(card.allowControl()->mainButton(), Qt::LeftButton);
    // A plain Allow grants for this call only.
    EXPECT_EQ(sent(), std::vector<ControlAction>{ControlAction::approve(GrantScope::once)});
    // The menu's one action grants for the rest of the session. After Deny, sent() lists all three
    // actions in order, because the calls are never cleared.
    menu->actions()[0]->trigger();
    QTest::mouseClick(card.denyButton(), Qt::LeftButton);
    EXPECT_EQ(sent(), (std::vector<ControlAction>{ControlAction::approve(GrantScope::once),
                                                  ControlAction::approve(GrantScope::session),
                                                  ControlAction::deny()}));
    EXPECT_EQ(card.denyButton()->text(), "Deny");
    // A Bash request has a tool detail to show.
    EXPECT_NE(card.toolDetail(), nullptr);

    QTest::mouseClick(card.jumpButton(), Qt::LeftButton);
    EXPECT_EQ(jumps, std::vector<std::string>{"claude:abc"});
}

TEST_F(SessionRowTest, AnAllowForTheSessionIsOfferedOnlyWhereTheAgentTakesTheAllowsThatFollow)
{
    struct Case
    {
        AgentKind agent;
        bool offered;
    };
    // Gemini CLI asks in its terminal after every allow: a grant would spare the user nothing.
    for (const Case& c : {Case{AgentKind::claudeCode, true}, Case{AgentKind::codex, true},
                          Case{AgentKind::qwen, true}, Case{AgentKind::gemini, false}}) {
        // The agent's number names the failing case.
        SCOPED_TRACE(int(c.agent));
        SessionRow& card =
            show(make(SessionStatus::NeedsPermission{request(ToolDetail::Bash{"make", {}, false})}, c.agent));
        ASSERT_NE(card.allowControl(), nullptr);
        EXPECT_EQ(card.allowControl()->hasMenu(), c.offered);
        // isVisibleTo the capsule checks the arrow half's own state, whatever the window's state.
        EXPECT_EQ(card.allowControl()->menuButton()->isVisibleTo(card.allowControl()), c.offered);
        QStringList offered;
        for (const QAction* action : card.allowControl()->menu()->actions())
            offered << action->text();
        EXPECT_EQ(offered.contains(QStringLiteral("Allow for this session")), c.offered);
        EXPECT_EQ(card.allowControl()->mainButton()->text(), "Allow")
            << "the plain Allow is there for every agent";
    }
}

TEST_F(SessionRowTest, OnlyTheDemonstrationsAllowShowsTheIntroductionsPress)
{
    struct Case
    {
        const char* what;
        std::string id;
        bool pressing;
        double amount;
    };
    // Only a session with the id "intro-demo" follows the introduction's press. The same press,
    // held while a real session's row is shown, leaves that row's Allow at rest.
    const Case cases[] = {
        {"demonstration, pressing", "intro-demo", true, 1},
        {"demonstration, not pressing", "intro-demo", false, 0},
        {"a real session while the demonstration is pressed", "claude:abc", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The press is released before each row is built, so each case starts from a capsule at
        // rest.
        press.set(false);
        Session session = make(SessionStatus::NeedsPermission{request(std::nullopt)});
        session.id = c.id;
        SessionRow& card = show(session);
        press.set(c.pressing);
        // One second on the manual clock lets any spring settle before the amount is read.
        clock.advance(std::chrono::seconds(1));
        ASSERT_NE(card.allowControl(), nullptr);
        EXPECT_DOUBLE_EQ(card.allowControl()->pressAmount(), c.amount);
        // Once the spring has settled, the row no longer keeps the frame-period ticker running.
        EXPECT_FALSE(ticker.isRunning(ViewTicker::Period::frame)) << "settled: no frame clock";
    }
}

TEST_F(SessionRowTest, TheDemonstrationsAllowSpringsInAndOutAndDrawsThePress)
{
    Session session = make(SessionStatus::NeedsPermission{request(std::nullopt)});
    session.id = "intro-demo";
    SplitCapsule* allow = show(session).allowControl();
    ASSERT_NE(allow, nullptr);
    // Paints the capsule and its children into a transparent image of its size, for pixel checks.
    const auto picture = [&] {
        QImage image(allow->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        allow->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage released = picture();

    press.set(true);
    // The press starts a spring from the current amount rather than jumping straight to pressed.
    EXPECT_EQ(allow->pressAmount(), 0) << "the spring starts where the capsule is";
    // 96 ms into the spring, the amount is on its way: past 0.2 but short of 0.95.
    clock.advance(std::chrono::milliseconds(96));
    EXPECT_GT(allow->pressAmount(), 0.2);
    EXPECT_LT(allow->pressAmount(), 0.95);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(allow->pressAmount(), 1);

    // Pressed, the capsule is drawn smaller about its centre and brighter.
    const QImage pressed = picture();
    // At the left end, at mid-height, the released capsule is opaque, with alpha over 200. The
    // pressed capsule, shrunk about its centre, leaves that pixel almost clear, with alpha under
    // 60.
    const QPoint leftEnd(1, pressed.height() / 2);
    EXPECT_GT(qAlpha(released.pixel(leftEnd)), 200);
    EXPECT_LT(qAlpha(pressed.pixel(leftEnd)), 60);
    // A point 3 px into the arrow half and 5 px down lies in the fill in both states. Its red,
    // green and blue summed must rise by more than 60 when pressed.
    const QPoint fill(allow->menuButton()->x() + 3, 5);
    const auto lightness = [](QRgb pixel) { return qRed(pixel) + qGreen(pixel) + qBlue(pixel); };
    EXPECT_GT(lightness(pressed.pixel(fill)), lightness(released.pixel(fill)) + 60);

    press.set(false);
    clock.advance(std::chrono::seconds(1));
    // Once released, the spring returns fully to 0 within a second.
    EXPECT_EQ(allow->pressAmount(), 0);

    // Asked for less motion, the press shows at once.
    reduceMotion = true;
    press.set(true);
    // With reduceMotion set, the change lands without the clock advancing.
    EXPECT_EQ(allow->pressAmount(), 1);
}

TEST_F(SessionRowTest, ARowBuiltMidPressShowsItPressed)
{
    press.set(true);
    Session session = make(SessionStatus::NeedsPermission{request(std::nullopt)});
    session.id = "intro-demo";
    // A row built while the press is held starts at 1, with no spring to run.
    EXPECT_EQ(show(session).allowControl()->pressAmount(), 1);
}

TEST_F(SessionRowTest, AlwaysAllowOnlyWhenTheRequestOffersIt)
{
    // The second argument to request offers Always allow, which adds a second menu entry after the
    // session grant.
    SessionRow& card = show(make(SessionStatus::NeedsPermission{request(std::nullopt, true)}));
    QMenu* menu = card.allowControl()->menu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), "Always allow");
    menu->actions()[1]->trigger();
    EXPECT_EQ(sent(), std::vector<ControlAction>{ControlAction::approve(GrantScope::always)});
    EXPECT_EQ(card.toolDetail(), nullptr) << "a request without a tool detail shows none";
    // No note was set on the request, so none is shown.
    EXPECT_EQ(card.alwaysAllowNote(), nullptr) << "a grant of no more than the command";
}

// What the grant keeps beyond the command is on the card before the menu opens, and only where
// the grant is offered.
TEST_F(SessionRowTest, TheCardSaysWhatAlwaysAllowKeepsBeyondTheCommand)
{
    const std::string note =
        "Always allow also adds the folder /proj and turns on accept edits for this project";
    PermissionRequest offered = request(ToolDetail::Bash{"touch a", {}, false}, true);
    offered.alwaysAllowNote = note;
    SessionRow& card = show(make(SessionStatus::NeedsPermission{offered}));
    ASSERT_NE(card.alwaysAllowNote(), nullptr);
    EXPECT_EQ(card.alwaysAllowNote()->text().toStdString(), note);
    EXPECT_FALSE(card.alwaysAllowNote()->isHidden());
    // Beside the note, the menu still holds both the session grant and Always allow.
    EXPECT_EQ(card.allowControl()->menu()->actions().size(), 2);

    PermissionRequest notOffered = offered;
    // This copies the offered request with only the offer turned off.
    notOffered.supportsAlwaysAllow = false;
    // The same note without the offer shows nothing. A detected agent has no Allow control, so it
    // shows no note either.
    EXPECT_EQ(show(make(SessionStatus::NeedsPermission{notOffered})).alwaysAllowNote(), nullptr);
    EXPECT_EQ(show(make(SessionStatus::NeedsPermission{offered}, AgentKind::detected)).alwaysAllowNote(),
              nullptr)
        << "no Allow control, no grant to speak of";
}

TEST_F(SessionRowTest, ControlsFollowTheAgentsCapabilities)
{
    // A detected agent can be jumped to but not answered, so it has no Allow and no Deny.
    SessionRow& detected =
        show(make(SessionStatus::NeedsPermission{request(std::nullopt)}, AgentKind::detected));
    EXPECT_EQ(detected.denyButton(), nullptr);
    EXPECT_EQ(detected.allowControl(), nullptr);
    EXPECT_NE(detected.jumpButton(), nullptr);

    AgentInquiry inquiry{{question("Pick", 1, false)}};
    // Gemini takes its answers in its terminal, so the card offers a jump instead of a form.
    SessionRow& gemini = show(make(SessionStatus::WaitingForInput{inquiry}, AgentKind::gemini));
    EXPECT_EQ(gemini.questionForm(), nullptr) << "an agent that cannot take answers";
    ASSERT_NE(gemini.jumpToAnswerButton(), nullptr);
    QTest::mouseClick(gemini.jumpToAnswerButton(), Qt::LeftButton);
    EXPECT_EQ(jumps.size(), 1u);

    // A question with no options cannot be answered by picks, so even a Claude Code session gets
    // the jump button.
    AgentInquiry noOptions{{question("Free text?", 0, false)}};
    SessionRow& claude = show(make(SessionStatus::WaitingForInput{noOptions}));
    EXPECT_EQ(claude.questionForm(), nullptr);
    EXPECT_NE(claude.jumpToAnswerButton(), nullptr);
}

TEST_F(SessionRowTest, QuestionsAreAnsweredThroughTheDispatcher)
{
    SessionRow& single =
        show(make(SessionStatus::WaitingForInput{AgentInquiry{{question("Pick", 3, false)}}}));
    ASSERT_NE(single.questionForm(), nullptr);
    QTest::mouseClick(single.questionForm()->optionButton(0, 2), Qt::LeftButton);
    EXPECT_EQ(sent(), std::vector<ControlAction>{ControlAction::answer({{2}})});

    // The calls are cleared so that the next check sees only the multi-select answer.
    resolver.calls.clear();
    SessionRow& multi = show(make(SessionStatus::WaitingForInput{AgentInquiry{{question("Pick", 3, true)}}}));
    QTest::mouseClick(multi.questionForm()->optionButton(0, 2), Qt::LeftButton);
    // Picks made as 2 then 0 arrive as {0, 2} after Submit.
    QTest::mouseClick(multi.questionForm()->optionButton(0, 0), Qt::LeftButton);
    QTest::mouseClick(multi.questionForm()->submitButton(), Qt::LeftButton);
    EXPECT_EQ(sent(), std::vector<ControlAction>{ControlAction::answer({{0, 2}})});
}

TEST_F(SessionRowTest, APlanIsApprovedOrSentBackWithFeedback)
{
    SessionRow& card =
        show(make(SessionStatus::NeedsPermission{request(ToolDetail::Plan{"# Plan\n- step"})}));
    ASSERT_NE(card.planCard(), nullptr);
    EXPECT_EQ(card.allowControl(), nullptr) << "the plan card brings its own controls";
    EXPECT_EQ(card.denyButton(), nullptr);
    // Approve and then feedback: both decisions go through the dispatcher, in that order.
    QTest::mouseClick(card.planCard()->approveControl()->mainButton(), Qt::LeftButton);
    QTest::mouseClick(card.planCard()->requestChangesButton(), Qt::LeftButton);
    QTest::keyClicks(card.planCard()->feedbackField(), "smaller steps");
    QTest::keyClick(card.planCard()->feedbackField(), Qt::Key_Return);
    EXPECT_EQ(sent(), (std::vector<ControlAction>{ControlAction::approvePlan(std::nullopt),
                                                  ControlAction::denyWithMessage("smaller steps")}));
    // Sending closes the field.
    EXPECT_EQ(card.planCard()->feedbackField(), nullptr);
}

// Where the agent takes answers only in its own dialog, the card shows its questions and plan but
// every click that would answer hands the request to the terminal.
TEST_F(SessionRowTest, QuestionsAndPlansOfAgentsThatAnswerInTheirTerminal)
{
    AgentInquiry two{{question("Pick", 2, false), question("Also?", 2, true)}};
    // Qwen with two questions gets no form. The questions are shown read-only, in a tool detail
    // that holds the whole inquiry.
    SessionRow& qwen = show(make(SessionStatus::WaitingForInput{two}, AgentKind::qwen));
    EXPECT_EQ(qwen.questionForm(), nullptr);
    ASSERT_NE(qwen.toolDetail(), nullptr) << "the questions are readable on the card";
    EXPECT_EQ(qwen.toolDetail()->detail(), ToolDetail(ToolDetail::Question{two}));
    ASSERT_NE(qwen.jumpToAnswerButton(), nullptr);
    EXPECT_EQ(qwen.jumpToAnswerButton()->text(), "Answer in terminal");
    QTest::mouseClick(qwen.jumpToAnswerButton(), Qt::LeftButton);
    EXPECT_EQ(jumps.size(), 1u);
    // The jump hands the request to the terminal without sending any decision.
    EXPECT_TRUE(sent().empty());

    // Gemini's question with no options has nothing to show beyond the status. So there is no tool
    // detail, and the button reads "Jump to answer".
    SessionRow& note = show(make(SessionStatus::WaitingForInput{AgentInquiry{
                                     {question("Gemini asks once more in its terminal", 0, false)}}},
                                 AgentKind::gemini));
    EXPECT_EQ(note.toolDetail(), nullptr);
    EXPECT_EQ(note.jumpToAnswerButton()->text(), "Jump to answer");

    SessionRow& plan = show(
        make(SessionStatus::NeedsPermission{request(ToolDetail::Plan{"# Plan\n- step"})}, AgentKind::gemini));
    ASSERT_NE(plan.planCard(), nullptr);
    EXPECT_EQ(plan.planCard()->approveControl(), nullptr);
    ASSERT_NE(plan.planCard()->approveInTerminalButton(), nullptr);
    // On Gemini's plan, the terminal button both sends approvePlan with no mode and jumps, so the
    // jump count goes from 1 to 2.
    QTest::mouseClick(plan.planCard()->approveInTerminalButton(), Qt::LeftButton);
    EXPECT_EQ(sent(), std::vector<ControlAction>{ControlAction::approvePlan(std::nullopt)});
    EXPECT_EQ(jumps.size(), 2u);
}

TEST_F(SessionRowTest, AnOpenFormSurvivesAnUpdateOfItsSession)
{
    const AgentInquiry inquiry{{question("First", 2, false), question("Second", 3, true)}};
    SessionRow& card = show(make(SessionStatus::WaitingForInput{inquiry}));
    QuestionForm* form = card.questionForm();
    QTest::mouseClick(form->optionButton(0, 1), Qt::LeftButton);

    // The agent's next event changes other fields of the session, not its question.
    store.update("claude:abc", [](Session& s) {
        s.context = ContextUsage{120000, 200000, "model"};
        s.lastActivity = "still waiting";
    });
    card.setCard(SessionCard::of(*store.session("claude:abc")));
    // The form is the same object, not a rebuilt one, so the pick made before the update is still
    // there.
    EXPECT_EQ(card.questionForm(), form);
    EXPECT_TRUE(form->optionButton(0, 1)->isSelected());

    // A new inquiry starts afresh.
    setStatus(SessionStatus::WaitingForInput{
        AgentInquiry{{question("Other", 2, false), question("More", 2, false)}}});
    // A different inquiry gives a form with no picks.
    ASSERT_NE(card.questionForm(), nullptr);
    EXPECT_FALSE(card.questionForm()->optionButton(0, 1)->isSelected());
}

TEST_F(SessionRowTest, AnOpenFeedbackFieldSurvivesAnUpdate)
{
    SessionRow& card = show(make(SessionStatus::NeedsPermission{request(ToolDetail::Plan{"Plan"})}));
    QTest::mouseClick(card.planCard()->requestChangesButton(), Qt::LeftButton);
    QTest::keyClicks(card.planCard()->feedbackField(), "half typed");
    // A change to another field of the session leaves the open field and its text in place.
    store.update("claude:abc", [](Session& s) { s.subagentsDone = 3; });
    card.setCard(SessionCard::of(*store.session("claude:abc")));
    ASSERT_NE(card.planCard(), nullptr);
    EXPECT_TRUE(card.planCard()->isWritingFeedback());
    EXPECT_EQ(card.planCard()->feedbackField()->text(), "half typed");

    // The request settles: the card goes, and its field with it at once.
    QPointer<NotchTextField> field = card.planCard()->feedbackField();
    setStatus(SessionStatus::Working{"Editing"});
    EXPECT_EQ(card.planCard(), nullptr);
    // Deferred deletes are run so that the QPointer can show the field was deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(field.isNull());
}

TEST_F(SessionRowTest, ARequestSettledElsewhereGetsNoSecondAnswer)
{
    SessionRow& card = show(make(SessionStatus::NeedsPermission{request(std::nullopt)}));
    // The button is taken while the row still shows the request.
    QAbstractButton* allow = card.allowControl()->mainButton();
    // Answered in the terminal: the store has moved on before the row was told.
    store.update("claude:abc", [](Session& s) { s.status = SessionStatus::Working{"Running make"}; });
    // The click finds that the store is no longer asking. No decision goes out, and the row
    // redraws from the store.
    QTest::mouseClick(allow, Qt::LeftButton);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(card.allowControl(), nullptr) << "the row shows the store's state";
    EXPECT_EQ(card.statusText(), "Running make");
}

TEST_F(SessionRowTest, ATapMarksReadAndJumps)
{
    Session done = make(SessionStatus::Done{"All tests pass"});
    SessionRow& card = show(done);
    ASSERT_NE(card.markReadButton(), nullptr);
    // An unread Done session has an accent colour.
    EXPECT_TRUE(card.accent().color.has_value());
    QTest::mouseClick(card.markReadButton(), Qt::LeftButton);
    // Mark read stamps doneSeenAt in the store.
    EXPECT_TRUE(store.session("claude:abc")->doneSeenAt.has_value());
    EXPECT_TRUE(jumps.empty()) << "Mark read does not jump";

    // Given the store's new card, the row now counts the session as read, so it drops the button
    // and the accent.
    card.setCard(SessionCard::of(*store.session("claude:abc")));
    EXPECT_EQ(card.markReadButton(), nullptr);
    EXPECT_FALSE(card.accent().color.has_value());
    // A click at the centre of the card's rectangle jumps.
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.cardRect().center().toPoint());
    EXPECT_EQ(jumps, std::vector<std::string>{"claude:abc"});
}

TEST_F(SessionRowTest, AJumpThatFindsNoTerminalSaysSoUntilTheSessionMoves)
{
    Session working = make(SessionStatus::Working{"Thinking…"});
    working.terminal.appName = "XTerm";
    working.terminal.bundleID = "debian-xterm";
    SessionRow& card = show(working);
    // The terminal's app name shows as a pill, with its bundle id as the tooltip.
    const auto pills = card.findChildren<MetaPill*>();
    const auto pill =
        std::find_if(pills.begin(), pills.end(), [](MetaPill* p) { return p->text() == "XTerm"; });
    ASSERT_NE(pill, pills.end());
    EXPECT_EQ((*pill)->toolTip(), "debian-xterm") << "the id a jump rule names";

    // The next jump reports a closed terminal.
    jumpNote = JumpNote::terminalClosed;
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.cardRect().center().toPoint());
    EXPECT_EQ(jumps, std::vector<std::string>{"claude:abc"});
    EXPECT_EQ(card.noteText(), "Its terminal was closed");
    // The note sits beside the status, which stays unchanged.
    EXPECT_EQ(card.statusText(), "Thinking…");
    // The same state again leaves the notice; a new one ends it.
    card.setCard(SessionCard::of(*store.session("claude:abc")));
    EXPECT_EQ(card.noteText(), "Its terminal was closed");
    store.update("claude:abc", [](Session& s) { s.status = SessionStatus::Working{"Running make"}; });
    card.setCard(SessionCard::of(*store.session("claude:abc")));
    EXPECT_EQ(card.statusText(), "Running make");
    EXPECT_EQ(card.noteText(), "");
}

TEST_F(SessionRowTest, EachWayAJumpFallsShortIsSaidAlsoOnACardThatAsksForTheUser)
{
    // Pairs each JumpNote used here with the text the card shows for it.
    const std::pair<JumpNote, QString> notes[] = {
        {JumpNote::terminalClosed, "Its terminal was closed"},
        {JumpNote::noTerminal, "It runs in no terminal here"},
        {JumpNote::tabNotChosen, "Its tab could not be chosen"},
        {JumpNote::windowNotChosen, "Its window could not be chosen"},
        {JumpNote::windowNotRaised, "Its window did not come to the front"},
        {JumpNote::gnomeTerminalSearchOff, "Turn on gnome-terminal's search integration"},
    };
    for (const auto& [note, text] : notes) {
        // A fresh permission row is built for each note, and show() replaces the last one.
        SessionRow& card =
            show(make(SessionStatus::NeedsPermission{request(ToolDetail::Bash{"make", {}, false})}));
        ASSERT_NE(card.jumpButton(), nullptr);
        jumpNote = note;
        QTest::mouseClick(card.jumpButton(), Qt::LeftButton);
        EXPECT_EQ(card.noteText(), text);
    }
}

// The user jumps to answer in the terminal; when the jump falls short, what was asked, its options
// and the permission's summary stay on the card, the note on a line of its own below them.
TEST_F(SessionRowTest, AFailedJumpsNoteLeavesTheRequestReadable)
{
    struct Case
    {
        const char* name;
        Session session;
    };
    // There are four kinds of asking card: a permission, a single question with its form, six
    // questions, and a question that Gemini answers in its terminal.
    Session permission = make(SessionStatus::NeedsPermission{request(ToolDetail::Bash{"make", {}, false})});
    Session single =
        make(SessionStatus::WaitingForInput{AgentInquiry{{question("Which branch?", 3, false)}}});
    Session six = make(SessionStatus::WaitingForInput{AgentInquiry{
        {question("First?", 2, false), question("Second?", 2, false), question("Third?", 2, false),
         question("Fourth?", 2, false), question("Fifth?", 2, false), question("Sixth?", 2, false)}}});
    Session elsewhere =
        make(SessionStatus::WaitingForInput{AgentInquiry{{question("Which branch?", 3, false)}}},
             AgentKind::gemini);
    for (const Case& c : {Case{"permission", permission}, Case{"one question", single},
                          Case{"six questions", six}, Case{"answered in the terminal", elsewhere}}) {
        SCOPED_TRACE(c.name);
        // Each case starts with no note, so building and measuring the row is not affected by the
        // last case.
        jumpNote.reset();
        SessionRow& card = show(c.session);
        // Keeps the status text from before the jump, to compare with afterwards.
        const QString asked = card.statusText();
        ASSERT_FALSE(asked.isEmpty());
        // Records the height at a width of 440, before the note.
        const int before = card.heightForWidth(440);
        const bool hadForm = card.questionForm() != nullptr;
        // Collects every child the card shows before the jump. Each one must still show after it.
        std::vector<QWidget*> shown;
        for (QWidget* child : card.findChildren<QWidget*>())
            if (child->isVisibleTo(&card))
                shown.push_back(child);

        jumpNote = JumpNote::tabNotChosen;
        // A tap on the card's edge, clear of its controls.
        QTest::mouseClick(&card, Qt::LeftButton, {}, card.cardRect().topLeft().toPoint() + QPoint(4, 4));
        ASSERT_EQ(card.noteText(), "Its tab could not be chosen");
        EXPECT_EQ(card.statusText(), asked) << "what the session asks stays";
        // The note neither adds the form nor takes it away.
        EXPECT_EQ(card.questionForm() != nullptr, hadForm);
        for (QWidget* child : shown)
            EXPECT_TRUE(child->isVisibleTo(&card)) << child->metaObject()->className();
        // The card grows by the note's line rather than giving up a line of the request.
        EXPECT_GT(card.heightForWidth(440), before);
        // The row is resized to its new height, and events are processed so that the layout places
        // the note before any geometry is read.
        card.resize(440, card.heightForWidth(440));
        QApplication::processEvents();
        const auto labels = card.findChildren<ElidedLabel*>();
        // The note is the ElidedLabel that shows its full text and is visible in its window.
        const auto note = std::find_if(labels.begin(), labels.end(), [](ElidedLabel* l) {
            return l->isVisibleTo(l->window()) && l->fullText() == "Its tab could not be chosen";
        });
        ASSERT_NE(note, labels.end());
        for (QWidget* child : shown) {
            // Only direct children are compared, because geometry() is relative to each widget's
            // parent.
            if (child->parentWidget() != &card)
                continue;
            EXPECT_FALSE(child->geometry().intersects((*note)->geometry()))
                << child->metaObject()->className() << " under the note";
        }
    }
}

TEST_F(SessionRowTest, SilenceMenuAddsRulesLikeThisSession)
{
    Session session = make(SessionStatus::Idle{});
    // Leading blank lines and spaces are dropped, and only the first line counts. The rule keeps
    // that line whole. The menu shows it cut to "fix the login page and then some" with an
    // ellipsis, inside curly quotes.
    session.firstPrompt = "\n\n  fix the login page and then some more words here  \nmore";
    SessionRow& card = show(session);
    // The test takes ownership of the returned menu.
    std::unique_ptr<QMenu> menu(card.makeSilenceMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Hide sessions in this folder");
    EXPECT_EQ(
        menu->actions()[1]->text(),
        QString::fromUtf8("Hide sessions starting with \u201Cfix the login page and then some\u2026\u201D"));
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    const auto rules = silence.customRules();
    ASSERT_EQ(rules.size(), 2u);
    // The folder rule matches sessions whose folder starts with this session's cwd.
    EXPECT_EQ(rules[0].field, SilenceRule::Field::directory);
    EXPECT_EQ(rules[0].match, SilenceRule::Match::prefix);
    EXPECT_EQ(rules[0].pattern, "/home/u/proj");
    EXPECT_EQ(rules[1].field, SilenceRule::Field::prompt);
    EXPECT_EQ(rules[1].pattern, "fix the login page and then some more words here");

    // A session with no first prompt offers only the folder entry.
    Session bare = make(SessionStatus::Idle{});
    std::unique_ptr<QMenu> one(show(bare).makeSilenceMenu(nullptr));
    EXPECT_EQ(one->actions().size(), 1);
}

TEST_F(SessionRowTest, HostileAgentTextStaysBounded)
{
    // 100 KiB of 's' is used as the summary and as both strings of the Bash detail.
    std::string summary(100 * 1024, 's');
    Session session = make(SessionStatus::NeedsPermission{
        PermissionRequest{"Bash", summary, ToolDetail::Bash{summary, summary, true}, true}});
    // The folder and the app name are 4000 characters each, and the name carries terminal escape
    // codes.
    session.cwd = "/" + std::string(4000, 'd');
    session.terminal.appName = std::string(4000, 'a');
    session.detectedName = "\x1b[31mred\x1b[0m";
    const std::string longLine(4000, 'n');
    // Adds 500 subagents, each with two 4000-character lines.
    for (int i = 0; i < 500; ++i)
        session.runningSubagents.push_back(SubagentRun{std::to_string(i), longLine, longLine, clock.now()});
    SessionRow& card = show(session);
    // heightForWidth returns -1 for a widget without height-for-width, so the size hint is used in
    // that case.
    const int height = card.heightForWidth(440) > 0 ? card.heightForWidth(440) : card.sizeHint().height();
    EXPECT_LT(height, 1500);
    // The status text is held to 1200 characters.
    EXPECT_LE(card.statusText().size(), 1200);

    // A done summary shows on one line.
    setStatus(SessionStatus::Done{summary});
    // It is also held to 200 characters.
    EXPECT_LE(card.statusText().size(), 200);
}

TEST_F(SessionRowTest, TheListsRowsComeFromTheFactoryAndUpdateInPlace)
{
    Session session = make(SessionStatus::Working{"Reading"});
    store.upsert(session);
    // A factory with no jump callback, which builds and updates rows itself.
    SessionRowFactory factory(SessionRowContext{actions, ticker, workers, {}, nullptr, nullptr, {}});
    // makeRow returns a plain QWidget, which must turn out to be a SessionRow.
    std::unique_ptr<QWidget> widget(factory.makeRow(SessionCard::of(session)));
    auto* made = qobject_cast<SessionRow*>(widget.get());
    ASSERT_NE(made, nullptr);
    session.status = SessionStatus::Working{"Writing"};
    // updateRow changes the same widget in place.
    factory.updateRow(widget.get(), SessionCard::of(session));
    EXPECT_EQ(made->statusText(), "Writing");
    // setRowPanelVisible reaches the row's own panel visibility.
    factory.setRowPanelVisible(widget.get(), false);
    EXPECT_FALSE(made->isPanelVisible());
}

TEST_F(SessionRowTest, NothingAnimatesWhileThePanelIsOffScreen)
{
    struct Case
    {
        const char* name;
        SessionStatus status;
    };
    // Both a working session and an unread Done session animate on the step-period ticker.
    const Case cases[] = {
        {"a working session's icon turns", SessionStatus::Working{}},
        {"an unread finished session breathes", SessionStatus::Done{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(make(c.status));
        (void)row->grab();
        EXPECT_TRUE(row->holdsPictures());
        EXPECT_TRUE(ticker.isRunning(ViewTicker::Period::step));
        // Hiding the panel stops the ticker, ends the breathing and drops the held pictures.
        // Showing it again restarts the ticker.
        row->setPanelVisible(false);
        EXPECT_FALSE(ticker.isRunning(ViewTicker::Period::step));
        EXPECT_FALSE(row->accent().breathes);
        EXPECT_FALSE(row->holdsPictures()) << "a card out of view keeps no pictures";
        row->setPanelVisible(true);
        EXPECT_TRUE(ticker.isRunning(ViewTicker::Period::step));
    }
}

// The list hands a row from card to card as it scrolls: told another session's card, the row
// shows that session afresh, with nothing of the last one's picks or failed jump.
TEST_F(SessionRowTest, ARowHandedToAnotherSessionStartsAfresh)
{
    const AgentInquiry inquiry{{question("First", 2, false), question("Second", 3, true)}};
    SessionRow& card = show(make(SessionStatus::WaitingForInput{inquiry}));
    QTest::mouseClick(card.questionForm()->optionButton(0, 1), Qt::LeftButton);
    EXPECT_TRUE(card.holdsInput()) << "picks would be lost with the row";

    Session other = make(SessionStatus::WaitingForInput{inquiry});
    other.id = "claude:other";
    store.upsert(other);
    // Same inquiry, different session: the row must not carry the pick across.
    card.setCard(SessionCard::of(*store.session("claude:other")));
    ASSERT_NE(card.questionForm(), nullptr);
    EXPECT_FALSE(card.questionForm()->optionButton(0, 1)->isSelected())
        << "the same question, asked by another";
    EXPECT_FALSE(card.holdsInput());

    jumpNote = JumpNote::terminalClosed;
    store.update("claude:other", [](Session& s) { s.status = SessionStatus::Working{"Running"}; });
    card.setCard(SessionCard::of(*store.session("claude:other")));
    // The jump is made while the row shows the other session, so the note belongs to that session.
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.cardRect().center().toPoint());
    EXPECT_EQ(card.noteText(), "Its terminal was closed");
    // Handed back to the first session, the row shows that session's status and no note.
    store.update("claude:abc", [](Session& s) { s.status = SessionStatus::Working{"Running"}; });
    card.setCard(SessionCard::of(*store.session("claude:abc")));
    EXPECT_EQ(card.statusText(), "Running");
    EXPECT_EQ(card.noteText(), "") << "the notice was the other session's";
}

// The list places cards it has no row for by the factory's measure: it must be the height a row of
// the card lays out to, whatever the card holds, and a card of a shape measured before is known
// without laying out again.
TEST_F(SessionRowTest, TheFactoryMeasuresACardAsItsRowLaysOut)
{
    // One factory serves every case, so what it learns of a shape carries over from case to case
    // and from width to width.
    SessionRowFactory factory(SessionRowContext{actions, ticker, workers, {}, nullptr, nullptr, {}});
    struct Case
    {
        const char* name;
        // Turns a Working session into the shape under test.
        std::function<void(Session&)> change;
    };
    const Case cases[] = {
        {"quiet", [](Session&) {}},
        {"with pills and a gauge",
         [](Session& s) {
             s.detectedName = "vim";
             s.terminal.appName = "XTerm";
             s.context = ContextUsage{120000, 200000, "model"};
             s.autoApprovePermissions = true;
         }},
        {"with subagents",
         [this](Session& s) {
             for (int i = 0; i < 3; ++i)
                 s.runningSubagents.push_back(
                     SubagentRun{std::to_string(i), "explore", "Reading", clock.now()});
             s.subagentsDone = 2;
         }},
        {"asking with a long command",
         [](Session& s) {
             const std::string command(900, 'c');
             // A 900-character command with a description.
             s.status = SessionStatus::NeedsPermission{request(ToolDetail::Bash{command, "Build it", false})};
         }},
        {"asking a question",
         [](Session& s) {
             // A four-option multi-select question with a header.
             s.status = SessionStatus::WaitingForInput{AgentInquiry{{question("Pick", 4, true, "Choice")}}};
         }},
        {"a plan",
         [](Session& s) {
             s.status = SessionStatus::NeedsPermission{PermissionRequest{
                 "ExitPlanMode", "Plan", ToolDetail::Plan{"# Plan\n- one\n- two\n"}, false}};
         }},
        {"done and unread",
         [](Session& s) { s.status = SessionStatus::Done{std::string(300, 'w') + " done"}; }},
    };
    // Two widths are tried, since a card's height depends on its width.
    for (const int width : {738, 500}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            Session session = make(SessionStatus::Working{"Reading"});
            c.change(session);
            const SessionCard value = SessionCard::of(session);
            // The card is measured before any row of it exists.
            const int measured = factory.measure(value, width);
            std::unique_ptr<QWidget> widget(factory.makeRow(value));
            // The height passed to resize is arbitrary, since heightForWidth depends only on the
            // width.
            widget->resize(width, 100);
            // The measure must match what a real row asks for at that width.
            EXPECT_EQ(measured, widget->heightForWidth(width));
            // layoutsMeasured counts the layouts the factory has run in order to measure.
            const int layouts = factory.layoutsMeasured();
            // Changing only lastActivity keeps the card's shape. The second measure therefore
            // comes from what was learned and runs no layout.
            session.lastActivity = "Something else";
            EXPECT_EQ(factory.measure(SessionCard::of(session), width), measured);
            EXPECT_EQ(factory.layoutsMeasured(), layouts) << "the same shape is not laid out again";
        }
    }
}
