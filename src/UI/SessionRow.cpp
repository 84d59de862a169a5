#include "UI/SessionRow.h"

#include "Actions/CardActions.h"
#include "Core/DisplayText.h"
#include "Core/SessionCardText.h"
#include "Core/ToolText.h"
#include "UI/ContextIndicator.h"
#include "UI/DemoPressSource.h"
#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/ElapsedText.h"
#include "UI/Kit/ElidedLabel.h"
#include "UI/Kit/MetaPill.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/SecondaryCapsule.h"
#include "UI/Kit/SplitCapsule.h"
#include "UI/Kit/SpringValue.h"
#include "UI/PlanCard.h"
#include "UI/QuestionForm.h"
#include "UI/SessionMark.h"
#include "UI/SessionRowContent.h"
#include "UI/SessionSignal.h"
#include "UI/ShieldMark.h"
#include "UI/SilenceMenu.h"
#include "UI/SubagentList.h"
#include "UI/ToolDetailView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace velquist {

namespace {

constexpr std::size_t kPillCharacters = 40;
constexpr std::size_t kStatusCharacters = 160;
// An attention text wraps in full; this bounds what a hostile one can make the card lay out.
constexpr std::size_t kAttentionStatusCharacters = 1200;
constexpr int kAttentionStatusLines = 40;
constexpr double kDemoPressResponse = 0.25;

void setLabelColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The status line's colour for its tone.
QColor statusColour(SessionCardText::Tone tone)
{
    switch (tone) {
    case SessionCardText::Tone::permission:
        return Palette::systemOrange();
    case SessionCardText::Tone::waiting:
        return Palette::signalWaiting();
    case SessionCardText::Tone::quiet:
        break;
    }
    return Palette::secondary();
}

} // namespace

SessionRow::SessionRow(const SessionCard& card, const SessionRowContext& context, QWidget* parent)
    : CardFrame(context.ticker, parent), m_card(card), m_context(context)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(11);
    header->setAlignment(Qt::AlignTop);
    m_mark = new SessionMark(card.session.agent, std::nullopt, false, this, &context.ticker);
    header->addWidget(m_mark, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(7);
    m_title =
        new ElidedLabel(QString(), AuroraStyle::font(13.5, QFont::DemiBold), Palette::textBright(), 1, this);
    m_title->setElideMode(Qt::ElideRight);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setMinimumWidth(40);
    titleRow->addWidget(m_title, 1);
    m_demoPill = new MetaPill(QStringLiteral("DEMO"), Palette::pillFill(), Palette::pillText(), this);
    titleRow->addWidget(m_demoPill);
    titleRow->addSpacing(8);
    m_shield = new ShieldMark(this);
    titleRow->addWidget(m_shield);
    m_detectedPill = new MetaPill(QString(), Palette::pillFill(), Palette::pillText(), this);
    titleRow->addWidget(m_detectedPill);
    m_appPill = new MetaPill(QString(), Palette::pillFill(), Palette::pillText(), this);
    titleRow->addWidget(m_appPill);
    m_contextIndicator = new ContextIndicator(ContextUsage{}, this);
    titleRow->addWidget(m_contextIndicator);
    m_elapsed = new ElapsedText(card.session.startedAt, context.ticker, this);
    titleRow->addWidget(m_elapsed);
    texts->addLayout(titleRow);

    m_status = new ElidedLabel(QString(), AuroraStyle::font(11.5), Palette::secondary(), 1, this);
    m_status->setElideMode(Qt::ElideRight);
    QSizePolicy statusPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusPolicy.setHeightForWidth(true);
    m_status->setSizePolicy(statusPolicy);
    texts->addWidget(m_status);
    m_subagents = new SubagentList(this);
    texts->addWidget(m_subagents);
    header->addLayout(texts, 1);
    outer->addLayout(header);

    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_contentLayout);

    // Below what the session asks, never in its place: the user went to answer it.
    m_note =
        new ElidedLabel(QString(), AuroraStyle::font(10.5, QFont::Medium), Palette::secondary(), 2, this);
    m_note->setElideMode(Qt::ElideRight);
    QSizePolicy notePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    notePolicy.setHeightForWidth(true);
    m_note->setSizePolicy(notePolicy);
    m_note->setContentsMargins(SessionRowContent::kContentIndent, 0, 0, 0);
    m_note->hide();
    outer->addWidget(m_note);

    // The press springs in and out like a finger on the control.
    m_demoPress = std::make_unique<SpringValue>(context.ticker, kDemoPressResponse, [this](double amount) {
        if (m_allow)
            m_allow->setPressAmount(amount);
    });
    if (context.demoPress)
        connect(context.demoPress, &DemoPressSource::isPressingAllowChanged, this,
                [this] { followDemoPress(true); });
    followDemoPress(false);

    setContextMenuPolicy(Qt::DefaultContextMenu);
    refresh();
}

