// render-panel <output folder> [--scale N] [view ...]
//
// Renders every registered panel view (or only the named ones) in its states from the
// demonstration sessions into "<view>-<state>.png" files, at the screen scale N (2 unless given:
// 1, 1.25, 1.5, 1.75 and 2 are the desktops' own). Runs without a display.

#include "RenderRegistry.h"

#include "Core/MockData.h"
#include "Core/QtScheduler.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "UI/Kit/Palette.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace velquist;

namespace {

// Runs the registered renders without a display: sets the offscreen platform and scale factor
// before QApplication exists, reads the output folder and view names, fills a SessionStore in a
// temporary folder with mock sessions, then calls each selected registration with a FileSink that
// writes one PNG per state. FixedClock pins the wall time so every render sees one now. FileSink
// counts the files it saves, and main exits with 2 on missing arguments, 1 when the folder can't
// be made or nothing was written, and 0 otherwise.
class FixedClock final : public Clock
{
  public:
    explicit FixedClock(WallTime now) : m_now(now) {}
    WallTime now() const override { return m_now; }
    Monotonic monotonic() const override { return Monotonic{}; }

  private:
    WallTime m_now;
};

class FileSink final : public render::RenderSink
{
  public:
    FileSink(QDir folder, QString view, qreal scale)
        : m_folder(std::move(folder)), m_view(std::move(view)), m_scale(scale)
    {
    }

    void widget(const QString& state, QWidget& widget, QSize size) override
    {
        // Lets the widget be shown, and so polished and laid out, without a window appearing.
        widget.setAttribute(Qt::WA_DontShowOnScreen);
        widget.show();
        // An empty size falls back to the size hint, raised to at least 1 by 1 so the canvas is
        // never empty.
        widget.resize(size.isEmpty() ? widget.sizeHint().expandedTo(QSize(1, 1)) : size);
        // Places the children at the new size before rendering.
        if (widget.layout())
            widget.layout()->activate();
        QImage image = canvas(widget.size());
        QPainter painter(&image);
        // Empty target point and region render the whole widget; passing only DrawChildren leaves
        // out the widget's own background, so the canvas backdrop shows through.
        widget.render(&painter, {}, {}, QWidget::DrawChildren);
        painter.end();
        save(state, image);
    }

    void painted(const QString& state, QSize size, const std::function<void(QPainter&)>& paint) override
    {
        QImage image = canvas(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
        painter.end();
        save(state, image);
    }

    void setBackdrop(const QColor& colour) override { m_backdrop = colour; }

    int written = 0;

  private:
    QImage canvas(QSize size) const
    {
        // The image holds size times scale device pixels and carries the ratio, so painting stays
        // in logical units: a 480 by 560 tab at scale 2 becomes 960 by 1120 pixels.
        QImage image(size * m_scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(m_scale);
        image.fill(m_backdrop);
        return image;
    }

    void save(const QString& state, const QImage& image)
    {
        const QString path = m_folder.filePath(m_view + '-' + state + ".png");
        // A failed save is reported and not counted; each saved path is printed on stdout.
        if (!image.save(path)) {
            std::fprintf(stderr, "render-panel: could not write %s\n", qPrintable(path));
            return;
        }
        std::printf("%s\n", qPrintable(path));
        ++written;
    }

    QDir m_folder;
    QString m_view;
    qreal m_scale;
    QColor m_backdrop = Palette::sheet();
};

// Reset times are offsets from now, so the weekly windows reset 24 * 3 + 5 = 77 hours later.
UsageReading demonstrationUsage(Clock::WallTime now)
{
    using namespace std::chrono;
    QuotaData quota;
    quota.planName = "Max";
    quota.fetchedAt = now;
    quota.windows = {
        {"session", "Session", 42, now + hours(2) + minutes(14)},
        {"weekly", "Weekly", 71, now + hours(24 * 3 + 5)},
        {"weekly-opus", "Opus Weekly", 93, now + hours(24 * 3 + 5)},
    };
    return {true, quota, UsageProvider::claude};
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is only the default; a platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The whole application runs at the scale, as on a scaled screen: text is laid out for its
    // device pixels, not only drawn bigger.
    qreal scale = 2;
    // Read before QApplication so QT_SCALE_FACTOR is set when it starts; i + 1 < argc ensures a
    // value follows, and anything below 1, including text atof reads as 0, becomes 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0)
            scale = std::max(1.0, std::atof(argv[i + 1]));
    }
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    QApplication app(argc, argv);

    QStringList args = app.arguments().mid(1);
    // Only the first --scale and its value are removed, leaving the folder followed by any view
    // names.
    if (const int at = int(args.indexOf("--scale")); at >= 0 && at + 1 < args.size())
        args.remove(at, 2);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: render-panel <output folder> [--scale N] [view ...]\n");
        return 2;
    }
    QDir folder(args.takeFirst());
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "render-panel: cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }

    // The store's files go to a scratch folder, never to the user's support folder.
    QTemporaryDir scratch;
    const std::filesystem::path base = scratch.path().toStdString();
    FixedClock clock(std::chrono::system_clock::now());
    QtScheduler scheduler;
    // Both store files sit in the scratch folder, which QTemporaryDir removes when main returns.
    SilenceRuleStore silence(base / "silence-rules.json");
    SessionStore store(clock, scheduler, base / "sessions.json", &silence);
    store.disablePersistence();
    MockData::populate(store, clock.now());

    render::RenderContext context{store, clock, store.displaySessions(), demonstrationUsage(clock.now())};
    int written = 0;
    for (const render::Registered& entry : render::registry()) {
        // With no view names every registration renders; otherwise only those listed.
        if (!args.isEmpty() && !args.contains(entry.view))
            continue;
        FileSink sink(folder, entry.view, scale);
        entry.render(context, sink);
        written += sink.written;
    }
    std::fprintf(stderr, "render-panel: %d pictures in %s\n", written, qPrintable(folder.absolutePath()));
    // Returns 1 when no picture was written, as when no view name matched.
    return written > 0 ? 0 : 1;
}
