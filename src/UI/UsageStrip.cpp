/*
 * Paints one provider's usage as a single line: the provider name, then up to three gauges, each
 * made of a label, a rounded bar with the time to reset written inside, and a percentage.
 * displayWindows picks and orders the windows, measure gives each gauge's width, and gaugeRects
 * lays those widths out from left to right. sizeHint, paintEvent and the tooltip handler all take
 * their positions from these same helpers, so hovering finds the gauge that is drawn there.
 * Nothing is drawn or sized when the reading is disabled or has no quota windows.
 */
#include "UI/UsageStrip.h"

#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/ViewClock.h"
#include "UI/UsageGauge.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace velquist {
namespace {

QFont providerFont()
{
    return AuroraStyle::font(9.5, QFont::DemiBold);
}
QFont gaugeFont()
{
    return AuroraStyle::font(9.5, QFont::Medium);
}
QFont resetFont()
{
    return AuroraStyle::font(8.5, QFont::Medium);
}

QString providerLabel(const UsageReading& reading)
{
    return QString::fromUtf8(displayName(reading.provider).data(),
                             qsizetype(displayName(reading.provider).size()));
}

QColor providerColour()
{
    QColor colour = Palette::secondary();
    // The provider name uses the secondary colour at 70% of its alpha, so it stays quieter than
    // the gauge labels.
    colour.setAlphaF(colour.alphaF() * 0.7f);
    return colour;
}

// The widths of a gauge's label and percentage.
struct GaugeParts
{
    qreal label;
    qreal percent;
    qreal total() const
    {
        // Example: a label 20 wide and a percentage 25 wide give 20 + spacing + bar width +
        // spacing + 25.
        return label + UsageStrip::kGaugeSpacing + UsageStrip::kBarWidth + UsageStrip::kGaugeSpacing +
               percent;
    }
};

GaugeParts measure(const QuotaWindow& window)
{
    const QFontMetricsF metrics(gaugeFont());
    return {metrics.horizontalAdvance(UsageStrip::gaugeLabel(window)),
            metrics.horizontalAdvance(UsageStrip::percentText(window.usagePercent))};
}

} // namespace

