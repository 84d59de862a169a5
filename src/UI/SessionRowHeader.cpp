/*
 * Builds the head of a session's card once, into the row's own layout, then refreshes it from each
 * card the list hands the row. The constructor makes every widget a child of the row and takes
 * only the agent and start time from the card; `show` fills in the rest, and may be given a card
 * of another session. The two setters below skip unchanged values, so the frequent refreshes do
 * not reapply the same palette or tooltip. Whether the session asks for the user decides how long
 * the status line may run and whether it wraps.
 */
#include "UI/SessionRowHeader.h"

#include "Core/DisplayText.h"
#include "Core/SessionCard.h"
#include "Core/SessionCardText.h"
#include "UI/ContextIndicator.h"
#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/ElapsedText.h"
#include "UI/Kit/ElidedLabel.h"
#include "UI/Kit/MetaPill.h"
#include "UI/Kit/Palette.h"
#include "UI/SessionMark.h"
#include "UI/ShieldMark.h"
#include "UI/SubagentList.h"

#include <QBoxLayout>
#include <QLabel>

namespace velquist {

namespace {

// Cleaned names in the pills are cut to 40 characters; a status line outside attention is cut to
// 160.
constexpr std::size_t kPillCharacters = 40;
constexpr std::size_t kStatusCharacters = 160;
// An attention text wraps in full; this bounds what a hostile one can make the card lay out.
constexpr std::size_t kAttentionStatusCharacters = 1200;
// A wrapped attention text stops at 40 lines, whatever is left of its 1200 characters.
constexpr int kAttentionStatusLines = 40;

void setLabelColour(QLabel* label, const QColor& colour)
{
    // Comparing first avoids setting the same palette again on every refresh of the list.
    if (label->palette().color(QPalette::WindowText) == colour)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// A row is handed a card at every refresh of the list: what did not change tells nobody.
void setToolTipOf(QWidget* widget, const QString& tip)
{
    if (widget->toolTip() != tip)
        widget->setToolTip(tip);
}

// The status line's colour for its tone.
QColor statusColour(SessionCardText::Tone tone)
{
    // Permission is orange and waiting has its own colour; quiet, and any tone not listed, falls
    // through to the secondary colour.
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

SessionRowHeader::SessionRowHeader(const SessionCard& card, QWidget& row, QBoxLayout& layout,
                                   ViewTicker& ticker)
{
    QWidget* parent = &row;
    auto* header = new QHBoxLayout;
    header->setSpacing(11);
    header->setAlignment(Qt::AlignTop);
    // The mark starts with no pip and not spinning; `show` sets both.
    m_mark = new SessionMark(card.session.agent, std::nullopt, false, parent, &ticker);
    header->addWidget(m_mark, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(7);
    m_title = new ElidedLabel(QString(), AuroraStyle::font(13.5, QFont::DemiBold), Palette::textBright(), 1,
                              parent);
    m_title->setElideMode(Qt::ElideRight);
    // An ignored horizontal policy lets the row give the title any width, down to the 40-pixel
    // minimum, with the rest cut at the right.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setMinimumWidth(40);
    titleRow->addWidget(m_title, 1);
    m_demoPill = new MetaPill(QStringLiteral("DEMO"), Palette::pillFill(), Palette::pillText(), parent);
    titleRow->addWidget(m_demoPill);
    titleRow->addSpacing(8);
    m_shield = new ShieldMark(parent);
    titleRow->addWidget(m_shield);
    m_detectedPill = new MetaPill(QString(), Palette::pillFill(), Palette::pillText(), parent);
    titleRow->addWidget(m_detectedPill);
    m_appPill = new MetaPill(QString(), Palette::pillFill(), Palette::pillText(), parent);
    titleRow->addWidget(m_appPill);
    m_contextIndicator = new ContextIndicator(ContextUsage{}, parent);
    titleRow->addWidget(m_contextIndicator);
    m_elapsed = new ElapsedText(card.session.startedAt, ticker, parent);
    titleRow->addWidget(m_elapsed);
    texts->addLayout(titleRow);

    m_status = new ElidedLabel(QString(), AuroraStyle::font(11.5), Palette::secondary(), 1, parent);
    m_status->setElideMode(Qt::ElideRight);
    QSizePolicy statusPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Height-for-width lets the row grow with the lines of a wrapped attention text.
    statusPolicy.setHeightForWidth(true);
    m_status->setSizePolicy(statusPolicy);
    texts->addWidget(m_status);
    m_subagents = new SubagentList(parent);
    texts->addWidget(m_subagents);
    header->addLayout(texts, 1);
    layout.addLayout(header);
}

void SessionRowHeader::show(const SessionCard& card, const QColor& colour, bool panelVisible, bool demo)
{
    const Session& session = card.session;
    const bool attention = session.status.asksForUser();
    // Set again on each call because the row may now show another session's agent.
    m_mark->setKind(session.agent);
    m_mark->setPip(colour);
    // Nobody sees a turning icon on a panel that is not exposed: it stays still until it is.
    m_mark->setSpinning(session.status.is<SessionStatus::Working>() && panelVisible);

    m_title->setFullText(card.title);
    m_demoPill->setVisible(demo);
    m_shield->setVisible(session.autoApprovePermissions);
    m_detectedPill->setVisible(session.detectedName.has_value());
    // The text is set only when a name exists; a hidden pill keeps its old text unseen.
    if (session.detectedName)
        m_detectedPill->setText(DisplayText::clean(*session.detectedName, kPillCharacters));
    m_appPill->setVisible(session.terminal.appName.has_value());
    if (session.terminal.appName)
        m_appPill->setText(DisplayText::clean(*session.terminal.appName, kPillCharacters));
    // The id is what a jump rule names the terminal by.
    setToolTipOf(m_appPill,
                 session.terminal.bundleID ? DisplayText::clean(*session.terminal.bundleID, 200) : QString());
    m_contextIndicator->setVisible(session.context.has_value());
    if (session.context)
        m_contextIndicator->setUsage(*session.context);
    m_elapsed->setSince(session.startedAt);

    const SessionCardText::StatusLine& line = card.status;
    // In attention the text wraps in full (within its bound); otherwise one line, cut at its end.
    m_status->setMaxLines(attention ? kAttentionStatusLines : 1);
    const QString text = DisplayText::clean(line.text.toStdString(),
                                            attention ? kAttentionStatusCharacters : kStatusCharacters);
    m_status->setFullText(text);
    // Only the one-line form can be cut, so only it needs the full text as a tooltip.
    setToolTipOf(m_status, attention ? QString() : text);
    setLabelColour(m_status, statusColour(line.tone));
    m_subagents->setSubagents(session.runningSubagents, session.subagentsDone);
}

QString SessionRowHeader::statusText() const
{
    // Returns the cleaned and bounded text, not the card's raw status text.
    return m_status->fullText();
}

} // namespace velquist
