/*
 * Tests the panel's style kit: how the capsule buttons take clicks and what they paint, focus and
 * menu looks of panel controls, the mix-toward-black colour helper, the sheet backdrop, pill
 * sizing, and the glyph catalogue with its kept shapes. Widgets are painted off screen by `render`
 * onto a known backdrop and then sampled pixel by pixel, while clicks go through QTest and are
 * counted with QSignalSpy. The focus test shows a real window and waits for it to become active,
 * so it needs a windowing platform that can activate windows.
 */
#include "UI/Kit/AuroraSheet.h"
#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/Glyph.h"
#include "UI/Kit/MetaPill.h"
#include "UI/Kit/OptionRowButton.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/PrimaryCapsule.h"
#include "UI/Kit/SecondaryCapsule.h"
#include "UI/Kit/SplitCapsule.h"

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace velquist {
namespace {

// Paints the widget at its size hint, or at 40x20 when the hint is invalid. Passing only
// DrawChildren leaves out DrawWindowBackground, so the widget's own window background is not drawn
// and the black fill stays behind any translucent parts.
QImage render(QWidget& widget)
{
    widget.resize(widget.sizeHint().isValid() ? widget.sizeHint() : QSize(40, 20));
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// The brightest pixel of the image, by lightness: where a light label is drawn.
QColor brightest(const QImage& image)
{
    // Starting from black means an all-black image gives black back; the strict comparison keeps
    // the first pixel found among equally light ones.
    QColor best = Qt::black;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.lightness() > best.lightness())
                best = colour;
        }
    return best;
}

TEST(StyleKit, SecondaryCapsuleDimsAndIgnoresPressesWhenDisabled)
{
    struct Case
    {
        bool enabled;
        int expectedClicks;
        double labelOpacity;
    };
    // The enabled capsule must emit one click and draw its label at 0.85 opacity; the disabled one
    // must emit none and dim the label to 0.4.
    for (const Case& c : {Case{true, 1, 0.85}, Case{false, 0, 0.4}}) {
        SCOPED_TRACE(c.enabled);
        SecondaryCapsule capsule("Deny", "xmark", c.enabled);
        capsule.resize(capsule.sizeHint());
        QSignalSpy clicks(&capsule, &QAbstractButton::clicked);
        QTest::mouseClick(&capsule, Qt::LeftButton);
        EXPECT_EQ(clicks.count(), c.expectedClicks);
        // The label over black: its brightest pixel carries the label's opacity (plus the fill's).
        const double lightness = brightest(render(capsule)).lightnessF();
        // Expected lightness for the enabled case is 0.85 + 0.08 * 0.15 = 0.862, and for the
        // disabled case 0.4 + 0.08 * 0.6 = 0.448, each within 0.08.
        EXPECT_NEAR(lightness, c.labelOpacity + 0.08 * (1 - c.labelOpacity), 0.08);
    }
}

TEST(StyleKit, PrimaryCapsuleDrawsDarkLabelOfTheSignalsHue)
{
    const QColor green = Palette::rgb(0.2, 0.8, 0.35);
    PrimaryCapsule capsule("Allow", "checkmark", green);
    QSignalSpy clicks(&capsule, &QAbstractButton::clicked);
    capsule.resize(capsule.sizeHint());
    QTest::mouseClick(&capsule, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);

    const QImage image = render(capsule);
    // Row 2 at the middle lies above the label, so only the fill is sampled; rgb() drops alpha
    // from the comparison.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 2).rgb(), green.rgb())
        << "the capsule is filled with the signal";

    // Mixing 0.86 of the way to black must keep the hue within 0.05 yet bring lightness under 0.2,
    // and stay opaque.
    const QColor label = AuroraStyle::mixTowardBlack(green, 0.86);
    EXPECT_LT(label.lightnessF(), 0.2);
    EXPECT_NEAR(label.hueF(), green.hueF(), 0.05);
    EXPECT_EQ(label.alphaF(), 1.0);
}

TEST(StyleKit, PanelControlsTakeNoFocusAndItsMenusAreDark)
{
    QWidget panel;
    auto* capsule = new SplitCapsule(
        QStringLiteral("Allow"), Palette::systemOrange(), [] {},
        {{QStringLiteral("Allow for this session"), [] {}}}, {}, &panel);
    auto* row = new OptionRowButton(1, QStringLiteral("Yes"), {}, false, false, &panel);
    row->move(0, 40);
    panel.resize(300, 120);
    panel.show();
    panel.activateWindow();
    // The window must be active before the clicks, otherwise no button could take focus and the
    // focus checks would pass whatever the buttons' policy is.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    // The cast gives the initializer list a single element type, since the row is a different
    // button class.
    for (QAbstractButton* button : {capsule->mainButton(), static_cast<QAbstractButton*>(row)}) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(button->hasFocus()) << "a click leaves no focus rectangle behind";
    }
    EXPECT_EQ(capsule->menuButton()->focusPolicy(), Qt::NoFocus);

    QMenu& menu = *capsule->menu();
    // The menu is popped up so that grab() paints it as shown, then hidden so it does not outlive
    // the test.
    menu.popup(QPoint(0, 0));
    const QImage shown = menu.grab().toImage();
    menu.hide();
    EXPECT_LT(shown.pixelColor(shown.width() / 2, shown.height() - 3).lightness(), 60)
        << "dark, as the panel";
    // Either way of cutting the corner passes: a transparent corner pixel, or a window mask that
    // leaves the corner out.
    EXPECT_EQ(shown.pixelColor(0, 0).alpha() == 0 || !menu.mask().contains(QPoint(0, 0)), true)
        << "the corner is cut round";
}

