#include "UI/GlyphPictures.h"

#include "Platform/WorkerTask.h"
#include "UI/BrandGlyph.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <cmath>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velquist {
namespace {

// A key of numbers, not a string formatted at every step of every spinning icon.
struct Key
{
    QString name;
    QRgb colour;
    qint64 side;    // device pixels, in 1/64
    qint64 degrees; // in 1/1000
    int fractionX;  // eighths of a pixel
    int fractionY;
    int extent;
    bool operator==(const Key&) const = default;
};

struct KeyHash
{
    std::size_t operator()(const Key& key) const
    {
        return qHashMulti(0, key.name, key.colour, key.side, key.degrees, key.fractionX, key.fractionY,
                          key.extent);
    }
};

Key keyOf(const GlyphPictures::Mark& mark, qreal degrees)
{
    return Key{mark.name,
               mark.colour.rgba(),
               std::llround(mark.side * mark.ratio * 64),
               std::llround(degrees * 1000),
               int(std::lround(mark.fraction.x() * 8)),
               int(std::lround(mark.fraction.y() * 8)),
               mark.extent};
}

// The pictures are small and few (a kind's colours, sizes and 80 angles); the whole set is dropped
// if it ever outgrows a few megabytes. Never destroyed: pictures must not outlive the application
// object at exit.
struct Kept
{
    std::unordered_map<Key, QImage, KeyHash> pictures;
    // The marks whose turn was handed to the workers, by the key of their picture at 0 degrees.
    // Kept when the pictures are dropped: a mark's turn is drawn ahead once, so pictures past the
    // bound are drawn as they are needed, never again and again by the workers.
    std::unordered_set<Key, KeyHash> drawnAhead;
    // Turns wait to be drawn one after another: the marks of a panel that opens all turn at once,
    // and the workers drawing every one of them together would take the cores from the opening.
    // A pool that goes meanwhile (a test's or a benchmark's panel) leaves its turns undrawn.
    std::deque<std::pair<GlyphPictures::Mark, QPointer<QThreadPool>>> waiting;
    bool drawing = false;
    qint64 bytes = 0;
};

Kept& kept()
{
    static auto& kept = *new Kept;
    return kept;
}

constexpr qint64 kMostBytes = 8 << 20;

const QImage& keep(Key key, QImage picture)
{
    Kept& all = kept();
    if (all.bytes > kMostBytes) {
        all.pictures.clear();
        all.bytes = 0;
    }
    all.bytes += picture.sizeInBytes();
    return all.pictures.insert_or_assign(std::move(key), std::move(picture)).first->second;
}

} // namespace

void GlyphPictures::dropAll()
{
    Kept& all = velquist::kept();
    all.pictures.clear();
    all.drawnAhead.clear();
    all.bytes = 0;
}

qreal GlyphPictures::turnAngle(int step)
{
    return qreal(step) * (360.0 / kTurnSteps);
}

void GlyphPictures::paintTurned(QPainter& painter, const QString& name, const QColor& colour, qreal side,
                                qreal degrees)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.rotate(degrees);
    painter.translate(-side / 2, -side / 2);
    painter.fillPath(BrandGlyph::path(name, side), colour);
    painter.restore();
}

QImage GlyphPictures::draw(const Mark& mark, qreal degrees)
{
    QImage made(mark.extent, mark.extent, QImage::Format_ARGB32_Premultiplied);
    made.fill(Qt::transparent);
    QPainter painter(&made);
    painter.translate(QPointF(mark.extent / 2, mark.extent / 2) + mark.fraction);
    painter.scale(mark.ratio, mark.ratio);
    paintTurned(painter, mark.name, mark.colour, mark.side, degrees);
    painter.end();
    // Kept at the density it is drawn at.
    made.setDevicePixelRatio(mark.ratio);
    return made;
}

const QImage* GlyphPictures::kept(const Mark& mark, qreal degrees)
{
    const auto& pictures = velquist::kept().pictures;
    const auto found = pictures.find(keyOf(mark, degrees));
    return found == pictures.end() ? nullptr : &found->second;
}

const QImage& GlyphPictures::picture(const Mark& mark, qreal degrees, QThreadPool* ahead)
{
    Key key = keyOf(mark, degrees);
    Kept& all = velquist::kept();
    if (const auto found = all.pictures.find(key); found != all.pictures.end())
        return found->second;
    // Held by address: the picture lives in the map, not in the arguments passed to keep it.
    const QImage* made = &keep(std::move(key), draw(mark, degrees));
    // A turn drawn ahead fits beside the pictures kept; it never drops them.
    const bool fits = all.bytes + kTurnSteps * made->sizeInBytes() <= kMostBytes;
    if (ahead && fits && all.drawnAhead.insert(keyOf(mark, 0)).second) {
        all.waiting.emplace_back(mark, ahead);
        drawNextTurn();
    }
    return *made;
}

void GlyphPictures::drawNextTurn()
{
    Kept& all = velquist::kept();
    if (all.drawing)
        return;
    while (!all.waiting.empty() && !all.waiting.front().second) {
        // Its turn may be drawn ahead by another pool later.
        all.drawnAhead.erase(keyOf(all.waiting.front().first, 0));
        all.waiting.pop_front();
    }
    if (all.waiting.empty())
        return;
    auto [mark, workers] = std::move(all.waiting.front());
    all.waiting.pop_front();
    all.drawing = true;
    using Drawn = std::vector<std::pair<Key, QImage>>;
    runOnWorker<Drawn>(
        *workers, QCoreApplication::instance(),
        [mark] {
            Drawn drawn;
            drawn.reserve(kTurnSteps);
            for (int step = 0; step < kTurnSteps; ++step)
                drawn.emplace_back(keyOf(mark, turnAngle(step)), draw(mark, turnAngle(step)));
            return drawn;
        },
        [](Drawn drawn) {
            // A picture drawn on the main thread meanwhile stays; the set may have been dropped
            // since, and these are as good as any drawn now.
            Kept& all = velquist::kept();
            for (auto& [key, picture] : drawn) {
                if (all.bytes + picture.sizeInBytes() > kMostBytes)
                    break;
                if (!all.pictures.contains(key))
                    keep(std::move(key), std::move(picture));
            }
            velquist::kept().drawing = false;
            drawNextTurn();
        });
}

} // namespace velquist
