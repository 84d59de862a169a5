/*
 * A fixed-size pill showing the wall time elapsed since a moment, as minutes, hours or days.
 * refresh formats the span up to the ticker clock's current time and repaints only when the text
 * changes. While the widget is shown, a per-minute subscription calls refresh; hiding drops it.
 */
#include "UI/Kit/ElapsedText.h"

#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/Palette.h"

#include <QPainter>
#include <QtMath>

namespace velquist {

ElapsedText::ElapsedText(Clock::WallTime since, ViewTicker& ticker, QWidget* parent)
    : QWidget(parent), m_since(since), m_ticker(ticker)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Refreshing here gives sizeHint its text before the widget is first laid out.
    refresh();
}

std::string ElapsedText::format(Clock::WallTime from, Clock::WallTime to)
{
    using namespace std::chrono;
    // Counts whole minutes, rounded down, and shows a moment after `to` as 0m. For example, 3725
    // seconds is 62 minutes, shown as "1h 2m", and 1500 minutes is "1d 1h".
    const std::int64_t m = std::max<std::int64_t>(0, duration_cast<seconds>(to - from).count() / 60);
    if (m < 60)
        return std::to_string(m) + "m";
    if (m < 1440)
        return std::to_string(m / 60) + "h " + std::to_string(m % 60) + "m";
    return std::to_string(m / 1440) + "d " + std::to_string((m / 60) % 24) + "h";
}

void ElapsedText::setSince(Clock::WallTime since)
{
    m_since = since;
    refresh();
}

void ElapsedText::refresh()
{
    const QString text = QString::fromStdString(format(m_since, m_ticker.clock().now()));
    if (text == m_text)
        return;
    // A change in character count is taken as a change of width, and only then is the layout asked
    // to measure again.
    const bool wider = text.size() != m_text.size();
    m_text = text;
    if (wider)
        updateGeometry();
    update();
}

QSize ElapsedText::sizeHint() const
{
    const QSizeF size = AuroraStyle::pillSize(m_text);
    return QSize(qCeil(size.width()), qCeil(size.height()));
}

void ElapsedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    AuroraStyle::paintMetaPill(painter, rect(), m_text, Palette::pillFill(), Palette::pillText());
}

void ElapsedText::showEvent(QShowEvent*)
{
    refresh();
    m_subscription = m_ticker.subscribe(ViewTicker::Period::minute, [this] { refresh(); });
}

void ElapsedText::hideEvent(QHideEvent*)
{
    m_subscription.reset();
}

} // namespace velquist
