#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace velquist {

// What lies under a small part of a widget that changes on its own, many times a second (a turning
// mark), kept from the last time the window painted that part in full. A change of that part alone
// can then be drawn straight into the window's backing store, over the kept pixels, and sent to the
// screen, instead of repainting every widget beneath it: the window, the sheet, the card.
//
// The pixels are read from the backing store while the widget paints, after everything beneath it
// and before itself. Whenever anything beneath changes, the window repaints that part again, the
// widget with it, and the pixels are read anew; a paint that covers the part only in places drops
// them. They are used only while the widget sits where it sat then, fully inside every parent;
// otherwise the caller repaints the usual way. A parent's mask (the window's outline) may cut the
// part: only what it leaves is kept, drawn and sent, as the window would paint it. What lies over the
// part (a fade at the edge of a list) is drawn again over it, as the window would. On a screen that
// puts the part's edges between device pixels (scaled by 125 %), its pixels are the ones the window
// maps the part to, edge by edge, and are kept only when the paint laid down every one of them.
class KeptBackdrop
{
  public:
    // Marks a widget whose painting is plain source-over drawing at full opacity, each pixel painted
    // once (one fill, say): what it paints over a part can be painted once on clear pixels and laid
    // over the part at every step, to the pixels it would paint there itself but for a level of
    // rounding. Any other widget over a part is rendered again at each step.
    class FlatOverlay
    {
      public:
        virtual ~FlatOverlay() = default;
    };

    // Called first in `owner`'s paint event with its painter and the region being painted: keeps
    // what lies under `area` (the owner's coordinates) when the region covers it.
    void keep(const QWidget& owner, const QPainter& painter, const QRegion& painted, const QRect& area);
    // Has `area` of `owner` drawn again with `paint` (a painter in the owner's coordinates, clipped
    // to `area`) over the kept pixels, straight into the window's backing store, once the event
    // under way is done, or the open batch closes: every part asked for by then is drawn with one
    // painter and sent to the screen at once. False when nothing fit to draw over is kept; the
    // caller repaints the usual way. A part that no longer fits when its time comes is repainted
    // the usual way then. The backdrop must belong to `owner` (a member), so the two go together.
    bool redraw(QWidget& owner, const QRect& area, std::function<void(QPainter&)> paint);
    void drop();

    // While a batch is open (a tick of the view clock, say), the parts asked for are drawn when the
    // outermost batch closes, instead of from a call posted to the event loop: a step then costs one
    // turn of the loop, not two and a wake-up between them. Batches nest. Main thread, as the
    // widgets are.
    class Batch
    {
      public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };

  private:
    // Where a part that still fits is drawn: its window, its rectangle there, what the masks on the
    // way leave of it there, and what lies over it.
    struct Part
    {
        QWidget* window;
        QRect inWindow;
        QRegion shown;
        std::vector<QWidget*> above;
    };
    std::optional<Part> fit(QWidget& owner, const QRect& area) const;
    // The widgets over the part when the pixels were kept, while every one of them lives; false
    // when one went.
    bool keptAbove(std::vector<QWidget*>& above) const;
    static void drawWaiting();
    // What the widgets over `part`, all flat overlays, paint there, on clear pixels.
    const QImage& above(QWidget& window, const Part& part);
    // Renders `widgets` (in `window`) over `inWindow` with `painter`, whose origin is at `origin`.
    static void render(QWidget& window, const std::vector<QWidget*>& widgets, const QRect& inWindow,
                       QPainter& painter, const QPoint& origin);
    // Whether `area` of `owner` can be drawn again on its own: inside every parent, with no effect on
    // the way and no mask of the owner's own. `above` gets the widgets over it, in the order the
    // window paints them; `shown` what the parents' masks leave of it (the owner's coordinates).
    // A part cut by a mask must have only flat overlays over it, which are laid over clipped.
    // Without `gatherAbove`, `above` is taken as it is and only the parents are looked at.
    static bool drawsAlone(const QWidget& owner, const QRect& area, std::vector<QWidget*>& above,
                           QRegion& shown, bool gatherAbove = true);

    // What the flat overlays over the part paint there, on clear pixels, made at the first step after
    // the pixels were kept, and the widgets it was made of.
    QImage m_above;
    std::vector<QWidget*> m_aboveMadeOf;
    QImage m_pixels;
    // The widgets over the part when the pixels were kept. Anything that comes over the part, leaves
    // it or moves there repaints the window there, which keeps the pixels and these anew: a step
    // needs only look again at the parents, not at every widget beside them.
    std::vector<QPointer<QWidget>> m_keptAbove;
    QRect m_area;
    // What the masks on the way left of the area when the pixels were kept (the owner's coordinates).
    QRegion m_shown;
    // Where the owner sat in its window, the device rectangle the pixels came from and the window's
    // pixels to a unit then.
    QPoint m_offset;
    QRect m_device;
    qreal m_ratio = 1;
    bool m_waiting = false;
};

} // namespace velquist
