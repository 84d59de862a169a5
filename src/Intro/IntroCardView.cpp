/*
 * Draws one tour step as a fixed-width card and eases from one step to the next. rebuild()
 * measures the text column, places the cat and the button row, and sets the content's own height
 * m_height; paintEvent draws the background, the bars and the words from the tops that rebuild
 * stored. When setContent reaches a card on screen, startTransition first snapshots the old words
 * and buttons into pixmaps, and only then does rebuild replace them. A frame tick in
 * stepTransition then moves m_shownHeight from the old height to the new one, fades the new child
 * widgets in, and finishes through endTransition. Outside a change m_shownHeight equals m_height.
 */
#include "Intro/IntroCardView.h"

#include "Characters/LogoCat.h"
#include "Characters/LogoCatMotion.h"
#include "Intro/AccessibilityGuide.h"
#include "Intro/IntroCardButton.h"
#include "Intro/IntroStyle.h"
#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/SpringValue.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace velquist {
namespace {

constexpr qreal kPadX = 34;
constexpr qreal kPadY = 30;
constexpr qreal kColumnGap = 20;
constexpr int kCatHeight = 104;
// Width reserved for the cat's column; the cat is centred inside it, so its own width from
// LogoCat::widthFor may be narrower.
constexpr qreal kCatFrame = 143;
constexpr qreal kCatTop = 2;
constexpr qreal kBarWidth = 26;
constexpr qreal kBarHeight = 3;
constexpr qreal kBarGap = 5;
constexpr qreal kTitleTop = 22;
constexpr qreal kTitleSpacing = 2;
constexpr qreal kBodyTop = 12;
constexpr qreal kBodySpacing = 4.5;
constexpr qreal kGuideTop = 16;
constexpr qreal kButtonsTop = 26;
constexpr qreal kBackGap = 16;
constexpr qreal kSecondaryGap = 6;

constexpr qreal wordsWidth()
{
    // Width of the text column: the card width less both paddings, the gap and the cat's frame, so
    // 620 - 68 - 20 - 143 = 389 points.
    return IntroCardView::kWidth - 2 * kPadX - kColumnGap - kCatFrame;
}

QFont titleFont()
{
    QFont font = AuroraStyle::font(25, QFont::DemiBold);
    font.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("serif")});
    font.setStyleHint(QFont::Serif);
    return font;
}

QFont bodyFont()
{
    return AuroraStyle::font(13.5);
}

// Lays `text` out in lines of `width`, one paragraph per line break, `extra` points between lines;
// draws it at `origin` when a painter is given. Returns the height taken.
qreal wrapped(const QString& text, const QFont& font, qreal width, qreal extra, QPainter* painter = nullptr,
              QPointF origin = {})
{
    const QFontMetricsF metrics(font);
    qreal y = 0;
    bool firstLine = true;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        // An empty paragraph, from a blank line or a leading or trailing break, still takes one
        // line's height, plus the spacing unless it comes first.
        if (paragraph.isEmpty()) {
            y += (firstLine ? 0 : extra) + metrics.height();
            firstLine = false;
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        // Words too long for the column break anywhere instead of overflowing it.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Spacing goes only between lines, across paragraphs too, and never above the very
            // first line.
            if (!firstLine)
                y += extra;
            // Each paragraph has its own layout, but y runs on across all of them, so every layout
            // is drawn at the same origin.
            line.setPosition(QPointF(0, y));
            y += line.height();
            firstLine = false;
        }
        layout.endLayout();
        if (painter)
            layout.draw(painter, origin);
    }
    // Measuring (no painter) and drawing run this same code, so the height rebuild stores matches
    // what paintWords draws.
    return std::ceil(y);
}

} // namespace

IntroCardView::IntroCardView(ViewTicker& ticker, Scheduler& scheduler, const IntroStepContent& content,
                             IntroCardCallbacks callbacks, QWidget* parent)
    : QWidget(parent), m_ticker(ticker), m_scheduler(scheduler), m_content(content),
      m_callbacks(std::move(callbacks))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    // The cat is created once; rebuild() only changes its expression and position.
    m_cat = new LogoCat(m_ticker, m_scheduler, m_content.expression, kCatHeight, this);
    m_cat->setAccessibleName(QString());
    // With no transition yet, rebuild sets m_shownHeight to m_height, so the first size has
    // nothing to ease.
    rebuild();
}

