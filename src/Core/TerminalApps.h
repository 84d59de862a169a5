#pragma once

#include "Platform/AppRegistry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QObject;

namespace velquist {

// The terminal application that shows a session, found from its owner process off the main thread
// and kept, so the attention code can ask "is its terminal in front?" without waiting.
class TerminalApps
{
  public:
    virtual ~TerminalApps() = default;
    // What was found for `ownerPID`: none when it has not been looked up yet; an empty inner value
    // when it was and no application owns it.
    virtual std::optional<std::optional<RunningApp>> cached(std::int64_t ownerPID) const = 0;
    // The window of that application the session runs in, as the lookup found it: the one its
    // terminal named, else its only one. None when not looked up, or when the terminal shows
    // several windows and named none of them (terminals that run all their windows in one process).
    virtual std::optional<std::uint32_t> cachedWindow(std::int64_t ownerPID) const = 0;
    // Looks `ownerPID` up, with the terminal variables `env` of its session; `done` runs on the
    // calling thread once `cached` knows, unless `context` has gone.
    virtual void lookUp(std::int64_t ownerPID, const std::map<std::string, std::string>& env,
                        QObject* context, std::function<void()> done) = 0;
    // Whether the terminal said, when `lookUpTab` last asked it, that another of the session's
    // window's tabs is in front; false when it was not asked or could not tell.
    virtual bool cachedOtherTab(std::int64_t ownerPID) const = 0;
    // Asks the terminal of a looked-up owner which tab its window shows (the tab in front changes
    // while the window stays); `done` runs as `lookUp`'s does.
    virtual void lookUpTab(std::int64_t ownerPID, const std::map<std::string, std::string>& env,
                           QObject* context, std::function<void()> done) = 0;
};

// For where sessions cannot be bound to their terminal: every owner is known to have none.
class NoTerminalApps final : public TerminalApps
{
  public:
    std::optional<std::optional<RunningApp>> cached(std::int64_t) const override
    {
        return std::optional<std::optional<RunningApp>>(std::in_place, std::nullopt);
    }
    std::optional<std::uint32_t> cachedWindow(std::int64_t) const override { return std::nullopt; }
    void lookUp(std::int64_t, const std::map<std::string, std::string>&, QObject*,
                std::function<void()> done) override
    {
        done();
    }
    bool cachedOtherTab(std::int64_t) const override { return false; }
    void lookUpTab(std::int64_t, const std::map<std::string, std::string>&, QObject*,
                   std::function<void()> done) override
    {
        done();
    }
};

} // namespace velquist
