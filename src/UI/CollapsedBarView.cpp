/*
 * Draws the collapsed notch bar: a left wing of agent-kind icons with waiting-count badges and a
 * "+N" count of groups that did not fit, a moon glyph while snoozed, and one right-wing item,
 * which is a usage ring or a character layer widget. Each setter stores its value, returns early
 * on an unchanged value, and then calls relayout, update or both. relayout shows and places the
 * child widget for the current right item. paintEvent draws only the left wing and the moon, and
 * all rectangles are derived from the geometry, the group count and the current width. A left
 * press followed by a left release inside the bar emits clicked.
 */
#include "UI/CollapsedBarView.h"

#include "UI/AgentBadge.h"
#include "UI/AgentIcon.h"
#include "UI/CollapsedBarLayout.h"
#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/Glyph.h"
#include "UI/Kit/Palette.h"
#include "UI/UsageRing.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace velquist {

using namespace CollapsedBarLayout;

CollapsedBarView::CollapsedBarView(const NotchGeometry& geometry, QWidget* parent)
    : QWidget(parent), m_geometry(geometry), m_ring(new UsageRing(UsageReading{}, geometry.barHeight, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The bar is exactly the bar height tall, rounded up, so a bar height of 24.5 gives 25 pixels.
    setFixedHeight(int(std::ceil(geometry.barHeight)));
    m_ring->hide();
}

void CollapsedBarView::setSessions(const std::vector<Session>& displayed)
{
    // hasSessions comes from the displayed list itself, not from the groups built from it.
    setSummary(AgentGrouping::groups(displayed), !displayed.empty());
}

void CollapsedBarView::setSummary(std::vector<AgentGroup> groups, bool hasSessions)
{
    // An unchanged summary skips both relayout and repaint.
    if (groups == m_groups && hasSessions == m_hasSessions)
        return;
    m_groups = std::move(groups);
    m_hasSessions = hasSessions;
    relayout();
    update();
}

void CollapsedBarView::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    // Opening changes only what is painted (no icons while open), not the right item, so no
    // relayout is needed.
    update();
}

void CollapsedBarView::setSnoozed(bool snoozed)
{
    if (snoozed == m_snoozed)
        return;
    m_snoozed = snoozed;
    // Snoozing changes the width that sizeHint reports, so relayout's updateGeometry is needed as
    // well as a repaint.
    relayout();
    update();
}

void CollapsedBarView::setSelectedCharacterId(const QString& id)
{
    if (id == m_selectedCharacterId)
        return;
    m_selectedCharacterId = id;
    relayout();
}

void CollapsedBarView::setUsage(const std::optional<UsageReading>& usage)
{
    if (usage == m_usage)
        return;
    m_usage = usage;
    // The ring keeps its last reading when usage becomes empty; rightItemFor then returns none, so
    // relayout hides the ring.
    if (usage)
        m_ring->setReading(*usage);
    relayout();
}

void CollapsedBarView::setCharacterLayer(QWidget* layer)
{
    // The old layer is deleted later unless the same widget is passed again, and passing null only
    // drops the old one.
    if (m_character && m_character != layer)
        m_character->deleteLater();
    m_character = layer;
    if (layer)
        layer->setParent(this);
    relayout();
}

CollapsedBarView::RightItem CollapsedBarView::rightItemFor(const QString& selectedCharacterId,
                                                           const std::optional<UsageReading>& usage,
                                                           bool hasSessions)
{
    // Selecting "usage" shows the ring only when there is a reading that UsageRing::window
    // accepts, otherwise nothing, never the character; any other id shows the character whenever
    // there are sessions.
    if (selectedCharacterId == QLatin1String("usage"))
        return usage && UsageRing::window(*usage) ? RightItem::usageRing : RightItem::none;
    return hasSessions ? RightItem::character : RightItem::none;
}

CollapsedBarView::RightItem CollapsedBarView::rightItem() const
{
    return rightItemFor(m_selectedCharacterId, m_usage, m_hasSessions);
}

QSize CollapsedBarView::sizeHint() const
{
    // The width comes from the shared layout helpers, so it counts the moon and the right slot
    // only when they are present.
    const qreal width =
        collapsedWidth(m_geometry, int(m_groups.size()), m_snoozed, rightItem() != RightItem::none);
    return QSize(int(std::ceil(width)), int(std::ceil(m_geometry.barHeight)));
}

std::vector<QRectF> CollapsedBarView::iconRects() const
{
    std::vector<QRectF> rects;
    // An open bar has no icon rects, which also keeps paintEvent from drawing any icons or badges.
    if (m_open)
        return rects;
    const LeftWing wing = leftWing(int(m_groups.size()), m_geometry.barHeight, m_geometry.wingWidth);
    // Icons are centred vertically, so a bar height of 32 with icons of 20 gives a top of 6.
    const qreal top = (m_geometry.barHeight - wing.iconSize) / 2;
    // Only wing.shown icons get a rect; the rest are reported as wing.overflow. Icon i starts at
    // kOuterPadding + i * (iconSize + kIconSpacing).
    for (int index = 0; index < wing.shown; ++index)
        rects.emplace_back(kOuterPadding + index * (wing.iconSize + kIconSpacing), top, wing.iconSize,
                           wing.iconSize);
    return rects;
}