UsageStrip::UsageStrip(const UsageReading& reading, QWidget* parent, const Clock* clock)
    : QWidget(parent), m_reading(reading), m_clock(viewClock(clock))
{
    // A translucent background lets the parent show through around the text and bars.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void UsageStrip::setReading(const UsageReading& reading)
{
    if (reading == m_reading)
        return;
    m_reading = reading;
    updateGeometry();
    update();
}

bool UsageStrip::shows(const UsageReading& reading)
{
    // All three conditions must hold; paintEvent, gaugeRects and event dereference the quota only
    // after this check.
    return reading.isEnabled && reading.quota && !reading.quota->windows.empty();
}

std::vector<QuotaWindow> UsageStrip::displayWindows(const QuotaData& quota)
{
    std::vector<QuotaWindow> result;
    // Session and weekly come first when present, then the other windows in stored order, cut to
    // three. Example: [opus, weekly, session, extra] gives [session, weekly, opus].
    for (const char* id : {"session", "weekly"})
        if (auto window = quota.window(id))
            result.push_back(*window);
    for (const QuotaWindow& window : quota.windows)
        if (window.id != "session" && window.id != "weekly")
            result.push_back(window);
    if (result.size() > 3)
        result.resize(3);
    return result;
}

QString UsageStrip::gaugeLabel(const QuotaWindow& window)
{
    if (window.id == "session")
        return QStringLiteral("5h");
    if (window.id == "weekly")
        return QStringLiteral("week");
    // Other windows use their display name with "Weekly" taken out, whether it appears as a
    // trailing " Weekly" or a leading "Weekly ".
    QString label = QString::fromStdString(window.displayName);
    label.remove(QStringLiteral(" Weekly"));
    label.remove(QStringLiteral("Weekly "));
    return label;
}

QString UsageStrip::percentText(double percent)
{
    return QString::number(UsageGauge::roundedPercent(percent)) + '%';
}

std::vector<QRectF> UsageStrip::gaugeRects() const
{
    std::vector<QRectF> rects;
    if (!shows(m_reading))
        return rects;
    // Gauges start after the left padding, the provider label and one spacing, the same sum
    // sizeHint uses.
    qreal x =
        kPaddingX + QFontMetricsF(providerFont()).horizontalAdvance(providerLabel(m_reading)) + kSpacing;
    for (const QuotaWindow& window : displayWindows(*m_reading.quota)) {
        const qreal width = measure(window).total();
        // Each rect spans the full widget height, so hovering above or below a bar still finds its
        // gauge.
        rects.emplace_back(x, 0, width, height());
        x += width + kSpacing;
    }
    return rects;
}

QSize UsageStrip::sizeHint() const
{
    if (!shows(m_reading))
        return QSize(0, 0);
    qreal width = kPaddingX + QFontMetricsF(providerFont()).horizontalAdvance(providerLabel(m_reading));
    for (const QuotaWindow& window : displayWindows(*m_reading.quota))
        width += kSpacing + measure(window).total();
    width += kPaddingX;
    // The height is the taller of the bar and a text line, plus padding above and below.
    const qreal line = std::max(kBarHeight, QFontMetricsF(gaugeFont()).height());
    return QSize(int(std::ceil(width)), int(std::ceil(line + 2 * kPaddingY)));
}

void UsageStrip::paintEvent(QPaintEvent*)
{
    if (!shows(m_reading))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString provider = providerLabel(m_reading);
    painter.setFont(providerFont());
    painter.setPen(providerColour());
    painter.drawText(QRectF(kPaddingX, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, provider);

    const auto windows = displayWindows(*m_reading.quota);
    const auto rects = gaugeRects();
    for (std::size_t index = 0; index < windows.size(); ++index) {
        const QuotaWindow& window = windows[index];
        const GaugeParts parts = measure(window);
        // Windows and rects both come from displayWindows in the same order, so the same index
        // refers to the same gauge.
        qreal x = rects[index].left();
        painter.setFont(gaugeFont());
        painter.setPen(Palette::secondary());
        painter.drawText(QRectF(x, 0, parts.label + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         gaugeLabel(window));
        x += parts.label + kGaugeSpacing;

        const QRectF bar(x, (height() - kBarHeight) / 2, kBarWidth, kBarHeight);
        QPainterPath track;
        track.addRoundedRect(bar, 4, 4);
        painter.save();
        // Clipping to the rounded track gives the square track and fill rounded corners.
        painter.setClipPath(track);
        painter.fillRect(bar, Palette::usageBarTrack());
        // The fill width is fillFraction * kBarWidth; at 0% the filled rect is empty, and at 100%
        // or more it covers the whole bar.
        const QRectF filled(bar.topLeft(),
                            QSizeF(UsageGauge::fillFraction(window.usagePercent) * kBarWidth, kBarHeight));
        painter.fillRect(filled, UsageGauge::fillColour(window.usagePercent));
        painter.restore();
        if (const auto remaining = window.timeRemaining(m_clock.now())) {
            // The track's pale ink would not read on the fill: there it takes the fill's own.
            const QString text = QString::fromStdString(*remaining);
            painter.setFont(resetFont());
            // The reset text is drawn twice with clips that do not overlap: the unfilled part in
            // the track's ink, the filled part in textOnFill's colour. A word that crosses the
            // fill edge changes colour partway through.
            for (const bool onFill : {false, true}) {
                painter.save();
                painter.setClipRect(
                    onFill ? filled
                           : QRectF(filled.right(), bar.top(), bar.right() - filled.right(), bar.height()));
                painter.setPen(onFill ? UsageGauge::textOnFill(window.usagePercent)
                                      : Palette::usageBarText());
                painter.drawText(bar, Qt::AlignCenter | Qt::TextSingleLine, text);
                painter.restore();
            }
        }
        x += kBarWidth + kGaugeSpacing;

        painter.setFont(gaugeFont());
        painter.setPen(Palette::secondary());
        painter.drawText(QRectF(x, 0, parts.percent + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         percentText(window.usagePercent));
    }
}

bool UsageStrip::event(QEvent* event)
{
    // Only tooltip events for a visible reading are handled here; all other events go to QWidget.
    if (event->type() == QEvent::ToolTip && shows(m_reading)) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto windows = displayWindows(*m_reading.quota);
        const auto rects = gaugeRects();
        for (std::size_t index = 0; index < rects.size(); ++index)
            if (rects[index].contains(help->pos())) {
                // The tooltip is built at hover time, so its reset countdown uses the current
                // clock.
                QToolTip::showText(help->globalPos(), UsageGauge::tooltip(windows[index], m_clock.now()),
                                   this);
                return true;
            }
        // Outside every gauge, the tip is hidden and the event ignored, but true is returned so
        // QWidget's own tooltip handling does not run.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

} // namespace velquist
