// The collapsed bar, the peek line and the whole body in its collapsed, peeking and open forms.

#include "RenderRegistry.h"
#include "RowServices.h"

#include "Actions/ActionDispatcher.h"
#include "Actions/StoreCardActions.h"
#include "Core/QtScheduler.h"
#include "Core/SessionCardList.h"
#include "Core/SessionStore.h"
#include "UI/CollapsedBarLayout.h"
#include "UI/CollapsedBarView.h"
#include "UI/ExpandedListView.h"
#include "UI/Kit/ViewTicker.h"
#include "UI/NotchBody.h"
#include "UI/PeekView.h"
#include "UI/SessionRowFactory.h"

#include <QThreadPool>
#include <QWidget>

#include <functional>

namespace velquist::render {
namespace {

// Gapless centre and a 32-pixel bar, shared by every bar and body picture in this file.
NotchGeometry barGeometry()
{
    NotchGeometry geometry;
    geometry.centerGapWidth = NotchGeometry::kGaplessWidth;
    geometry.barHeight = 32;
    return geometry;
}

// Copies the first demonstration session once per kind, giving each its own id and agent kind;
// even indices ask for permission. For kinds = 3 this gives render-0 (permission), render-1 and
// render-2 (permission). Requires a non-empty session list and kinds no larger than
// kAllAgentKinds.
std::vector<Session> sessionsOfKinds(const RenderContext& context, int kinds)
{
    std::vector<Session> sessions;
    for (int index = 0; index < kinds; ++index) {
        Session session = context.sessions.front();
        session.id = "render-" + std::to_string(index);
        session.agent = kAllAgentKinds[std::size_t(index)];
        if (index % 2 == 0)
            session.status = SessionStatus::NeedsPermission{};
        sessions.push_back(session);
    }
    return sessions;
}

// A bar standing on black, as it shows under the screen's top edge.
void renderBar(RenderSink& sink, const QString& state,
               const std::function<void(CollapsedBarView&)>& configure)
{
    QWidget frame;
    frame.setAttribute(Qt::WA_StyledBackground);
    frame.setStyleSheet("background: black;");
    // The bar is a child of frame, so it is destroyed with it.
    auto* bar = new CollapsedBarView(barGeometry(), &frame);
    configure(*bar);
    // The size is read after configure, so it reflects the sessions or snooze just set. Passing it
    // to the sink crops the black frame to the bar.
    const QSize size = bar->sizeHint();
    bar->setGeometry(0, 0, size.width(), size.height());
    sink.widget(state, frame, size);
}

const RenderRegistration bar("collapsed-bar", [](const RenderContext& context, RenderSink& sink) {
    // Seven pictures, "1-kinds" through "7-kinds", one more agent kind each time.
    for (int kinds = 1; kinds <= 7; ++kinds)
        renderBar(sink, QStringLiteral("%1-kinds").arg(kinds),
                  [&](CollapsedBarView& view) { view.setSessions(sessionsOfKinds(context, kinds)); });
    renderBar(sink, "demonstration", [&](CollapsedBarView& view) { view.setSessions(context.sessions); });
    renderBar(sink, "snoozed-no-sessions", [](CollapsedBarView& view) { view.setSnoozed(true); });
    renderBar(sink, "snoozed-usage-ring", [&](CollapsedBarView& view) {
        view.setSessions(context.sessions);
        view.setSnoozed(true);
        view.setSelectedCharacterId("usage");
        view.setUsage(context.usage);
    });
});

// One picture per session that asks for the user, numbered in order. For example, the second such
// session, needing permission, becomes "2-permission"; every other asking status is labelled
// "question".
const RenderRegistration peek("peek", [](const RenderContext& context, RenderSink& sink) {
    const auto now = context.clock.now();
    int index = 0;
    for (const Session& session : context.sessions) {
        if (!session.status.asksForUser())
            continue;
        PeekView view(session, now);
        sink.widget(QStringLiteral("%1-%2").arg(++index).arg(
                        session.status.is<SessionStatus::NeedsPermission>() ? "permission" : "question"),
                    view);
    }
    // A copy of the session find returns for "mock-", moved to folder "unknown", set working, and
    // attention-flagged seven minutes before now.
    Session overdue = context.find("mock-");
    overdue.cwd = "unknown";
    overdue.status = SessionStatus::Working{};
    overdue.attentionSince = now - std::chrono::minutes(7);
    PeekView other(overdue, now);
    sink.widget("no-folder-overdue", other);
});

const RenderRegistration body("body", [](const RenderContext& context, RenderSink& sink) {
    const NotchGeometry geometry = barGeometry();
    const auto now = context.clock.now();
    QtScheduler scheduler;
    ViewTicker ticker(scheduler, context.clock);
    // Every body is built closed or open with animation off. Its sheetHeightChanged signal feeds
    // straight back into setSheetHeight, so the body takes whatever height its sheet asks for. The
    // collapsed width comes from the bar's group count and whether it shows a right item.
    const auto make = [&](bool open) {
        auto* bar = new CollapsedBarView(geometry);
        bar->setSessions(context.sessions);
        auto body = std::make_unique<NotchBody>(geometry, bar, ticker);
        body->setAnimated(false);
        QObject::connect(body.get(), &NotchBody::sheetHeightChanged, body.get(), &NotchBody::setSheetHeight);
        body->setCollapsedWidth(
            CollapsedBarLayout::collapsedWidth(geometry, int(bar->groups().size()), false,
                                               bar->rightItem() != CollapsedBarView::RightItem::none));
        body->setOpen(open);
        return body;
    };
    // Room for the open width plus 80 pixels; the collapsed picture below uses only 60 of the
    // height.
    const QSize panel(int(geometry.openWidth()) + 80, 160);
    // A desktop's grey, so the outline and its shadow show.
    sink.setBackdrop(QColor(0x5d, 0x64, 0x70));

    auto collapsed = make(false);
    sink.widget("collapsed", *collapsed, QSize(panel.width(), 60));

    auto peeking = make(true);
    // value() assumes the demonstration store has an attention session.
    peeking->setSheetContent(new PeekView(context.store.attentionSession().value(), now));
    sink.widget("peeking", *peeking, panel);

    // Mid-way through opening: a tenth of a second into the motion.
    auto opening = make(false);
    // make built this body closed with animation off. Turning animation on before setOpen(true)
    // makes the open a motion that seek can stop part-way, rather than a jump.
    opening->setAnimated(true);
    opening->setSheetContent(new PeekView(context.store.attentionSession().value(), now));
    opening->setOpen(true);
    opening->seek(100);
    sink.widget("peeking-opening-100ms", *opening, panel);

    // Open, but given no sheet content.
    auto empty = make(true);
    sink.widget("peeking-without-session", *empty, panel);

    // services, rows and cards are declared before expanded, so they are still alive when expanded
    // and the list inside it are destroyed.
    RowServices services(context);
    const SessionRowContext& rowContext = services.rowContext;
    SessionRowFactory rows(rowContext);
    SessionCardList cards(context.store);
    auto expanded = make(true);
    auto* list = new ExpandedListView(cards, rows, nullptr, &context.clock);
    // Read from a body that is already open.
    list->setAvailableHeight(expanded->availableSheetHeight());
    list->setUsage(context.usage);
    expanded->setSheetContent(list);
    sink.widget("expanded", *expanded, QSize(panel.width(), 620));
});

} // namespace
} // namespace velquist::render