IntroCardView::~IntroCardView() = default;

void IntroCardView::setContent(const IntroStepContent& content)
{
    // Equal content returns early, so repeated calls neither restart a change nor recreate the
    // widgets.
    if (content == m_content)
        return;
    // Only a card on screen has anything to ease: one being built or hidden shows the new step.
    if (isVisible() && !m_reduceMotion && !m_frozen && m_height > 0)
        startTransition();
    else
        endTransition();
    // The order matters: startTransition must paint the old content before it is replaced, and
    // rebuild must see m_transition set to give the new widgets their fade. The else branch cuts
    // short any change under way, so the new step snaps in.
    m_content = content;
    rebuild();
}

void IntroCardView::setAccessibilityGranted(bool granted)
{
    // The guide is recreated with the flag, so rebuild runs only when the flag actually changes.
    if (granted == m_granted)
        return;
    m_granted = granted;
    rebuild();
}

void IntroCardView::setReduceMotion(bool reduce)
{
    // Turning reduce motion on mid-change ends that change at once; turning it off only affects
    // later steps.
    m_reduceMotion = reduce;
    m_cat->setReduceMotion(reduce);
    if (reduce)
        endTransition();
}

void IntroCardView::freeze()
{
    // Nothing clears m_frozen, so every later setContent takes the endTransition path and changes
    // at once.
    m_frozen = true;
    m_cat->setReduceMotion(true);
    endTransition();
}

void IntroCardView::startTransition()
{
    Transition transition;
    // eased() and sprung() both measure from this start time.
    transition.start = m_ticker.clock().monotonic();
    // Starting from the shown height rather than m_height means a change begun mid-change
    // continues from where the card stands.
    transition.fromHeight = m_shownHeight;
    // The bars spring on from the colours they show now, even mid-way through a change.
    for (int i = 0; i < m_content.total; ++i)
        transition.bars.push_back(barColour(i));
    // The old step as it looks when fully shown (a change under way jumps to its end here).
    for (IntroCardButton* button : m_buttons)
        button->setGraphicsEffect(nullptr);
    if (m_guide) {
        m_guide->setGraphicsEffect(nullptr);
        m_guide->clearMask();
    }
    // Snapshots are sized in device pixels so they stay sharp on scaled screens; the words pixmap
    // covers only the area above the button row.
    const qreal ratio = devicePixelRatioF();
    transition.words = QPixmap(QSize(kWidth, m_buttonsTop) * ratio);
    transition.words.setDevicePixelRatio(ratio);
    transition.words.fill(Qt::transparent);
    {
        QPainter painter(&transition.words);
        painter.setRenderHint(QPainter::Antialiasing);
        paintWords(painter);
        if (m_guide)
            m_guide->render(&painter, m_guide->pos(), QRegion(), QWidget::DrawChildren);
    }
    // The old button row is kept as a strip measured up from the bottom edge, so paintEvent can
    // draw it at m_shownHeight - buttonsFromBottom and it rides on the moving edge.
    transition.buttonsFromBottom = m_height - m_buttonsTop;
    transition.buttons = QPixmap(QSize(kWidth, transition.buttonsFromBottom) * ratio);
    transition.buttons.setDevicePixelRatio(ratio);
    transition.buttons.fill(Qt::transparent);
    {
        QPainter painter(&transition.buttons);
        // Each button is drawn at its rest position shifted up by m_buttonsTop, so the strip
        // begins at the row's top.
        for (std::size_t i = 0; i < m_buttons.size(); ++i)
            m_buttons[i]->render(&painter, m_buttonRest[i] - QPoint(0, m_buttonsTop), QRegion(),
                                 QWidget::DrawChildren);
    }
    m_transition = std::move(transition);
    // A tick that is already running is reused, so back-to-back changes share one frame
    // subscription.
    if (!m_transitionTick.isActive())
        m_transitionTick = m_ticker.subscribe(ViewTicker::Period::frame, [this] { stepTransition(); });
}

