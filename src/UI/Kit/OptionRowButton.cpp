/*
 * Draws one answer option as a rounded row and makes a screen reader read it as a radio button or
 * a check box. The first row built installs an accessibility factory that gives every
 * OptionRowButton an OptionRowAccessible. setSelected keeps the painting and the accessible
 * checked state in step. heightForWidth and paintEvent share textWidth and the same line layout,
 * so the height a layout asks for matches what is drawn. A click only emits the button's signals,
 * because m_selected changes only through setSelected.
 */
#include "UI/Kit/OptionRowButton.h"

#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/ElidedLabel.h"
#include "UI/Kit/Glyph.h"
#include "UI/Kit/Palette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

namespace velquist {

namespace {

// The row's measures in points. textWidth, heightForWidth and paintEvent must all use the same
// values, or the drawn text would not fit the height that was asked for.
constexpr qreal kPaddingX = 13;
constexpr qreal kPaddingY = 8;
constexpr qreal kMark = 18;
constexpr qreal kSpacing = 11;
constexpr qreal kCheck = 9;
constexpr qreal kRadius = 14;
// Room kept around the row for its glow when picked: half the 5 pt gap between rows.
constexpr qreal kShadow = 2.5;

QFont labelFont()
{
    return AuroraStyle::font(11.5, QFont::Medium);
}
QFont detailFont()
{
    return AuroraStyle::font(10.5);
}

QStringList detailLines(const QString& text, qreal width)
{
    // The limit of 1000 lines lets the detail wrap rather than being cut short, unlike the label,
    // which is held to two lines.
    return ElidedLabel::layoutLines(text, detailFont(), width, 1000, Qt::ElideRight);
}

// How an option reads: a choice that is checked while picked. The row is not a checkable button
// (picking is the form's to decide), so Qt's own reading would be a push button without state.
class OptionRowAccessible final : public QAccessibleWidget
{
  public:
    // The role is chosen once, from isMultiSelect, when the interface is built.
    explicit OptionRowAccessible(OptionRowButton* row)
        : QAccessibleWidget(row, row->isMultiSelect() ? QAccessible::CheckBox : QAccessible::RadioButton)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const auto* row = static_cast<const OptionRowButton*>(widget());
        if (kind == QAccessible::Name)
            return row->accessibleName().isEmpty() ? row->text() : row->accessibleName();
        if (kind == QAccessible::Description)
            return row->detail();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        // Checked follows m_selected, not QAbstractButton's checked state, which stays off because
        // the button is not checkable.
        state.checked = static_cast<const OptionRowButton*>(widget())->isSelected();
        return state;
    }

    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& action) override
    {
        // The toggle action clicks the button, so a screen reader's action reaches the form
        // through the same clicked signal as the pointer.
        if (action == toggleAction())
            static_cast<OptionRowButton*>(widget())->click();
    }
};

QAccessibleInterface* optionRowReading(const QString& className, QObject* object)
{
    // Only the exact class is matched, and qobject_cast guards the cast. Returning nullptr leaves
    // every other class to Qt's own readings.
    if (className == QLatin1String(OptionRowButton::staticMetaObject.className()))
        if (auto* row = qobject_cast<OptionRowButton*>(object))
            return new OptionRowAccessible(row);
    return nullptr;
}

} // namespace

