// The session rows of the demonstration sessions, one picture per session and one of the list.

#include "RenderRegistry.h"
#include "RowServices.h"

#include "Actions/ActionDispatcher.h"
#include "Actions/StoreCardActions.h"
#include "Core/QtScheduler.h"
#include "Core/SessionStore.h"
#include "Intro/IntroDirector.h"
#include "UI/DemoPressSource.h"
#include "UI/Kit/SplitCapsule.h"
#include "UI/Kit/ViewTicker.h"
#include "UI/SessionRow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QThreadPool>
#include <QVBoxLayout>

namespace velquist::render {
namespace {

// Every row picture is this wide. Its height is heightForWidth(460) when positive, otherwise the
// size hint's height.
constexpr int kRowWidth = 460;

// The introduction pressing (or not) its demonstration's Allow.
class FixedDemoPress final : public DemoPressSource
{
  public:
    // Answers the same pressing state for the row's whole life.
    explicit FixedDemoPress(bool pressing) : m_pressing(pressing) {}
    bool isPressingAllow() const override { return m_pressing; }

  private:
    bool m_pressing;
};

const RenderRegistration rows("session-row", [](const RenderContext& context, RenderSink& sink) {
    RowServices services(context);
    const SessionRowContext& rowContext = services.rowContext;

    QWidget list;
    auto* layout = new QVBoxLayout(&list);
    layout->setContentsMargins(0, 0, 0, 0);
    // Rows overlap by their glow margin less 8 pixels; a margin of 12 gives a spacing of -4.
    layout->setSpacing(-CardFrame::kGlowMargin + 8);
    for (const Session& session : context.sessions) {
        SessionRow row(SessionCard::of(session), rowContext);
        // Takes the part of the id after its last ':' with '/' turned into '-', so "mock:a/b"
        // becomes "a-b". An id with no ':' is used whole.
        const QString state = QString::fromStdString(session.id).section(':', -1).replace('/', '-');
        sink.widget(state, row,
                    QSize(kRowWidth, row.heightForWidth(kRowWidth) > 0 ? row.heightForWidth(kRowWidth)
                                                                       : row.sizeHint().height()));
        // A second row of the same session, owned by list, for the combined "all" picture.
        layout->addWidget(new SessionRow(SessionCard::of(session), rowContext, &list));
    }
    sink.widget("all", list,
                QSize(kRowWidth, list.heightForWidth(kRowWidth) > 0 ? list.heightForWidth(kRowWidth)
                                                                    : list.sizeHint().height()));
});

// The introduction's demonstration asking to run its tests: its Allow released, half-way into the
// press, and pressed.
const RenderRegistration demo("demo-row", [](const RenderContext& context, RenderSink& sink) {
    RowServices services(context);
    Session session = IntroDirector::demoSession(context.clock.now());
    PermissionRequest request{"Bash", "Run the test suite",
                              ToolDetail::Bash{"npm test -- --coverage", "Run the test suite", false}, false};
    session.status = SessionStatus::NeedsPermission{request};
    // The session is added to the shared demonstration store for these pictures and removed again
    // at the end.
    context.store.upsert(session);
    struct Look
    {
        const char* state;
        bool pressing;
        double amount; // below 0: as the press leaves it
    };
    // An amount below 0 leaves the press where the row's own state puts it. 0.5 is applied only
    // when the row has an allow control.
    for (const Look look : {Look{"allow-released", false, -1}, Look{"allow-half-pressed", false, 0.5},
                            Look{"allow-pressed", true, -1}}) {
        // Declared before the row in the loop body, so it outlives the row that points to it.
        FixedDemoPress press(look.pressing);
        SessionRowContext rowContext = services.rowContext;
        // Each look works on its own copy of the row context, with reduceMotion always true and
        // demoPress set to this look's press.
        rowContext.reduceMotion = [] { return true; };
        rowContext.demoPress = &press;
        SessionRow row(SessionCard::of(session), rowContext);
        if (look.amount >= 0 && row.allowControl())
            row.allowControl()->setPressAmount(look.amount);
        sink.widget(look.state, row,
                    QSize(kRowWidth, row.heightForWidth(kRowWidth) > 0 ? row.heightForWidth(kRowWidth)
                                                                       : row.sizeHint().height()));
    }
    context.store.remove(session.id);
});

// The demonstration sessions that ask for the user, as they stand and after a jump that could not
// choose their tab: what they ask stays in view with the note below it.
const RenderRegistration jumpNotes("jump-note-row", [](const RenderContext& context, RenderSink& sink) {
    RowServices services(context);
    SessionRowContext rowContext = services.rowContext;
    // Every jump answers at once with tabNotChosen.
    rowContext.jump = [](const Session&, std::function<void(JumpNote)> note) {
        note(JumpNote::tabNotChosen);
    };
    for (const Session& session : context.sessions) {
        if (!session.status.asksForUser())
            continue;
        SessionRow row(SessionCard::of(session), rowContext);
        const QString state = QString::fromStdString(session.id).section(':', -1).replace('/', '-');
        // Recomputed on every call, so the after-jump capture uses the row's height once the note
        // is added.
        const auto height = [&row] {
            return row.heightForWidth(kRowWidth) > 0 ? row.heightForWidth(kRowWidth)
                                                     : row.sizeHint().height();
        };
        sink.widget(state, row, QSize(kRowWidth, height()));
        // A tap on the card's edge, clear of its controls, jumps.
        row.resize(kRowWidth, height());
        const QPointF edge = row.cardRect().topLeft() + QPointF(4, 4);
        QMouseEvent press(QEvent::MouseButtonPress, edge, row.mapToGlobal(edge), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, edge, row.mapToGlobal(edge), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers both events directly, without the event loop, so whatever the row
        // does on this tap has run before the second capture.
        QApplication::sendEvent(&row, &press);
        QApplication::sendEvent(&row, &release);
        sink.widget(state + "-after-jump", row, QSize(kRowWidth, height()));
    }
});

} // namespace
} // namespace velquist::render