QRectF CollapsedBarView::rightItemRect() const
{
    if (rightItem() == RightItem::none)
        return {};
    const qreal side = m_geometry.barHeight;
    // The right slot is a square of the bar's height against the right edge, inset by
    // kOuterPadding.
    return QRectF(width() - kOuterPadding - side, 0, side, side);
}

QRectF CollapsedBarView::moonRect() const
{
    if (!m_snoozed)
        return {};
    const qreal right =
        rightItem() == RightItem::none ? width() - kOuterPadding : rightItemRect().left() - kRightSpacing;
    return QRectF(right - kMoonWidth, 0, kMoonWidth, m_geometry.barHeight);
}

void CollapsedBarView::relayout()
{
    const RightItem item = rightItem();
    // With no right item the slot is an empty rect; it is used only when an item is shown.
    const QRect slot = rightItemRect().toAlignedRect();
    m_ring->setVisible(item == RightItem::usageRing);
    if (item == RightItem::usageRing)
        m_ring->setGeometry(slot);
    if (m_character) {
        m_character->setVisible(item == RightItem::character);
        if (item == RightItem::character)
            m_character->setGeometry(slot);
    }
    // sizeHint depends on the same state as the right item, so the parent layout is asked to query
    // it again.
    updateGeometry();
}

void CollapsedBarView::resizeEvent(QResizeEvent*)
{
    // rightItemRect depends on width(), so every resize must move the child widget.
    relayout();
}

void CollapsedBarView::paintEvent(QPaintEvent* event)
{
    // The right wing's slot holds only its item (the character repaints it at each of its frames):
    // the bar draws nothing there, and the moon stands left of it.
    if (const QRectF slot = rightItemRect(); !slot.isEmpty() && slot.toAlignedRect().contains(event->rect()))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto rects = iconRects();
    const LeftWing wing = leftWing(int(m_groups.size()), m_geometry.barHeight, m_geometry.wingWidth);
    // The "+N" text starts one spacing after the last shown icon, or at the left padding when no
    // icon is shown.
    const qreal overflowLeft = rects.empty() ? kOuterPadding : rects.back().right() + kIconSpacing;
    const QRectF overflow(overflowLeft, 0, kOverflowWidth + 4, m_geometry.barHeight);
    // The character on the right repaints the bar under it at each of its frames; the left wing
    // is drawn only when its part of the bar is repainted.
    QRectF wingBounds = !m_open && wing.overflow > 0 ? overflow : QRectF();
    // Each badge hangs from its icon's top-right corner plus AgentBadge::kOffset and is
    // right-aligned to that point by its own width.
    std::vector<QRectF> badges;
    for (std::size_t index = 0; index < rects.size(); ++index) {
        const QSizeF size = AgentBadge::size(m_groups[index].waitingCount);
        const QPointF corner = rects[index].topRight() + AgentBadge::kOffset;
        badges.emplace_back(corner.x() - size.width(), corner.y(), size.width(), size.height());
        wingBounds = wingBounds.united(rects[index]).united(badges.back());
    }
    // The two-pixel margin covers antialiased edges; a repaint whose dirty region misses the wing
    // skips all wing drawing.
    if (event->region().intersects(wingBounds.adjusted(-2, -2, 2, 2).toAlignedRect())) {
        for (std::size_t index = 0; index < rects.size(); ++index)
            AgentIcon::paint(painter, rects[index], m_groups[index].kind);
        // Badges are painted after all icons so that they lie on top of neighbouring icons.
        for (std::size_t index = 0; index < rects.size(); ++index)
            AgentBadge::paint(painter, badges[index], m_groups[index].waitingCount);
        if (!m_open && wing.overflow > 0) {
            painter.setFont(AuroraStyle::font(10, QFont::DemiBold));
            painter.setPen(Palette::secondary());
            painter.drawText(overflow, Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("+%1").arg(wing.overflow));
        }
    }
    if (m_snoozed) {
        const QRectF moon = moonRect();
        // The moon glyph is 8 by 8, one pixel inside the moon rect's left edge and centred
        // vertically in the bar.
        Glyph::paint(painter, QRectF(moon.left() + 1, moon.center().y() - 4, 8, 8), "moon.fill",
                     Palette::textFaint());
    }
}

void CollapsedBarView::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms the click; any other button disarms it.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void CollapsedBarView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool inside = rect().contains(event->position().toPoint());
    // clicked needs an armed left press and a left release inside the bar; releasing outside
    // cancels it.
    if (m_pressed && event->button() == Qt::LeftButton && inside)
        Q_EMIT clicked();
    m_pressed = false;
    event->accept();
}

} // namespace velquist
