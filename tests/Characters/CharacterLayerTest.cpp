/*
 * Checks CharacterLayer, which joins a mood director fed by CharacterFeed::follow with a
 * CharacterView that draws frames from the pack chosen in the stored settings. The fixture writes
 * two packs to disk before any test runs, and a ViewTicker on the ManualScheduler steps the
 * animation. Tests read the shown frame back and tell it apart by the block's colour, which gives
 * the mood, and by its width, which gives the frame index. The cases expect animation only while
 * the hosting panel is visible and a session is displayed; hiding the panel resets it to a still
 * first frame.
 */
#include "Characters/CharacterLayer.h"
#include "Characters/CharacterCatalog.h"
#include "Characters/CharacterDirector.h"
#include "Characters/CharacterFeed.h"
#include "Characters/CharacterSettings.h"
#include "Characters/CharacterView.h"
#include "Core/SessionStore.h"
#include "Core/StoredSettings.h"
#include "PackFixture.h"
#include "TestSession.h"
#include "UI/Kit/ViewTicker.h"
#include "support/ManualScheduler.h"
#include "support/MemoryDefaults.h"
#include "support/WaitUntil.h"

#include "UI/NotchPanelMark.h"
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;
using S = SessionStatus;

namespace {

Session make(const std::string& id, SessionStatus status)
{
    return test::characterSession(id, std::move(status));
}

// Two packs: "velq" with a distinct colour per mood, and "other" with only a resting animation.
class CharacterLayerTest : public ::testing::Test
{
  protected:
    CharacterLayerTest()
        : silence(packs.root() / "rules.json"), store(clock, clock, packs.root() / "s.json", &silence),
          catalog(packs.root() / "Characters")
    {
        // Each mood gets its own colour so a test can tell which mood's sheet is shown from one
        // pixel.
        const std::pair<const char*, QColor> moods[] = {
            {"resting", Qt::blue}, {"active", Qt::green}, {"alert", Qt::red}, {"celebrating", Qt::yellow}};
        std::string animations;
        for (const auto& [mood, colour] : moods) {
            packs.sheet(std::string("Characters/velq/") + mood + ".png", sheet(colour));
            // Builds the comma-joined animations object; at 4 frames and 8 fps each frame lasts
            // 125 ms, which the tests' clock steps rely on.
            animations += std::string(animations.empty() ? "" : ",") + "\"" + mood + "\":{\"file\":\"" +
                          mood + ".png\",\"frames\":4,\"fps\":8}";
        }
        packs.pack("Characters/velq", R"({"name":"Velq","credit":"c","frameWidth":16,"frameHeight":16,
            "animations":{)" + animations +
                                          "}}");
        // The second pack has only a resting animation, drawn in magenta so it is told apart from
        // velq's blue.
        packs.sheet("Characters/other/rest.png", sheet(Qt::magenta));
        packs.pack("Characters/other", test::PackFixture::manifest(16, {{"resting", "rest.png"}}));
    }

    // Four frames, each with a block whose width tells the frame apart (1 to 4 pixels wide).
    static QImage sheet(const QColor& colour)
    {
        // Frame n gets a block n + 1 pixels wide starting at column 4 of its 16-pixel cell, over
        // rows 4 to 11. Frame 2, for example, fills strip columns 36 to 38.
        QImage image = test::PackFixture::strip(4, 16);
        for (int frame = 0; frame < 4; ++frame)
            for (int x = 0; x <= frame; ++x)
                for (int y = 4; y < 12; ++y)
                    image.setPixelColor(frame * 16 + 4 + x, y, colour);
        // Together the frames fill the box (4, 4, 4, 8).
        return image;
    }

    // Which frame (0 to 3) and colour the view shows; -1 for nothing.
    int shownFrameIndex() const
    {
        // Row 6 crosses every block, so the count of opaque pixels on it is the block width. Frame
        // 2 has 3 such pixels and gives 2.
        const QImage shown = layer->view().shownFrame();
        if (shown.isNull())
            return -1;
        int width = 0;
        for (int x = 0; x < shown.width(); ++x)
            width += qAlpha(shown.pixel(x, 6)) > 0 ? 1 : 0;
        return width - 1;
    }
    // Column 0 is opaque in every frame the tests look at, so its colour names the mood's sheet.
    QColor shownColour() const { return layer->view().shownFrame().pixelColor(0, 6); }

    void makeLayer(QWidget* parent = nullptr)
    {
        // The layer's box is 24 pixels, the size the "none" test expects the layer to keep.
        layer = std::make_unique<CharacterLayer>(store.displaySummary(), defaults, catalog, ticker, clock, 24,
                                                 parent);
        // Connects the store to the layer so session changes reach its director without the test
        // calling it.
        CharacterFeed::follow(store, *layer);
    }