double IntroCardView::eased() const
{
    // With no change under way, the ease counts as finished.
    if (!m_transition)
        return 1;
    const double seconds =
        std::chrono::duration<double>(m_ticker.clock().monotonic() - m_transition->start).count();
    return LogoCatMotion::easeInOut(seconds / kTransitionSeconds);
}

// Two texts over each other read as neither: the old step is gone by the middle of the change,
// and only then does the new one come.
double IntroCardView::leaving(double progress)
{
    // At progress 0.25 the old step shows at 0.5; from 0.5 on it is fully gone.
    return std::clamp(1 - 2 * progress, 0.0, 1.0);
}

double IntroCardView::arriving(double progress)
{
    // At progress 0.75 the new step shows at 0.5; up to 0.5 it is invisible.
    return std::clamp(2 * progress - 1, 0.0, 1.0);
}

double IntroCardView::sprung() const
{
    if (!m_transition)
        return 1;
    const double seconds =
        std::chrono::duration<double>(m_ticker.clock().monotonic() - m_transition->start).count();
    // The bars follow a spring with its own response time, so they can settle before or after the
    // eased height.
    return SpringValue::settledProgress(seconds, kBarsResponse);
}

void IntroCardView::stepTransition()
{
    if (!m_transition)
        return;
    const double progress = eased();
    // The change ends only when both the ease and the spring report that they have finished.
    if (progress >= 1 && sprung() >= 1) {
        endTransition();
        return;
    }
    // The height is interpolated and rounded: going from 300 to 360 at progress 0.5 gives 330.
    const int shown =
        int(std::lround(m_transition->fromHeight + (m_height - m_transition->fromHeight) * progress));
    // Resizing, moving the buttons and the signal happen only when the rounded height really
    // changes.
    if (shown != m_shownHeight) {
        m_shownHeight = shown;
        setFixedSize(kWidth, m_shownHeight);
        placeButtons();
        Q_EMIT heightChanged();
    }
    // Children with an opacity effect get arriving(progress); during a change rebuild gives such
    // an effect to the new buttons and the guide.
    for (QObject* child : children()) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()))
                effect->setOpacity(arriving(progress));
    }
    // The guide is cut off above the moving button row, like the clip paintEvent uses for the
    // words; its height is kept at least 1.
    if (m_guide)
        m_guide->setMask(QRegion(0, 0, m_guide->width(), std::max(1, wordsBottom() - m_guide->y())));
    update();
}

void IntroCardView::endTransition()
{
    if (!m_transition)
        return;
    m_transition.reset();
    m_transitionTick.reset();
    // Removing the effects shows the new widgets at full opacity, and clearing the mask shows the
    // whole guide.
    for (IntroCardButton* button : m_buttons)
        button->setGraphicsEffect(nullptr);
    if (m_guide) {
        m_guide->setGraphicsEffect(nullptr);
        m_guide->clearMask();
    }
    // The signal fires only if the shown height really jumps, for instance when a change is cut
    // short.
    const bool moved = m_shownHeight != m_height;
    m_shownHeight = m_height;
    setFixedSize(kWidth, m_shownHeight);
    placeButtons();
    update();
    if (moved)
        Q_EMIT heightChanged();
}

void IntroCardView::placeButtons()
{
    // The buttons ride on the bottom edge while the height eases.
    const QPoint offset(0, m_shownHeight - m_height);
    // With a shown height of 330 and an own height of 360, each button moves up 30 from where it
    // rests.
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->move(m_buttonRest[i] + offset);
}

QColor IntroCardView::barColour(int index) const
{
    // Bars up to the current step take the dawn colour at their index, capped at the fourth; later
    // bars take dawnSpent. At step 5, bar 5 uses dawn()[3].
    const QColor lit = index <= m_content.index ? IntroStyle::dawn()[std::size_t(std::min(index, 3))]
                                                : IntroStyle::dawnSpent();
    // Outside a change, or for a bar the snapshot lacked because total grew, the target colour
    // shows directly.
    if (!m_transition || std::size_t(index) >= m_transition->bars.size())
        return lit;
    const QColor from = m_transition->bars[std::size_t(index)];
    // Every channel, alpha included, moves linearly from the snapshot colour by the spring's
    // progress.
    const float t = float(sprung());
    const auto mix = [t](float a, float b) { return a + (b - a) * t; };
    return QColor::fromRgbF(mix(from.redF(), lit.redF()), mix(from.greenF(), lit.greenF()),
                            mix(from.blueF(), lit.blueF()), mix(from.alphaF(), lit.alphaF()));
}

