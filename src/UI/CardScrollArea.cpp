/*
 * Wraps the rows' box in a scroll area that never resizes it, shows no bars and fills no
 * background, so only the box's height, set here, decides how far it scrolls. Scrolling goes
 * through the hidden vertical bar's value, and a fade child of the area lies at its foot, raised
 * above the rows whenever the heights are set.
 */
#include "UI/CardScrollArea.h"

#include "UI/ListFade.h"

#include <QScrollBar>

namespace velquist {

CardScrollArea::CardScrollArea(int width, int fadeHeight, QWidget* parent)
    : QScrollArea(parent), m_width(width), m_fadeHeight(fadeHeight), m_box(new QWidget)
{
    m_box->setFixedWidth(width);
    m_box->setAttribute(Qt::WA_TranslucentBackground);
    setWidget(m_box);
    // setWidget() turns the background filling on; the rows sit on the sheet.
    m_box->setAutoFillBackground(false);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedWidth(width);
    for (QWidget* part : {static_cast<QWidget*>(this), viewport()}) {
        part->setAutoFillBackground(false);
        part->setAttribute(Qt::WA_TranslucentBackground);
    }
    m_fade = new ListFade(this);
}

int CardScrollArea::scrollY() const
{
    return verticalScrollBar()->value();
}

void CardScrollArea::scrollBy(int lines)
{
    if (lines != 0)
        verticalScrollBar()->setValue(scrollY() + lines);
}

bool CardScrollArea::shows(const QWidget* row) const
{
    // Row geometry is in the box's coordinates; the box's position, negative when scrolled, brings
    // it into the viewport's: a row at 500 and 80 lines tall, scrolled by 450, spans 50 to 130 and
    // shows.
    return viewport()->rect().intersects(row->geometry().translated(m_box->pos()));
}

void CardScrollArea::setContentHeight(int lines)
{
    if (m_box->height() != lines)
        m_box->resize(m_width, lines);
}

void CardScrollArea::setHeights(int content, int shown, bool fading)
{
    m_box->resize(m_width, content);
    if (height() != shown)
        setFixedHeight(shown);
    m_fade->setVisible(fading);
    if (fading)
        m_fade->setGeometry(0, shown - m_fadeHeight, m_width, m_fadeHeight);
    m_fade->raise();
}

void CardScrollArea::raiseFade()
{
    m_fade->raise();
}

} // namespace velquist