    // A top-level window holding the layer, shown, as the panel would host it.
    void showInWindow()
    {
        // The window is owned here, and the layer is parented to it but destroyed first through
        // its own pointer.
        window = std::make_unique<QWidget>();
        // In the application the layer lives in a notch panel, whose visibility it follows.
        markAsNotchPanel(window.get());
        auto* box = new QVBoxLayout(window.get());
        makeLayer(window.get());
        box->addWidget(layer.get());
        window->show();
        // Visibility reaches the layer through the event loop, so the test waits for it instead of
        // reading it at once.
        ASSERT_TRUE(test::waitUntil([&] { return layer->isPanelVisible(); }));
    }

    test::PackFixture packs;
    test::ManualScheduler clock;
    // Initialised in place after clock, which it needs for both of its scheduler arguments.
    ViewTicker ticker{clock, clock};
    SilenceRuleStore silence;
    SessionStore store;
    test::MemoryDefaults defaults;
    CharacterCatalog catalog;
    std::unique_ptr<QWidget> window;
    // Destroyed before its window, which then no longer owns it.
    std::unique_ptr<CharacterLayer> layer;
};

} // namespace

// With no session the first frame is shown still. A working session starts an active, green
// animation, and at 8 fps 250 ms lands on frame 2.
TEST_F(CharacterLayerTest, AnimatesOnlyWhileVisibleWithSessions)
{
    showInWindow();
    EXPECT_TRUE(layer->showsCharacter());
    EXPECT_FALSE(layer->view().isAnimating()) << "no session displayed: no timer";
    EXPECT_EQ(shownFrameIndex(), 0);

    store.upsert(make("claude:a", S::Working{}));
    EXPECT_TRUE(layer->view().isAnimating());
    EXPECT_EQ(layer->mood(), CharacterMood::active);
    EXPECT_EQ(shownColour(), QColor(Qt::green));
    clock.advance(250ms);
    EXPECT_EQ(shownFrameIndex(), 2);

    // Hiding stops the timer and rests on frame 0. The 250 ms that pass while hidden do not
    // advance it, and showing again starts over at frame 0.
    window->hide();
    ASSERT_TRUE(test::waitUntil([&] { return !layer->isPanelVisible(); }));
    EXPECT_FALSE(layer->view().isAnimating());
    EXPECT_EQ(shownFrameIndex(), 0) << "a still first frame";

    clock.advance(250ms);
    window->show();
    ASSERT_TRUE(test::waitUntil([&] { return layer->isPanelVisible(); }));
    EXPECT_TRUE(layer->view().isAnimating());
    EXPECT_EQ(shownFrameIndex(), 0) << "the animation starts again";
    clock.advance(125ms);
    EXPECT_EQ(shownFrameIndex(), 1);

    store.remove("claude:a");
    EXPECT_FALSE(layer->view().isAnimating());
}

// At 375 ms the active animation is on frame 3. The switch to alert cuts straight to the red
// sheet's frame 0, and 130 ms, just past one 125 ms frame, gives frame 1.
TEST_F(CharacterLayerTest, AMoodChangeCutsTheNewSheetsAndStartsAtTheirFirstFrame)
{
    showInWindow();
    store.upsert(make("claude:a", S::Working{}));
    clock.advance(375ms);
    EXPECT_EQ(shownFrameIndex(), 3);
    store.update("claude:a", [](Session& s) { s.status = S::WaitingForInput{}; });
    EXPECT_EQ(layer->mood(), CharacterMood::alert);
    EXPECT_EQ(shownColour(), QColor(Qt::red));
    EXPECT_EQ(shownFrameIndex(), 0);
    clock.advance(130ms);
    EXPECT_EQ(shownFrameIndex(), 1);
}

