#include "UI/Kit/KeptBackdrop.h"
#include "UI/Kit/ViewTicker.h"
#include "UI/SessionMark.h"

#include "support/ManualScheduler.h"
#include "support/PaintRecorder.h"
#include "support/TestBinaryChild.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTransform>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

using namespace velquist;

namespace {

// Whether two pictures of the window differ by no more than rounding: the raster engine steps a
// gradient along each span it fills, so a part painted apart may land a level or two off the same
// part painted with the whole.
bool sameToTheEye(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    const QImage first = a.convertToFormat(QImage::Format_ARGB32);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < first.height(); ++y) {
        const auto* one = reinterpret_cast<const QRgb*>(first.constScanLine(y));
        const auto* other = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        for (int x = 0; x < first.width(); ++x) {
            const auto near = [&](int (*channel)(QRgb)) {
                return std::abs(channel(one[x]) - channel(other[x])) <= 2;
            };
            if (!near(qRed) || !near(qGreen) || !near(qBlue) || !near(qAlpha))
                return false;
        }
    }
    return true;
}

// A card whose every pixel under the mark differs from its neighbours, translucent in part.
class Shaded final : public QWidget
{
  public:
    explicit Shaded(QWidget* parent) : QWidget(parent) {}
    void setOpacity(qreal opacity) { m_opacity = opacity; }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(30, 120, 200, 140));
        gradient.setColorAt(1, QColor(220, 60, 20, 255));
        painter.fillRect(rect(), gradient);
        painter.setPen(QColor(255, 255, 255, 90));
        for (int x = 0; x < width(); x += 3)
            painter.drawLine(x, 0, x + height(), height());
    }

  private:
    qreal m_opacity = 1;
};

// A widget over others that paints one plain fill, as the fade at the edge of a list.
class FlatVeil final : public QWidget, public KeptBackdrop::FlatOverlay
{
  public:
    explicit FlatVeil(QWidget* parent) : QWidget(parent) {}
    void setColour(const QColor& colour)
    {
        m_colour = colour;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0, 0, 0, 0));
        gradient.setColorAt(1, m_colour);
        painter.fillRect(rect(), gradient);
    }

  private:
    QColor m_colour{20, 24, 30, 230};
};

enum class Veil {
    none,
    rendered, // rendered again at each step
    flat,     // laid over from a picture made once
};

// A window with a card and a turning mark on it; `arrange` changes it before it is shown.
struct Scene
{
    explicit Scene(bool translucent, const std::function<void(Scene&)>& arrange = {})
    {
        if (translucent)
            window.setAttribute(Qt::WA_TranslucentBackground);
        window.resize(240, 120);
        card = new Shaded(&window);
        card->setGeometry(10, 10, 200, 90);
        mark = new SessionMark(AgentKind::claudeCode, QColor(Qt::yellow), true, card, &ticker);
        mark->setGeometry(QRect(QPoint(30, 25), mark->sizeHint()));
        marks = std::make_unique<test::PaintRecorder>(mark);
        cards = std::make_unique<test::PaintRecorder>(card);
        if (arrange)
            arrange(*this);
        window.show();
        settled =
            test::waitUntil([&] { return window.windowHandle()->isExposed() && !marks->painted.isEmpty(); });
        forget();
    }

