// The open list on its own in each of its states: the demonstration cards, nothing, only hidden
// sessions, a long list at its top, middle and end, and a long list scrolled before cards came,
// rose and went.

#include "RenderRegistry.h"

#include "Actions/ActionDispatcher.h"
#include "Actions/StoreCardActions.h"
#include "Core/QtScheduler.h"
#include "Core/SessionCardList.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "UI/ExpandedListView.h"
#include "UI/Kit/ViewTicker.h"
#include "UI/SessionRowFactory.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace velquist::render {
namespace {

// A Clock frozen at the wall time it is given. Its monotonic time is always a default Monotonic,
// so every reading within one picture returns the same instant.
class StillClock final : public Clock
{
  public:
    explicit StillClock(WallTime now) : m_now(now) {}
    WallTime now() const override { return m_now; }
    Monotonic monotonic() const override { return Monotonic{}; }

  private:
    WallTime m_now;
};

// A store of its own (with its silence rules) for one picture, holding copies of the
// demonstration sessions.
struct ListScene
{
    // Members are built in declaration order. scratch comes first so base can take its path, clock
    // copies context's now once, and silence exists before store is handed a pointer to it.
    // Reordering the fields would break this chain.
    explicit ListScene(const RenderContext& context)
        : clock(context.clock.now()), base(scratch.path().toStdString()),
          silence(base / "silence-rules.json"), store(clock, scheduler, base / "sessions.json", &silence)
    {
        // Called before fill adds any session, so every upsert in a scene happens with persistence
        // already disabled.
        store.disablePersistence();
    }

    // Copies demonstration session index modulo the count; context.sessions must not be empty. For
    // example, with 4 sessions, index 5 copies session 1 but becomes "list-5" in folder +
    // "/service-5", started five minutes before the still clock's now. Returns the new id.
    std::string add(const RenderContext& context, int index, const std::string& folder)
    {
        Session session = context.sessions[std::size_t(index) % context.sessions.size()];
        session.id = "list-" + std::to_string(index);
        session.cwd = folder + "/service-" + std::to_string(index);
        session.startedAt = clock.now() - std::chrono::minutes(index);
        store.upsert(session);
        return session.id;
    }

    // Adds a prefix rule with a fresh UUID. In the scenes below, the hidden sessions' cwd values
    // all start with the folder given, such as "/home/dev/secret/service-0".
    void hideFolder(const std::string& folder)
    {
        SilenceRule rule;
        rule.id = QUuid::createUuid();
        rule.pattern = folder;
        rule.match = SilenceRule::Match::prefix;
        silence.add(rule);
    }

    QTemporaryDir scratch;
    StillClock clock;
    QtScheduler scheduler;
    // Both JSON paths lie inside scratch, so each scene's files go away with its temporary folder.
    std::filesystem::path base;
    SilenceRuleStore silence;
    SessionStore store;
};

// Each call builds its own scene and view stack, so no state carries from one picture to the next.
// Locals are destroyed in reverse order, so the list goes before the cards, rows and store it was
// built on.
void renderList(const RenderContext& context, RenderSink& sink, const QString& state,
                const std::function<void(ListScene&)>& fill,
                const std::function<void(ListScene&, ExpandedListView&)>& act = {})
{
    ListScene scene(context);
    // fill runs before the card list and view are built on the store.
    fill(scene);
    ViewTicker ticker(scene.scheduler, scene.clock);
    ActionDispatcher dispatcher(scene.clock);
    StoreCardActions actions(scene.store, dispatcher);
    QThreadPool workers;
    SessionRowFactory rows(SessionRowContext{actions, ticker, workers, {}, nullptr, nullptr, {}});
    SessionCardList cards(scene.store);
    ExpandedListView list(cards, rows, nullptr, &scene.clock);
    list.setAvailableHeight(560);
    list.setUsage(context.usage);
    // Lets show() polish and lay out the list without putting a window on screen.
    list.setAttribute(Qt::WA_DontShowOnScreen);
    list.show();
    // Handles the queued show and layout events, so sizes and the scroll range are settled before
    // act scrolls or the sink captures.
    QCoreApplication::processEvents();
    if (act) {
        act(scene, list);
        // A second round handles whatever act queued, so the capture shows its result.
        QCoreApplication::processEvents();
    }
    sink.widget(state, list, list.sizeHint());
}

// Sets the vertical bar to the given fraction of its maximum, truncated. With a maximum of 2000,
// 0.4 gives 800; a list that fits has a maximum of 0 and stays at 0.
void scrollTo(ExpandedListView& list, double fraction)
{
    QScrollBar* bar = list.scrollArea()->verticalScrollBar();
    bar->setValue(int(bar->maximum() * fraction));
}

// Sixty sessions cycle through the demonstration sessions, all under one folder, each started a
// minute earlier than the one before.
void fillMany(const RenderContext& context, ListScene& scene)
{
    for (int index = 0; index < 60; ++index)
        scene.add(context, index, "/home/dev/many");
}

// Eight pictures, each from a fresh ListScene.
const RenderRegistration list("list", [](const RenderContext& context, RenderSink& sink) {
    renderList(context, sink, "demonstration", [&](ListScene& scene) {
        for (int index = 0; index < int(context.sessions.size()); ++index)
            scene.add(context, index, "/home/dev/demo");
    });
    renderList(context, sink, "empty", [](ListScene&) {});
    // Every session here lies under the hidden folder.
    renderList(context, sink, "only-hidden", [&](ListScene& scene) {
        scene.add(context, 0, "/home/dev/secret");
        scene.add(context, 1, "/home/dev/secret");
        scene.hideFolder("/home/dev/secret");
    });
    renderList(context, sink, "revealing-hidden", [&](ListScene& scene) {
        scene.add(context, 0, "/home/dev/open");
        scene.add(context, 1, "/home/dev/secret");
        scene.hideFolder("/home/dev/secret");
        // The same hidden folder as the previous state, but revealing is switched on in the
        // silence store.
        scene.silence.setRevealsHidden(true);
    });
    // Shared fill for the four long-list states; each renderList still builds a new scene with it.
    const auto many = [&](ListScene& scene) { fillMany(context, scene); };
    renderList(context, sink, "many-top", many);
    renderList(context, sink, "many-middle", many,
               [](ListScene&, ExpandedListView& view) { scrollTo(view, 0.5); });
    renderList(context, sink, "many-end", many,
               [](ListScene&, ExpandedListView& view) { scrollTo(view, 1); });
    // Scrolled into the middle, then a session comes, one rises, one goes: the list keeps its
    // place in lines.
    renderList(context, sink, "many-after-changes", many, [&](ListScene& scene, ExpandedListView& view) {
        // The scroll is made before the store changes, so the capture shows how the view handles
        // changes above and below its position.
        scrollTo(view, 0.4);
        // Index 100 gives id "list-100", copied from session 100 modulo the count and started 100
        // minutes back.
        scene.add(context, 100, "/home/dev/new");
        // lastActivity changes and updatedAt moves an hour later; the session is matched by the id
        // add gave it.
        scene.store.update("list-41", [](Session& session) {
            session.lastActivity = "Reading the logs";
            session.updatedAt += std::chrono::hours(1);
        });
        scene.store.remove("list-20");
    });
});

} // namespace
} // namespace velquist::render
