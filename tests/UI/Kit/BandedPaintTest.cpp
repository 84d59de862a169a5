/*
 * Checks paintInBands, which runs a paint callback over an area in horizontal bands. The first
 * test requires the banded result to match a single paint pixel for pixel. It covers fills,
 * strokes and a scaled translucent picture, at device ratios 1, 2 and 1.5, with and without a
 * clip, and at whole and half-pixel offsets. The second test checks that the band count follows
 * kBandDeviceLines in device lines, and that the callback runs just once where band edges would
 * not fall on whole device pixels.
 */
#include "UI/Kit/BandedPaint.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <gtest/gtest.h>

#include <functional>

using namespace velquist;

namespace {

QImage canvas(QSize size, qreal ratio)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // An opaque, non-black fill lets a band that is blended twice or skipped change visible
    // pixels.
    image.fill(qRgb(20, 40, 60));
    return image;
}

// A picture with translucent, ever-changing pixels, so a band drawn twice or sampled from the
// wrong place shows.
QImage picture()
{
    QImage image(QSize(31, 47), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qPremultiply(qRgba((x * 9) % 256, (y * 5) % 256, 90, 40 + (x * y) % 200)));
    return image;
}

} // namespace

// Painting in bands gives the pixels painting once gives: antialiased fills and thin strokes of
// round outlines, a picture scaled up smoothly at an opacity, under a clip of its own and at an
// offset, at whole and fractional densities.
TEST(BandedPaint, PaintsWhatOnePaintingPaints)
{
    const QSize size(150, 130);
    // The banded area spans (3,2) to (142,122), covering what each case paints.
    const QRect area(3, 2, 140, 121);
    const QImage source = picture();
    struct Case
    {
        const char* name;
        std::function<void(QPainter&)> paint;
    };
    const Case cases[] = {
        {"a rounded box, filled and outlined",
         [](QPainter& painter) {
             painter.setPen(Qt::NoPen);
             painter.setBrush(QColor(255, 255, 255, 30));
             painter.drawRoundedRect(QRectF(3, 2, 140, 121), 9, 9);
             painter.setPen(QPen(QColor(200, 220, 255, 90), 1));
             painter.setBrush(Qt::NoBrush);
             // Half-pixel coordinates put the 1-pixel pen on whole device rows at ratio 1 but
             // between rows at 1.5, so antialiased edges cross the band seams.
             painter.drawRoundedRect(QRectF(3.5, 2.5, 139, 120), 8.5, 8.5);
         }},
        {"a capsule's outline",
         [](QPainter& painter) {
             QPainterPath capsule;
             capsule.addRoundedRect(QRectF(10.5, 20.5, 120, 80), 40, 40);
             painter.strokePath(capsule, QPen(QColor(250, 180, 40, 160), 1));
         }},
        {"a picture scaled up",
         [&](QPainter& painter) {
             painter.setOpacity(0.55);
             painter.drawImage(QRectF(4.25, 2.75, 137.5, 119.5), source);
         }},
    };
    for (const Case& paintCase : cases) {
        for (const qreal ratio : {1.0, 2.0, 1.5}) {
            for (const bool clipped : {false, true}) {
                // The 0.5 offset moves the painting off whole device pixels even at ratio 1.
                for (const QPointF offset : {QPointF(0, 0), QPointF(2, 3), QPointF(0.5, 0)}) {
                    const auto draw = [&](QImage& image, bool banded) {
                        QPainter painter(&image);
                        painter.setRenderHint(QPainter::Antialiasing);
                        painter.setRenderHint(QPainter::SmoothPixmapTransform);
                        painter.translate(offset);
                        if (clipped)
                            painter.setClipRegion(QRegion(0, 0, 60, 130) + QRegion(90, 40, 60, 17));
                        if (banded)
                            paintInBands(painter, area, [&] { paintCase.paint(painter); });
                        else
                            paintCase.paint(painter);
                    };
                    QImage once = canvas(size, ratio);
                    QImage bands = canvas(size, ratio);
                    draw(once, false);
                    draw(bands, true);
                    // QImage equality compares every pixel, so the banded image must match exactly
                    // rather than approximately.
                    EXPECT_EQ(once, bands)
                        << paintCase.name << ", ratio " << ratio << (clipped ? ", clipped" : "")
                        << ", offset " << offset.x() << "," << offset.y();
                }
            }
        }
    }
}

// Bands are a few device lines tall; where they could not cut along whole device pixels the
// painting runs once.
TEST(BandedPaint, CutsIntoBandsOfAFewDeviceLines)
{
    const QRect area(0, 0, 50, 100);
    struct Case
    {
        qreal ratio;
        QPointF offset;
        int bands;
    };
    // At ratio 1 the area's 100 lines split into bands of kBandDeviceLines, rounded up. At ratio 2
    // each logical line is two device lines, so a band spans half as many logical lines. Ratio
    // 1.5, or an offset of 0.5 at ratio 1, leaves the edges off whole device pixels, so the
    // callback runs once.
    const Case cases[] = {
        {1.0, {0, 0}, (100 + kBandDeviceLines - 1) / kBandDeviceLines},
        {2.0, {1, 1}, (100 + kBandDeviceLines / 2 - 1) / (kBandDeviceLines / 2)},
        {1.5, {0, 0}, 1},
        {1.0, {0.5, 0}, 1},
    };
    for (const Case& bandCase : cases) {
        QImage image = canvas(QSize(60, 110), bandCase.ratio);
        QPainter painter(&image);
        painter.translate(bandCase.offset);
        int bands = 0;
        // The callback only counts its runs, since what it draws does not matter here.
        paintInBands(painter, area, [&] { ++bands; });
        EXPECT_EQ(bands, bandCase.bands) << "ratio " << bandCase.ratio << ", offset " << bandCase.offset.x();
    }
}