    QImage shown() { return static_cast<QImage*>(window.backingStore()->paintDevice())->copy(); }
    // What the display server shows of the window, on an X server; nothing elsewhere.
    QImage onScreen()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return QImage();
        return window.screen()->grabWindow(window.winId()).toImage();
    }
    void forget() { cards->painted = marks->painted = QRegion(); }
    // A widget over part of the mark.
    Shaded* cover(qreal opacity)
    {
        auto* veil = new Shaded(&window);
        veil->setGeometry(QRect(mark->mapTo(&window, QPoint(6, 5)), QSize(60, 12)));
        veil->setOpacity(opacity);
        veil->show();
        return veil;
    }
    FlatVeil* coverFlat()
    {
        auto* veil = new FlatVeil(&window);
        veil->setGeometry(QRect(mark->mapTo(&window, QPoint(4, 6)), QSize(60, 14)));
        veil->show();
        return veil;
    }
    // One step of the turn, and whatever the window paints after it.
    void step()
    {
        scheduler.advance(ViewTicker::kStepInterval);
        QCoreApplication::processEvents();
    }
    // What the window shows once everything in it is painted again.
    QImage repainted()
    {
        window.repaint();
        return shown();
    }
    // One step that draws the mark in place: neither the mark nor anything under it gets a paint
    // event, the mark turned from `before`, and nothing in `untouched` (the window's device pixels)
    // changed. Returns the window's pixels and what the screen shows after it.
    std::pair<QImage, QImage> stepInPlace(const QImage& before, const QRect& untouched, int at)
    {
        scheduler.advance(ViewTicker::kStepInterval);
        // Drawn by the tick itself, not by a later turn of the event loop.
        EXPECT_NE(shown(), before) << "step " << at;
        QCoreApplication::processEvents();
        EXPECT_TRUE(cards->painted.isEmpty()) << "nothing under the mark is painted again";
        EXPECT_TRUE(marks->painted.isEmpty());
        const QImage turned = shown();
        EXPECT_NE(turned, before) << "the mark turned";
        if (!untouched.isEmpty()) {
            EXPECT_EQ(turned.copy(untouched), before.copy(untouched)) << "step " << at;
        }
        return {turned, onScreen()};
    }
    // Whether the window shows now what it shows once everything in it is painted again.
    bool showsAWholeRepaint()
    {
        const QImage now = shown();
        return sameToTheEye(now, repainted());
    }

    test::ManualScheduler scheduler;
    ViewTicker ticker{scheduler, scheduler};
    QWidget window;
    Shaded* card = nullptr;
    SessionMark* mark = nullptr;
    std::unique_ptr<test::PaintRecorder> marks;
    std::unique_ptr<test::PaintRecorder> cards;
    bool settled = false;
};

// The window's outline (its mask) cut across the mark: a quarter of its turning square goes. Returns
// that quarter, in the window's coordinates.
QRect cutTheMarksCorner(Scene& scene)
{
    const QRect turn = scene.mark->turnRect().translated(scene.mark->mapTo(&scene.window, QPoint(0, 0)));
    const QRect quarter(turn.center(), turn.bottomRight());
    scene.window.setMask(QRegion(scene.window.rect()).subtracted(quarter));
    return quarter;
}

