#include "UI/RowRecycler.h"

#include "UI/SessionRowSource.h"

#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace velquist {

RowRecycler::RowRecycler(SessionRowSource& source, QWidget& box, std::size_t spareRows)
    : m_source(source), m_box(box), m_spareRows(spareRows)
{
}

QWidget* RowRecycler::find(Key key) const
{
    const auto found = m_live.find(key);
    return found == m_live.end() ? nullptr : found->second;
}

QWidget* RowRecycler::leave(Key key)
{
    const auto found = m_live.find(key);
    if (found == m_live.end())
        return nullptr;
    QWidget* row = found->second;
    m_live.erase(found);
    return row;
}

QWidget* RowRecycler::take(const SessionCard& card)
{
    if (!m_spare.empty()) {
        QWidget* row = m_spare.back();
        m_spare.pop_back();
        m_source.updateRow(row, card);
        return row;
    }
    QWidget* row = m_source.makeRow(card);
    row->setParent(&m_box);
    // Until it is found in view, as the spare rows were told when they left it.
    m_source.setRowPanelVisible(row, false);
    return row;
}

void RowRecycler::release(QWidget* row)
{
    tell(row, false);
    row->hide();
    if (m_spare.size() < m_spareRows) {
        m_spare.push_back(row);
        return;
    }
    // Later: the press that let the card go may still be running in one of its buttons.
    row->deleteLater();
}

std::vector<QWidget*> RowRecycler::inOrder(const std::function<std::size_t(Key)>& place) const
{
    std::vector<std::pair<std::size_t, QWidget*>> live;
    live.reserve(m_live.size());
    for (const auto& [key, row] : m_live)
        live.emplace_back(place(key), row);
    std::sort(live.begin(), live.end());
    std::vector<QWidget*> result;
    result.reserve(live.size());
    for (const auto& [index, row] : live)
        result.push_back(row);
    return result;
}

void RowRecycler::stackInOrder(const std::vector<QWidget*>& inOrder)
{
    // Neighbouring rows overlap by their glow: a later card lies over the one before it, whichever
    // row each card was handed. The box's children run from the bottom of the stack up.
    auto next = inOrder.begin();
    for (const QObject* child : m_box.children()) {
        if (next != inOrder.end() && child == *next)
            ++next;
        else if (std::find(next, inOrder.end(), child) != inOrder.end())
            break;
    }
    if (next == inOrder.end())
        return;
    for (QWidget* row : inOrder)
        row->raise();
}

void RowRecycler::layOutRows()
{
    for (const auto& [key, row] : m_live) {
        QLayout* layout = row->layout();
        if (!layout)
            continue;
        layout->activate();
        // A hidden row placed since its layout last ran keeps its resize for when it is shown.
        const QRect inside = row->contentsRect();
        if (layout->geometry() != inside)
            layout->setGeometry(inside);
    }
}

void RowRecycler::tell(QWidget* row, bool seen)
{
    m_source.setRowPanelVisible(row, seen);
    if (seen)
        m_toldSeen.insert(row);
    else
        m_toldSeen.erase(row);
}

void RowRecycler::tellSeen(const std::unordered_set<QWidget*>& seen)
{
    std::vector<QWidget*> left;
    for (QWidget* row : m_toldSeen) {
        if (!seen.contains(row))
            left.push_back(row);
    }
    for (QWidget* row : left)
        tell(row, false);
    for (QWidget* row : seen) {
        if (!m_toldSeen.contains(row))
            tell(row, true);
    }
}

} // namespace velquist
