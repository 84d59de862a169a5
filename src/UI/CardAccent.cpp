/*
 * Paints a card's accent around a rounded rectangle: a glow of fading rings outside it, a faint
 * tint fill, a neutral 1 pt outline, and a coloured outline on top. Each coloured part scales its
 * opacity by a breathing level shared by all cards through a fixed epoch. Without an accent colour
 * only the neutral outline is drawn. Callers paint `paintBehind` under the card content and
 * `paintOutline` over it.
 */
#include "UI/CardAccent.h"

#include "UI/Kit/Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace velquist {

namespace {

// 1 January 2001 UTC, the epoch of the breathing phase.
constexpr std::int64_t kReferenceDateUnixSeconds = 978307200;

// Scales the colour's existing alpha rather than replacing it, clamped to 0–1.
QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    return colour;
}

QPainterPath cardShape(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A 1 pt line drawn inside the shape's bounds.
void strokeInside(QPainter& painter, const QRectF& card, const QColor& colour)
{
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    // The rectangle is inset by half a pixel, so the corner radius shrinks to match. A 1 pt pen
    // centred on that path stays inside the card's bounds.
    const qreal r = CardAccent::kCornerRadius - 0.5;
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

} // namespace

double CardAccent::breathingLevel(Clock::WallTime now)
{
    using namespace std::chrono;
    const double t = duration<double>(now.time_since_epoch()).count() - double(kReferenceDateUnixSeconds);
    // fmod keeps the sign of `t`, so times before 2001 get a negative phase, which is wrapped into
    // the period.
    double phase = std::fmod(t, kBreathPeriodSeconds);
    if (phase < 0)
        phase += kBreathPeriodSeconds;
    // The level runs from 0.5 to 1.0. At phase 0 the cosine is 1, giving 0.5; at half the period
    // it is -1, giving 0.5 + 0.25 × 2 = 1.0.
    return 0.5 + 0.25 * (1.0 - std::cos(2.0 * std::numbers::pi * phase / kBreathPeriodSeconds));
}

void CardAccent::paintBehind(QPainter& painter, const QRectF& card, double level) const
{
    // The glow is drawn before the tint, so the tint overlays the glow's inner edge.
    paintGlow(painter, card, level);
    paintTint(painter, card, level);
}

void CardAccent::paintOutline(QPainter& painter, const QRectF& card, double level) const
{
    paintPlainOutline(painter, card);
    // The coloured line is drawn over the neutral one, which still shows where the colour is
    // faint.
    paintColourOutline(painter, card, level);
}

void CardAccent::paintGlow(QPainter& painter, const QRectF& card, double level) const
{
    if (!color)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The glow: rings fading outward to the glow radius, a shadow centred on the card.
    const QColor glow = withOpacity(*color, level * 0.18);
    constexpr int kRings = 8;
    painter.setBrush(Qt::NoBrush);
    // Rings are drawn from the outermost inward. The falloff is (1 − 7/8)² = 1/64 for ring 8 and 1
    // for ring 1, so the ring nearest the card is strongest.
    for (int i = kRings; i >= 1; --i) {
        const qreal spread = kGlowRadius * i / kRings;
        const double falloff = std::pow(1.0 - double(i - 1) / kRings, 2.0);
        // Each pen is half a pixel wider than the spacing between rings, so neighbouring rings
        // overlap with no gaps.
        painter.setPen(QPen(withOpacity(glow, falloff * 0.55), kGlowRadius / kRings + 0.5));
        const QRectF ring = card.adjusted(-spread, -spread, spread, spread);
        // The corner radius grows with the spread, keeping each ring parallel to the card's
        // rounded outline.
        painter.drawRoundedRect(ring, kCornerRadius + spread, kCornerRadius + spread);
    }
    painter.restore();
}

void CardAccent::paintTint(QPainter& painter, const QRectF& card, double level) const
{
    if (!color)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(*color, level * 0.05));
    painter.drawPath(cardShape(card, kCornerRadius));
    painter.restore();
}

void CardAccent::paintPlainOutline(QPainter& painter, const QRectF& card)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    strokeInside(painter, card, Palette::cardStroke());
    painter.restore();
}

void CardAccent::paintColourOutline(QPainter& painter, const QRectF& card, double level) const
{
    if (!color)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    strokeInside(painter, card, withOpacity(*color, level * 0.42));
    painter.restore();
}

} // namespace velquist
