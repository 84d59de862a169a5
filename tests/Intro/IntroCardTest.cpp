/*
 * Tests the intro tour's card widget (IntroCardView) and the frameless panel window that carries
 * it (IntroCardPanel). The fixture turns every button and key press into a named entry in
 * `pressed`. It drives all animation through one manual scheduler, so nothing moves until a test
 * calls `time.advance`. The view tests cover the buttons and keys of each step, the content
 * height, the lit progress bars and the eased change between steps. The panel tests cover
 * placement, the stay-on-top flag while dialogs are open, shadow margins, masking without
 * translucency, parking, and a closing fade that outlives the panel and its clocks.
 */
#include "Intro/IntroCardButton.h"
#include "Intro/IntroCardPanel.h"
#include "Intro/IntroCardView.h"
#include "Intro/IntroStyle.h"

#include "support/ManualScheduler.h"
#include "support/RecordingPanelShaper.h"
#include "support/WaitUntil.h"

#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace velquist;
using Step = IntroStep;
using namespace std::chrono_literals;

namespace {

class IntroCardTest : public ::testing::Test
{
  protected:
    // The four lambdas fill the callbacks by position and log the names primary, secondary, back
    // and skip. Each test can then compare `pressed` against the exact order of presses it
    // expects.
    IntroCardCallbacks record()
    {
        return {[this] { pressed.push_back("primary"); }, [this] { pressed.push_back("secondary"); },
                [this] { pressed.push_back("back"); }, [this] { pressed.push_back("skip"); }};
    }
    // Builds the text of a step as if one agent named "Codex" had been found with its flag set, so
    // every test sees the same wording.
    IntroStepContent content(Step step) { return IntroStepTexts::content(step, {{"Codex", true}}); }

    // One manual clock is given to the ticker for both of its arguments, so view animations and
    // panel timers advance together and only when a test asks.
    test::ManualScheduler time;
    ViewTicker ticker{time, time};
    std::vector<std::string> pressed;
};

} // namespace

TEST_F(IntroCardTest, ButtonsAndKeysOfEachStep)
{
    struct Case
    {
        Step step;
        QStringList buttons;
        std::vector<std::string> keys; // Return, Escape, left arrow
    };
    // Each key list follows the Return, Escape, left-arrow order of the loop below. A key whose
    // button the step lacks logs nothing: welcome has no Back, so the left arrow adds nothing, and
    // ready has no Skip tour, so Escape adds nothing.
    const Case cases[] = {
        {Step::welcome, {"Skip tour", "Sure, let's go"}, {"primary", "skip"}},
        {Step::working, {"Back", "Skip tour", "Got it"}, {"primary", "skip", "back"}},
        {Step::jump, {"Back", "Skip tour", "Got it"}, {"primary", "skip", "back"}},
        {Step::ready, {"Back", "Let me at it"}, {"primary", "back"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons.join(", ").toStdString());
        IntroCardView view(ticker, time, content(c.step), record());
        EXPECT_EQ(view.buttonTitles(), c.buttons);
        EXPECT_EQ(view.width(), IntroCardView::kWidth);
        // Cleared before the keys so the counts cover only this case's presses, and cleared again
        // before the clicks.
        pressed.clear();
        for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Left})
            QTest::keyClick(&view, Qt::Key(key));
        EXPECT_EQ(pressed, c.keys);
        pressed.clear();
        for (const QString& title : c.buttons)
            EXPECT_TRUE(view.clickButton(title));
        // Only the count is checked: each title, clicked once, must fire exactly one callback.
        EXPECT_EQ(pressed.size(), std::size_t(c.buttons.size()));
    }
}

TEST_F(IntroCardTest, HeightFollowsTheContent)
{
    IntroCardView view(ticker, time, content(Step::welcome), record());
    const int welcome = view.height();
    // A floor of 30 + 2 + 104 + 26 + 30 = 192 pixels for the welcome card.
    EXPECT_GE(welcome, 30 + 2 + 104 + 26 + 30) << "at least the cat and the buttons";
    view.setContent(content(Step::jump));
    // The jump step must come out more than 100 pixels taller than welcome, so the height has to
    // follow the content after `setContent`.
    EXPECT_GT(view.height(), welcome + 100) << "three paragraphs and the guide";
    // The size hint must agree with the real height, or a layout holding the card would fight it.
    EXPECT_EQ(view.sizeHint().height(), view.height());
}

