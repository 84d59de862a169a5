/*
 * Draws an agent icon with an optional coloured status pip at its top-right corner, and sizes the
 * widget to hold both. The icon is moved down by the negated vertical pip offset, so the pip's top
 * (icon top plus that offset) lands on the widget's top edge. paintContent paints the icon, then
 * the pip: straight through StatusPip when the painter has no device or scales or rotates,
 * otherwise from a cached pixmap. That pixmap is built for the device's pixel ratio and for where
 * the pip falls within a device pixel, and is rebuilt only when the ratio, the colour or that
 * fraction changes.
 */
#include "UI/SessionMark.h"

#include "UI/Kit/Palette.h"
#include "UI/Kit/PixelPlace.h"
#include "UI/Kit/StatusPip.h"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace velquist {

QPointF SessionMark::iconOrigin()
{
    return {0, -StatusPip::kOffset.y()};
}

QRectF SessionMark::pipRect()
{
    // Aligned to the icon's top-right corner, then moved by the pip's own offset.
    const qreal outer = StatusPip::outerSize(kPipSize);
    // The icon's right edge is x = kIconSize (20); the pip's right edge sits there before the x
    // offset is added.
    const QPointF corner = iconOrigin() + QPointF(kIconSize, 0);
    return QRectF(corner.x() - outer + StatusPip::kOffset.x(), corner.y() + StatusPip::kOffset.y(), outer,
                  outer);
}

SessionMark::SessionMark(AgentKind kind, std::optional<QColor> pip, bool isSpinning, QWidget* parent,
                         ViewTicker* ticker)
    : AgentIcon(kind, kIconSize, isSpinning, parent, ticker), m_pip(pip)
{
}

void SessionMark::setPip(std::optional<QColor> pip)
{
    if (pip == m_pip)
        return;
    m_pip = pip;
    update();
}

QSize SessionMark::sizeHint() const
{
    // Only right and bottom are rounded up: the size is measured from the widget's origin, so
    // anything the union reaches left of or above 0 adds nothing.
    const QRectF bounds = QRectF(iconOrigin(), QSizeF(kIconSize, kIconSize)).united(pipRect());
    return QSize(int(std::ceil(bounds.right())), int(std::ceil(bounds.bottom())));
}

QRectF SessionMark::iconBox() const
{
    return QRectF(iconOrigin(), QSizeF(kIconSize, kIconSize));
}

const QPixmap& SessionMark::pipPicture(qreal ratio, const QPointF& fraction) const
{
    // Cache key: pixel ratio, colour and sub-pixel fraction; any change redraws the pixmap. m_pip
    // must hold a value here, which paintContent checks before calling.
    if (m_pipPicture.isNull() || m_pipPicture.devicePixelRatio() != ratio || m_pipPictureColour != *m_pip ||
        m_pipPictureFraction != fraction) {
        const QSizeF size = pipRect().size();
        const QSizeF inPixels = size * ratio;
        // One spare device pixel each way lets the pip be drawn up to a pixel's fraction off its
        // corner without being clipped.
        m_pipPicture = QPixmap(int(std::ceil(inPixels.width())) + 1, int(std::ceil(inPixels.height())) + 1);
        m_pipPicture.setDevicePixelRatio(ratio);
        m_pipPicture.fill(Qt::transparent);
        QPainter painter(&m_pipPicture);
        // The fraction is in device pixels, so dividing by the ratio turns it into the painter's
        // logical units, e.g. 0.5 device pixel at ratio 2 is 0.25.
        StatusPip::paint(painter, QRectF(fraction / ratio, size), *m_pip, Palette::pipCollar());
        m_pipPictureColour = *m_pip;
        m_pipPictureFraction = fraction;
    }
    return m_pipPicture;
}

void SessionMark::paintContent(QPainter& painter, const QRegion& region)
{
    paintIcon(painter);
    if (!m_pip)
        return;
    const QRectF pip = pipRect();
    // Skips the pip when the repainted region does not reach it, e.g. when only the spinning
    // icon's area is redrawn.
    if (!region.intersects(pip.toAlignedRect()))
        return;
    // From a picture made for where the pip falls among the device's pixels; a painter that scales
    // or turns draws the pip itself.
    const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    if (!device || painter.worldTransform().type() > QTransform::TxTranslate) {
        StatusPip::paint(painter, pip, *m_pip, Palette::pipCollar());
        return;
    }
    // The pixmap is placed at the whole-pixel part, and the leftover fraction is baked into the
    // picture itself.
    const PixelPlace corner = PixelPlace::of(painter, pip.topLeft());
    PixelPlace::draw(painter, corner.whole, pipPicture(device->devicePixelRatioF(), corner.fraction));
}

} // namespace velquist
