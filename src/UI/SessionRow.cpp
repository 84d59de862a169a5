/*
 * Shows one session as a card: a header, a content area rebuilt on demand, a line for the last
 * jump's note, and a spring that plays the demonstration's press on Allow. Each new card goes
 * through refresh, which updates the header, note and accent and then calls rebuildContent. That
 * keeps the existing controls, and only recolours them, while the content kind, status and session
 * id match what they were built for; otherwise it replaces the content with what
 * SessionRowContent::build returns. Controls decide through send, which checks the session's live
 * card first. Jump notes come back through a callback that holds only a QPointer to the row.
 */
#include "UI/SessionRow.h"

#include "Actions/CardActions.h"
#include "Core/SessionCardText.h"
#include "Core/ToolText.h"
#include "UI/DemoPressSource.h"
#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/ElidedLabel.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/SecondaryCapsule.h"
#include "UI/Kit/SplitCapsule.h"
#include "UI/Kit/SpringValue.h"
#include "UI/PlanCard.h"
#include "UI/QuestionForm.h"
#include "UI/SessionRowContent.h"
#include "UI/SessionRowHeader.h"
#include "UI/SessionSignal.h"
#include "UI/SilenceMenu.h"
#include "UI/ToolDetailView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace velquist {

namespace {

// Response handed to the SpringValue that drives the demonstration's press.
constexpr double kDemoPressResponse = 0.25;

} // namespace

SessionRow::SessionRow(const SessionCard& card, const SessionRowContext& context, QWidget* parent)
    : CardFrame(context.ticker, parent), m_card(card), m_context(context)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);

    // The header is handed the outer layout and fills it first, so the order is header, content,
    // then the note line.
    m_header = std::make_unique<SessionRowHeader>(card, *this, *outer, context.ticker);

    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_contentLayout);

    // Below what the session asks, never in its place: the user went to answer it.
    m_note =
        new ElidedLabel(QString(), AuroraStyle::font(10.5, QFont::Medium), Palette::secondary(), 2, this);
    m_note->setElideMode(Qt::ElideRight);
    // Ignored horizontally so a long note never widens the card; height-for-width lets its height
    // follow the width it is given.
    QSizePolicy notePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    notePolicy.setHeightForWidth(true);
    m_note->setSizePolicy(notePolicy);
    // Same indent as the content, so the note lines up under it.
    m_note->setContentsMargins(SessionRowContent::kContentIndent, 0, 0, 0);
    m_note->hide();
    outer->addWidget(m_note);

    // The press springs in and out like a finger on the control.
    m_demoPress = std::make_unique<SpringValue>(context.ticker, kDemoPressResponse, [this](double amount) {
        // m_allow changes with each rebuild and is null when no Allow is shown, so the spring only
        // pushes into the current one.
        if (m_allow)
            m_allow->setPressAmount(amount);
    });
    if (context.demoPress)
        connect(context.demoPress, &DemoPressSource::isPressingAllowChanged, this,
                [this] { followDemoPress(true); });
    // Without animation: a row created while the introduction is pressing starts already pressed.
    followDemoPress(false);

    setContextMenuPolicy(Qt::DefaultContextMenu);
    refresh();
}

SessionRow::~SessionRow() = default;

void SessionRow::setCard(const SessionCard& card)
{
    // An equal card changes nothing, so a repeated update keeps the row untouched.
    if (card == m_card)
        return;
    // A new state (an event came, a terminal was found) says more than the last failed jump.
    if (card.session.status != m_card.session.status || card.session.terminal != m_card.session.terminal)
        m_jumpNote.reset();
    // The list hands rows on: a card with another id also drops the press in progress and the
    // demonstration's press, so nothing from the old session carries over. A status change alone
    // (e.g. NeedsPermission to Working) only clears the note; refresh then rebuilds the content.
    const bool another = card.session.id != m_card.session.id;
    m_card = card;
    if (another) {
        m_jumpNote.reset();
        m_pressed = false;
        followDemoPress(false);
    }
    refresh();
}

