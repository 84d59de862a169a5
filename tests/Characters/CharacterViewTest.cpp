#include "Characters/CharacterView.h"
#include "Characters/CharacterCatalog.h"
#include "PackFixture.h"
#include "support/ManualScheduler.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QPainter>

#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

} // namespace

// A step to a frame that looks like the one on screen draws nothing; a step to another frame is
// drawn over what lies under the square, with no repaint of the window beneath, to the pixels a
// whole repaint shows. Each frame is drawn as a direct scaled drawing of it would be.
TEST(CharacterViewTest, DrawsOnlyWhenThePictureChangesAndDrawsEachFrameScaled)
{
    test::PackFixture packs;
    // Frames 0 and 1 alike, 2 and 3 alike, the two pairs different.
    const QImage strip = test::PackFixture::strip(4, 8, {{0, 2, 2}, {1, 2, 2}, {2, 5, 5}, {3, 5, 5}});
    packs.sheet("Characters/p/active.png", strip);
    packs.pack("Characters/p",
               test::PackFixture::manifest(8, {{"resting", "active.png"}, {"active", "active.png"}}, 4, 10));
    CharacterCatalog catalog(packs.root() / "Characters");
    ASSERT_EQ(catalog.packs().size(), 1u);

    test::ManualScheduler clock;
    ViewTicker ticker(clock, clock);
    QWidget window;
    // Something under the square that a step must leave as it is.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(30, 60, 90));
    window.setPalette(palette);
    auto* view = new CharacterView(ticker, &window);
    view->setCharacter(catalog.packs().front());
    view->setMood(CharacterMood::active);
    view->setBox(24);
    view->move(4, 4);
    window.resize(32, 32);
    window.show();
    view->setActive(true);
    PaintCounter counter;
    view->installEventFilter(&counter);
    window.installEventFilter(&counter);
    const auto shown = [&] { return static_cast<QImage*>(window.backingStore()->paintDevice())->copy(); };
    const auto repainted = [&] {
        window.repaint();
        return shown();
    };
    struct Step
    {
        const char* what;
        bool changes;
    };
    const Step steps[] = {
        {"frame 1 looks like frame 0", false},
        {"frame 2 differs", true},
        {"frame 3 looks like frame 2", false},
        {"back to frame 0", true},
    };
    clock.advance(10ms);
    QApplication::processEvents();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const QImage before = shown();
        counter.paints = 0;
        clock.advance(100ms);
        QApplication::processEvents();
        EXPECT_EQ(counter.paints, 0) << "nothing is repainted";
        const QImage after = shown();
        EXPECT_EQ(after != before, step.changes);
        EXPECT_EQ(after, repainted()) << "the window shows what a whole repaint shows";
    }

    // The view's picture against the frame scaled straight onto the square.
    QImage drawn(24, 24, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    view->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
    QImage expected(24, 24, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    painter.drawImage(QRectF(0, 0, 24, 24), view->shownFrame());
    painter.end();
    EXPECT_EQ(drawn, expected);
}
