/*
 * Tests that the notch panel has a recording shaper type its window as a dock and limit drawing to
 * its outline when the shaper reports translucency, and that it is cut by Qt's own mask when it
 * does not. Outline changes are gathered: several setNotchOutline calls within one turn of the
 * event loop give one visible-region request, sent once processEvents runs.
 */
#include "Windows/NotchPanel.h"

#include "support/RecordingPanelShaper.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace velquist;

namespace {

QPainterPath bar(qreal width)
{
    QPainterPath path;
    // A 32-tall bar with 8-pixel corners, centred in the 840-wide panel: a width of 200 runs from
    // x 320 to 520.
    path.addRoundedRect(QRectF((840 - width) / 2, 0, width, 32), 8, 8);
    return path;
}

} // namespace

TEST(NotchPanelTest, UnderACompositorThePanelIsADockDrawnOnlyWithinItsOutlineOncePerTurn)
{
    test::RecordingPanelShaper shaper;
    shaper.translucent = true;
    NotchPanel panel(shaper);
    panel.setGeometry(0, 0, 840, 600);
    panel.show();
    const QWindow* window = panel.windowHandle();
    EXPECT_EQ(shaper.docks, std::vector<const QWindow*>{window}) << "typed before the server maps it";
    panel.setAllowsKeyForTextEntry(true);
    EXPECT_EQ(shaper.docks.size(), 2u) << "typed again after Qt wrote the type from the new flags";

    // Frames of an animation within one turn of the event loop: one request, for the last of them.
    QCoreApplication::processEvents();
    const int before = shaper.visibleCalls;
    for (const qreal width : {200.0, 220.0, 240.0})
        panel.setNotchOutline(bar(width));
    EXPECT_EQ(shaper.visibleCalls, before) << "nothing sent before the turn ends";
    QCoreApplication::processEvents();
    EXPECT_EQ(shaper.visibleCalls, before + 1);
    const QRegion drawn = shaper.visible.at(window);
    EXPECT_TRUE(drawn.contains(panel.inputRegion().boundingRect())) << "the outline is drawn";
    // The outline's bounds grown by one pixel on each side, then clipped to the panel, since a bar
    // at y 0 cannot reach above the top.
    EXPECT_EQ(drawn.boundingRect(),
              panel.inputRegion().boundingRect().adjusted(-1, -1, 1, 1).intersected(panel.rect()))
        << "and a pixel of smoothed edge around it, nothing more";
    EXPECT_EQ(drawn, panel.visibleRegion());

    // The same outline again sends nothing; a bar hidden while idle draws nothing at all.
    panel.setNotchOutline(bar(240));
    QCoreApplication::processEvents();
    EXPECT_EQ(shaper.visibleCalls, before + 1);
    // An empty outline stands for the hidden idle bar.
    panel.setNotchOutline({});
    QCoreApplication::processEvents();
    EXPECT_TRUE(shaper.visible.at(window).isEmpty());
}

TEST(NotchPanelTest, WithoutACompositorThePanelIsCutByQtAlone)
{
    test::RecordingPanelShaper shaper;
    NotchPanel panel(shaper);
    panel.setGeometry(0, 0, 840, 600);
    panel.show();
    panel.setNotchOutline(bar(200));
    QCoreApplication::processEvents();
    // The shaper is not translucent by default, so no visible-region request is made and the mask
    // alone equals the input region.
    EXPECT_EQ(shaper.visibleCalls, 0);
    EXPECT_EQ(panel.mask(), panel.inputRegion());
}
