/*
 * Checks the one-line peek shown for a session that needs attention: its title, its subtitle,
 * whether an elapsed pill shows, and where the mark and pill sit. Each case builds a session at a
 * fixed wall time, lays out a hidden PeekView at its size hint, and compares the static helpers
 * and the child widgets against the expected values. A second test checks that over-long texts
 * stay on one line each and leave the gap before the pill empty.
 */
#include "UI/PeekView.h"
#include "UI/Kit/ElapsedText.h"
#include "UI/Kit/MetaPill.h"
#include "UI/SessionMark.h"
#include "UI/SessionSignal.h"
#include "support/Prompts.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono_literals;

// A question or request with only the text the peek shows.
namespace {

AgentQuestion question(std::string text)
{
    return test::question(std::move(text), 1);
}

PermissionRequest request(std::string summary, std::optional<ToolDetail> tool = std::nullopt)
{
    return test::request(std::move(tool), false, std::move(summary));
}

} // namespace

TEST(PeekViewTest, EachKindOfAttentionShowsItsLine)
{
    // A fixed time makes each wait exact.
    const Clock::WallTime now = Clock::WallTime(std::chrono::seconds(1'800'000'000));
    struct Case
    {
        const char* name;
        std::string cwd;
        SessionStatus status;
        std::optional<std::chrono::seconds> waited;
        QString title;
        QString subtitle;
        bool elapsed;
    };
    // The title is the last folder of cwd with a trailing slash ignored, "No folder" for
    // "unknown", and "/" kept as is. The subtitle is the summary or first question, else "Needs
    // you", but an empty summary stays empty. The pill is hidden at 59 s and 60 s, shown from 61
    // s, and never shown without attentionSince.
    const Case cases[] = {
        {"permission", "/home/u/work/api", SessionStatus::NeedsPermission{request("Run make")}, 30s, "api",
         "Run make", false},
        {"permission without a summary", "/srv/site/", SessionStatus::NeedsPermission{request("")}, 61s,
         "site", "", true},
        {"plan", "/home/u/app",
         SessionStatus::NeedsPermission{request("Review the plan", ToolDetail::Plan{"# Steps\n1. Build"})},
         5min, "app", "Review the plan", true},
        {"question", "/home/u/app",
         SessionStatus::WaitingForInput{AgentInquiry{{question("Which branch?"), question("Squash?")}}}, 60s,
         "app", "Which branch?", false},
        {"question without questions", "unknown", SessionStatus::WaitingForInput{AgentInquiry{}},
         std::nullopt, "No folder", "Needs you", false},
        {"done", "/home/u/app", SessionStatus::Done{"Built"}, 2h, "app", "Needs you", true},
        {"working", "/home/u/app", SessionStatus::Working{"Reading"}, std::nullopt, "app", "Needs you",
         false},
        {"idle", "/", SessionStatus::Idle{}, 59s, "/", "Needs you", false},
        {"ended", "/home/u/app", SessionStatus::Ended{}, 61s, "app", "Needs you", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        session.id = "claude:peek";
        session.agent = AgentKind::gemini;
        session.cwd = c.cwd;
        session.status = c.status;
        // Cases without a wait leave attentionSince unset.
        if (c.waited)
            session.attentionSince = now - *c.waited;

        PeekView view(session, now);
        view.resize(view.sizeHint());
        // DontShowOnScreen lets show lay out the children without a window appearing.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        EXPECT_EQ(PeekView::title(session), c.title);
        EXPECT_EQ(PeekView::subtitle(session), c.subtitle);
        EXPECT_EQ(PeekView::showsElapsed(session, now), c.elapsed);
        // The width is 760 whatever the content.
        EXPECT_EQ(view.width(), 760);

        const auto* mark = view.findChild<SessionMark*>();
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->kind(), AgentKind::gemini);
        EXPECT_EQ(mark->pip(), SessionSignal::color(session, now));
        EXPECT_FALSE(mark->isSpinning());
        // Where a card's mark stands in the expanded list, not against the body's edge.
        EXPECT_EQ(mark->x(), ExpandedListView::kPaddingX + CardFrame::kPaddingX);

        const auto* pill = view.findChild<MetaPill*>();
        ASSERT_NE(pill, nullptr);
        EXPECT_EQ(pill->isVisible(), c.elapsed);
        if (c.elapsed) {
            EXPECT_EQ(pill->text().toStdString(), ElapsedText::format(*session.attentionSince, now));
            // right() is inclusive, so right() + 1 is the pill's outer edge, which sits kPaddingX
            // in from 760.
            EXPECT_EQ(pill->geometry().right() + 1, 760 - PeekView::kPaddingX) << "at the trailing edge";
        }
    }
}

TEST(PeekViewTest, LongTextsStayOnOneLineBeforeThePill)
{
    const Clock::WallTime now = Clock::WallTime(std::chrono::seconds(1'800'000'000));
    Session session;
    session.id = "claude:long";
    // A 300-character folder and a 400-character summary containing a line break push both lines
    // far past the width.
    session.cwd = "/home/u/" + std::string(300, 'f');
    session.status = SessionStatus::NeedsPermission{request(std::string(400, 's') + "\nsecond line")};
    session.attentionSince = now - 10min;
    PeekView view(session, now);
    const QSize size = view.sizeHint();
    view.resize(size);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    EXPECT_LT(size.height(), 70) << "one title line and one subtitle line";

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // On a black background, any text drawn into the gap shows up as a non-black pixel.
    image.fill(Qt::black);
    QPainter painter(&image);
    view.render(&painter, {}, {}, QWidget::DrawWindowBackground);
    painter.end();
    // No text reaches into the gap before the pill.
    const int pillLeft = view.findChild<MetaPill*>()->x();
    // Scans the 8 pixels left of the pill over the full height; any non-black pixel fails the
    // test.
    for (int y = 0; y < size.height(); ++y)
        for (int x = pillLeft - 8; x < pillLeft; ++x)
            ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;
}
