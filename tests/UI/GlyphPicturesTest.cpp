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