void IntroCardView::rebuild()
{
    m_cat->setExpression(m_content.expression);
    // The guide and buttons are recreated every time; only the cat is kept.
    delete m_guide;
    m_guide = nullptr;
    for (IntroCardButton* button : m_buttons)
        delete button;
    m_buttons.clear();

    // The left column: bars, title, body and perhaps the guide.
    const qreal left = kPadX;
    // Layout runs top to bottom: the bar row, then the title, the body and the optional guide,
    // each below its gap.
    qreal y = kPadY + kBarHeight;
    m_titleTop = y + kTitleTop;
    y = m_titleTop +
        wrapped(QString::fromStdString(m_content.title), titleFont(), wordsWidth(), kTitleSpacing);
    m_bodyTop = y + kBodyTop;
    y = m_bodyTop + wrapped(QString::fromStdString(m_content.body), bodyFont(), wordsWidth(), kBodySpacing);
    if (m_content.showsAccessibilityGuide) {
        m_guide = new AccessibilityGuide(m_granted, this);
        // The guide takes the text column's width and its own preferred height.
        m_guide->setGeometry(int(left), int(y + kGuideTop), int(wordsWidth()), m_guide->sizeHint().height());
        m_guide->show();
        y += kGuideTop + m_guide->height();
    }
    const qreal catBottom = kPadY + kCatTop + kCatHeight;
    // The button row sits below whichever is lower, the text column or the cat (30 + 2 + 104 =
    // 136).
    const qreal rowBottom = std::max(y, catBottom);
    // The cat is centred horizontally within its frame at the right edge.
    const qreal catLeft = kWidth - kPadX - kCatFrame + (kCatFrame - LogoCat::widthFor(kCatHeight)) / 2;
    m_cat->move(int(catLeft), int(kPadY + kCatTop));

    // The buttons: Back and Skip on the left, the others on the right.
    const auto make = [&](IntroCardButton::Kind kind, const char* title, std::function<void()> action,
                          bool arrow = false) {
        // Each button forwards clicks to its callback, ignores an empty callback, and is recorded
        // in the order it was made.
        auto* button = new IntroCardButton(kind, QString::fromUtf8(title), arrow, this);
        connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action)
                action();
        });
        m_buttons.push_back(button);
        return button;
    };
    const qreal buttonsTop = rowBottom + kButtonsTop;
    std::vector<IntroCardButton*> leftSide;
    std::vector<IntroCardButton*> rightSide;
    // Back appears from the second step on and Skip on every step but the last; keyPressEvent uses
    // the same conditions for Left and Escape.
    if (m_content.index >= 1)
        leftSide.push_back(make(IntroCardButton::Kind::quiet, "Back", m_callbacks.onBack));
    if (!m_content.isLast())
        leftSide.push_back(make(IntroCardButton::Kind::quiet, "Skip tour", m_callbacks.onSkip));
    if (m_content.secondary)
        rightSide.push_back(
            make(IntroCardButton::Kind::secondary, m_content.secondary->c_str(), m_callbacks.onSecondary));
    // The primary button is made last and so ends flush right; it carries an arrow except on the
    // last step.
    rightSide.push_back(make(IntroCardButton::Kind::primary, m_content.primary.c_str(), m_callbacks.onPrimary,
                             !m_content.isLast()));
    // The row is as tall as the tallest button, and each button is centred vertically within it.
    int rowHeight = 0;
    for (IntroCardButton* button : m_buttons)
        rowHeight = std::max(rowHeight, button->height());
    qreal x = left;
    for (IntroCardButton* button : leftSide) {
        button->move(int(x), int(buttonsTop + (rowHeight - button->height()) / 2));
        x += button->width() + kBackGap;
    }
    x = kWidth - kPadX;
    // The right side is filled leftwards from the edge, so the secondary sits kSecondaryGap to the
    // left of the primary.
    for (auto it = rightSide.rbegin(); it != rightSide.rend(); ++it) {
        IntroCardButton* button = *it;
        x -= button->width();
        button->move(int(x), int(buttonsTop + (rowHeight - button->height()) / 2));
        x -= kSecondaryGap;
    }
    // Rest positions are taken before placeButtons shifts the buttons for the shown height.
    m_buttonRest.clear();
    for (IntroCardButton* button : m_buttons)
        m_buttonRest.push_back(button->pos());
    m_buttonsTop = int(buttonsTop);

    // The own height is the row's top, plus its height and the bottom padding, rounded up.
    m_height = int(std::ceil(buttonsTop + rowHeight + kPadY));
    // During a change m_shownHeight keeps its value, so stepTransition can ease it toward the new
    // m_height.
    if (!m_transition)
        m_shownHeight = m_height;
    // The new step's controls fade in once the old ones' picture has faded out.
    if (m_transition) {
        // The new buttons and guide start at the current arriving opacity, which is 0 in the first
        // half of the change.
        std::vector<QWidget*> coming(m_buttons.begin(), m_buttons.end());
        if (m_guide)
            coming.push_back(m_guide);
        for (QWidget* widget : coming) {
            auto* effect = new QGraphicsOpacityEffect(widget);
            effect->setOpacity(arriving(eased()));
            widget->setGraphicsEffect(effect);
        }
    }
    placeButtons();
    if (m_transition && m_guide)
        m_guide->setMask(QRegion(0, 0, m_guide->width(), std::max(1, wordsBottom() - m_guide->y())));
    for (IntroCardButton* button : m_buttons)
        button->show();
    // The widget takes the shown height, which differs from m_height mid-change.
    setFixedSize(kWidth, m_shownHeight);
    setAccessibleName(QString::fromStdString(m_content.title));
    update();
}

