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

    // Where Gemini's settings put plans instead (`general.plan.directory`), as Gemini takes it: from
    // the first of its system settings, the project's settings (not when the project is the home
    // folder), the user's settings beside the `tmp` folder that holds the transcript, and its system
    // defaults that names one, relative to the project root and only where it stays inside the
    // project. None when no setting names a usable folder. Settings files are read as Gemini reads
    // them (comments allowed), bounded; one that cannot be read is skipped with a logged reason.
    static std::optional<std::filesystem::path> configuredFolder(const std::string& transcriptPath,
                                                                 const std::string& projectRoot,
                                                                 const std::filesystem::path& systemFolder);

    // Gemini's system settings folder.
    static constexpr const char* kSystemFolder = "/etc/gemini-cli";
    // The largest settings file read.
    static constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;

    // The plan file's text, or none (with a logged reason) when it cannot be read safely. `name` is
    // the tool's `plan_filename`: a name in the plans folder, or a path that resolves into it from
    // `projectRoot` or as an absolute path, as Gemini accepts it.
    static std::optional<std::string> read(const std::filesystem::path& plansFolder, const std::string& name,
                                           const std::optional<std::string>& projectRoot);

    // Puts the plan into a Gemini plan request that names its file, read from the folder Gemini's
    // settings name where they name one, else from the session's plans folder. Leaves every other
    // event, and one whose file cannot be read, as it was.
    static void attach(HookEvent& event, const std::filesystem::path& systemFolder = kSystemFolder);
};

} // namespace velquist