void expectStepsDrawnInPlace(bool translucent, Veil veil, bool cut = false)
{
    SCOPED_TRACE(translucent ? "translucent window" : "opaque window");
    SCOPED_TRACE(veil == Veil::none   ? "in the open"
                 : veil == Veil::flat ? "under a flat veil"
                                      : "under a veil");
    SCOPED_TRACE(cut ? "cut by the window's outline" : "whole");
    FlatVeil* flat = nullptr;
    QRect cutAway;
    Scene scene(translucent, [&](Scene& made) {
        if (veil == Veil::rendered)
            made.cover(0.4);
        else if (veil == Veil::flat)
            flat = made.coverFlat();
        if (cut)
            cutAway = cutTheMarksCorner(made);
    });
    ASSERT_TRUE(scene.settled);
    std::unique_ptr<test::PaintRecorder> veils;
    if (flat)
        veils = std::make_unique<test::PaintRecorder>(flat);
    if (cut) {
        // A gradient painted in the bands of a cut region rounds a level off here and there against
        // one painted whole, as the first paint may be: the comparisons start from a cut repaint.
        (void)scene.repainted();
        scene.forget();
    }
    const QImage before = scene.shown();
    const QImage screenBefore = scene.onScreen();
    for (int step = 0; step < 3; ++step) {
        // Past the outline nothing is painted, by a step or by the window.
        const auto [turned, screenTurned] = scene.stepInPlace(before, cutAway, step);
        // A flat veil laid over from its picture may round a level off where it is painted itself.
        const auto same = [&](const QImage& one, const QImage& other) {
            return flat ? sameToTheEye(one, other) : one == other;
        };
        EXPECT_TRUE(same(turned, scene.repainted())) << "step " << step;
        EXPECT_TRUE(same(screenTurned, scene.onScreen())) << "sent to the screen, step " << step;
        if (!screenBefore.isNull()) {
            EXPECT_NE(screenTurned, screenBefore);
        }
        scene.forget();
        // The whole repaint kept the pixels anew: the next step paints the flat veil once more,
        // into its picture, and the one after only lays the picture over.
        if (veils) {
            veils->painted = QRegion();
            scene.step();
            scene.step();
            veils->painted = QRegion();
            scene.step();
            EXPECT_TRUE(veils->painted.isEmpty()) << "the flat veil is not painted again at each step";
            EXPECT_TRUE(scene.showsAWholeRepaint());
            scene.forget();
        }
    }
    if (!flat)
        return;
    // A veil that changes is painted anew, over the mark as well.
    scene.step();
    flat->setColour(QColor(200, 40, 90, 180));
    QCoreApplication::processEvents();
    scene.step();
    scene.step();
    EXPECT_TRUE(scene.showsAWholeRepaint());
}

