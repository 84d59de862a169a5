/*
 * Renders card widgets offscreen at a card's width and checks several behaviours. Hostile texts
 * must keep the widgets within bounds, and a command well must size to its text up to a cap. A
 * write's risk note must arrive only after the worker pool runs its look-up. Card frames must draw
 * their glow and outline the same whatever the pixmap cache held before. renderAt lays out and
 * paints any widget and can hand back the image, and each test reads sizes, texts or pixels from
 * the result.
 */
#include "UI/CardFrame.h"
#include "UI/DiffView.h"
#include "UI/SubagentList.h"
#include "UI/ToolDetailView.h"

#include "support/HostileTexts.h"
#include "support/ManualScheduler.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QImage>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>
#include <fstream>
#include <gtest/gtest.h>

using namespace velquist;

using test::hostileTexts;

namespace {

// Lays `widget` out at a card's width and paints it.
void renderAt(QWidget& widget, int width, QImage* out = nullptr)
{
    // Lets show() lay out and polish the widget without a window appearing on screen.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    // Height comes from heightForWidth where the widget supports it, else from its size hint, and
    // is at least 1 so the image is never empty.
    const int height = widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
    widget.resize(width, std::max(height, 1));
    // Lets pending layout and resize events settle before painting.
    QApplication::processEvents();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A black background, so glows and outlines show as non-black pixels.
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (out)
        *out = image;
}

// The card width every render in this file uses.
constexpr int kWidth = 380;

} // namespace

TEST(CardViewsRenderTest, DiffViewBoundsHostileHunks)
{
    for (const std::string& text : hostileTexts()) {
        DiffView view({text, text});
        renderAt(view, kWidth);
        // Both sides of the hunk are the same hostile text. Rows stay within kMaxLinesPerSide per
        // side, and the view stays within 16 × 30 = 480 pixels.
        EXPECT_LE(view.shownRows().size(), 2 * DiffView::kMaxLinesPerSide);
        EXPECT_LE(view.height(), 16 * 30);
    }
}

TEST(CardViewsRenderTest, SubagentListBoundsHostileRuns)
{
    for (const std::string& text : hostileTexts()) {
        std::vector<SubagentRun> runs;
        // Builds 500 runs; setSubagents then adds 40 done ones. Only 3 rows show, so the tally
        // reports 500 − 3 = 497 more and 500 + 40 = 540 in all, 40 of them done.
        for (int i = 0; i < 500; ++i)
            runs.push_back(SubagentRun{std::to_string(i), text, text, Clock::WallTime{}});
        SubagentList list;
        list.setSubagents(runs, 40);
        renderAt(list, kWidth);
        EXPECT_EQ(list.rows().size(), 3u);
        EXPECT_EQ(list.tally(), QString::fromUtf8("+497 more \u00b7 40 of 540 done"));
        EXPECT_LE(list.height(), 4 * 30);
        EXPECT_LE(list.rows()[0].name.size(), qsizetype(SubagentList::kMaxNameCharacters) * 2);
    }
    // With no runs and none done the list hides. With two done it shows only the tally, without a
    // rule.
    SubagentList empty;
    empty.setSubagents({}, 0);
    EXPECT_TRUE(empty.isHidden());
    empty.setSubagents({}, 2);
    EXPECT_FALSE(empty.isHidden());
    EXPECT_EQ(empty.tally(), "2 subagents done");
    EXPECT_FALSE(empty.hasRule());
}

TEST(CardViewsRenderTest, ToolDetailViewBoundsHostileCalls)
{
    QThreadPool workers;
    for (const std::string& text : hostileTexts()) {
        std::vector<EditHunk> hunks(50, EditHunk{text, text});
        std::vector<ToolParameter> parameters(30, ToolParameter{text, text});
        std::vector<QuestionOption> options(50, QuestionOption{text, text});
        // One detail of each listed kind built from the hostile text: an edit with 50 hunks, a
        // tool call with 30 parameters and a question with 50 options.
        const ToolDetail details[] = {
            ToolDetail::Bash{text, std::nullopt, true},
            ToolDetail::Edit{text, hunks},
            ToolDetail::Write{text, text, 2000},
            ToolDetail::Plan{text},
            ToolDetail::Other{"mcp__" + text, text, parameters},
            ToolDetail::Question{AgentInquiry{{AgentQuestion{text, options, std::nullopt, false}}}},
        };
        for (const ToolDetail& detail : details) {
            ToolDetailView view(detail, QColor(255, 149, 0), "/tmp", workers);
            renderAt(view, kWidth);
            // Wells are capped; at most three diffs of sixteen rows, eight options of a few lines.
            EXPECT_LE(view.height(), 1500) << detail.title().substr(0, 20);
        }
    }
}

