/*
 * Shows how much of a context window is used, as a small gauge ring followed by a percent label,
 * with a tooltip giving compact token and limit counts. One fraction, tokens over limit, drives
 * the arc, the ring colour and the text colour.
 */
#include "UI/ContextIndicator.h"

#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/GaugeRing.h"
#include "UI/Kit/Palette.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velquist {
namespace {
QFont textFont()
{
    return AuroraStyle::font(ContextIndicator::kTextPoints, QFont::Medium);
}
QString label(const ContextUsage& usage)
{
    return QString::fromStdString(usage.percentLabel());
}
} // namespace

ContextIndicator::ContextIndicator(const ContextUsage& usage, QWidget* parent)
    : QWidget(parent), m_usage(usage)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(tooltip(usage));
}

void ContextIndicator::setUsage(const ContextUsage& usage)
{
    if (usage == m_usage)
        return;
    m_usage = usage;
    setToolTip(tooltip(usage));
    updateGeometry();
    update();
}

double ContextIndicator::fraction(const ContextUsage& usage)
{
    // A limit below 1 gives 0 instead of dividing by zero; 140000 tokens of 200000 gives 0.7.
    return usage.limit < 1 ? 0.0 : double(usage.tokens) / double(usage.limit);
}

QColor ContextIndicator::gaugeColour(const ContextUsage& usage)
{
    const double f = fraction(usage);
    // Green below 0.7, amber from 0.7 up to 0.9, red from 0.9 up; exactly 0.7 is amber, and a
    // missing limit is always green.
    if (usage.limit < 1 || f < 0.7)
        return Palette::gaugeGreen();
    return f < 0.9 ? Palette::gaugeAmber() : Palette::gaugeRed();
}

double ContextIndicator::arcFraction(const ContextUsage& usage)
{
    return GaugeRing::arcFraction(usage.limit >= 1 ? fraction(usage) : 0.0);
}

QColor ContextIndicator::textColour(const ContextUsage& usage)
{
    // The label takes the gauge colour only at amber or red; below that it stays faint.
    if (usage.limit >= 1 && fraction(usage) >= 0.7)
        return gaugeColour(usage);
    return Palette::textFaint();
}

QString ContextIndicator::tooltip(const ContextUsage& usage)
{
    return QStringLiteral("Context: %1 / %2")
        .arg(QString::fromStdString(ContextUsage::compact(usage.tokens)),
             QString::fromStdString(ContextUsage::compact(usage.limit)));
}

QSize ContextIndicator::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    // Width is the ring, the spacing and the label's advance; height is the taller of the ring and
    // a text line, each rounded up.
    return QSize(int(std::ceil(kRingSize + kSpacing + metrics.horizontalAdvance(label(m_usage)))),
                 int(std::ceil(std::max(kRingSize, metrics.height()))));
}

void ContextIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The ring is centred vertically and the label fills the width left of it.
    const QRectF ring(0, (height() - kRingSize) / 2, kRingSize, kRingSize);
    GaugeRing::paint(painter, ring, arcFraction(m_usage), gaugeColour(m_usage));
    painter.setFont(textFont());
    painter.setPen(textColour(m_usage));
    painter.drawText(QRectF(kRingSize + kSpacing, 0, width() - kRingSize - kSpacing, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label(m_usage));
}

} // namespace velquist
