/*
 * Builds one started HookAdapter over a fresh SessionStore in a temporary home, with the
 * ManualScheduler serving as both clocks so tests move time by hand. Helpers make HookEvents in
 * the adapter's id namespace, turn them into held permission requests through WaitingClient, and
 * read sessions back by id. remake() swaps in an adapter with other profile traits while the store
 * keeps its sessions. Member order matters: everything an adapter uses is declared before it, so
 * the adapter is destroyed first.
 */
#pragma once

#include "Actions/ActionDispatcher.h"
#include "Adapters/HookAdapterTestSupport.h"
#include "Core/SessionStore.h"
#include "support/ManualScheduler.h"
#include "support/RecordingDispatchTargets.h"
#include "support/RecordingFileWatcher.h"
#include "support/base/TemporaryFolder.h"

#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace velquist {

// Readable statuses in test failures.
inline void PrintTo(const SessionStatus& status, std::ostream* out)
{
    *out << status.toJson().dump();
}

} // namespace velquist

namespace velquist::test {

// Builds an engine with the blocking-hook mechanism and the kind's own capabilities. The namespace
// string fills two fields, and its default is the prefix of the session ids the tests read back.
inline AgentEngine testEngine(AgentKind kind = AgentKind::claudeCode, std::string idNamespace = "claude")
{
    return AgentEngine{kind, idNamespace, AgentMechanism::blockingHook, AgentCapabilities::of(kind),
                       idNamespace};
}

// One adapter over a fresh store in a temporary home folder, driven by the manual scheduler.
class HookAdapterFixture : public ::testing::Test
{
  protected:
    using Traits = EngineProfile::Traits;
    // The default traits for every adapter the fixture makes unless a test passes others.
    static constexpr Traits kClaudeLike{.forwardsUpdatedPermissions = true};

    // Stores the profile's raw pointer in profile so tests can change its parser or read its
    // target later.
    HookAdapterFixture() { adapter = makeAdapter(testEngine(), profile); }

    // Replaces the adapter with one whose profile has these traits; the store keeps its sessions.
    void remake(Traits traits)
    {
        // Destroys the old adapter before making the new one, so only one adapter over the store
        // is alive at a time.
        adapter.reset();
        adapter = makeAdapter(testEngine(), profile, traits);
    }

    // Starts the adapter before returning it. madeProfile is set to the profile the adapter owns
    // and stays valid only as long as that adapter lives.
    std::unique_ptr<HookAdapter> makeAdapter(AgentEngine engine, FakeProfile*& madeProfile,
                                             Traits traits = kClaudeLike)
    {
        auto owned = std::make_unique<FakeProfile>(traits);
        // The install target is always that of the AgentKind::codex catalog entry under the
        // temporary home, whatever engine is passed. The healing test looks for its config there.
        owned->target = HookInstaller::target(HomePaths(home.path()), *AgentCatalog::find(AgentKind::codex));
        madeProfile = owned.get();
        auto made =
            std::make_unique<HookAdapter>(store, std::move(engine), std::move(owned),
                                          HookAdapter::Services{clock, clock, watcher, dispatcher, workers});
        made->start();
        return made;
    }

    // Before any adapter exists, the namespace falls back to the default engine's, so events still
    // match the ids that session() reads.
    HookEvent event(HookEvent::Name name, std::string session = "s1") const
    {
        HookEvent made;
        made.name = name;
        made.sessionID = std::move(session);
        made.engine = adapter ? adapter->engine().idNamespace : "claude";
        return made;
    }
    HookEvent toolEvent(HookEvent::Name name, std::string toolName,
                        std::optional<ToolDetail> tool = std::nullopt, std::string session = "s1") const
    {
        HookEvent made = event(name, std::move(session));
        made.toolName = std::move(toolName);
        made.tool = std::move(tool);
        // The activity is the tool's title when a detail is given, otherwise the plain tool name.
        made.activity = made.tool ? std::optional<std::string>(made.tool->title()) : made.toolName;
        return made;
    }

    // Whatever the event was, it becomes a permission request. Its decision id is made from the
    // session id, so s1 gives d-s1 and each session's request stays distinct.
    std::unique_ptr<WaitingClient> waiting(HookEvent made)
    {
        made.name = HookEvent::Name::permissionRequest;
        made.decisionID = "d-" + made.sessionID;
        return std::make_unique<WaitingClient>(std::move(made), hangups);
    }
    // The client's request reaches the adapter.
    std::unique_ptr<WaitingClient> hold(HookEvent made)
    {
        auto client = waiting(std::move(made));
        // Hands the client's decision to the adapter, which then holds it until it replies or lets
        // go.
        adapter->receive(client->decision);
        return client;
    }

    // A missing session records a test failure and returns a static empty Session, so the calling
    // test goes on without dereferencing null.
    const Session& session(const std::string& id = "claude:s1") const
    {
        const Session* found = store.session(id);
        EXPECT_TRUE(found) << id;
        static const Session none;
        return found ? *found : none;
    }

    TemporaryFolder home;
    ManualScheduler clock;
    SessionStore store{clock, clock, home.path() / "sessions.json"};
    test::RecordingTerminalJumper jumper;
    ActionDispatcher dispatcher{clock, {.jumper = &jumper}};
    RecordingFileWatcher watcher;
    std::shared_ptr<HangupWatcher> hangups = std::make_shared<HangupWatcher>();
    FakeProfile* profile = nullptr;
    // The adapters' workers: after the adapter goes, its last reads finish before what they use.
    QThreadPool workers;
    // Declared last, so it is destroyed before the pool and everything else it refers to.
    std::unique_ptr<HookAdapter> adapter;
};

} // namespace velquist::test