QStringList IntroCardView::buttonTitles() const
{
    QStringList titles;
    std::vector<IntroCardButton*> ordered = m_buttons;
    // Sorted by x so that the titles read as they are laid out on screen.
    std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    for (IntroCardButton* button : ordered)
        titles << button->text();
    return titles;
}

bool IntroCardView::clickButton(const QString& title)
{
    for (IntroCardButton* button : m_buttons) {
        // The first button with exactly this text is clicked, which emits clicked and so runs its
        // callback.
        if (button->text() == title) {
            button->click();
            return true;
        }
    }
    return false;
}

void IntroCardView::keyPressEvent(QKeyEvent* event)
{
    // Any modifier except the keypad flag passes the key on, so Shift+Return triggers nothing
    // here.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const auto run = [](const std::function<void()>& action) {
        if (action)
            action();
    };
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        run(m_callbacks.onPrimary);
        return;
    case Qt::Key_Escape:
        // Escape and Left follow the same conditions that decide whether Skip and Back are shown,
        // so hidden buttons cannot be reached by key.
        if (!m_content.isLast())
            run(m_callbacks.onSkip);
        return;
    case Qt::Key_Left:
        if (m_content.index >= 1)
            run(m_callbacks.onBack);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void IntroCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter);
    paintBars(painter);
    // Outside a change the live words are painted straight away.
    if (!m_transition) {
        paintWords(painter);
        return;
    }
    const double progress = eased();
    // The old step's pixmaps are drawn first at the leaving opacity, the button strip anchored to
    // the current bottom edge.
    painter.setOpacity(leaving(progress));
    painter.drawPixmap(QPointF(0, 0), m_transition->words);
    painter.drawPixmap(QPointF(0, m_shownHeight - m_transition->buttonsFromBottom), m_transition->buttons);
    painter.setOpacity(arriving(progress));
    // Taller new words show only down to the buttons, which ride on the growing bottom edge.
    painter.setClipRect(QRect(0, 0, kWidth, wordsBottom()));
    paintWords(painter);
}

int IntroCardView::wordsBottom() const
{
    // The button row's current top less half the gap above it (13): with m_buttonsTop 250, shown
    // height 330 and own height 360 this gives 250 - 30 - 13 = 207.
    return m_buttonsTop + m_shownHeight - m_height - int(kButtonsTop / 2);
}