void SessionRow::setPanelVisible(bool visible)
{
    if (visible == m_panelVisible)
        return;
    m_panelVisible = visible;
    // A card scrolled out of the list keeps no pictures, so memory follows the cards in view, not
    // every card scrolled past.
    if (!visible)
        dropPictures();
    refresh();
}

bool SessionRow::isDemo() const
{
    return m_card.session.id.starts_with("intro-");
}

bool SessionRow::demoPressed() const
{
    return isDemo() && m_context.demoPress && m_context.demoPress->isPressingAllow();
}

void SessionRow::followDemoPress(bool animated)
{
    // An unset reduceMotion counts as false.
    const bool reduceMotion = m_context.reduceMotion && m_context.reduceMotion();
    m_demoPress->setTarget(demoPressed() ? 1 : 0, animated && !reduceMotion);
}

QColor SessionRow::signal() const
{
    // The colour depends on the clock's current time, so the same card may give another colour on
    // a later refresh.
    return SessionSignal::color(m_card.session, m_context.ticker.clock().now());
}

void SessionRow::refresh()
{
    const QColor colour = signal();
    const bool attention = m_card.session.status.asksForUser();
    const bool unreadDone = m_card.session.status.is<SessionStatus::Done>() && !m_card.session.doneSeenAt;
    const bool reduceMotion = m_context.reduceMotion && m_context.reduceMotion();

    m_header->show(m_card, colour, m_panelVisible, isDemo());
    if (accessibleName() != m_card.title)
        setAccessibleName(m_card.title);
    m_note->setFullText(m_jumpNote ? SessionCardText::jumpNoteText(*m_jumpNote) : QString());
    m_note->setVisible(m_jumpNote.has_value());

    // A session asking for the user gets its signal colour, an unseen Done gets the unread colour,
    // and any other card keeps the default accent. Breathing needs an unseen Done, a visible panel
    // and no request for less motion.
    CardAccent accent;
    if (attention)
        accent.color = colour;
    else if (unreadDone)
        accent.color = SessionSignal::doneUnread();
    accent.breathes = unreadDone && !reduceMotion && m_panelVisible;
    setAccent(accent);

    rebuildContent();
}

void SessionRow::rebuildContent()
{
    const Content wanted = m_card.content;
    const QColor colour = signal();
    // Comparing the status as well as the kind means a new request of the same kind still
    // rebuilds, so a form never carries picks over to another question.
    if (wanted == m_shownContent && m_card.session.status == m_contentStatus &&
        m_card.session.id == m_contentSession) {
        // Same request: keep the controls (and what the user has picked or typed), follow the colour.
        if (m_allow)
            m_allow->setSignal(colour);
        if (m_form)
            m_form->setSignal(colour);
        if (m_plan)
            m_plan->setSignal(colour);
        // The tool detail is refreshed only while the status is still NeedsPermission with a tool.
        if (m_toolDetail) {
            if (const auto* permission = m_card.session.status.as<SessionStatus::NeedsPermission>();
                permission && permission->request.tool)
                m_toolDetail->setDetail(*permission->request.tool, colour);
        }
        return;
    }
    if (m_plan)
        m_plan->dismiss();
    if (m_content) {
        // Deleted later: the press that led here may still be running in one of its buttons. A row
        // nobody can press (the one that measures cards) lets it go at once.
        m_contentLayout->removeWidget(m_content);
        m_content->hide();
        if (m_pressable)
            m_content->deleteLater();
        else
            delete m_content;
    }
    // Clears every kept pointer before building, so none refers to the old content and all stay
    // null when build returns none.
    take({});
    m_shownContent = wanted;
    m_contentStatus = m_card.session.status;
    m_contentSession = m_card.session.id;
    take(SessionRowContent::build(
        wanted, SessionRowContent::Input{
                    m_card, colour, *this, m_context, [this](const ControlAction& action) { send(action); },
                    [this] { jumpOnly(); }, [this] { markReadAndJump(); }, m_demoPress->value()}));
    if (!m_content)
        return;
    m_contentLayout->addWidget(m_content);
    m_content->show();
}

