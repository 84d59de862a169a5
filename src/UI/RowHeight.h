#pragma once

class QWidget;

namespace velquist {

// How tall `row` is at `width`, as a layout holding it would make it: its height for the width
// when it has one, else its size hint, within its minimum and maximum. A row the list hid still
// answers.
int rowHeight(const QWidget& row, int width);

} // namespace velquist
