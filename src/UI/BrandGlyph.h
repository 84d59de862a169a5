#pragma once

#include <QColor>
#include <QPainterPath>
#include <QString>

class QPainter;

namespace velquist {

// The agents' marks: single-colour shapes of our own, one per brand name ("brand-claude",
// "brand-codex", "brand-cursor", "brand-gemini", "brand-qwen", "brand-opencode", "brand-unknown"),
// tinted by whoever draws them.
namespace BrandGlyph {

bool exists(const QString& asset);
// The mark as a fill path in a square of `side` at the origin; empty for an unknown name.
QPainterPath path(const QString& asset, qreal side);
// How far from the square's centre the mark reaches at most, as a share of `side`, whichever way
// it is turned: a bound on every point of its outline. Zero for an unknown name.
qreal reach(const QString& asset);

} // namespace BrandGlyph
} // namespace velquist