void SessionRow::take(const SessionRowContent::Parts& parts)
{
    m_content = parts.content;
    m_toolDetail = parts.toolDetail;
    m_alwaysAllowNote = parts.alwaysAllowNote;
    m_deny = parts.deny;
    m_allow = parts.allow;
    m_jump = parts.jump;
    m_single = parts.single;
    m_form = parts.form;
    m_plan = parts.plan;
}

void SessionRow::send(const ControlAction& action)
{
    // The decision is for the request this row shows. When the session no longer shows it
    // (answered in the terminal, replaced, or the session gone), nothing is sent and the row
    // catches up.
    std::optional<SessionCard> live = m_context.actions.current(m_card.session.id);
    // Without a live card a real row sends nothing, while a demonstration row falls back to its
    // own card.
    if (!live) {
        if (!isDemo())
            return;
        live = m_card;
    }
    // The control belongs to an older request: e.g. the row built for one permission while the
    // session now asks another, so the row catches up through setCard and the click is dropped.
    if (live->session.status != m_contentStatus) {
        setCard(*live);
        return;
    }
    m_context.actions.perform(action, live->session);
}

void SessionRow::markReadAndJump()
{
    m_context.actions.markRead(m_card.session.id);
    jumpOnly();
}

void SessionRow::jumpOnly()
{
    if (!m_context.jump)
        return;
    // The QPointer makes a note that arrives after the row is deleted do nothing; an unchanged
    // note skips the refresh.
    m_context.jump(m_card.session, [row = QPointer<SessionRow>(this)](JumpNote note) {
        if (!row || row->m_jumpNote == note)
            return;
        row->m_jumpNote = note;
        row->refresh();
    });
}

QAbstractButton* SessionRow::denyButton() const
{
    return m_deny;
}
QAbstractButton* SessionRow::jumpButton() const
{
    return m_jump;
}
QAbstractButton* SessionRow::jumpToAnswerButton() const
{
    // m_single serves both single buttons, so each getter returns it only for its own content
    // kind.
    return m_shownContent == Content::jumpToAnswer ? m_single : nullptr;
}
QAbstractButton* SessionRow::markReadButton() const
{
    return m_shownContent == Content::markRead ? m_single : nullptr;
}

QString SessionRow::statusText() const
{
    return m_header->statusText();
}

QString SessionRow::noteText() const
{
    // The note label may keep old text while hidden, so the text counts only while a note is set.
    return m_jumpNote ? m_note->fullText() : QString();
}

QMenu* SessionRow::makeSilenceMenu(QWidget* parent)
{
    return SilenceMenu::make(m_card.session, m_context.actions, parent);
}

bool SessionRow::holdsInput() const
{
    if (m_form) {
        // Any question with at least one pick counts as input.
        for (const std::set<int>& picks : m_form->selections()) {
            if (!picks.empty())
                return true;
        }
    }
    if (m_plan && m_plan->isWritingFeedback())
        return true;
    const QWidget* focus = QApplication::focusWidget();
    return focus && isAncestorOf(focus);
}

void SessionRow::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms the tap; any other press disarms it.
    m_pressed = event->button() == Qt::LeftButton;
    CardFrame::mousePressEvent(event);
}

void SessionRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap that no control took: mark read, then jump.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && cardRect().contains(event->position());
    m_pressed = false;
    if (tap)
        markReadAndJump();
    CardFrame::mouseReleaseEvent(event);
}

void SessionRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeSilenceMenu(this);
    // The menu deletes itself when closed, and popup does not block, so nothing here holds it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace velquist
