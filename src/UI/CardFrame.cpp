#include "UI/CardFrame.h"

#include "UI/Kit/Palette.h"
#include "UI/Kit/ShownPart.h"
#include "UI/Kit/StretchedPicture.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>

#include <cmath>
#include <functional>

namespace velquist {

CardFrame::CardFrame(ViewTicker& ticker, QWidget* parent) : QWidget(parent), m_ticker(ticker)
{
    setContentsMargins(kGlowMargin + kPaddingX, kGlowMargin + kPaddingY, kGlowMargin + kPaddingX,
                       kGlowMargin + kPaddingY);
}

void CardFrame::setAccent(const CardAccent& accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    updateAnimation();
    update();
}

QRectF CardFrame::cardRect() const
{
    return QRectF(rect()).adjusted(kGlowMargin, kGlowMargin, -kGlowMargin, -kGlowMargin);
}

QRegion CardFrame::accentRegion() const
{
    if (m_accentRegionSize == size())
        return m_accentRegion;
    // The outline is a 1 pt line along the card's edge: a band a little wider than that along the
    // straight sides, and in the corners a staircase following the curve, leave the card's content
    // out of every breath. Few rectangles, so the screen takes few copies.
    constexpr int kBand = 2;
    constexpr int kStair = 2;
    const QRect card = cardRect().toAlignedRect();
    const int radius = int(std::ceil(CardAccent::kCornerRadius));
    const double inner = CardAccent::kCornerRadius - 3; // inside the stroke and its antialiasing
    QRegion band = QRegion(rect()).subtracted(QRegion(card.adjusted(kBand, kBand, -kBand, -kBand)));
    for (int y = kBand; y < radius; y += kStair) {
        // The row's widest reach into the card is at its edge nearest the card's edge.
        const double fromCentre = CardAccent::kCornerRadius - y;
        const double reach = fromCentre >= inner ? CardAccent::kCornerRadius
                                                 : CardAccent::kCornerRadius -
                                                       std::sqrt(inner * inner - fromCentre * fromCentre);
        const int width = std::min(radius, int(std::ceil(reach)) + 1);
        band += QRect(card.left(), card.top() + y, width, kStair);
        band += QRect(card.right() + 1 - width, card.top() + y, width, kStair);
        band += QRect(card.left(), card.bottom() + 1 - y - kStair, width, kStair);
        band += QRect(card.right() + 1 - width, card.bottom() + 1 - y - kStair, width, kStair);
    }
    m_accentRegion = band;
    m_accentRegionSize = size();
    return m_accentRegion;
}

namespace {

// The name a card's layer goes by in the application's picture cache: everything it is drawn from.
QString pictureKey(const char* layer, QSize size, qreal ratio, const CardAccent& accent)
{
    return QStringLiteral("card.%1/%2x%3@%4/%5.%6.%7/%8.%9")
        .arg(QLatin1String(layer))
        .arg(size.width())
        .arg(size.height())
        .arg(ratio)
        .arg(accent.color ? accent.color->rgba() : 0u, 0, 16)
        .arg(accent.color ? 1 : 0)
        .arg(accent.breathes ? 1 : 0)
        .arg(Palette::cardFill().rgba(), 0, 16)
        .arg(Palette::cardStroke().rgba(), 0, 16);
}

} // namespace

void CardFrame::renderLayers()
{
    const qreal ratio = devicePixelRatioF();
    if (m_layers.size == size() && m_layers.pixelRatio == ratio && m_layers.accent == m_accent &&
        !m_layers.body.isNull())
        return;
    // Cards of one size and accent look alike to the pixel: their layers are drawn once and shared
    // through Qt's bounded picture cache, so a card coming into view, or the panel opening again,
    // finds them drawn. Every layer follows the card's rounded outline, alike all along its sides,
    // so a card of a new size costs the drawing of a small piece, and that piece is all that is kept.
    constexpr int kCornerReach = kGlowMargin + int(std::ceil(CardAccent::kCornerRadius));
    const auto layer = [&](const char* name, const std::function<void(QPainter&, const QRectF&)>& paint) {
        const QString key = pictureKey(name, size(), ratio, m_accent);
        QPixmap piece;
        if (QPixmapCache::find(key, &piece)) {
            StretchedPicture found(size(), kCornerReach, piece);
            if (!found.isNull())
                return found;
        }
        StretchedPicture picture(size(), ratio, kCornerReach, [&](QPainter& painter, QSize drawn) {
            painter.setRenderHint(QPainter::Antialiasing);
            const QRect area(QPoint(), drawn);
            const QRectF card = QRectF(area).adjusted(kGlowMargin, kGlowMargin, -kGlowMargin, -kGlowMargin);
            paint(painter, card);
        });
        QPixmapCache::insert(key, picture.piece());
        return picture;
    };
    m_layers = Layers{size(), ratio, m_accent, {}, {}, {}};
    if (m_accent.color) {
        m_layers.glow = layer(
            "glow", [&](QPainter& painter, const QRectF& card) { m_accent.paintGlow(painter, card, 1.0); });
        m_layers.outline = layer("outline", [&](QPainter& painter, const QRectF& card) {
            m_accent.paintColourOutline(painter, card, 1.0);
        });
    }
    m_layers.body = layer("body", [&](QPainter& painter, const QRectF& card) {
        m_accent.paintTint(painter, card, m_accent.steadyTintLevel());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::cardFill());
        painter.drawRoundedRect(card, CardAccent::kCornerRadius, CardAccent::kCornerRadius);
        CardAccent::paintPlainOutline(painter, card);
    });
}

void CardFrame::paintEvent(QPaintEvent* event)
{
    if (width() <= 0 || height() <= 0)
        return;
    renderLayers();
    QPainter painter(this);
    // The accent's light is linear in its level, so its full-level layers painted at the level's
    // opacity show what drawing it at that level would.
    const double level = m_accent.level(m_ticker.clock().now());
    m_drawnLevel = level;
    const QRegion& region = event->region();
    if (!m_layers.glow.isNull()) {
        painter.setOpacity(level);
        m_layers.glow.draw(painter, region);
    }
    painter.setOpacity(1);
    m_layers.body.draw(painter, region);
    if (!m_layers.outline.isNull()) {
        painter.setOpacity(level);
        m_layers.outline.draw(painter, region);
    }
}

void CardFrame::showEvent(QShowEvent*)
{
    updateAnimation();
}

void CardFrame::hideEvent(QHideEvent*)
{
    m_subscription.reset();
    // A hidden card holds no pictures of its own: what a collapsed panel keeps of its cards is the
    // bounded picture cache.
    dropPictures();
}

void CardFrame::dropPictures()
{
    m_layers = Layers{};
}

void CardFrame::onStep()
{
    if (m_accent.level(m_ticker.clock().now()) == m_drawnLevel)
        return;
    // Only what shows of the accent: none of a card scrolled out of the list.
    const QRegion shown = accentRegion() & shownPart(*this, rect());
    if (!shown.isEmpty())
        update(shown);
}

void CardFrame::updateAnimation()
{
    const bool wanted = m_accent.breathes && m_accent.color && isVisible();
    if (!wanted) {
        m_subscription.reset();
    } else if (!m_subscription.isActive()) {
        m_subscription = m_ticker.subscribe(ViewTicker::Period::step, [this] { onStep(); });
    }
}

} // namespace velquist
