#include "UI/AgentIcon.h"

#include "UI/BrandGlyph.h"
#include "UI/GlyphPictures.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/PixelPlace.h"
#include "UI/Kit/ShownPart.h"
#include "UI/Kit/ViewClock.h"

#include <QCoreApplication>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>

#include <cmath>

namespace velquist {

AgentIconStyle iconStyle(AgentKind kind)
{
    // Asked for at every step of every turning mark: the names are static data, not built each time.
    switch (kind) {
    case AgentKind::claudeCode:
        return {QStringLiteral("brand-claude"), Palette::brandClaude()};
    case AgentKind::codex:
        return {QStringLiteral("brand-codex"), Palette::brandPlain()};
    case AgentKind::cursor:
        return {QStringLiteral("brand-cursor"), Palette::brandPlain()};
    case AgentKind::gemini:
        return {QStringLiteral("brand-gemini"), Palette::brandGemini()};
    case AgentKind::qwen:
        return {QStringLiteral("brand-qwen"), Palette::brandQwen()};
    case AgentKind::opencode:
        return {QStringLiteral("brand-opencode"), Palette::brandPlain()};
    case AgentKind::detected:
        break;
    }
    return {QStringLiteral("brand-unknown"), Palette::brandUnknown()};
}

AgentIcon::AgentIcon(AgentKind kind, qreal size, bool isSpinning, QWidget* parent, ViewTicker* ticker)
    : QWidget(parent), m_kind(kind), m_size(size), m_ticker(ticker),
      m_clock(viewClock(ticker ? &ticker->clock() : nullptr)), m_reach(reachOf(kind))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSpinning(isSpinning);
}

void AgentIcon::setKind(AgentKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    m_reach = reachOf(kind);
    update();
}

void AgentIcon::setSpinning(bool spinning)
{
    if (spinning == m_spinning)
        return;
    m_spinning = spinning;
    updateAnimation();
    update();
}

void AgentIcon::updateAnimation()
{
    if (!m_spinning || !m_ticker || !isVisible()) {
        m_subscription.reset();
        m_backdrop.drop();
        return;
    }
    if (!m_subscription.isActive())
        m_subscription = m_ticker->subscribe(ViewTicker::Period::step, [this] { onStep(); });
}

void AgentIcon::onStep()
{
    if (spinAngle(m_clock.now()) == m_drawnAngle)
        return;
    const QRect area = turnRect();
    // A mark scrolled out of the list has nothing to draw; coming back into view paints it at
    // the angle of that moment. One under the list's edge repaints only the part that shows.
    const QRect shown = shownPart(*this, area);
    if (shown.isEmpty())
        return;
    if (!m_backdrop.redraw(*this, area, [this, area](QPainter& painter) { paintContent(painter, area); }))
        update(shown);
}

qreal AgentIcon::reachOf(AgentKind kind)
{
    QString asset = iconStyle(kind).asset;
    if (!BrandGlyph::exists(asset))
        asset = QStringLiteral("brand-unknown");
    return BrandGlyph::reach(asset);
}

QRect AgentIcon::turnRect() const
{
    // The mark reaches no farther from its centre than its outline does at any angle; a pixel
    // more for the antialiased edge. A step sends these pixels to the display: a square mark's
    // half diagonal would send half as many again.
    const QRectF box = iconBox();
    const qreal radius = std::min(box.width(), box.height()) * m_reach + 1;
    const QPointF centre = box.center();
    return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius).toAlignedRect() & rect();
}

void AgentIcon::showEvent(QShowEvent*)
{
    updateAnimation();
}

void AgentIcon::hideEvent(QHideEvent*)
{
    m_subscription.reset();
    m_backdrop.drop();
}

QSize AgentIcon::sizeHint() const
{
    return QSize(int(std::ceil(m_size)), int(std::ceil(m_size)));
}

qreal AgentIcon::spinAngle(Clock::WallTime time)
{
    // 978307200: the Unix time of 1 January 2001, 00:00 UTC. Whole ticks of 50 ms, 80 to a turn,
    // counted in integers so every icon lands on the same step; the remainder keeps the sign.
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() -
        978'307'200'000LL;
    const long long ticks = ms / 50;
    return qreal(ticks % 80) * (360.0 / 80.0);
}

void AgentIcon::paintGlyph(QPainter& painter, const QRectF& box, const QString& asset, const QColor& tint,
                           qreal degrees, QThreadPool* drawAhead)
{
    QString name = asset;
    QColor colour = tint;
    if (!BrandGlyph::exists(name)) {
        name = QStringLiteral("brand-unknown");
        colour = Palette::brandUnknown();
    }
    const qreal side = std::min(box.width(), box.height());
    // A spinning mark is drawn twenty times a second: each of its pictures is kept, drawn once at
    // the device's pixel density and where it falls within a device pixel, so a step only copies.
    const QTransform& world = painter.worldTransform();
    // The density of where the pixels land: a widget rendered into an image paints through the
    // widget, but onto the image.
    const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const bool cacheable = world.type() <= QTransform::TxTranslate && target &&
                           QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!cacheable) {
        painter.save();
        painter.translate(box.center());
        GlyphPictures::paintTurned(painter, name, colour, side, degrees);
        painter.restore();
        return;
    }
    const qreal ratio = target->devicePixelRatioF();
    const PixelPlace centre = PixelPlace::of(painter, box.center());
    const int extent = int(std::ceil(side * ratio * std::sqrt(2.0))) / 2 * 2 + 4;
    QImage picture = GlyphPictures::picture(
        GlyphPictures::Mark{name, colour, side, ratio, centre.fraction, extent}, degrees, drawAhead);
    // A no-op unless another density shares these device pixels.
    picture.setDevicePixelRatio(ratio);
    PixelPlace::draw(painter, centre.whole - QPointF(extent / 2, extent / 2), picture);
}

void AgentIcon::paint(QPainter& painter, const QRectF& box, AgentKind kind, qreal degrees,
                      QThreadPool* drawAhead)
{
    const AgentIconStyle style = iconStyle(kind);
    paintGlyph(painter, box, style.asset, style.tint, degrees, drawAhead);
}

QRectF AgentIcon::iconBox() const
{
    return QRectF((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
}

void AgentIcon::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (isTurning())
        m_backdrop.keep(*this, painter, event->region(), turnRect());
    paintContent(painter, event->region());
}

void AgentIcon::paintContent(QPainter& painter, const QRegion&)
{
    paintIcon(painter);
}

void AgentIcon::paintIcon(QPainter& painter)
{
    m_drawnAngle = m_spinning ? spinAngle(m_clock.now()) : 0;
    paint(painter, iconBox(), m_kind, m_drawnAngle, m_spinning && m_ticker ? m_ticker->workers() : nullptr);
}

} // namespace velquist
