/*
 * Gives menus, a combo box's popup list and menu bars one look built from the palette's menu
 * colours. The style sheets take those colours through `arg` and leave the rest to Qt's
 * style-sheet engine. A `MenuRows` delegate paints the combo box's rows to match the menu items. A
 * `RoundedCut` filter on each popup window rebuilds a rounded mask whenever the window is shown or
 * resized, so its corners are cut rather than made translucent.
 */
#include "UI/Kit/MenuStyle.h"

#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/Palette.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QStyledItemDelegate>

namespace velquist::MenuStyle {

namespace {

// The radius of both the window mask and the list's border; the menu's style sheet repeats it as a
// literal 8px, so the two must be changed together.
constexpr qreal kRadius = 8;

// Without a compositor a translucent corner shows black, so the window itself is cut round.
class RoundedCut final : public QObject
{
  public:
    using QObject::QObject;

  protected:
    // The mask is a fixed region in pixels, so it has to be rebuilt for each new size; returning
    // false lets the window still handle the event itself.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            auto* window = static_cast<QWidget*>(watched);
            QPainterPath outline;
            outline.addRoundedRect(QRectF(window->rect()), kRadius, kRadius);
            // The path is flattened to an integer polygon, so the cut corners step a pixel at a
            // time with no antialiasing.
            window->setMask(QRegion(outline.toFillPolygon().toPolygon()));
        }
        return false;
    }
};

// The rows of a combo box's list, drawn as a menu's items.
class MenuRows final : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A separator row is one pixel of line with kSeparatorMarginY above and below; paint draws
        // the line at exactly that offset.
        if (isSeparator(index))
            return QSize(1, 2 * kSeparatorMarginY + 1);
        const QFontMetrics metrics(option.font);
        // The text's full width plus padding on both sides, so the popup is wide enough that a row
        // is elided only when the list is narrower than its text.
        return QSize(metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 * kItemPaddingX,
                     metrics.height() + 2 * kItemPaddingY);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = option.rect;
        if (isSeparator(index)) {
            // The line is inset by kSeparatorMarginX at each end and sits kSeparatorMarginY below
            // the row's top.
            painter->fillRect(QRectF(row.left() + kSeparatorMarginX, row.top() + kSeparatorMarginY,
                                     row.width() - 2 * kSeparatorMarginX, 1),
                              Palette::menuSeparator());
            painter->restore();
            return;
        }
        const bool enabled = option.state.testFlag(QStyle::State_Enabled);
        // A disabled row is never highlighted, even when it is hovered or selected.
        const bool chosen = enabled && (option.state.testFlag(QStyle::State_Selected) ||
                                        option.state.testFlag(QStyle::State_MouseOver));
        if (chosen) {
            QPainterPath highlight;
            highlight.addRoundedRect(row, kItemRadius, kItemRadius);
            painter->fillPath(highlight, Palette::selectionBlue());
        }
        // The highlight's text colour wins over the enabled colour, and the disabled colour is
        // used only when neither applies.
        painter->setPen(chosen    ? Palette::menuSelectedText()
                        : enabled ? Palette::menuText()
                                  : Palette::menuDisabledText());
        painter->setFont(option.font);
        // Text is padded on both sides and elided at the right to what is left; a row narrower
        // than twice the padding gets a negative width.
        const QRectF text = row.adjusted(kItemPaddingX, 0, -kItemPaddingX, 0);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                        Qt::ElideRight, int(text.width())));
        painter->restore();
    }

  private:
    // How QComboBox marks the rows it inserted as separators.
    static bool isSeparator(const QModelIndex& index)
    {
        return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
    }
};

} // namespace

QString styleSheet()
{
    using Palette::css;
    // The seven placeholders are filled in order by the single `arg` call below, one palette
    // colour each.
    return QStringLiteral(R"(
QMenu {
    color: %1;
    background: %2;
    border: 1px solid %3;
    border-radius: 8px;
    padding: 5px;
}
QMenu::item { padding: 4px 22px 4px 22px; border-radius: 5px; background: transparent; }
QMenu::item:selected { background: %4; color: %5; }
QMenu::item:disabled { color: %6; }
QMenu::separator { height: 1px; background: %7; margin: 4px 8px; }
QMenu::indicator { width: 12px; height: 12px; left: 6px; }
)")
        .arg(css(Palette::menuText()), css(Palette::menuFill()), css(Palette::menuStroke()),
             css(Palette::selectionBlue()), css(Palette::menuSelectedText()),
             css(Palette::menuDisabledText()), css(Palette::menuSeparator()));
}

void apply(QMenu& menu)
{
    menu.setStyleSheet(styleSheet());
    menu.setFont(AuroraStyle::font(13));
    menu.setWindowFlag(Qt::NoDropShadowWindowHint);
    // The menu's window is masked, since the style sheet's rounded border alone would leave square
    // corners showing.
    cutRound(menu);
}

void cutRound(QWidget& window)
{
    // The filter is a child of the window, so it is destroyed along with the window.
    window.installEventFilter(new RoundedCut(&window));
}

void apply(QComboBox& box)
{
    using Palette::css;
    box.setItemDelegate(new MenuRows(&box));
    QAbstractItemView* list = box.view();
    list->setStyleSheet(
        QStringLiteral(R"(
QAbstractItemView { color: %1; background: %2; border: 1px solid %3; border-radius: %4px; padding: 5px;
                    outline: none; }
)")
            .arg(css(Palette::menuText()), css(Palette::menuFill()), css(Palette::menuStroke()))
            .arg(int(kRadius)));
    // Without mouse tracking, hovering without a press never sets State_MouseOver, and the
    // delegate would highlight only the selected row.
    list->setMouseTracking(true);
    // The list's window frames it; it is made when the box is, and kept.
    if (QWidget* window = list->window(); window && window != box.window()) {
        window->setStyleSheet(
            QStringLiteral("QFrame { border: none; background: %1; }").arg(css(Palette::menuFill())));
        cutRound(*window);
    }
}

void apply(QMenuBar& bar)
{
    using Palette::css;
    bar.setStyleSheet(QStringLiteral(R"(
QMenuBar { color: %1; background: %2; padding: 2px 4px; }
QMenuBar::item { padding: 3px 9px; border-radius: 5px; background: transparent; }
QMenuBar::item:selected { background: %3; color: %4; }
)")
                          .arg(css(Palette::menuText()), css(Palette::menuFill()),
                               css(Palette::selectionBlue()), css(Palette::menuSelectedText())));
    bar.setFont(AuroraStyle::font(13));
}

} // namespace velquist::MenuStyle
