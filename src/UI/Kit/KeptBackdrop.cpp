#include "UI/Kit/KeptBackdrop.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QLineF>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QTransform>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace velquist {

namespace {

// The backing store's picture of the window, when it is one this process draws into.
QImage* storeImage(QBackingStore* store)
{
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
}

// The device pixels the window paints for `logical` (window coordinates) in `image`: at a ratio
// that puts an edge between pixels, each edge goes to the nearest one, as the window's own painting
// maps the regions it paints, sends and clears. None when they are not all inside the image.
std::optional<QRect> devicePixels(const QImage& image, const QRect& logical)
{
    const qreal ratio = image.devicePixelRatio();
    const auto edge = [ratio](int at) { return qRound(at * ratio); };
    const QRect pixels(
        QPoint(edge(logical.left()), edge(logical.top())),
        QPoint(edge(logical.left() + logical.width()) - 1, edge(logical.top() + logical.height()) - 1));
    if (pixels.isEmpty() || !image.rect().contains(pixels))
        return std::nullopt;
    return pixels;
}

// The device pixels the window paints for `logical`, mapped as `devicePixels` maps a rectangle. Each
// logical pixel goes to the same device pixels whatever rectangles the region is made of.
QRegion inDevicePixels(qreal ratio, const QRegion& logical)
{
    return QTransform::fromScale(ratio, ratio).map(logical);
}

// Whether `logical` (window coordinates) falls on whole device pixels of `image`.
bool onWholePixels(const QImage& image, const QRect& logical, const QRect& pixels)
{
    const qreal ratio = image.devicePixelRatio();
    return QRectF(pixels) == QRectF(QPointF(logical.topLeft()) * ratio, QSizeF(logical.size()) * ratio);
}

// A part asked to be drawn again, waiting for the event under way to end.
struct Waiting
{
    QPointer<QWidget> owner;
    KeptBackdrop* backdrop; // the owner's own: alive while the owner is
    QRect area;
    std::function<void(QPainter&)> paint;
};

std::vector<Waiting>& waiting()
{
    static std::vector<Waiting> parts;
    return parts;
}

// How many batches are open; parts are drawn from the loop only while none is.
int openBatches = 0;

} // namespace

void KeptBackdrop::keep(const QWidget& owner, const QPainter& painter, const QRegion& painted,
                        const QRect& area)
{
    const QWidget* window = owner.window();
    QImage* image = storeImage(window->backingStore());
    // A picture taken of the widget paints into itself and leaves the window's pixels as they are.
    if (!image || !painter.paintEngine() || painter.paintEngine()->paintDevice() != image)
        return;
    // So does a paint elsewhere in the window.
    if (!painted.intersects(area))
        return;
    drop();
    std::vector<QWidget*> above;
    QRegion shown;
    if (area.isEmpty() || !drawsAlone(owner, area, above, shown))
        return;
    // Painted only in places, the area holds this paint beside what an earlier one left.
    if (!shown.subtracted(painted).isEmpty())
        return;
    const QPoint offset = owner.mapTo(window, QPoint(0, 0));
    const QRect inWindow = area.translated(offset);
    const auto pixels = devicePixels(*image, inWindow);
    // The painter lands where the window's coordinates say.
    const qreal ratio = image->devicePixelRatio();
    const QTransform device = painter.deviceTransform();
    if (!pixels || device.type() > QTransform::TxScale || !qFuzzyCompare(device.m11(), ratio) ||
        !qFuzzyCompare(device.m22(), ratio) ||
        !qFuzzyIsNull(
            QLineF(device.map(QPointF(area.topLeft())), QPointF(inWindow.topLeft()) * ratio).length()))
        return;
    if (!onWholePixels(*image, inWindow, *pixels)) {
        // Between device pixels this paint must have laid down every pixel the part maps to, as the
        // window maps it.
        const QRegion clip = painter.paintEngine()->systemClip();
        if (clip.isEmpty() || !inDevicePixels(ratio, shown.translated(offset)).subtracted(clip).isEmpty())
            return;
    }
    // Kept at one pixel to a unit: they go back to the very pixels they came from.
    m_pixels = image->copy(*pixels);
    m_pixels.setDevicePixelRatio(1);
    m_keptAbove.assign(above.begin(), above.end());
    m_ratio = ratio;
    m_area = area;
    m_shown = shown;
    m_offset = offset;
    m_device = *pixels;
}