TEST(CardViewsRenderTest, CommandWellIsAsTallAsItsTextUpToItsCap)
{
    QThreadPool workers;
    ToolDetailView oneLine(ToolDetail::Bash{"ls", std::nullopt, false}, Qt::white, "/", workers);
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += "echo " + std::to_string(i) + "\n";
    ToolDetailView fortyLines(ToolDetail::Bash{forty, std::nullopt, false}, Qt::white, "/", workers);
    renderAt(oneLine, kWidth);
    renderAt(fortyLines, kWidth);
    // One line gives a height between 18 and 40 pixels; forty lines stop at the cap, 138 pixels.
    EXPECT_LT(oneLine.height(), 40);
    EXPECT_GT(oneLine.height(), 18);
    EXPECT_EQ(fortyLines.height(), 138);
}

TEST(CardViewsRenderTest, RiskNoteOfAWriteIsLookedUpOffTheMainThread)
{
    QTemporaryDir folder;
    {
        std::ofstream file(folder.filePath("notes.txt").toStdString());
        file << "a\nb\nc\n";
    }
    QThreadPool workers;
    ToolDetailView view(ToolDetail::Write{"notes.txt", "new", 1}, Qt::white, folder.path().toStdString(),
                        workers);
    EXPECT_FALSE(view.riskNote()) << "not known before the look-up answers";
    test::drain(workers);
    ASSERT_TRUE(view.riskNote().has_value());
    // The file holds three line feeds and the note reports 4 lines, so the empty text after the
    // last line feed is counted as a line.
    EXPECT_EQ(*view.riskNote(), "Overwrites an existing 4 line file");

    // A command starting with sudo gets its note without any pool work, checked right after
    // construction.
    ToolDetailView bash(ToolDetail::Bash{"sudo ls", std::nullopt, false}, Qt::white, "/", workers);
    EXPECT_EQ(bash.riskNote(), "Runs as root");
}

TEST(CardViewsRenderTest, AccentDrawsOnlyTheOutlineWithoutAColour)
{
    test::ManualScheduler scheduler;
    ViewTicker ticker(scheduler, scheduler);
    CardFrame plain(ticker);
    CardFrame lit(ticker);
    lit.setAccent(CardAccent{QColor(Qt::green), false});
    QImage plainImage;
    QImage litImage;
    plain.setFixedSize(200, 100);
    lit.setFixedSize(200, 100);
    renderAt(plain, 200, &plainImage);
    renderAt(lit, 200, &litImage);
    // The glow shows past the card's edge only with a colour.
    const QPoint outside(CardFrame::kGlowMargin / 2, 50);
    EXPECT_EQ(plainImage.pixelColor(outside), QColor(Qt::black));
    EXPECT_GT(litImage.pixelColor(outside).green(), 0);
    // The outline shows on both.
    const QPoint edge(CardFrame::kGlowMargin, 50);
    EXPECT_GT(plainImage.pixelColor(edge).red(), 0);
}

// Cards alike share their pictures; a card drawn after another of its size but not of its accent
// looks as it does when drawn first.
TEST(CardViewsRenderTest, ACardLooksTheSameWhateverCardsWereDrawnBeforeIt)
{
    test::ManualScheduler scheduler;
    ViewTicker ticker(scheduler, scheduler);
    // Draws a fresh frame with the given accent and height and returns its image.
    const auto drawn = [&](const CardAccent& accent, int height) {
        CardFrame card(ticker);
        card.setAccent(accent);
        card.setFixedSize(200, height);
        QImage image;
        renderAt(card, 200, &image);
        return image;
    };
    const CardAccent accents[] = {
        {},
        {QColor(Qt::green), false},
        {QColor(Qt::green), true},
        {QColor(Qt::red), false},
    };
    std::vector<QImage> alone;
    for (const auto& accent : accents) {
        // Cleared before each draw, so alone holds each accent drawn from an empty cache.
        QPixmapCache::clear();
        alone.push_back(drawn(accent, 100));
    }
    // Every accent after every other, the cache kept between them.
    for (std::size_t before = 0; before < std::size(accents); ++before)
        for (std::size_t after = 0; after < std::size(accents); ++after) {
            // Each pair starts from an empty cache and draws before, then after. The after image
            // must match its alone image, so what before left in the cache does not change it.
            QPixmapCache::clear();
            (void)drawn(accents[before], 100);
            EXPECT_EQ(drawn(accents[after], 100), alone[after]) << before << " then " << after;
        }
    // A card of another height is drawn for its own height.
    QPixmapCache::clear();
    // The tall card is drawn first, then a 100-high card of the same accent. Drawing 140 again
    // must match, so a picture of one height is not reused for another.
    const QImage tall = drawn(accents[1], 140);
    (void)drawn(accents[1], 100);
    EXPECT_EQ(drawn(accents[1], 140), tall);
}
