// The style kit's controls and glyphs.

#include "RenderRegistry.h"

#include "UI/Kit/Glyph.h"
#include "UI/Kit/MetaPill.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/PrimaryCapsule.h"
#include "UI/Kit/SecondaryCapsule.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QWidget>

namespace velquist::render {
namespace {

// Registers the style-kit render, which captures a horizontal row of primary and secondary
// capsules and meta pills, then paints a strip holding each glyph that Glyph::names() lists at two
// sizes. The layout parents the widgets created with new to the row, so they are destroyed with it
// when the lambda returns.
const RenderRegistration capsules("style-kit", [](const RenderContext&, RenderSink& sink) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(7);
    layout->addWidget(new PrimaryCapsule("Allow", "checkmark", Palette::systemOrange()));
    layout->addWidget(new PrimaryCapsule("Submit", "paperplane.fill", Palette::signalWaiting()));
    layout->addWidget(new SecondaryCapsule("Deny", "xmark"));
    layout->addWidget(new SecondaryCapsule("Jump", "arrow.right.circle.fill"));
    layout->addWidget(new SecondaryCapsule("Submit", "paperplane.fill", false));
    layout->addWidget(new MetaPill("plan", Palette::pillFill(), Palette::pillText()));
    layout->addWidget(new MetaPill("opus-4", Palette::pillFill(), Palette::pillText()));
    sink.widget("capsules", row);

    const QStringList names = Glyph::names();
    // Each glyph takes a 22-pixel column after an 8-pixel margin, a 14-pixel white copy at y 8
    // above a 9-pixel secondary one at y 32; ten names give a 228 by 56 picture.
    sink.painted("glyphs", QSize(int(names.size()) * 22 + 8, 56), [&](QPainter& painter) {
        for (int i = 0; i < names.size(); ++i) {
            Glyph::paint(painter, QRectF(8 + i * 22, 8, 14, 14), names[i], Qt::white);
            Glyph::paint(painter, QRectF(8 + i * 22, 32, 9, 9), names[i], Palette::secondary());
        }
    });
});

} // namespace
} // namespace velquist::render
