#include "Settings/SettingsToolbar.h"

#include "Settings/SettingsAccessibility.h"
#include "UI/Kit/Glyph.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/SettingsStyle.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <functional>

namespace velquist {

namespace {

constexpr qreal kTile = 24;
constexpr qreal kTileRadius = 6;
constexpr qreal kLabelSpacing = 3;
constexpr int kPaddingX = 7;
constexpr int kPaddingY = 5;
constexpr qreal kBackdropRadius = 8;

// One tab of the bar: tile and title, checked while its tab is selected.
class TabButton final : public QAbstractButton
{
  public:
    // `step` moves the choice by that many tabs (the arrow keys), or to the first or last tab
    // (Home and End, as a step past either end).
    TabButton(SettingsTab tab, std::function<void(int)> step, QWidget* parent)
        : QAbstractButton(parent), m_tab(tab), m_step(std::move(step))
    {
        // Marked before anything announces the button, so a screen reader's first look at it
        // already finds a page tab.
        SettingsAccessibility::install();
        SettingsAccessibility::markAsPageTab(*this);
        setCheckable(true);
        setText(SettingsTabs::title(tab));
        setFont(SettingsStyle::tabTitleFont());
        // A click moves the focus too, so the ring never stays on a tab the user left. Only the
        // selected tab is a Tab stop (see SettingsToolbar::setSelection).
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int labelWidth = std::max(int(kTile), metrics.horizontalAdvance(text()));
        return {labelWidth + 2 * kPaddingX, int(kTile + kLabelSpacing) + metrics.height() + 2 * kPaddingY};
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        constexpr int kPastEnd = int(SettingsTabs::all.size());
        switch (event->key()) {
        case Qt::Key_Left:
            return m_step(-1);
        case Qt::Key_Right:
            return m_step(1);
        case Qt::Key_Home:
            return m_step(-kPastEnd);
        case Qt::Key_End:
            return m_step(kPastEnd);
        default:
            QAbstractButton::keyPressEvent(event);
        }
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF whole = QRectF(rect());
        if (isChecked() || isDown()) {
            QPainterPath backdrop;
            backdrop.addRoundedRect(whole, kBackdropRadius, kBackdropRadius);
            painter.fillPath(backdrop,
                             isChecked() ? SettingsStyle::selectionFill() : Palette::settingsTileFill());
        }
        if (SettingsStyle::showsFocusRing(*this)) {
            painter.setPen(QPen(SettingsStyle::accent(), 1.5));
            painter.drawRoundedRect(whole.adjusted(0.75, 0.75, -0.75, -0.75), kBackdropRadius,
                                    kBackdropRadius);
        }

        // The tile: the tab's colour, a little lighter at the top, as a lit surface.
        const QRectF tile((width() - kTile) / 2.0, kPaddingY, kTile, kTile);
        const QColor base = SettingsTabs::iconColor(m_tab);
        QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
        gradient.setColorAt(0, base.lighter(118));
        gradient.setColorAt(1, base.darker(108));
        QPainterPath tilePath;
        tilePath.addRoundedRect(tile, kTileRadius, kTileRadius);
        painter.fillPath(tilePath, gradient);
        const QString symbol = SettingsTabs::symbol(m_tab);
        if (Glyph::exists(symbol))
            Glyph::paint(painter, tile.adjusted(6, 6, -6, -6), symbol, Palette::textBright());

        const QRectF title(0, tile.bottom() + kLabelSpacing, width(), fontMetrics().height());
        painter.setPen(isChecked() ? SettingsStyle::primaryText() : SettingsStyle::secondaryText());
        painter.drawText(title, Qt::AlignHCenter | Qt::AlignTop, text());
    }

  private:
    SettingsTab m_tab;
    std::function<void(int)> m_step;
};

} // namespace

SettingsToolbar::SettingsToolbar(SettingsTab selection, QWidget* parent)
    : QWidget(parent), m_selection(selection)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(2);
    layout->addStretch(1);
    for (const SettingsTab tab : SettingsTabs::all) {
        auto* button = new TabButton(
            tab, [this](int step) { chooseBy(step); }, this);
        connect(button, &QAbstractButton::clicked, this, [this, tab, button] {
            // A click on the selected tab would uncheck it; it stays selected.
            button->setChecked(true);
            setSelection(tab);
            Q_EMIT tabChosen(tab);
        });
        m_buttons.push_back(button);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    setSelection(selection);
}

// The bar is one Tab stop, the selected tab, as a desktop's tab lists are; the others are reached
// with the arrow keys (or a click).
void SettingsToolbar::setSelection(SettingsTab tab)
{
    m_selection = tab;
    for (const SettingsTab each : SettingsTabs::all) {
        QAbstractButton* button = m_buttons[std::size_t(SettingsTabs::index(each))];
        button->setChecked(each == tab);
        button->setFocusPolicy(each == tab ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void SettingsToolbar::chooseBy(int step)
{
    const int last = int(m_buttons.size()) - 1;
    const int index = std::clamp(SettingsTabs::index(m_selection) + step, 0, last);
    QAbstractButton* chosen = m_buttons[std::size_t(index)];
    if (chosen->isChecked())
        return;
    chosen->click();
    chosen->setFocus(Qt::TabFocusReason);
}

QAbstractButton* SettingsToolbar::button(SettingsTab tab) const
{
    return m_buttons[std::size_t(SettingsTabs::index(tab))];
}

void SettingsToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), SettingsStyle::windowBackground());
}

} // namespace velquist
