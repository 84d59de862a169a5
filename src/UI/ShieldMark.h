#pragma once

#include <QWidget>

namespace velquist {

// The green shield of a session whose requests are allowed without asking.
class ShieldMark : public QWidget
{
  public:
    explicit ShieldMark(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace velquist