SessionRow::~SessionRow() = default;

void SessionRow::setCard(const SessionCard& card)
{
    if (card == m_card)
        return;
    // A new state (an event came, a terminal was found) says more than the last failed jump.
    if (card.session.status != m_card.session.status || card.session.terminal != m_card.session.terminal)
        m_jumpNote.reset();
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
    const bool reduceMotion = m_context.reduceMotion && m_context.reduceMotion();
    m_demoPress->setTarget(demoPressed() ? 1 : 0, animated && !reduceMotion);
}

QColor SessionRow::signal() const
{
    return SessionSignal::color(m_card.session, m_context.ticker.clock().now());
}

void SessionRow::refresh()
{
    const QColor colour = signal();
    const bool attention = m_card.session.status.asksForUser();
    const bool unreadDone = m_card.session.status.is<SessionStatus::Done>() && !m_card.session.doneSeenAt;
    const bool reduceMotion = m_context.reduceMotion && m_context.reduceMotion();

    m_mark->setKind(m_card.session.agent);
    m_mark->setPip(colour);
    // Nobody sees a turning icon on a panel that is not exposed: it stays still until it is.
    m_mark->setSpinning(m_card.session.status.is<SessionStatus::Working>() && m_panelVisible);

    m_title->setFullText(m_card.title);
    setAccessibleName(m_card.title);
    m_demoPill->setVisible(isDemo());
    m_shield->setVisible(m_card.session.autoApprovePermissions);
    m_detectedPill->setVisible(m_card.session.detectedName.has_value());
    if (m_card.session.detectedName)
        m_detectedPill->setText(DisplayText::clean(*m_card.session.detectedName, kPillCharacters));
    m_appPill->setVisible(m_card.session.terminal.appName.has_value());
    if (m_card.session.terminal.appName)
        m_appPill->setText(DisplayText::clean(*m_card.session.terminal.appName, kPillCharacters));
    // The id is what a jump rule names the terminal by.
    m_appPill->setToolTip(m_card.session.terminal.bundleID
                              ? DisplayText::clean(*m_card.session.terminal.bundleID, 200)
                              : QString());
    m_contextIndicator->setVisible(m_card.session.context.has_value());
    if (m_card.session.context)
        m_contextIndicator->setUsage(*m_card.session.context);
    m_elapsed->setSince(m_card.session.startedAt);

    const SessionCardText::StatusLine& line = m_card.status;
    // In attention the text wraps in full (within its bound); otherwise one line, cut at its end.
    m_status->setMaxLines(attention ? kAttentionStatusLines : 1);
    const QString text = DisplayText::clean(line.text.toStdString(),
                                            attention ? kAttentionStatusCharacters : kStatusCharacters);
    m_status->setFullText(text);
    m_status->setToolTip(attention ? QString() : text);
    setLabelColour(m_status, statusColour(line.tone));
    m_subagents->setSubagents(m_card.session.runningSubagents, m_card.session.subagentsDone);
    m_note->setFullText(m_jumpNote ? SessionCardText::jumpNoteText(*m_jumpNote) : QString());
    m_note->setVisible(m_jumpNote.has_value());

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
    if (wanted == m_shownContent && m_card.session.status == m_contentStatus &&
        m_card.session.id == m_contentSession) {
        // Same request: keep the controls (and what the user has picked or typed), follow the colour.
        if (m_allow)
            m_allow->setSignal(colour);
        if (m_form)
            m_form->setSignal(colour);
        if (m_plan)
            m_plan->setSignal(colour);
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
    if (!live) {
        if (!isDemo())
            return;
        live = m_card;
    }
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
    return m_shownContent == Content::jumpToAnswer ? m_single : nullptr;
}
QAbstractButton* SessionRow::markReadButton() const
{
    return m_shownContent == Content::markRead ? m_single : nullptr;
}

QString SessionRow::statusText() const
{
    return m_status->fullText();
}

QString SessionRow::noteText() const
{
    return m_jumpNote ? m_note->fullText() : QString();
}

QMenu* SessionRow::makeSilenceMenu(QWidget* parent)
{
    return SilenceMenu::make(m_card.session, m_context.actions, parent);
}

bool SessionRow::holdsInput() const
{
    if (m_form) {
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
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace velquist
