/*
 * Applies the shared percentage rules for the usage gauges. Every function first passes its input
 * through sanePercent, so NaN, negative and very large values are brought into range before any
 * rounding, filling or colour choice.
 */
#include "UI/UsageGauge.h"

#include "UI/Kit/Palette.h"

#include <algorithm>
#include <cmath>

namespace velquist::UsageGauge {

double sanePercent(double percent)
{
    if (std::isnan(percent))
        return 0;
    // Example: -5 gives 0, while 1e9 or +infinity gives 999.
    return std::clamp(percent, 0.0, 999.0);
}

double fillFraction(double percent)
{
    // Example: 42 gives 0.42, and 150 gives 1.5, which is capped to 1.
    return std::min(sanePercent(percent) / 100.0, 1.0);
}

long long roundedPercent(double percent)
{
    // Example: 42.5 gives 43; flooredPercent would give 42.
    return std::llround(sanePercent(percent));
}

long long flooredPercent(double percent)
{
    return static_cast<long long>(std::floor(sanePercent(percent)));
}

QString tooltip(const QuotaWindow& window, Clock::WallTime now)
{
    QString text = QStringLiteral("%1: %2% used")
                       .arg(QString::fromStdString(window.displayName))
                       .arg(roundedPercent(window.usagePercent));
    if (const auto remaining = window.timeRemaining(now))
        text += QStringLiteral(", resets in ") + QString::fromStdString(*remaining);
    return text;
}

QColor ringColour(double percent)
{
    const double p = sanePercent(percent);
    // Example: 69.9 is green, 70 is amber, and 90 is red.
    if (p < 70)
        return Palette::gaugeGreen();
    return p < 90 ? Palette::gaugeAmber() : Palette::gaugeRed();
}

QColor textOnFill(double percent)
{
    // The gauge's low grey takes full white; orange and red take black.
    return sanePercent(percent) < 70 ? Palette::usageBarTextOnLowFill() : Palette::usageBarTextOnFill();
}

QColor fillColour(double percent)
{
    const double p = sanePercent(percent);
    if (p < 70)
        return Palette::usageBarLow();
    return p < 90 ? Palette::systemOrange() : Palette::systemRed();
}

} // namespace velquist::UsageGauge