TEST_F(IntroCardTest, ProgressBarsLightUpToTheStep)
{
    IntroStepContent four = content(Step::local);
    // The local step is index 4, so bars 0 to 4 are lit and bars 5 and 6 are not.
    ASSERT_EQ(four.index, 4);
    IntroCardView view(ticker, time, four, record());
    const QImage picture = view.grab().toImage();
    const qreal dpr = picture.devicePixelRatio();
    // Samples the middle of bar i at x = 34 + 31·i + 13 and y = 31, scaled by the device pixel
    // ratio because `grab()` returns device pixels. Bar 4, for example, is sampled at x = 171.
    const auto barColour = [&](int i) {
        return picture.pixelColor(int((34 + i * 31 + 13) * dpr), int(31 * dpr));
    };
    EXPECT_EQ(barColour(0).rgb(), IntroStyle::dawn()[0].rgb());
    EXPECT_EQ(barColour(3).rgb(), IntroStyle::dawn()[3].rgb());
    // Bars 3 and 4 are both expected in the fourth dawn colour.
    EXPECT_EQ(barColour(4).rgb(), IntroStyle::dawn()[3].rgb());
    // Bars past the current step must be dark (lightness under 90) and must not match the lit
    // colour.
    for (int dim : {5, 6}) {
        EXPECT_LT(barColour(dim).lightness(), 90) << "bar " << dim << " is spent";
        EXPECT_NE(barColour(dim).rgb(), IntroStyle::dawn()[3].rgb());
    }
}

// The opacities of the controls that fade in with a new step (1 for one drawn plainly).
std::vector<double> fadingIn(const IntroCardView& view)
{
    // Looks only at direct children that are visible and are either card buttons or carry a
    // graphics effect. A button with no opacity effect counts as fully shown, 1.0.
    std::vector<double> opacities;
    for (QWidget* child : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || !(qobject_cast<IntroCardButton*>(child) || child->graphicsEffect()))
            continue;
        const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(child->graphicsEffect());
        opacities.push_back(effect ? effect->opacity() : 1.0);
    }
    return opacities;
}

TEST_F(IntroCardTest, ANewStepOnScreenEasesIn)
{
    // A throwaway view that is never shown takes the jump content at once, so its height is the
    // height the eased change must end on.
    const int finalHeight = IntroCardView(ticker, time, content(Step::jump), record()).height();
    IntroCardView view(ticker, time, content(Step::welcome), record());
    // Shown on purpose: a view that is off screen changes at once (see the test below), and this
    // test needs the animation.
    view.show();
    const int from = view.height();
    // The centre of the bar that the jump step lights.
    const QPoint bar(34 + 5 * 31 + 13, 31);
    // Bar 5 is sampled at x = 34 + 5·31 + 13 = 202 before the change, to compare against its
    // colour midway and at the end.
    const QRgb unlit = view.grab().toImage().pixel(bar);

    // Right after the change, the height is still the old one and the new buttons already answer.
    // Every fading control starts at opacity 0.
    view.setContent(content(Step::jump));
    EXPECT_TRUE(view.isTransitioning());
    EXPECT_EQ(view.height(), from) << "starts from the old height";
    EXPECT_EQ(view.buttonTitles(), (QStringList{"Back", "Skip tour", "Got it"}))
        << "the new buttons work at once";
    for (double opacity : fadingIn(view))
        EXPECT_EQ(opacity, 0);

    // At 144 ms the height lies strictly between old and new, while the new controls are still
    // under 0.15 opacity.
    time.advance(144ms);
    EXPECT_GT(view.height(), from);
    EXPECT_LT(view.height(), finalHeight);
    EXPECT_EQ(view.sizeHint().height(), view.height());
    for (double opacity : fadingIn(view))
        EXPECT_LT(opacity, 0.15) << "the new controls wait for the old picture to go";
    // The buttons ride on the bottom edge.
    IntroCardButton* primary = nullptr;
    for (IntroCardButton* button : view.findChildren<IntroCardButton*>())
        if (button->kind() == IntroCardButton::Kind::primary)
            primary = button;
    ASSERT_NE(primary, nullptr);
    // The gap from the primary button's bottom to the card's bottom edge is taken midway and
    // checked again at the end. It must not change while the height eases.
    const int gap = view.height() - primary->geometry().bottom();
    const QRgb midway = view.grab().toImage().pixel(bar);
    EXPECT_NE(midway, unlit) << "the bar springs toward its lit colour";

    // At 214 ms the new controls are past 0.3 opacity.
    time.advance(70ms);
    for (double opacity : fadingIn(view))
        EXPECT_GT(opacity, 0.3) << "then come";
    // At 344 ms the height has reached its final value.
    time.advance(130ms);
    EXPECT_EQ(view.height(), finalHeight) << "the words and height take 0.28 s";
    EXPECT_EQ(view.height() - primary->geometry().bottom(), gap);
    // At 744 ms the transition is over, including the bar colours, and the lit bar's red channel
    // is within 0.02 of the fourth dawn colour.
    time.advance(400ms);
    EXPECT_FALSE(view.isTransitioning()) << "the bars have settled too";
    for (double opacity : fadingIn(view))
        EXPECT_EQ(opacity, 1);
    const QColor lit = view.grab().toImage().pixelColor(bar);
    EXPECT_NE(view.grab().toImage().pixel(bar), midway);
    EXPECT_NEAR(lit.redF(), IntroStyle::dawn()[3].redF(), 0.02);
    EXPECT_EQ(view.sizeHint().height(), view.height());
}