bool KeptBackdrop::redraw(QWidget& owner, const QRect& area, std::function<void(QPainter&)> paint)
{
    if (m_pixels.isNull() || area != m_area)
        return false;
    if (m_waiting)
        return true;
    std::vector<Waiting>& parts = waiting();
    if (parts.empty() && openBatches == 0)
        QMetaObject::invokeMethod(QCoreApplication::instance(), &KeptBackdrop::drawWaiting,
                                  Qt::QueuedConnection);
    parts.push_back(Waiting{&owner, this, area, std::move(paint)});
    m_waiting = true;
    return true;
}

std::optional<KeptBackdrop::Part> KeptBackdrop::fit(QWidget& owner, const QRect& area) const
{
    if (m_pixels.isNull() || area != m_area || !owner.isVisible())
        return std::nullopt;
    QWidget* window = owner.window();
    QWindow* handle = window->windowHandle();
    QBackingStore* store = window->backingStore();
    if (!handle || !handle->isExposed() || !store || !window->updatesEnabled())
        return std::nullopt;
    const QImage* image = storeImage(store);
    Part part{window, area.translated(m_offset), {}, {}};
    if (owner.mapTo(window, QPoint(0, 0)) != m_offset || !image || image->format() != m_pixels.format() ||
        image->devicePixelRatio() != m_ratio || devicePixels(*image, part.inWindow) != m_device)
        return std::nullopt;
    const bool kept = keptAbove(part.above);
    if (!drawsAlone(owner, area, part.above, part.shown, !kept) || part.shown != m_shown)
        return std::nullopt;
    part.shown.translate(m_offset);
    return part;
}

bool KeptBackdrop::keptAbove(std::vector<QWidget*>& above) const
{
    above.clear();
    for (const QPointer<QWidget>& widget : m_keptAbove) {
        if (!widget || !widget->isVisible())
            return false;
        above.push_back(widget);
    }
    return true;
}

KeptBackdrop::Batch::Batch()
{
    ++openBatches;
}

KeptBackdrop::Batch::~Batch()
{
    // A call posted before the batch opened finds nothing left to draw.
    if (--openBatches == 0 && !waiting().empty())
        drawWaiting();
}

void KeptBackdrop::drawWaiting()
{
    const std::vector<Waiting> parts = std::exchange(waiting(), {});
    // The parts that still fit, by window, in the order they were asked for.
    std::vector<std::pair<QWidget*, std::vector<std::pair<const Waiting*, Part>>>> windows;
    for (const Waiting& each : parts) {
        QWidget* owner = each.owner;
        if (!owner)
            continue;
        each.backdrop->m_waiting = false;
        std::optional<Part> part = each.backdrop->fit(*owner, each.area);
        if (!part) {
            // Moved, covered or cut since: the window paints it the usual way.
            each.backdrop->drop();
            owner->update(each.area);
            continue;
        }
        auto found = std::find_if(windows.begin(), windows.end(),
                                  [&](const auto& entry) { return entry.first == part->window; });
        if (found == windows.end())
            found = windows.insert(windows.end(), {part->window, {}});
        found->second.emplace_back(&each, std::move(*part));
    }
    for (const auto& [window, drawn] : windows) {
        QRegion region;
        for (const auto& [each, part] : drawn)
            region += part.shown;
        QBackingStore* store = window->backingStore();
        store->beginPaint(region);
        QImage* image = storeImage(store);
        QPainter painter;
        if (!image || !painter.begin(image)) {
            // The store began a picture of another kind: the window paints every part again.
            store->endPaint();
            for (const auto& [each, part] : drawn) {
                each->backdrop->drop();
                each->owner->update(each->area);
            }
            continue;
        }
        for (const auto& [each, part] : drawn) {
            KeptBackdrop& kept = *each->backdrop;
            if (image->format() != kept.m_pixels.format() || image->devicePixelRatio() != kept.m_ratio ||
                devicePixels(*image, part.inWindow) != kept.m_device) {
                kept.drop();
                each->owner->update(each->area);
                continue;
            }
            painter.save();
            // In device pixels, the kept ones go back where they came from and the clip is the very
            // pixels the window paints for the part; then the owner draws in its own coordinates,
            // under that clip.
            const qreal ratio = kept.m_ratio;
            painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
            painter.setClipRegion(inDevicePixels(ratio, part.shown));
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(kept.m_device.topLeft(), kept.m_pixels);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setWorldTransform(QTransform::fromTranslate(kept.m_offset.x(), kept.m_offset.y()));
            each->paint(painter);
            // Then what lies over the part (a fade at the edge of a list), as the window paints it.
            painter.resetTransform();
            const bool flat = std::all_of(part.above.begin(), part.above.end(), [](QWidget* widget) {
                return dynamic_cast<FlatOverlay*>(widget) != nullptr;
            });
            if (flat && !part.above.empty()) {
                painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
                painter.drawImage(kept.m_device.topLeft(), kept.above(*window, part));
            } else {
                render(*window, part.above, part.inWindow, painter, QPoint(0, 0));
            }
            painter.restore();
        }
        painter.end();
        store->endPaint();
        // Every part of the window at once: one message to the display server, not one each.
        store->flush(region, window->windowHandle());
    }
}

