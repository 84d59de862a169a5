#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

class QPainter;
class QThreadPool;

namespace velquist {

// The pictures of agents' marks kept for drawing by copy: a spinning mark is drawn twenty times a
// second, each time at one of the 80 angles of its turn. A picture is drawn once at the density of
// the device and where its centre falls within a device pixel. Kept on the main thread; a picture
// is an image, so a worker can draw it.
class GlyphPictures
{
  public:
    // One mark at one density and place within a pixel, at any angle.
    struct Mark
    {
        QString name; // a brand glyph that exists
        QColor colour;
        qreal side = 0;   // the mark's side, in the painter's units
        qreal ratio = 1;  // device pixels per unit
        QPointF fraction; // where the centre falls within a device pixel, in eighths
        int extent = 0;   // the picture's side in device pixels, room for every angle
    };

    // Fills the mark `name` of `side` in `colour`, turned by `degrees` about the painter's origin,
    // where its centre goes.
    static void paintTurned(QPainter& painter, const QString& name, const QColor& colour, qreal side,
                            qreal degrees);
    // The picture of `mark` turned by `degrees` about its centre, drawn now.
    static QImage draw(const Mark& mark, qreal degrees);
    // The kept picture, drawn now when there is none. With `ahead`, the first picture of a mark
    // that turns also has `ahead` draw every angle of its turn, one mark's turn at a time, so its
    // next steps only copy: drawn one a step on the main thread, the first turn of every mark in
    // view would cost the main thread tens of milliseconds, a few pictures at every step. A turn is
    // drawn ahead once, and only when it fits within the bound on what is kept.
    static const QImage& picture(const Mark& mark, qreal degrees, QThreadPool* ahead = nullptr);
    // Drops every kept picture and forgets which turns were drawn ahead, as in a new process.
    static void dropAll();
    // The kept picture, or none; draws nothing.
    static const QImage* kept(const Mark& mark, qreal degrees);
    // The angles of a spinning mark's turn, in the order it turns.
    static qreal turnAngle(int step);
    static constexpr int kTurnSteps = 80;

  private:
    // Hands the oldest turn waiting to be drawn ahead to its workers, unless one is being drawn.
    static void drawNextTurn();
};

} // namespace velquist
