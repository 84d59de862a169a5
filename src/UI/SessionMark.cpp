#include "UI/SessionMark.h"

#include "UI/Kit/Palette.h"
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
    const QRectF bounds = QRectF(iconOrigin(), QSizeF(kIconSize, kIconSize)).united(pipRect());
    return QSize(int(std::ceil(bounds.right())), int(std::ceil(bounds.bottom())));
}

QRectF SessionMark::iconBox() const
{
    return QRectF(iconOrigin(), QSizeF(kIconSize, kIconSize));
}

const QPixmap& SessionMark::pipPicture(qreal ratio, const QPointF& fraction) const
{
    if (m_pipPicture.isNull() || m_pipPicture.devicePixelRatio() != ratio || m_pipPictureColour != *m_pip ||
        m_pipPictureFraction != fraction) {
        const QSizeF size = pipRect().size();
        m_pipPicture = QPixmap((size * ratio).toSize() + QSize(1, 1));
        m_pipPicture.setDevicePixelRatio(ratio);
        m_pipPicture.fill(Qt::transparent);
        QPainter painter(&m_pipPicture);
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
    if (!region.intersects(pip.toAlignedRect()))
        return;
    // The picture is made for where the pip falls within a device pixel, the widget's place in its
    // window included, to an eighth of a pixel, finer than antialiasing shows; a painter that scales
    // it by more than the device does draws the pip itself.
    const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const qreal ratio = device ? device->devicePixelRatioF() : 1;
    const QSizeF size = pip.size() * ratio;
    if (painter.worldTransform().type() > QTransform::TxTranslate || size != QSizeF(size.toSize())) {
        StatusPip::paint(painter, pip, *m_pip, Palette::pipCollar());
        return;
    }
    const QPointF corner = painter.deviceTransform().map(pip.topLeft());
    const QPointF whole(std::floor(corner.x()), std::floor(corner.y()));
    const QPointF fraction(std::round((corner.x() - whole.x()) * 8) / 8,
                           std::round((corner.y() - whole.y()) * 8) / 8);
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.drawPixmap(painter.deviceTransform().inverted().map(whole), pipPicture(ratio, fraction));
    painter.restore();
}

} // namespace velquist