const QImage& KeptBackdrop::above(QWidget& window, const Part& part)
{
    if (!m_above.isNull() && m_aboveMadeOf == part.above)
        return m_above;
    // Anything that changes over the part repaints the window there, which keeps new pixels and
    // drops this picture with them: while the pixels are kept, it stays what the window would paint.
    // In the device pixels the part was kept from, drawn as the window draws them.
    m_above = QImage(m_device.size(), QImage::Format_ARGB32_Premultiplied);
    m_above.fill(Qt::transparent);
    QPainter painter(&m_above);
    painter.translate(-m_device.topLeft());
    painter.scale(m_ratio, m_ratio);
    render(window, part.above, part.inWindow, painter, QPoint(0, 0));
    m_aboveMadeOf = part.above;
    return m_above;
}

void KeptBackdrop::render(QWidget& window, const std::vector<QWidget*>& widgets, const QRect& inWindow,
                          QPainter& painter, const QPoint& origin)
{
    for (QWidget* widget : widgets) {
        const QPoint at = widget->mapTo(&window, QPoint(0, 0));
        // Rendering puts the piece's top-left corner at the offset it is given.
        const QRect piece = inWindow.translated(-at) & widget->rect();
        widget->render(&painter, at + piece.topLeft() - origin, QRegion(piece), QWidget::DrawChildren);
    }
}

void KeptBackdrop::drop()
{
    m_pixels = QImage();
    m_keptAbove.clear();
    m_above = QImage();
    m_aboveMadeOf.clear();
}

bool KeptBackdrop::drawsAlone(const QWidget& owner, const QRect& area, std::vector<QWidget*>& above,
                              QRegion& shown, bool gatherAbove)
{
    if (gatherAbove)
        above.clear();
    shown = QRegion(area);
    if (!owner.mask().isEmpty())
        return false;
    // The widgets after `from` in `widgets` (all of them without `from`) that reach into `reach`:
    // they paint over it, in this order. One that cuts or alters what it paints is not drawn here.
    const auto gather = [&](const QObjectList& widgets, const QObject* from, const QRect& reach) {
        if (!gatherAbove)
            return true;
        bool after = from == nullptr;
        for (QObject* object : widgets) {
            if (object == from) {
                after = true;
                continue;
            }
            if (!after || !object->isWidgetType())
                continue;
            auto* other = static_cast<QWidget*>(object);
            if (other->isWindow() || !other->isVisible() || !other->geometry().intersects(reach))
                continue;
            if (other->graphicsEffect() || !other->mask().isEmpty())
                return false;
            above.push_back(other);
        }
        return true;
    };
    if (!gather(owner.children(), nullptr, area))
        return false;
    const QWidget* widget = &owner;
    QRect reach = area;
    while (!widget->isWindow()) {
        const QWidget* parent = widget->parentWidget();
        if (!parent || widget->graphicsEffect())
            return false;
        reach.translate(widget->pos());
        if (!parent->rect().contains(reach) || !gather(parent->children(), widget, reach))
            return false;
        // The window paints only what the mask leaves, in the parent's coordinates. Cut to the part
        // first: a window's outline holds many rectangles, the part's share of it one or a few.
        if (const QRegion mask = parent->mask(); !mask.isEmpty())
            shown &= (mask & reach).translated(area.topLeft() - reach.topLeft());
        widget = parent;
    }
    if (widget->graphicsEffect() || shown.isEmpty())
        return false;
    // A widget over a cut part is rendered whole, past the cut: only a flat one, laid over from its
    // picture under the clip, stays inside it.
    return shown == QRegion(area) || std::all_of(above.begin(), above.end(), [](QWidget* widget) {
               return dynamic_cast<FlatOverlay*>(widget) != nullptr;
           });
}

} // namespace velquist
