#pragma once

#include "UI/Kit/KeptBackdrop.h"

#include <QWidget>

namespace velquist {

// The foot of the open list's scrolling area melting into the sheet when rows go on below it: one
// plain fill, which lets no press through.
class ListFade : public QWidget, public KeptBackdrop::FlatOverlay
{
  public:
    explicit ListFade(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace velquist
