#include "UI/RowHeight.h"

#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace velquist {

int rowHeight(const QWidget& row, int width)
{
    // A layout told of a change drops its own measures but not those of the layouts inside it
    // until it is activated, which a row never shown waits for.
    if (QLayout* layout = row.layout())
        layout->activate();
    int height = 0;
    if (row.hasHeightForWidth()) {
        height = row.layout() ? row.layout()->totalHeightForWidth(width) : row.heightForWidth(width);
    } else {
        const QSize hint = row.sizeHint().expandedTo(row.minimumSizeHint());
        height = hint.isValid() ? hint.height() : 0;
    }
    return std::max(
        0, std::clamp(height, row.minimumHeight(), std::max(row.minimumHeight(), row.maximumHeight())));
}

} // namespace velquist
