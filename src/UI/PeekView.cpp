/*
 * Draws the one-line peek for a session that needs the user: a session mark on the left, a pill
 * with the waiting time on the right once it passes a minute, and two elided text lines between
 * them. setSession stores the session and time, refreshes the mark's kind and pip colour and the
 * pill, then re-places the children and repaints; the constructor runs through it too. relayout
 * places the mark and pill from their size hints, and textRect reads the pill's placed x, so the
 * pill must be positioned before painting. The title and subtitle are worked out again on each
 * paint from the stored session.
 */
#include "UI/PeekView.h"

#include "Core/SessionCardText.h"
#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/ElapsedText.h"
#include "UI/Kit/MetaPill.h"
#include "UI/Kit/Palette.h"
#include "UI/SessionMark.h"
#include "UI/SessionSignal.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velquist {
namespace {

QFont titleFont()
{
    return AuroraStyle::font(13.5, QFont::DemiBold);
}
QFont subtitleFont()
{
    return AuroraStyle::font(11.5);
}
constexpr qreal kLineSpacing = 2;

// Height of both text lines stacked: title line, the gap, then subtitle line. sizeHint and
// textRect both use it, so the text block is measured and centred the same way.
qreal textHeight()
{
    return QFontMetricsF(titleFont()).height() + kLineSpacing + QFontMetricsF(subtitleFont()).height();
}

} // namespace

PeekView::PeekView(const Session& session, Clock::WallTime now, QWidget* parent)
    : QWidget(parent), m_session(session), m_now(now),
      m_mark(new SessionMark(session.agent, SessionSignal::color(session, now), false, this)),
      m_pill(new MetaPill(QString(), Palette::pillFill(), Palette::pillText(), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Runs the same refresh as later updates, so the pill's text and visibility are set before the
    // first layout.
    setSession(session, now);
}

void PeekView::setSession(const Session& session, Clock::WallTime now)
{
    m_session = session;
    m_now = now;
    m_mark->setKind(session.agent);
    m_mark->setPip(SessionSignal::color(session, now));
    const bool elapsed = showsElapsed(session, now);
    // attentionSince is dereferenced only after showsElapsed has confirmed it is set.
    if (elapsed)
        m_pill->setText(QString::fromStdString(ElapsedText::format(*session.attentionSince, now)));
    // A hidden pill is skipped by relayout and lets textRect run out to the right padding.
    m_pill->setVisible(elapsed);
    relayout();
    update();
}

QString PeekView::title(const Session& session)
{
    // The same name as the session's card, cleaned and cut the same way.
    return SessionCardText::title(session.cwd);
}

QString PeekView::subtitle(const Session& session)
{
    // A permission request's summary wins; a waiting session gives its first question only when it
    // has one; any other status, or a waiting one with no questions, falls back to the fixed text.
    if (const auto* permission = session.status.as<SessionStatus::NeedsPermission>())
        return QString::fromStdString(permission->request.summary);
    if (const auto* waiting = session.status.as<SessionStatus::WaitingForInput>())
        if (!waiting->inquiry.questions.empty())
            return QString::fromStdString(waiting->inquiry.questions.front().question);
    return QStringLiteral("Needs you");
}

bool PeekView::showsElapsed(const Session& session, Clock::WallTime now)
{
    // Strictly more than 60 seconds: at exactly a minute, or with no attention time, no pill
    // shows. Waiting 61 s shows it.
    return session.attentionSince && now - *session.attentionSince > std::chrono::seconds(60);
}

QSize PeekView::sizeHint() const
{
    const qreal content =
        std::max({textHeight(), qreal(m_mark->sizeHint().height()), qreal(m_pill->sizeHint().height())});
    // The width is fixed; the height is the tallest of the text block, mark and pill, plus the
    // padding above and below, rounded up. Content 36.4 with padding 13 gives ceil(62.4) = 63.
    return QSize(int(kWidth), int(std::ceil(content + 2 * kPaddingY)));
}

QRectF PeekView::textRect() const
{
    const qreal left = kPaddingX + m_mark->sizeHint().width() + kSpacing;
    qreal right = width() - kPaddingX;
    // Uses the pill's current x, so this is right only after relayout has placed it.
    if (!m_pill->isHidden())
        right = m_pill->x() - kSpacing;
    // The width clamps at zero, so a narrow widget never yields a negative rect.
    return QRectF(left, (height() - textHeight()) / 2, std::max(0.0, right - left), textHeight());
}

void PeekView::relayout()
{
    const QSize mark = m_mark->sizeHint();
    m_mark->setGeometry(int(kPaddingX), (height() - mark.height()) / 2, mark.width(), mark.height());
    if (!m_pill->isHidden()) {
        const QSize pill = m_pill->sizeHint();
        // The pill is right-aligned inside the padding and vertically centred; a hidden pill keeps
        // whatever geometry it had.
        m_pill->setGeometry(int(width() - kPaddingX - pill.width()), (height() - pill.height()) / 2,
                            pill.width(), pill.height());
    }
}

void PeekView::resizeEvent(QResizeEvent*)
{
    // Child positions depend on the widget's size, so each resize places them again.
    relayout();
}

void PeekView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF text = textRect();
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF subtitleMetrics(subtitleFont());
    painter.setFont(titleFont());
    painter.setPen(Palette::textBright());
    painter.drawText(QRectF(text.left(), text.top(), text.width(), titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     titleMetrics.elidedText(title(m_session), Qt::ElideRight, text.width()));
    painter.setFont(subtitleFont());
    // The subtitle takes the session's signal colour, computed against the stored time, so it
    // matches the mark's pip.
    painter.setPen(SessionSignal::color(m_session, m_now));
    // One line: a multi-line summary shows as one, cut at the edge.
    const QString line = subtitle(m_session).replace('\n', ' ');
    // The subtitle sits one title line plus the line spacing below the top of the text block.
    painter.drawText(QRectF(text.left(), text.top() + titleMetrics.height() + kLineSpacing, text.width(),
                            subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     subtitleMetrics.elidedText(line, Qt::ElideRight, text.width()));
}

} // namespace velquist
