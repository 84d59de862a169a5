#pragma once

#include "Ingestion/HookEvent.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace velquist {

// Gemini CLI names its plan by a file in the session's plans folder rather than carrying it:
// `<gemini temp>/<project>/<session id>/plans/`, beside the `chats` folder that holds the transcript.
// This reads that file the way Gemini's own plan dialog does, so the plan card shows the plan.
// Only a regular file inside the plans folder is read: a name that leads out of it, or a link met on
// the way, is refused, and so is a file over the bound. Blocking file I/O; any thread.
class GeminiPlanFile
{
  public:
    // The largest plan file read; a larger one is refused and the card keeps naming the file.
    static constexpr std::size_t kMaxBytes = 256 * 1024;

    // The plans folder of the session whose transcript lies at `transcriptPath`; none when the path
    // is not laid out as Gemini lays out its chats or the session id is not a plain file name.
    static std::optional<std::filesystem::path> plansFolder(const std::string& transcriptPath,
                                                            const std::string& sessionID);

    // The plan file's text, or none (with a logged reason) when it cannot be read safely. `name` is
    // the tool's `plan_filename`: a name in the plans folder, or a path that resolves into it from
    // `projectRoot` or as an absolute path, as Gemini accepts it.
    static std::optional<std::string> read(const std::filesystem::path& plansFolder, const std::string& name,
                                           const std::optional<std::string>& projectRoot);

    // Puts the plan into a Gemini plan request that names its file. Leaves every other event, and
    // one whose file cannot be read, as it was.
    static void attach(HookEvent& event);
};

} // namespace velquist
