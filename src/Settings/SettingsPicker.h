#pragma once

#include <QComboBox>

namespace velquist {

// A settings pop-up menu: a combo box that shows a chevron at its right end, since the window's
// style sheet draws no arrow of its own. A choice too long for the picker ends in an ellipsis.
class SettingsPicker final : public QComboBox
{
  public:
    explicit SettingsPicker(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The current choice as drawn: whole, or cut with an ellipsis before the chevron.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    static constexpr int kChevronGap = 4;
    QRectF chevronRect() const;
};

} // namespace velquist