// The "none" choice draws nothing and sets no timer, yet the director still tracks the mood and
// the layer keeps its 24 by 24 place. A centre pixel of a transparent render stays transparent.
TEST_F(CharacterLayerTest, NoneDrawsNothingWhileTheDirectorFollows)
{
    defaults.setValue(StoredSettings::selectedCharacterId.key, "none");
    showInWindow();
    store.upsert(make("claude:a", S::Working{}));
    EXPECT_FALSE(layer->showsCharacter());
    EXPECT_FALSE(layer->view().isAnimating());
    EXPECT_EQ(layer->mood(), CharacterMood::active);
    EXPECT_EQ(layer->size(), QSize(24, 24)) << "the place is kept";
    QImage picture(layer->size(), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    layer->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(picture.pixelColor(12, 12).alpha(), 0);
}

// Each choice is set in turn with one idle session present. An id with no pack ("gone") and an
// empty choice fall back to velq, "usage" leaves no character, and a named pack is used as is.
// Animation runs exactly when a character is shown.
TEST_F(CharacterLayerTest, FollowsTheChoiceAndFallsBackWhenThePackIsGone)
{
    const struct
    {
        const char* choice;
        const char* pack; // nullptr: none
    } cases[] = {{"other", "other"}, {"gone", "velq"}, {"", "velq"}, {"usage", nullptr}, {"velq", "velq"}};
    showInWindow();
    store.upsert(make("claude:a", S::Idle{}));
    for (const auto& c : cases) {
        defaults.setValue(StoredSettings::selectedCharacterId.key, c.choice);
        const auto& shown = layer->view().character();
        if (!c.pack)
            EXPECT_FALSE(shown) << c.choice;
        else
            EXPECT_EQ(shown ? shown->id : "(none)", c.pack) << c.choice;
        EXPECT_EQ(layer->view().isAnimating(), c.pack != nullptr) << c.choice;
    }
    // The idle session gives resting, the only animation other has, so its magenta frames are
    // shown.
    defaults.setValue(StoredSettings::selectedCharacterId.key, "other");
    EXPECT_EQ(shownColour(), QColor(Qt::magenta)) << "frames of the chosen pack";
}

// Done after Working celebrates in yellow, and once the 3 s pass the finished session gives
// resting in blue.
TEST_F(CharacterLayerTest, CelebratesWhenASessionFinishes)
{
    showInWindow();
    store.upsert(make("claude:a", S::Working{}));
    store.update("claude:a", [](Session& s) { s.status = S::Done{}; });
    EXPECT_EQ(layer->mood(), CharacterMood::celebrating);
    EXPECT_EQ(shownColour(), QColor(Qt::yellow));
    clock.advance(3s);
    EXPECT_EQ(layer->mood(), CharacterMood::resting);
    EXPECT_EQ(shownColour(), QColor(Qt::blue));
}

// The layer is made without a window, so its panel is never visible and no timer starts even with
// a working session.
TEST_F(CharacterLayerTest, ANotShownLayerSetsNoTimer)
{
    makeLayer();
    store.upsert(make("claude:a", S::Working{}));
    EXPECT_FALSE(layer->isPanelVisible());
    EXPECT_FALSE(layer->view().isAnimating());
}

// A bare view with its own worker pool: the pack's frames are cut off-thread and only show once
// delivered back, which waitUntil pumps events for.
TEST_F(CharacterLayerTest, APackIsCutOnTheWorkersOnceAndMoodsSwitchBetweenItsFrames)
{
    QThreadPool workers;
    CharacterView view(ticker);
    view.setWorkers(&workers);
    const auto& loaded = catalog.packs();
    ASSERT_EQ(loaded.size(), 2u);
    view.setCharacter(loaded[0]);
    // Nothing is drawn until the worker's frames arrive on this thread.
    EXPECT_TRUE(view.shownFrame().isNull());
    ASSERT_TRUE(test::waitUntil([&] { return !view.shownFrame().isNull(); }));
    EXPECT_EQ(view.shownFrame().pixelColor(0, 6), QColor(Qt::blue));
    // The mood switch shows red at once, with no wait for workers, because every mood's frames
    // were cut together.
    view.setMood(CharacterMood::alert);
    EXPECT_EQ(view.shownFrame().pixelColor(0, 6), QColor(Qt::red));

    // A choice that is replaced before its frames arrive never shows.
    view.setCharacter(loaded[1]);
    // Choosing other and then velq again before any result arrives must leave velq. Draining the
    // pool lets the stale result for other arrive and be dropped. The view keeps the alert mood
    // across the change of character.
    view.setCharacter(loaded[0]);
    ASSERT_TRUE(test::waitUntil([&] { return !view.shownFrame().isNull(); }));
    test::drain(workers);
    EXPECT_EQ(view.character()->id, "velq");
    EXPECT_EQ(view.shownFrame().pixelColor(0, 6), QColor(Qt::red));
}

namespace {

// A directory prefix rule for /tmp hides the only session, which sits in /tmp/scratch. One frame
// interval later the mood rests and animation stops, though no session status changed.
TEST_F(CharacterLayerTest, AFilterThatHidesTheOnlyWorkingSessionRestsTheCharacterAtOnce)
{
    showInWindow();
    Session session = make("claude:a", S::Working{});
    session.cwd = "/tmp/scratch";
    store.upsert(session);
    ASSERT_EQ(layer->mood(), CharacterMood::active);
    SilenceRule rule;
    rule.id = QUuid::createUuid();
    rule.field = SilenceRule::Field::directory;
    rule.match = SilenceRule::Match::prefix;
    rule.pattern = "/tmp";
    silence.add(rule);
    clock.advance(CharacterLayer::kFrame);
    EXPECT_EQ(layer->mood(), CharacterMood::resting) << "no other session had to change";
    EXPECT_FALSE(layer->view().isAnimating()) << "nothing displayed, nothing animates";
}

} // namespace