OptionRowButton::OptionRowButton(int number, const QString& label, const QString& detail, bool hasDetail,
                                 bool multiSelect, QWidget* parent)
    : QAbstractButton(parent), m_number(QString::number(number)), m_detail(detail), m_hasDetail(hasDetail),
      m_multiSelect(multiSelect), m_signal(Palette::systemOrange())
{
    // The function-local static runs installFactory once, on the first row constructed, and never
    // again for later rows.
    static const bool readable = [] {
        QAccessible::installFactory(optionRowReading);
        return true;
    }();
    (void)readable;
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // The panel never takes the keyboard from the user's terminal; rows answer to the pointer.
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // With height-for-width set, layouts ask heightForWidth at the width they actually give the
    // row.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void OptionRowButton::setSelected(bool selected)
{
    // Setting the same value again returns early, so there is no repaint and no state-change
    // event.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    // Only the checked flag is marked as changed. Assistive tools then read its new value through
    // OptionRowAccessible::state().
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void OptionRowButton::setSignal(const QColor& signal)
{
    m_signal = signal;
    update();
}

qreal OptionRowButton::textWidth(int width) const
{
    // Subtracts the shadow, the padding, the mark, the check and the two spacings. For a width of
    // 320: 320 − 5 − 26 − 18 − 11 − 9 − 11 = 240. The floor of 20 keeps a very narrow row from
    // laying out text at zero or negative width.
    return std::max<qreal>(20, width - 2 * kShadow - 2 * kPaddingX - kMark - kSpacing - kCheck - kSpacing);
}

int OptionRowButton::heightForWidth(int width) const
{
    const qreal w = textWidth(width);
    const int labelLines = int(ElidedLabel::layoutLines(text(), labelFont(), w, 2, Qt::ElideRight).size());
    qreal height = labelLines * QFontMetricsF(labelFont()).lineSpacing();
    if (m_hasDetail)
        height += 2 + detailLines(m_detail, w).size() * QFontMetricsF(detailFont()).lineSpacing();
    // The mark is drawn one point below the text's top, so the content is at least kMark + 1 tall,
    // even for a short label.
    height = std::max(height, kMark + 1);
    // For one label line and no detail, the height is max(lineSpacing, 19) + 16 + 5, rounded up.
    return qCeil(height + 2 * kPaddingY + 2 * kShadow);
}

QSize OptionRowButton::sizeHint() const
{
    return QSize(320, heightForWidth(320));
}

QSize OptionRowButton::minimumSizeHint() const
{
    // The minimum height holds exactly one mark, with padding and shadow.
    return QSize(120, qCeil(kMark + 2 * kPaddingY + 2 * kShadow));
}

void OptionRowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The row is inset by kShadow so that the glow rings drawn outside it still fall inside the
    // widget.
    const QRectF row = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);

    if (m_selected) {
        // The glow: a few fading rings around the row.
        for (int i = 3; i >= 1; --i) {
            QColor glow = m_signal;
            glow.setAlphaF(float(0.16 * 0.5 * (4 - i) / 3.0));
            painter.setPen(QPen(glow, 1));
            painter.setBrush(Qt::NoBrush);
            const qreal spread = i * 0.8;
            painter.drawRoundedRect(row.adjusted(-spread, -spread, spread, spread), kRadius + spread,
                                    kRadius + spread);
        }
        QLinearGradient fill(row.topLeft(), row.topRight());
        QColor from = m_signal;
        from.setAlphaF(0.22f);
        QColor to = m_signal;
        to.setAlphaF(0.05f);
        fill.setColorAt(0, from);
        fill.setColorAt(1, to);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::optionFill());
    }
    painter.drawRoundedRect(row, kRadius, kRadius);
    QColor outline = m_signal;
    outline.setAlphaF(0.45f);
    painter.setPen(QPen(m_selected ? outline : Palette::optionStroke(), 1));
    painter.setBrush(Qt::NoBrush);
    // The outline is inset by half a point so that its 1-wide pen lies along the inside of the
    // fill's edge.
    painter.drawRoundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);

    const QRectF inner = row.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    // The number mark.
    const QRectF mark(inner.left(), inner.top() + 1, kMark, kMark);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_selected ? m_signal : Palette::optionMark());
    if (m_multiSelect)
        painter.drawRoundedRect(mark, 3, 3);
    else
        painter.drawEllipse(mark);
    painter.setFont(AuroraStyle::font(9, QFont::Bold));
    // The number is darkened when it sits on the bright signal fill, and soft when the mark is
    // unpicked.
    painter.setPen(m_selected ? AuroraStyle::mixTowardBlack(m_signal, 0.86) : Palette::textSoft());
    painter.drawText(mark, Qt::AlignCenter, m_number);

    // Label and detail.
    const qreal x = mark.right() + kSpacing;
    // The same text width as heightForWidth, so the lines break at the same places as when the
    // height was measured.
    const qreal w = textWidth(width());
    qreal y = inner.top();
    painter.setFont(labelFont());
    painter.setPen(Palette::textEmphasis());
    const qreal labelLine = QFontMetricsF(labelFont()).lineSpacing();
    // The same two-line limit as in heightForWidth.
    for (const QString& line : ElidedLabel::layoutLines(text(), labelFont(), w, 2, Qt::ElideRight)) {
        painter.drawText(QRectF(x, y, w, labelLine), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
        y += labelLine;
    }
    if (m_hasDetail) {
        // The 2 pt gap between label and detail matches the one counted in heightForWidth.
        y += 2;
        painter.setFont(detailFont());
        painter.setPen(Palette::secondary());
        const qreal detailLine = QFontMetricsF(detailFont()).lineSpacing();
        for (const QString& line : detailLines(m_detail, w)) {
            painter.drawText(QRectF(x, y, w, detailLine), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                             line);
            y += detailLine;
        }
    }
    if (m_selected) {
        // The check sits at the inner right edge, centred on the mark's height: top + 1 + (18 − 9)
        // / 2 = top + 5.5. textWidth reserves kSpacing + kCheck, so the text never runs under it.
        const QRectF check(inner.right() - kCheck, inner.top() + 1 + (kMark - kCheck) / 2, kCheck, kCheck);
        Glyph::paint(painter, check, QStringLiteral("checkmark"), m_signal);
    }
}

} // namespace velquist