TEST(IntroCardStepChange, TheOldStepAndTheNewOneNeverShowTogether)
{
    // `leaving` and `arriving` map progress from 0 to 1 to opacities. The old step is full at 0
    // and the new one is full at 1.
    EXPECT_EQ(IntroCardView::leaving(0), 1);
    EXPECT_EQ(IntroCardView::arriving(1), 1);
    // At each of the 21 sampled points from 0 to 1 in steps of 0.05, at least one of the two
    // opacities is 0, so the old and new content are never both drawn.
    for (int step = 0; step <= 20; ++step) {
        const double progress = step / 20.0;
        EXPECT_EQ(std::min(IntroCardView::leaving(progress), IntroCardView::arriving(progress)), 0)
            << progress;
    }
}

TEST_F(IntroCardTest, ChangesAtOnceWithReducedMotionOffScreenOrFrozen)
{
    const int finalHeight = IntroCardView(ticker, time, content(Step::jump), record()).height();
    struct Case
    {
        const char* what;
        bool shown;
        bool reduceMotion;
        bool frozen;
    };
    // The three ways a step change must skip the animation. Each must land on the jump height with
    // every control fully opaque.
    const Case cases[] = {
        {"reduce motion", true, true, false},
        {"off screen", false, false, false},
        {"frozen while it fades out", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntroCardView view(ticker, time, content(Step::welcome), record());
        // `setVisible(false)` stands for the off-screen case. The two visible cases differ only in
        // reduced motion or `freeze()`.
        view.setVisible(c.shown);
        view.setReduceMotion(c.reduceMotion);
        if (c.frozen)
            view.freeze();
        view.setContent(content(Step::jump));
        EXPECT_FALSE(view.isTransitioning());
        EXPECT_EQ(view.height(), finalHeight);
        for (double opacity : fadingIn(view))
            EXPECT_EQ(opacity, 1);
    }
}

TEST_F(IntroCardTest, FreezingMidChangeEndsItAtOnce)
{
    const int finalHeight = IntroCardView(ticker, time, content(Step::jump), record()).height();
    IntroCardView view(ticker, time, content(Step::welcome), record());
    view.show();
    view.setContent(content(Step::jump));
    // At 100 ms the change is still under way, which the ASSERT confirms before freezing.
    time.advance(100ms);
    ASSERT_LT(view.height(), finalHeight);
    view.freeze();
    EXPECT_FALSE(view.isTransitioning());
    EXPECT_EQ(view.height(), finalHeight);
    for (double opacity : fadingIn(view))
        EXPECT_EQ(opacity, 1);
    // Advancing a further second changes nothing, so freezing leaves no animation ticks behind.
    time.advance(1s);
    EXPECT_EQ(view.height(), finalHeight);
}

TEST_F(IntroCardTest, AChangeMidChangeCarriesOnFromWhereTheCardIs)
{
    IntroCardView view(ticker, time, content(Step::welcome), record());
    view.show();
    view.setContent(content(Step::jump));
    time.advance(100ms);
    const int between = view.height();
    // A second change at 100 ms eases on from the current height instead of snapping, while the
    // buttons switch to the newest step at once.
    view.setContent(content(Step::ready));
    EXPECT_EQ(view.height(), between) << "no jump in height";
    EXPECT_EQ(view.buttonTitles(), (QStringList{"Back", "Let me at it"}));
    time.advance(1s);
    EXPECT_FALSE(view.isTransitioning());
    // After a second, the height settles on the ready step's own height.
    EXPECT_EQ(view.height(), IntroCardView(ticker, time, content(Step::ready), record()).height());
}

TEST(IntroCardPlacement, PlacedOnItsScreen)
{
    struct Case
    {
        const char* what;
        QRect screen;
        QSize card;
        bool rising;
        std::optional<QPoint> parked;
        QRect frame;
    };
    // In the centred cases, x = screen.left + (screen.width − card.width)/2. For example, (1440 −
    // 620)/2 = 410, and on the second screen 1440 + (1920 − 620)/2 = 2090. Rising sits 14 below
    // resting (428 against 414). The card taller than the screen is put 24 below the screen's top
    // (32 + 24 = 56). A parked point is used as the top-left as it is.
    const Case cases[] = {
        {"resting", QRect(0, 0, 1440, 900), QSize(620, 300), false, {}, QRect(410, 414, 620, 300)},
        {"rising sits 14 lower",
         QRect(0, 0, 1440, 900),
         QSize(620, 300),
         true,
         {},
         QRect(410, 428, 620, 300)},
        {"tall card lifted above the bottom",
         QRect(0, 0, 1440, 900),
         QSize(620, 600),
         false,
         {},
         QRect(410, 276, 620, 600)},
        {"card taller than the screen keeps its title on it",
         QRect(0, 32, 1280, 688),
         QSize(620, 700),
         false,
         {},
         QRect(330, 56, 620, 700)},
        {"second screen",
         QRect(1440, -200, 1920, 1080),
         QSize(620, 300),
         false,
         {},
         QRect(2090, 297, 620, 300)},
        {"parked keeps its corner", QRect(0, 0, 1440, 900), QSize(620, 500), false, QPoint(32, 700),
         QRect(32, 700, 620, 500)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntroCardPanel::placedFrame(c.screen, c.card, c.rising, c.parked), c.frame) << c.what;
}

// Builds panels on a screen whose origin is not at zero, so placement bugs that assume (0,0) show.
class IntroCardPanelTest : public IntroCardTest
{
  protected:
    // Defaults to reduced motion and a translucent window. Tests that need the entry animation, or
    // the masked window, pass false.
    std::unique_ptr<IntroCardPanel> make(bool reduceMotion = true, bool translucent = true)
    {
        return std::make_unique<IntroCardPanel>(
            screen, content(Step::welcome), record(),
            IntroCardPanel::Services{ticker, time, reduceMotion, false, translucent, &shaper});
    }
    QRect screen{100, 50, 1600, 1000};
    // Records each window the panel asks to prepare for shaping. The masking test reads its
    // `prepared` list.
    test::RecordingPanelShaper shaper;
};

// The uninstall's confirmation (or any dialog of the application) opened while the tour plays is
// not covered by the card: the card stays above other windows only while no dialog is open.
TEST_F(IntroCardPanelTest, TheCardNeverCoversADialogOfTheApplication)
{
    auto panel = make();
    const QWindow* card = panel->window()->windowHandle();
    ASSERT_NE(card, nullptr);
    // Reads the stay-on-top hint from the same QWindow each time, so a change of flags is observed
    // directly.
    const auto above = [&] { return card->flags().testFlag(Qt::WindowStaysOnTopHint); };
    EXPECT_TRUE(above());

    QWidget settings;
    settings.show();
    EXPECT_TRUE(above()) << "an ordinary window stays under the card";
    auto* confirmation =
        new QMessageBox(QMessageBox::Warning, "Remove Velquist", "Remove Velquist from this computer?",
                        QMessageBox::Cancel, &settings);
    confirmation->setAttribute(Qt::WA_DeleteOnClose);
    // `open()` shows the message box as window-modal over `settings`. While it is up, the card
    // must drop its stay-on-top hint.
    confirmation->open();
    EXPECT_FALSE(above()) << "the dialog goes above the card";
    // A second dialog opened before the first closes keeps the hint off after the first one goes.
    // Only when the last dialog hides does the hint come back.
    QDialog second(&settings);
    second.show();
    confirmation->close();
    EXPECT_FALSE(above()) << "a dialog is still open";
    second.hide();
    EXPECT_TRUE(above()) << "with every dialog gone the card is above again";
    // Changing the flags must keep the same native window, not replace it.
    EXPECT_EQ(panel->window()->windowHandle(), card) << "the same window, not a new one";
}

TEST_F(IntroCardPanelTest, KeepsItsTopEdgeAndItsShadowInsideTheWindow)
{
    auto panel = make();
    // With reduced motion the panel starts at its resting frame. The window is the card grown by
    // the shadow margins on every side.
    const QRect first = panel->cardGeometry();
    EXPECT_EQ(first, panel->frame(false));
    EXPECT_EQ(panel->window()->geometry(), first.marginsAdded(IntroCardPanel::kShadowMargins));
    // Taller content grows the card downward: the top stays where it was and the window grows with
    // it.
    panel->refresh(content(Step::jump));
    const QRect second = panel->cardGeometry();
    EXPECT_EQ(second.top(), first.top());
    EXPECT_GT(second.height(), first.height());
    EXPECT_EQ(panel->window()->geometry(), second.marginsAdded(IntroCardPanel::kShadowMargins));
    // The shadow fades out before the window's edge.
    const QImage shadow = IntroCardPanel::shadowImage(second.size());
    EXPECT_EQ(qAlpha(shadow.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(shadow.pixel(shadow.width() - 1, shadow.height() - 1)), 0);
    EXPECT_GT(qAlpha(shadow.pixel(shadow.width() / 2, shadow.height() / 2)), 100);
}

TEST_F(IntroCardPanelTest, WithoutACompositorTheWindowIsCutToTheCardAndFollowsItsHeight)
{
    // A non-translucent panel gets no translucent background. It is handed to the shaper once and
    // cut to the card with a mask.
    auto panel = make(true, false);
    QWidget* window = panel->window();
    EXPECT_FALSE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(shaper.prepared, (std::vector<const QWindow*>{window->windowHandle()}));
    const auto inside = [&](QPoint global) { return window->mask().contains(window->mapFromGlobal(global)); };
    panel->refresh(content(Step::jump));
    const QRect card = panel->cardGeometry();
    EXPECT_TRUE(inside(card.center()));
    // Two pixels above the card's bottom is still inside the mask after the refresh, so the mask
    // follows the new height.
    EXPECT_TRUE(inside(QPoint(card.center().x(), card.bottom() - 2)));
    // The shadow's margins and the rounded corners are cut away.
    EXPECT_FALSE(inside(card.topLeft() - QPoint(10, 10)));
    EXPECT_FALSE(inside(QPoint(card.center().x(), card.bottom() + 10)));
    // The card's own top-left pixel is outside the mask, because the rounded corner is cut away.
    EXPECT_FALSE(inside(card.topLeft()));
    // A translucent panel made after that is never passed to the shaper, so `prepared` still holds
    // only one window.
    EXPECT_TRUE(make()->window()->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(shaper.prepared.size(), 1u) << "a see-through card is not readied";
}

TEST_F(IntroCardPanelTest, StepsAsideOnceAndOnlySideways)
{
    auto panel = make();
    const QRect before = panel->cardGeometry();
    // Stepping aside moves the card to 32 pixels in from the screen's left edge and keeps its top,
    // then marks it parked. Later refreshes keep that corner.
    panel->stepAside();
    EXPECT_TRUE(panel->isParked());
    EXPECT_EQ(panel->cardGeometry(), QRect(QPoint(screen.left() + 32, before.top()), before.size()));
    panel->refresh(content(Step::ready));
    EXPECT_EQ(panel->cardGeometry().topLeft(), QPoint(screen.left() + 32, before.top()));
}

TEST_F(IntroCardPanelTest, TheUsersDragParksItAndLaterStepsKeepItThere)
{
    auto panel = make();
    QWidget* window = panel->window();
    // Converts a point 200 by 40 inside the card from global to window coordinates. The window
    // starts at the shadow margin, not at the card.
    const QPoint grab = panel->cardGeometry().topLeft() + QPoint(200, 40) - window->pos();
    QTest::mousePress(window, Qt::LeftButton, {}, grab);
    // The move is built by hand so that it reports the left button as held during the drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(-150, 120)),
                     QPointF(window->mapToGlobal(grab + QPoint(-150, 120))), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(window, &move);
    QTest::mouseRelease(window, Qt::LeftButton, {}, grab + QPoint(-150, 120));
    ASSERT_TRUE(panel->isParked());
    const QPoint dropped = panel->cardGeometry().topLeft();
    panel->refresh(content(Step::jump));
    EXPECT_EQ(panel->cardGeometry().topLeft(), dropped);
    // Once parked by a drag, `stepAside` leaves the card where it was dropped.
    panel->stepAside();
    EXPECT_EQ(panel->cardGeometry().topLeft(), dropped) << "already parked";
}

TEST_F(IntroCardPanelTest, AStepChangeDuringTheRiseDoesNotParkIt)
{
    // Without reduced motion the panel starts by rising into place. A step change during the rise
    // must not be taken as the user placing it.
    auto panel = make(false);
    EXPECT_TRUE(panel->isAnimating());
    panel->refresh(content(Step::working));
    EXPECT_FALSE(panel->isParked());
    // One frame interval past the entry duration, the rise is over. The card must sit on its
    // resting frame at full opacity and still not be parked.
    time.advance(std::chrono::milliseconds(IntroCardPanel::kEntryMs) + ViewTicker::kFrameInterval);
    ASSERT_FALSE(panel->isAnimating());
    EXPECT_EQ(panel->cardGeometry(), panel->frame(false));
    EXPECT_DOUBLE_EQ(panel->window()->windowOpacity(), 1.0);
    EXPECT_FALSE(panel->isParked());
}

TEST_F(IntroCardPanelTest, TheWindowFollowsTheEasingHeightKeepingTheCardsTopLeft)
{
    auto panel = make(false);
    QWidget* window = panel->window();
    // A drag ends the rise at once and parks the card where it was dropped.
    const QPoint grab = panel->cardGeometry().topLeft() + QPoint(200, 40) - window->pos();
    QTest::mousePress(window, Qt::LeftButton, {}, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(30, 20)),
                     QPointF(window->mapToGlobal(grab + QPoint(30, 20))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(window, &move);
    QTest::mouseRelease(window, Qt::LeftButton, {}, grab + QPoint(30, 20));
    ASSERT_FALSE(panel->isAnimating());
    const QRect before = panel->cardGeometry();

    panel->refresh(content(Step::jump));
    // Checked at 80, 160 and 240 ms. While the view eases taller, the card keeps its top-left,
    // takes the view's current height, and the window tracks it with the shadow margins.
    for (int i = 0; i < 3; ++i) {
        time.advance(80ms);
        const QRect card = panel->cardGeometry();
        EXPECT_EQ(card.topLeft(), before.topLeft());
        EXPECT_EQ(card.height(), panel->view()->height());
        EXPECT_EQ(window->geometry(), card.marginsAdded(IntroCardPanel::kShadowMargins));
        EXPECT_GT(card.height(), before.height());
    }
    time.advance(1s);
    // After a second, the card has settled on `frame(false)`.
    EXPECT_EQ(panel->cardGeometry(), panel->frame(false));
}

TEST_F(IntroCardPanelTest, ClosingFadesOutEvenWhenTheCardIsDroppedAtOnce)
{
    auto panel = make(false);
    QPointer<QWidget> window = panel->window();
    // Waits out the rise so the fade starts from full opacity.
    time.advance(std::chrono::milliseconds(IntroCardPanel::kEntryMs) + ViewTicker::kFrameInterval);
    panel->close();
    // The panel object is gone, but the window, watched through a QPointer, must live on until its
    // fade ends.
    panel.reset();
    time.advance(std::chrono::milliseconds(IntroCardPanel::kFadeOutMs / 2));
    ASSERT_FALSE(window.isNull()) << "still fading";
    // Halfway through the fade, the window's opacity lies between 0.3 and 0.7.
    EXPECT_GT(window->windowOpacity(), 0.3);
    EXPECT_LT(window->windowOpacity(), 0.7);
    time.advance(std::chrono::milliseconds(IntroCardPanel::kFadeOutMs / 2) + ViewTicker::kFrameInterval);
    // Deletion is awaited with `waitUntil`, so it may happen through the event loop rather than at
    // the last tick.
    EXPECT_TRUE(test::waitUntil([&] { return window.isNull(); }));
}

TEST_F(IntroCardPanelTest, TheFadingCardOutlivesTheClocksItWasGiven)
{
    QPointer<QWidget> window;
    {
        // This scheduler and ticker are destroyed at the end of the block while the window is
        // still fading. The window must still finish and delete itself afterwards.
        test::ManualScheduler shortLived;
        ViewTicker ticker(shortLived, shortLived);
        auto panel =
            std::make_unique<IntroCardPanel>(screen, content(Step::working), record(),
                                             IntroCardPanel::Services{ticker, shortLived, false, false});
        window = panel->window();
        panel.reset(); // closes with a fade
    }
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(test::waitUntil([&] { return window.isNull(); }));
}
