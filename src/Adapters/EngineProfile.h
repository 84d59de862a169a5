#pragma once

#include "Adapters/ReplyFormat.h"
#include "Ingestion/HookInstaller.h"
#include "Ingestion/TranscriptItem.h"
#include "Shared/HomePaths.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquist {

class UserDefaults;

// One hook-driven agent's dialect: where its hooks go (its catalog row), how its transcripts
// read, how the adapter treats its requests, and the exact bytes of its answer to a permission
// hook. One HookAdapter class serves every agent through this. The members are virtual only so a
// test can stand in for an agent.
class EngineProfile
{
  public:
    // How the adapter treats the agent's requests.
    struct Traits
    {
        // Read and search tools are allowed at once, without asking the user.
        bool autoApprovesReadOnlyTools = false;
        // A quiet session is marked done, because the agent sends no stop event.
        bool infersDoneWhenIdle = false;
        // An always-allow decision passes the agent's own permission suggestions back to it.
        bool forwardsUpdatedPermissions = false;
        // "PreToolUse" runs only after the agent's own dialog was answered, so a question or plan
        // it names is already settled.
        bool preToolUseFollowsDialog = false;
        // The agent waits a bounded time for its permission hook; once it stops waiting (or the
        // hook returns without a verdict) it asks in its own dialog and says so with a
        // "permission_prompt" notification. A request still held then can no longer be answered
        // from the panel.
        bool stopsWaitingForHook = false;
    };

    // What the catalog row does not say: one line per agent in kProfiles (EngineProfile.cpp).
    struct Data
    {
        AgentKind kind = AgentKind::detected;
        std::vector<TranscriptItem> (*parseLine)(std::string_view line) = nullptr;
        ReplyFormat reply;
        Traits traits;
    };

    // The agent of `agent`'s row with its data, its hooks below the home folder of `paths`. The
    // install target follows the version probe's answers cached in `defaults`, which must outlive
    // the profile, as must the row.
    EngineProfile(const AgentEntry& agent, const Data& data, HomePaths paths, const UserDefaults& defaults);
    virtual ~EngineProfile() = default;

    // The profile of a catalogued agent; none for a row without profile data.
    static std::unique_ptr<const EngineProfile> forAgent(const AgentEntry& agent, const HomePaths& paths,
                                                         const UserDefaults& defaults);

    // Where and how the agent's hooks are installed.
    virtual HookInstallTarget installTarget() const;
    // The agent's transcript line parser, safe to call from any thread.
    virtual TranscriptLineParser transcriptLineParser() const;
    const Traits& traits() const { return m_data.traits; }
    bool autoApprovesReadOnlyTools() const { return m_data.traits.autoApprovesReadOnlyTools; }
    bool infersDoneWhenIdle() const { return m_data.traits.infersDoneWhenIdle; }
    bool forwardsUpdatedPermissions() const { return m_data.traits.forwardsUpdatedPermissions; }
    // The reply that allows the pending tool call, optionally with a changed input and permission
    // updates (each engine keeps only what it understands).
    virtual std::string encodeAllow(const std::optional<nlohmann::json>& updatedInput,
                                    const std::optional<nlohmann::json>& updatedPermissions) const;
    // The reply that denies the pending tool call with a reason.
    virtual std::string encodeDeny(const std::string& message) const;
    // The reply that decides nothing, so the agent asks in its own dialog. Not an empty reply: the
    // hook client takes that for an application that cannot answer.
    virtual std::string encodeAsk() const;

  protected:
    // A stand-in with these traits and no agent behind it: it answers in Claude Code's format and
    // must override installTarget() and transcriptLineParser().
    explicit EngineProfile(Traits traits);

  private:
    const AgentEntry* m_agent = nullptr;
    Data m_data;
    std::optional<HomePaths> m_paths;
    const UserDefaults* m_defaults = nullptr;
};

} // namespace velquist
