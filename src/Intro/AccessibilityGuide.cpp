/*
 * Draws the Linux window-access guide as a rounded box: a breadcrumb line (gear, "Log-in screen",
 * chevron, "Session") above one row holding a window icon, the session name and a mark at the
 * right edge. sizeHint adds up the same widths that paintEvent steps through, so the two must
 * change together, and the constructor fixes the widget's height from it. The mark is a filled
 * check in live()'s colour when access is granted, and otherwise a ring around a dot.
 */
#include "Intro/AccessibilityGuide.h"

#include "Intro/IntroStyle.h"
#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/Glyph.h"
#include "UI/Kit/Palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace velquist {
namespace {

// kPadding insets everything from the box's edges; kSpacing separates the crumb line from the row
// and the icon from the name.
constexpr qreal kPadding = 12;
constexpr qreal kSpacing = 9;
constexpr qreal kRadius = 13;
constexpr qreal kIcon = 20;
// Used only by sizeHint, as the least room between the name and the mark; paint places the mark
// from the right edge instead.
constexpr qreal kMinimumGap = 12;

QFont crumbFont()
{
    return AuroraStyle::font(10.5, QFont::Medium);
}
QFont nameFont()
{
    return AuroraStyle::font(12.5, QFont::Medium);
}
// Where a Linux user gets window access: the session chosen on the log-in screen.
QString name()
{
    return QStringLiteral("X11 with a window manager");
}
const QString& first()
{
    static const QString text = QStringLiteral("Log-in screen");
    return text;
}
const QString& second()
{
    static const QString text = QStringLiteral("Session");
    return text;
}

// Rounded up so size and paint agree on whole pixels: a font height of 13.4 gives 14.
qreal crumbHeight()
{
    return std::ceil(QFontMetricsF(crumbFont()).height());
}

} // namespace

AccessibilityGuide::AccessibilityGuide(bool granted, QWidget* parent) : QWidget(parent), m_granted(granted)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(granted ? QStringLiteral("Log-in screen, Session: X11 with a window manager, in use.")
                              : QStringLiteral("Log-in screen, Session: choose X11 with a window manager."));
    // Only the height is fixed; the width is left to the layout.
    setFixedHeight(sizeHint().height());
}

QColor AccessibilityGuide::live()
{
    return Palette::guideSwitchOn();
}

QSize AccessibilityGuide::sizeHint() const
{
    const QFontMetricsF crumb(crumbFont());
    // Mirrors paintEvent's steps: 9-point gear, 5 gap, first label, 5 gap, 7-point chevron, 5 gap,
    // second label. Labels 70 and 42 wide give 9+5+70+5+7+5+42 = 143.
    const qreal crumbWidth =
        9 + 5 + crumb.horizontalAdvance(first()) + 5 + 7 + 5 + crumb.horizontalAdvance(second());
    const qreal rowWidth =
        kIcon + kSpacing + QFontMetricsF(nameFont()).horizontalAdvance(name()) + kMinimumGap + kIcon;
    const qreal height = kPadding + crumbHeight() + kSpacing + kIcon + kPadding;
    // The wider of the two lines plus padding on both sides, rounded up: a 190-wide row gives 214.
    return QSize(int(std::ceil(std::max(crumbWidth, rowWidth) + 2 * kPadding)), int(std::ceil(height)));
}

void AccessibilityGuide::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath outline;
    outline.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(outline, Palette::guideFill());
    painter.setPen(QPen(Palette::guideStroke(), 1));
    // The 1-point stroke is drawn on a rect inset by half a point, so it falls inside the filled
    // shape.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);

    // Breadcrumb.
    const QColor crumbColour = Palette::guideCrumb();
    const QFontMetricsF crumb(crumbFont());
    const qreal crumbTop = kPadding;
    const qreal crumbMid = crumbTop + crumbHeight() / 2;
    qreal x = kPadding;
    // The 9-point gear is centred on the crumb line's middle, hence its top at mid minus 4.5.
    Glyph::paint(painter, QRectF(x, crumbMid - 4.5, 9, 9), QStringLiteral("gearshape.fill"), crumbColour);
    x += 9 + 5;
    painter.setFont(crumbFont());
    painter.setPen(crumbColour);
    // One point wider than the advance, so fractional widths don't clip the label.
    painter.drawText(QRectF(x, crumbTop, crumb.horizontalAdvance(first()) + 1, crumbHeight()),
                     Qt::AlignVCenter, first());
    x += crumb.horizontalAdvance(first()) + 5;
    Glyph::paint(painter, QRectF(x, crumbMid - 3.5, 7, 7), QStringLiteral("chevron.right"), crumbColour);
    x += 7 + 5;
    painter.setPen(crumbColour);
    painter.drawText(QRectF(x, crumbTop, crumb.horizontalAdvance(second()) + 1, crumbHeight()),
                     Qt::AlignVCenter, second());

    // The row: icon, name, switch.
    const qreal rowTop = crumbTop + crumbHeight() + kSpacing;
    // The row: the session as a log-in screen lists it, with the mark of the one to choose.
    const QRectF icon(kPadding, rowTop, kIcon, kIcon);
    painter.setPen(QPen(Palette::guideIcon(), 1.4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(icon.adjusted(1, 3, -1, -3), 3, 3);
    painter.drawLine(QPointF(icon.left() + 1, icon.top() + 7), QPointF(icon.right() - 1, icon.top() + 7));
    painter.setFont(nameFont());
    painter.setPen(Palette::guideName());
    painter.drawText(QRectF(icon.right() + kSpacing, rowTop, box.width(), kIcon), Qt::AlignVCenter, name());

    // The mark is placed from the right edge, whatever the name's width.
    const QRectF mark(box.right() - kPadding - kIcon, rowTop, kIcon, kIcon);
    if (m_granted) {
        Glyph::paint(painter, mark, QStringLiteral("checkmark.circle.fill"), live());
    } else {
        painter.setPen(QPen(live(), 1.6));
        painter.setBrush(Qt::NoBrush);
        // Ring inset 2 (16 across), with a solid dot inset 6.5 (7 across) inside it.
        painter.drawEllipse(mark.adjusted(2, 2, -2, -2));
        painter.setPen(Qt::NoPen);
        painter.setBrush(live());
        painter.drawEllipse(mark.adjusted(6.5, 6.5, -6.5, -6.5));
    }
}

} // namespace velquist
