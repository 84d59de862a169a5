// Agent icons, count badges, status pips and session marks.

#include "RenderRegistry.h"

#include "Shared/AgentKind.h"
#include "UI/AgentBadge.h"
#include "UI/AgentIcon.h"
#include "UI/SessionMark.h"
#include "UI/SessionSignal.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QWidget>

namespace velquist::render {
namespace {

// Three pictures: bare icons, icons with badges, and a row of session marks.
const RenderRegistration marks("agent-marks", [](const RenderContext& context, RenderSink& sink) {
    // One 34-pixel step per agent kind plus a 10-pixel margin; for example, 7 kinds give 248. Each
    // icon is 20 by 20 at x = 10 + i·34.
    sink.painted("icons", QSize(int(kAllAgentKinds.size()) * 34 + 10, 44), [](QPainter& painter) {
        for (std::size_t i = 0; i < kAllAgentKinds.size(); ++i)
            AgentIcon::paint(painter, QRectF(10 + i * 34, 12, 20, 20), kAllAgentKinds[i]);
    });
    sink.painted("icons-with-badges", QSize(6 * 34 + 16, 40), [](QPainter& painter) {
        // One- and two-digit counts and zero. The loop uses the first six agent kinds, so
        // kAllAgentKinds must hold at least six.
        const int counts[] = {1, 3, 9, 10, 57, 0};
        for (int i = 0; i < 6; ++i) {
            const QRectF icon(10 + i * 34, 14, 16, 16);
            AgentIcon::paint(painter, icon, kAllAgentKinds[std::size_t(i)]);
            const QSizeF size = AgentBadge::size(counts[i]);
            const QPointF topRight = icon.topRight() + AgentBadge::kOffset;
            // Centres the badge horizontally on the icon's top-right corner moved by kOffset. A
            // 14-wide badge starts 7 pixels left of that point.
            AgentBadge::paint(painter, QRectF(topRight - QPointF(size.width() / 2, 0), size), counts[i]);
        }
    });

    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    for (const Session& session : context.sessions)
        layout->addWidget(
            new SessionMark(session.agent, SessionSignal::color(session, context.clock.now()), false));
    // A last mark with no colour at all.
    layout->addWidget(new SessionMark(AgentKind::codex, std::nullopt, false));
    sink.widget("session-marks", row);
});

} // namespace
} // namespace velquist::render
