/*
 * Stacks the hidden-sessions row and the usage strip, left-aligned, in a fixed-width column;
 * `sync` sets each one's state and visibility from the list and the latest reading.
 */
#include "UI/ListFooter.h"

#include "UI/HiddenSessionsRow.h"
#include "UI/UsageStrip.h"

#include <QVBoxLayout>

namespace velquist {

ListFooter::ListFooter(int width, int paddingX, int paddingBottom, const Clock* clock, QWidget* parent)
    : QWidget(parent), m_hidden(new HiddenSessionsRow),
      m_strip(new UsageStrip(UsageReading{}, nullptr, clock))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(paddingX, 0, paddingX, paddingBottom);
    layout->setSpacing(0);
    layout->addWidget(m_hidden, 0, Qt::AlignLeft);
    layout->addWidget(m_strip, 0, Qt::AlignLeft);
    setFixedWidth(width);
}

void ListFooter::sync(int hidden, bool reveals, bool listEmpty, const std::optional<UsageReading>& usage)
{
    m_hidden->setState(hidden, reveals);
    // Shown only when something is hidden or revealed, and never under an empty list.
    m_hidden->setVisible(!listEmpty && (hidden > 0 || reveals));
    if (usage)
        m_strip->setReading(*usage);
    // Without a reading the strip keeps its last one but is hidden.
    m_strip->setVisible(!listEmpty && usage && UsageStrip::shows(*usage));
    setVisible(!listEmpty);
}

} // namespace velquist