TEST(StyleKit, MixTowardBlackEnds)
{
    const QColor orange = Palette::systemOrange();
    // A full mix must give exact black; no mix must give the colour back within 0.01 per channel,
    // allowing for float rounding.
    EXPECT_EQ(AuroraStyle::mixTowardBlack(orange, 1.0), QColor(Qt::black));
    const QColor same = AuroraStyle::mixTowardBlack(orange, 0.0);
    EXPECT_NEAR(same.redF(), orange.redF(), 0.01);
    EXPECT_NEAR(same.greenF(), orange.greenF(), 0.01);
    EXPECT_NEAR(same.blueF(), orange.blueF(), 0.01);
}

TEST(StyleKit, SheetDrawsItsBackdropBehindAnyContent)
{
    AuroraSheet sheet;
    sheet.resize(30, 20);
    QImage image(sheet.size(), QImage::Format_ARGB32_Premultiplied);
    // The white fill makes any unpainted pixel show, so matching the sheet colour at two opposite
    // corners shows the backdrop covers the whole widget.
    image.fill(Qt::white);
    sheet.render(&image);
    EXPECT_EQ(image.pixelColor(0, 0).rgb(), Palette::sheet().rgb());
    EXPECT_EQ(image.pixelColor(29, 19).rgb(), Palette::sheet().rgb());
}

TEST(StyleKit, MetaPillTakesNoInputAndFitsItsText)
{
    MetaPill shortPill("plan", Palette::pillFill(), Palette::pillText());
    // A longer text must give a wider pill while the height stays the same.
    MetaPill longPill("claude-sonnet-4", Palette::pillFill(), Palette::pillText());
    EXPECT_TRUE(shortPill.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_LT(shortPill.sizeHint().width(), longPill.sizeHint().width());
    EXPECT_EQ(shortPill.sizeHint().height(), longPill.sizeHint().height());
}

TEST(StyleKit, EveryNamedGlyphDrawsInsideItsBox)
{
    // The symbols the panel's views name.
    const QStringList used = {"checkmark",
                              "xmark",
                              "chevron.down",
                              "chevron.right",
                              "arrow.right",
                              "arrow.up",
                              "arrow.right.circle",
                              "arrow.right.circle.fill",
                              "checkmark.circle",
                              "checkmark.circle.fill",
                              "checkmark.shield.fill",
                              "moon.fill",
                              "paperplane.fill",
                              "eye.fill",
                              "eye.slash",
                              "eye.slash.fill",
                              "exclamationmark.triangle",
                              "exclamationmark.triangle.fill",
                              "pencil",
                              "trash",
                              "play.circle",
                              "gearshape.fill"};
    // Every name the views use must exist; then each name in the catalogue drawn at size 12 must
    // be non-empty and fit a 14-square box starting at -1, one unit of slack on each side.
    for (const QString& name : used)
        EXPECT_TRUE(Glyph::exists(name)) << name.toStdString();
    for (const QString& name : Glyph::names()) {
        SCOPED_TRACE(name.toStdString());
        const QRectF bounds = Glyph::path(name, 12).boundingRect();
        EXPECT_FALSE(bounds.isEmpty());
        EXPECT_TRUE(QRectF(-1, -1, 14, 14).contains(bounds));
    }
    // An unknown name is reported missing and yields an empty path rather than any shape.
    EXPECT_FALSE(Glyph::exists("no.such.glyph"));
    EXPECT_TRUE(Glyph::path("no.such.glyph", 12).isEmpty());
}

// Shapes are kept once built: asking again gives the same shape, and another size, weight or name
// gives its own.
TEST(StyleKit, AKeptGlyphIsTheOneAskedFor)
{
    const QPainterPath bold = Glyph::path("checkmark", 12);
    EXPECT_EQ(Glyph::path("checkmark", 12), bold);
    // The call without the third argument differs from the one passing false, so the weight is
    // part of what is kept.
    const QPainterPath thin = Glyph::path("checkmark", 12, false);
    EXPECT_NE(thin, bold);
    EXPECT_EQ(Glyph::path("checkmark", 12, false), thin);
    const QRectF larger = Glyph::path("checkmark", 24).boundingRect();
    // At size 24 the width must double within 0.5, showing the size is part of what is kept rather
    // than the size 12 shape being reused.
    EXPECT_NEAR(larger.width(), 2 * bold.boundingRect().width(), 0.5);
    EXPECT_NE(Glyph::path("xmark", 12), bold);
}

TEST(StyleKit, FilledGlyphLetsTheBackdropShowThroughItsMark)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    Glyph::paint(painter, QRectF(0, 0, 40, 40), "checkmark.circle.fill", Qt::white);
    painter.end();
    // The circle is white at its edge and the check's stroke is cut out near its centre.
    EXPECT_EQ(image.pixelColor(20, 4), QColor(Qt::white));
    // A point on the check, given as fractions of the box and scaled by 0.55 about the centre,
    // maps to x = 20 + (-0.1)(22) = 17.8 and y = 20 + 0.3(22) = 26.6, truncated to (17, 26); the
    // black there shows the backdrop through the mark.
    EXPECT_EQ(
        image.pixelColor(int(40 * 0.5 + (0.4 - 0.5) * 0.55 * 40), int(40 * 0.5 + (0.8 - 0.5) * 0.55 * 40)),
        QColor(Qt::black));
}

} // namespace
} // namespace velquist