void IntroCardView::paintBackground(QPainter& painter) const
{
    const QRectF card(0, 0, kWidth, m_shownHeight);
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    painter.save();
    // Clipping to the rounded shape keeps the glows and the top light inside the corners.
    painter.setClipPath(shape);
    painter.fillPath(shape, IntroStyle::surface());

    // The aurora: three soft glows added onto the surface.
    struct Glow
    {
        int colour;
        qreal opacity;
        QPointF unit;
        qreal radius;
    };
    // Each glow holds an index into the dawn colours, an opacity, a centre as a fraction of the
    // card (values past 0 or 1 lie outside it) and a radius in points.
    static constexpr Glow kGlows[] = {
        {0, 0.3, {0.12, -0.05}, 330}, {3, 0.16, {0.96, 1.05}, 300}, {2, 0.13, {0.8, -0.1}, 210}};
    // Plus mode adds the glows onto the surface, so they brighten it rather than cover it.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    for (const Glow& glow : kGlows) {
        const QPointF centre(card.width() * glow.unit.x(), card.height() * glow.unit.y());
        QRadialGradient gradient(centre, glow.radius);
        QColor colour = IntroStyle::dawn()[std::size_t(glow.colour)];
        colour.setAlphaF(float(glow.opacity));
        gradient.setColorAt(0, colour);
        gradient.setColorAt(1, Qt::transparent);
        painter.fillRect(card, gradient);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The top light: the dawn colours along the top edge, fading out at both ends.
    QLinearGradient light(card.topLeft(), card.topRight());
    const auto dawnAt = [](qreal t, qreal alpha) {
        const auto& dawn = IntroStyle::dawn();
        // t from 0 to 1 spans dawn[0] to dawn[3] in three segments: t = 0.5 gives scaled 1.5, so i
        // = 1 and the colour is halfway from dawn[1] to dawn[2].
        const qreal scaled = std::clamp(t, 0.0, 1.0) * 3;
        // Capping i at 2 makes t = 1 use dawn[2] to dawn[3] with f = 1 instead of reading past the
        // end.
        const int i = std::min(int(scaled), 2);
        const qreal f = scaled - i;
        const QColor a = dawn[std::size_t(i)], b = dawn[std::size_t(i + 1)];
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * f),
                                float(a.greenF() + (b.greenF() - a.greenF()) * f),
                                float(a.blueF() + (b.blueF() - a.blueF()) * f), float(alpha));
    };
    for (qreal t : {0.0, 0.22, 1.0 / 3, 2.0 / 3, 0.78, 1.0}) {
        // Alpha ramps up over the first 22% and down over the last 22%; at t = 0.11 it is 0.5.
        const qreal alpha = t < 0.22 ? t / 0.22 : t > 0.78 ? (1 - t) / 0.22 : 1;
        light.setColorAt(t, dawnAt(t, alpha));
    }
    painter.fillRect(QRectF(0, 0, card.width(), 1.5), light);
    painter.restore();

    // The outline is drawn after restore, so it is unclipped; it is inset half a point so the
    // 1-point stroke lies inside the card's edge.
    painter.setPen(QPen(IntroStyle::hairline(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
}

void IntroCardView::paintBars(QPainter& painter) const
{
    // Progress: the bars up to this step lit in the dawn colours.
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < m_content.total; ++i) {
        // Bar i sits at x = 34 + 31i: 26 wide with 5 between.
        const QRectF bar(kPadX + i * (kBarWidth + kBarGap), kPadY, kBarWidth, kBarHeight);
        painter.setBrush(barColour(i));
        painter.drawRoundedRect(bar, kBarHeight / 2, kBarHeight / 2);
    }
}

void IntroCardView::paintWords(QPainter& painter) const
{
    // Uses the tops that rebuild stored, so it must run after rebuild for the current content.
    painter.setPen(Palette::textBright());
    wrapped(QString::fromStdString(m_content.title), titleFont(), wordsWidth(), kTitleSpacing, &painter,
            QPointF(kPadX, m_titleTop));
    painter.setPen(IntroStyle::bodyColour());
    wrapped(QString::fromStdString(m_content.body), bodyFont(), wordsWidth(), kBodySpacing, &painter,
            QPointF(kPadX, m_bodyTop));
}

} // namespace velquist
