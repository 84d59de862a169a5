#include "UI/GlyphPictures.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace velquist;

namespace {

// Runs what the workers posted back to the main thread.
void settle(QThreadPool& pool)
{
    pool.waitForDone();
    QCoreApplication::sendPostedEvents();
}

int keptAngles(const GlyphPictures::Mark& mark)
{
    int kept = 0;
    for (int step = 0; step < GlyphPictures::kTurnSteps; ++step)
        kept += GlyphPictures::kept(mark, GlyphPictures::turnAngle(step)) != nullptr;
    return kept;
}

} // namespace

// The first step of a turning mark has the workers draw the rest of its turn, each picture as the
// main thread would have drawn it; a still mark keeps only the picture it asked for.
TEST(GlyphPicturesTest, ATurningMarksFirstStepDrawsItsTurnAhead)
{
    GlyphPictures::dropAll();
    QThreadPool pool;
    struct Case
    {
        GlyphPictures::Mark mark;
        bool ahead;
        int kept;
    };
    const Case cases[] = {
        {{"brand-claude", QColor(217, 119, 87), 20, 1, {0, 0}, 32}, true, GlyphPictures::kTurnSteps},
        {{"brand-gemini", QColor(49, 134, 255), 20, 1.25, {0.375, 0.5}, 40}, true, GlyphPictures::kTurnSteps},
        {{"brand-qwen", QColor(111, 105, 247), 20, 2, {0, 0}, 62}, false, 1},
    };
    for (const Case& c : cases) {
        const qreal first = GlyphPictures::turnAngle(7);
        const QImage asked = GlyphPictures::picture(c.mark, first, c.ahead ? &pool : nullptr);
        EXPECT_EQ(asked, GlyphPictures::draw(c.mark, first)) << c.mark.name.toStdString();
        settle(pool);
        EXPECT_EQ(keptAngles(c.mark), c.kept) << c.mark.name.toStdString();
        for (int step = 0; step < GlyphPictures::kTurnSteps; ++step) {
            const qreal degrees = GlyphPictures::turnAngle(step);
            if (const QImage* kept = GlyphPictures::kept(c.mark, degrees)) {
                EXPECT_EQ(*kept, GlyphPictures::draw(c.mark, degrees))
                    << c.mark.name.toStdString() << " at " << degrees;
                EXPECT_EQ(kept->devicePixelRatio(), c.mark.ratio);
            }
        }
    }
}

// What is kept stays within its bound, and the workers never draw the same turn twice: a turn that
// does not fit beside the kept pictures is drawn as it is needed, and so is one drawn ahead before
// the pictures were dropped. Otherwise marks past the bound (many places within a pixel at 125 %)
// would have the workers redraw their turns for as long as they turn.
TEST(GlyphPicturesTest, TurnsAreDrawnAheadOnceAndOnlyWhenTheyFit)
{
    GlyphPictures::dropAll();
    QThreadPool pool;
    // 1.6 MiB each, drawn as still pictures.
    const auto fill = [](int pictures) {
        for (int index = 0; index < pictures; ++index)
            GlyphPictures::picture({"brand-unknown", Qt::gray, 400, 1, {0, 0}, 640}, index);
    };
    const GlyphPictures::Mark large{"brand-codex", Qt::white, 60, 1, {0, 0}, 100}; // 40 KiB a picture
    fill(4);
    GlyphPictures::picture(large, 0, &pool);
    settle(pool);
    EXPECT_EQ(keptAngles(large), 1) << "a turn that does not fit is not drawn ahead";

    GlyphPictures::dropAll();
    const GlyphPictures::Mark small{"brand-claude", QColor(217, 119, 87), 20, 1, {0, 0}, 32};
    GlyphPictures::picture(small, 0, &pool);
    settle(pool);
    ASSERT_EQ(keptAngles(small), GlyphPictures::kTurnSteps);
    // Past the bound every picture is dropped.
    fill(6);
    ASSERT_EQ(keptAngles(small), 0);
    GlyphPictures::picture(small, GlyphPictures::turnAngle(3), &pool);
    settle(pool);
    EXPECT_EQ(keptAngles(small), 1) << "a turn is drawn ahead once";
}

// Workers that go while turns wait for them (a panel's pool that ends with it) leave those turns
// undrawn, and another pool may draw them ahead later.
TEST(GlyphPicturesTest, TurnsWaitingForWorkersThatWentAreLeftForOthers)
{
    GlyphPictures::dropAll();
    const GlyphPictures::Mark first{"brand-claude", QColor(217, 119, 87), 20, 1, {0, 0}, 32};
    const GlyphPictures::Mark second{"brand-gemini", QColor(49, 134, 255), 20, 1, {0, 0}, 32};
    {
        QThreadPool gone;
        GlyphPictures::picture(first, 0, &gone);
        // Waits behind the first mark's turn.
        GlyphPictures::picture(second, 0, &gone);
        gone.waitForDone();
    }
    // The first turn comes back after its workers went; the second is not handed to them.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(keptAngles(first), GlyphPictures::kTurnSteps);
    EXPECT_EQ(keptAngles(second), 1);

    QThreadPool pool;
    GlyphPictures::picture(second, GlyphPictures::turnAngle(1), &pool);
    settle(pool);
    EXPECT_EQ(keptAngles(second), GlyphPictures::kTurnSteps);
}
