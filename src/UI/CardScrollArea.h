#pragma once

#include <QScrollArea>

namespace velquist {

class ListFade;

// The open list's scrolling area: a box of fixed width that the rows sit in, scrolled without bars,
// fading at its foot when the rows go on below it. The sheet behind shows through: nothing here
// paints a background or claims to.
class CardScrollArea : public QScrollArea
{
  public:
    CardScrollArea(int width, int fadeHeight, QWidget* parent = nullptr);

    // The rows' parent, as tall as the rows' column.
    QWidget* box() const { return m_box; }
    int scrollY() const;
    // Scrolls the view `lines` down (up when negative).
    void scrollBy(int lines);
    // Whether any line of `row`, a child of the box, is in view.
    bool shows(const QWidget* row) const;

    void setContentHeight(int lines);
    // The box `content` lines tall in an area `shown` lines tall, fading when `fading`.
    void setHeights(int content, int shown, bool fading);
    // The fade lies over the rows, however they were stacked.
    void raiseFade();

  private:
    int m_width;
    int m_fadeHeight;
    QWidget* m_box;
    ListFade* m_fade;
};

} // namespace velquist
