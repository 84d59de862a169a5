#include "UI/CardColumn.h"

#include <algorithm>

namespace velquist {

void CardColumn::setPadding(int top, int bottom)
{
    m_top = top;
    m_bottom = bottom;
    m_settled = 0;
}

void CardColumn::setGap(int gap)
{
    m_gap = gap;
    m_settled = 0;
}

void CardColumn::setHeights(std::vector<int> heights)
{
    m_heights = std::move(heights);
    m_settled = 0;
}

void CardColumn::setHeight(std::size_t index, int height)
{
    if (m_heights[index] == height)
        return;
    m_heights[index] = height;
    m_settled = std::min(m_settled, index + 1);
}

void CardColumn::settle() const
{
    // The tops are sums of the heights above: a changed row moves only the rows below it, and
    // they are summed again only when asked for.
    if (m_settled == m_heights.size() && m_tops.size() == m_heights.size())
        return;
    m_tops.resize(m_heights.size());
    for (std::size_t index = m_settled; index < m_heights.size(); ++index)
        m_tops[index] = index == 0 ? m_top : m_tops[index - 1] + m_heights[index - 1] + m_gap;
    m_settled = m_heights.size();
}

int CardColumn::top(std::size_t index) const
{
    settle();
    return m_tops[index];
}

int CardColumn::contentHeight() const
{
    if (m_heights.empty())
        return std::max(0, m_top + m_bottom);
    const std::size_t last = m_heights.size() - 1;
    return std::max(0, top(last) + m_heights[last] + m_bottom);
}

std::pair<std::size_t, std::size_t> CardColumn::rowsWithin(int top, int bottom) const
{
    settle();
    // Tops run down, and so do bottoms as long as a row is never shorter than the gap is negative,
    // which holds for cards with their margins.
    const auto end = std::partition_point(m_tops.begin(), m_tops.end(), [&](int at) { return at <= bottom; });
    auto begin = end;
    while (begin != m_tops.begin()) {
        const std::size_t index = std::size_t(begin - m_tops.begin()) - 1;
        if (m_tops[index] + m_heights[index] - 1 < top)
            break;
        --begin;
    }
    return {std::size_t(begin - m_tops.begin()), std::size_t(end - m_tops.begin())};
}

} // namespace velquist
