#pragma once

#include <utility>
#include <vector>

namespace velquist {

// Where the cards of the open list stand: a column of rows of given heights, a gap between them
// (negative when the rows' glow margins overlap) and padding around them. Only numbers: the list
// keeps a height per card and asks here where each row goes and which rows a band of lines
// touches, so placing the rows in view never looks at the widgets of the others.
class CardColumn
{
  public:
    void setPadding(int top, int bottom);
    void setGap(int gap);
    int gap() const { return m_gap; }

    // The rows' heights in order; replaces all of them.
    void setHeights(std::vector<int> heights);
    // One row's height; the rows below it move.
    void setHeight(std::size_t index, int height);
    std::size_t count() const { return m_heights.size(); }
    int height(std::size_t index) const { return m_heights[index]; }

    // The first line of a row, and the height of the whole column with its padding.
    int top(std::size_t index) const;
    int contentHeight() const;
    // The rows (first and one past the last index) that overlap lines `top` to `bottom`.
    std::pair<std::size_t, std::size_t> rowsWithin(int top, int bottom) const;

  private:
    void settle() const;

    int m_top = 0;
    int m_bottom = 0;
    int m_gap = 0;
    std::vector<int> m_heights;
    // Each row's top, valid up to (not including) m_settled.
    mutable std::vector<int> m_tops;
    mutable std::size_t m_settled = 0;
};

} // namespace velquist