// A mark that cannot be drawn alone turns by the usual repaint of all that lies under it.
void expectUsualRepaints(bool translucent)
{
    SCOPED_TRACE(translucent ? "translucent window" : "opaque window");
    struct Case
    {
        const char* name;
        std::function<void(Scene&)> arrange; // before the window is shown
        std::function<void(Scene&)> change;  // after the first step
        bool always;                         // at every step, or only at the one after the change
    };
    const auto none = [](Scene&) {};
    const Case cases[] = {
        {"under a widget with an effect",
         [](Scene& scene) { scene.cover(1)->setGraphicsEffect(new QGraphicsOpacityEffect); }, none, true},
        {"its card cut short across it",
         [](Scene& scene) {
             scene.card->resize(scene.mark->x() + scene.mark->turnRect().center().x(), scene.card->height());
         },
         none, true},
        {"cut by the window's outline under a widget painted again at each step",
         [](Scene& scene) {
             scene.cover(0.4);
             cutTheMarksCorner(scene);
         },
         none, true},
        {"part of what lies under it painted again", none,
         [](Scene& scene) {
             const QRect area = scene.mark->turnRect().translated(scene.mark->pos());
             scene.card->repaint(area.adjusted(area.width() / 2, 0, 0, 0));
         },
         false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        Scene scene(translucent, each.arrange);
        ASSERT_TRUE(scene.settled);
        scene.step();
        each.change(scene);
        for (int step = 0; step < 2; ++step) {
            scene.forget();
            scene.scheduler.advance(ViewTicker::kStepInterval);
            QRegion visible(QRegion(scene.mark->visibleRegion() & scene.mark->turnRect()).boundingRect());
            // The window paints nothing past its outline.
            if (const QRegion outline = scene.window.mask(); !outline.isEmpty())
                visible &= outline.translated(-scene.mark->mapTo(&scene.window, QPoint(0, 0)));
            if (step == 0 || each.always) {
                EXPECT_TRUE(test::waitUntil([&] {
                    return visible.subtracted(scene.marks->painted).isEmpty();
                })) << "painted the usual way, step "
                    << step;
            } else {
                QCoreApplication::processEvents();
                EXPECT_TRUE(scene.marks->painted.isEmpty()) << "then drawn in place again";
            }
            EXPECT_TRUE(scene.showsAWholeRepaint());
        }
    }
}

// A mark moved between its step and the drawing of it is painted where it went.
void expectAMoveBeforeTheDrawingIsFollowed(bool translucent)
{
    SCOPED_TRACE(translucent ? "translucent window" : "opaque window");
    Scene scene(translucent);
    ASSERT_TRUE(scene.settled);
    scene.step();
    scene.scheduler.advance(ViewTicker::kStepInterval);
    scene.card->move(scene.card->pos() + QPoint(3, 2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::waitUntil(
        [&] { return QRegion(scene.mark->turnRect()).subtracted(scene.marks->painted).isEmpty(); }));
    EXPECT_TRUE(scene.showsAWholeRepaint());
}

// Counts the repaints a window is asked for.
class UpdateRequests final : public QObject
{
  public:
    explicit UpdateRequests(QWidget* window) { window->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++count;
        return false;
    }
};

// A mark its card cuts away whole, as a list's edge cuts a row that shows only its top, asks the
// window for nothing at its steps, and shows the turn of the moment once it comes back into view.
void expectAMarkOutOfSightAsksForNothing(bool translucent)
{
    SCOPED_TRACE(translucent ? "translucent window" : "opaque window");
    Scene scene(translucent);
    ASSERT_TRUE(scene.settled);
    const int fullHeight = scene.card->height();
    scene.card->resize(scene.card->width(), scene.mark->y() - 2);
    QCoreApplication::processEvents();
    scene.forget();
    UpdateRequests requests(&scene.window);
    const QImage before = scene.shown();
    for (int step = 0; step < 3; ++step) {
        scene.step();
        EXPECT_EQ(requests.count, 0) << "step " << step;
        EXPECT_EQ(scene.shown(), before) << "step " << step;
    }
    scene.card->resize(scene.card->width(), fullHeight);
    QCoreApplication::processEvents();
    EXPECT_FALSE(scene.marks->painted.isEmpty()) << "painted as it came back";
    scene.step();
    EXPECT_TRUE(scene.showsAWholeRepaint());
}

// On a screen scaled by 125 % the mark's square falls between device pixels. A step draws the mark
// in place there as well, to the pixels that painting the square the usual way gives: in the open,
// under the window's outline only what it leaves, and under a veil with the veil over it; the window
// maps the square's edges to device pixels itself.
void expectStepsBetweenDevicePixels(bool translucent)
{
    SCOPED_TRACE(translucent ? "translucent window" : "opaque window");
    for (const Veil veil : {Veil::none, Veil::rendered, Veil::flat}) {
        for (const bool cut : {false, true}) {
            if (cut && veil == Veil::rendered)
                continue;
            SCOPED_TRACE(veil == Veil::none   ? "in the open"
                         : veil == Veil::flat ? "under a flat veil"
                                              : "under a veil");
            SCOPED_TRACE(cut ? "cut by the window's outline" : "whole");
            QRect cutAway;
            Scene scene(translucent, [&](Scene& made) {
                if (veil == Veil::rendered)
                    made.cover(0.4);
                else if (veil == Veil::flat)
                    made.coverFlat();
                if (cut)
                    cutAway = cutTheMarksCorner(made);
            });
            ASSERT_TRUE(scene.settled);
            const qreal ratio = scene.window.devicePixelRatio();
            const QRectF turn =
                QRectF(scene.mark->turnRect().translated(scene.mark->mapTo(&scene.window, QPoint(0, 0))));
            const QRectF mapped(turn.topLeft() * ratio, turn.size() * ratio);
            ASSERT_NE(QRectF(mapped.toRect()), mapped) << "the square falls between device pixels";
            // A gradient painted with the whole window may round a level off here and there against
            // the square painted alone: the comparisons start from the square painted alone.
            scene.mark->repaint(scene.mark->turnRect());
            scene.forget();
            const QImage before = scene.shown();
            // The device pixels of the cut quarter, as the window maps it.
            const QRect pastTheOutline =
                QTransform::fromScale(ratio, ratio).map(QRegion(cutAway)).boundingRect();
            // A flat veil laid over from its picture may round a level off where it is painted itself.
            const auto same = [&](const QImage& one, const QImage& other) {
                return veil == Veil::flat ? sameToTheEye(one, other) : one == other;
            };
            for (int step = 0; step < 3; ++step) {
                const auto [turned, screenTurned] = scene.stepInPlace(before, pastTheOutline, step);
                scene.mark->repaint(scene.mark->turnRect());
                EXPECT_TRUE(same(turned, scene.shown()))
                    << "as the square painted the usual way, step " << step;
                EXPECT_TRUE(same(screenTurned, scene.onScreen())) << "sent to the screen, step " << step;
                scene.forget();
            }
        }
    }
}

constexpr const char* childKey = "VELQUIST_KEPT_BACKDROP_CHILD";

} // namespace

// The offscreen platform leaves a translucent window's old pixels under its next paint, so a
// translucent window is looked at on an X server, below.
TEST(KeptBackdrop, AStepDrawsTheMarkOverWhatLayUnderItAsAWholeRepaintWould)
{
    for (const Veil veil : {Veil::none, Veil::rendered, Veil::flat})
        expectStepsDrawnInPlace(false, veil);
    // What the outline leaves of the mark is drawn, and nothing past it.
    expectStepsDrawnInPlace(false, Veil::none, true);
    expectStepsDrawnInPlace(false, Veil::flat, true);
}

TEST(KeptBackdrop, AMarkThatIsCoveredCutOrPaintedInPartTurnsByTheUsualRepaint)
{
    expectUsualRepaints(false);
    expectAMoveBeforeTheDrawingIsFollowed(false);
    expectAMarkOutOfSightAsksForNothing(false);
}

TEST(KeptBackdropX11Test, ATranslucentWindowShowsAStepAsAWholeRepaintWould)
{
    test::XServer x;
    if (!x.isRunning())
        GTEST_SKIP() << "no Xvfb";
    test::TestBinaryChild child(x.display(), "KeptBackdropX11Child.*", childKey, "run");
    EXPECT_TRUE(child.finish());
}

// The window side of the test above, on Qt's X platform; does nothing unless started by it.
TEST(KeptBackdropX11Child, StepsAndRefusals)
{
    if (!std::getenv(childKey))
        GTEST_SKIP() << "run by KeptBackdropX11Test";
    for (const Veil veil : {Veil::none, Veil::rendered, Veil::flat}) {
        expectStepsDrawnInPlace(true, veil);
        expectStepsDrawnInPlace(false, veil);
    }
    expectUsualRepaints(true);
    expectAMoveBeforeTheDrawingIsFollowed(true);
    expectAMarkOutOfSightAsksForNothing(true);
}

TEST(KeptBackdropX11Test, OnAScreenScaledBy125PercentAStepShowsWhatTheUsualRepaintWould)
{
    test::XServer x;
    if (!x.isRunning())
        GTEST_SKIP() << "no Xvfb";
    test::TestBinaryChild child(x.display(), "KeptBackdropScaledChild.*", childKey, "run",
                                {{"QT_SCALE_FACTOR", "1.25"}});
    EXPECT_TRUE(child.finish());
}

// The scaled side of the test above; does nothing unless started by it.
TEST(KeptBackdropScaledChild, StepsBetweenDevicePixels)
{
    if (!std::getenv(childKey))
        GTEST_SKIP() << "run by KeptBackdropX11Test";
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.25);
    expectStepsBetweenDevicePixels(false);
    expectStepsBetweenDevicePixels(true);
}

TEST(KeptBackdrop, APictureTakenOfTheWindowLeavesWhatIsKeptForTheScreen)
{
    Scene scene(false);
    ASSERT_TRUE(scene.settled);
    // The picture paints the mark into itself, not into the window.
    (void)scene.window.grab();
    scene.forget();
    scene.step();
    EXPECT_TRUE(scene.marks->painted.isEmpty());
    EXPECT_TRUE(scene.showsAWholeRepaint());
}
