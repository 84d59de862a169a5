/*
 * Fills in the plan text of a Gemini plan request that names its plan by file. attach picks a
 * folder: the one Gemini's settings name through configuredFolder, else the session's own folder
 * from plansFolder. read then resolves the plan name into that folder, opens it one path part at a
 * time without following links, bounds its size and returns it as UTF-8 text. namedDirectory reads
 * one settings file, and below and placeInFolder keep the resolved paths inside their folder.
 */
#include "Ingestion/GeminiPlanFile.h"

#include "Shared/FileDescriptor.h"
#include "Shared/FileUtil.h"
#include "Shared/Json.h"
#include "Shared/Log.h"

#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace velquist {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPlanTool = "exit_plan_mode";

// Only space, tab, CR and LF are stripped, so " plan.md\n" gives "plan.md"; a text of nothing but
// those gives an empty string.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// `path` relative to the folder `root` (both without links), or none when it does not lie below it.
std::optional<fs::path> below(const fs::path& root, const fs::path& path)
{
    // With root /p, a path /p/plans/x.md gives plans/x.md, while /p itself gives "." and /q gives
    // ../q, so both are refused. The folder itself never counts as lying below it.
    const fs::path relative = path.lexically_relative(root);
    if (relative.empty() || relative == ".")
        return std::nullopt;
    for (const auto& part : relative)
        if (part == "..")
            return std::nullopt;
    return relative;
}

// The first of the places Gemini looks for a plan file that resolves into the plans folder,
// relative to that folder: the absolute path as named, the name from the project root, the name in
// the plans folder.
std::optional<fs::path> placeInFolder(const fs::path& realFolder, const fs::path& folder,
                                      const fs::path& name, const std::optional<std::string>& projectRoot)
{
    // An absolute name is tried as named; otherwise it is joined to the project root when that
    // root is absolute. `folder / name` comes last, and with an absolute name it is that name
    // again.
    std::vector<fs::path> candidates;
    if (name.is_absolute())
        candidates.push_back(name);
    else if (projectRoot && fs::path(*projectRoot).is_absolute())
        candidates.push_back(fs::path(*projectRoot) / name);
    candidates.push_back(folder / name);
    for (const auto& candidate : candidates) {
        std::error_code error;
        // Links in the existing part of the path are resolved here, so a link that leads out fails
        // the `below` test. A candidate that cannot be resolved is skipped and the next one is
        // tried.
        const fs::path resolved = fs::weakly_canonical(candidate, error);
        if (error)
            continue;
        if (auto relative = below(realFolder, resolved))
            return relative;
    }
    return std::nullopt;
}

void refuse(const fs::path& name, std::string_view why)
{
    Log::debug("hook", "plan file " + name.string() + " not read: " + std::string(why));
}

// The plans directory one settings file names, or none when it names none or cannot be read.
std::optional<std::string> namedDirectory(const fs::path& file)
{
    const FileRead read = FileUtil::read(file, GeminiPlanFile::kMaxSettingsBytes);
    // A missing settings file is the usual case and is passed over silently; any other failure is
    // logged.
    if (read.status == FileRead::Status::missing)
        return std::nullopt;
    if (!read.ok()) {
        Log::debug("hook", "Gemini settings " + file.string() + " not read: " + read.error);
        return std::nullopt;
    }
    // Text nested deeper than the shared bound is treated as malformed and never reaches the
    // parser. Parsing with exceptions off gives a discarded value for text that is not JSON.
    const auto settings = Json::withinDepth(read.bytes)
                              ? nlohmann::json::parse(read.bytes, nullptr, false, /*ignore_comments=*/true)
                              : nlohmann::json(nlohmann::json::value_t::discarded);
    if (settings.is_discarded()) {
        Log::debug("hook", "Gemini settings " + file.string() + " not read: not JSON");
        return std::nullopt;
    }
    const auto* general = Json::member(settings, "general");
    const auto* plan = general ? Json::member(*general, "plan") : nullptr;
    auto directory = plan ? Json::string(*plan, "directory") : std::nullopt;
    // A blank directory counts as naming none, so the caller goes on to the next settings file.
    if (!directory || trimmed(*directory).empty())
        return std::nullopt;
    return directory;
}

} // namespace

std::optional<fs::path> GeminiPlanFile::configuredFolder(const std::string& transcriptPath,
                                                         const std::string& projectRoot,
                                                         const fs::path& systemFolder)
{
    const fs::path root(projectRoot);
    if (!root.is_absolute())
        return std::nullopt;
    // The files are asked in order: system settings, project settings, user settings, system
    // defaults. The first that names a directory decides.
    std::vector<fs::path> files{systemFolder / "settings.json"};
    // `<gemini folder>/tmp/<project>/chats/<transcript>`: the user's settings lie in the Gemini folder.
    const fs::path chats = fs::path(transcriptPath).parent_path();
    // For /h/.gemini/tmp/proj/chats/s.json, chats is /h/.gemini/tmp/proj/chats, temp is
    // /h/.gemini/tmp and the Gemini folder is /h/.gemini.
    const fs::path temp = chats.parent_path().parent_path();
    const fs::path geminiFolder = temp.parent_path();
    std::error_code error;
    // When either path does not exist, `equivalent` reports an error and the project is taken as
    // not the home folder, so its settings are read.
    const bool projectIsHome = fs::equivalent(root, geminiFolder.parent_path(), error) && !error &&
                               geminiFolder.filename() == ".gemini";
    if (!projectIsHome)
        files.push_back(root / ".gemini" / "settings.json");
    if (fs::path(transcriptPath).is_absolute() && chats.filename() == "chats" && temp.filename() == "tmp")
        files.push_back(geminiFolder / "settings.json");
    files.push_back(systemFolder / "system-defaults.json");

    for (const auto& file : files) {
        const auto named = namedDirectory(file);
        if (!named)
            continue;
        const fs::path realRoot = fs::weakly_canonical(root, error);
        const fs::path folder = fs::weakly_canonical(root / *named, error);
        // A named folder outside the project ends the search with none rather than trying later
        // files. The folder returned is the unresolved join of root and name.
        if (error || !below(realRoot, folder)) {
            Log::debug("hook", "Gemini's plans folder " + *named + " is outside the project " + projectRoot);
            return std::nullopt;
        }
        return root / *named;
    }
    return std::nullopt;
}

std::optional<fs::path> GeminiPlanFile::plansFolder(const std::string& transcriptPath,
                                                    const std::string& sessionID)
{
    const fs::path transcript(transcriptPath);
    if (!transcript.is_absolute() || transcript.parent_path().filename() != "chats")
        return std::nullopt;
    // The id must be a single plain name, so joining it cannot climb out of the temp folder or
    // reach deeper into it.
    if (sessionID.empty() || sessionID == "." || sessionID == ".." ||
        sessionID.find('/') != std::string::npos || sessionID.find('\0') != std::string::npos)
        return std::nullopt;
    return transcript.parent_path().parent_path() / sessionID / "plans";
}

std::optional<std::string> GeminiPlanFile::read(const fs::path& plansFolder, const std::string& name,
                                                const std::optional<std::string>& projectRoot)
{
    const std::string planName = trimmed(name);
    if (planName.empty())
        return std::nullopt;
    std::error_code error;
    // `canonical` needs the folder to exist, so a session without a plans folder is refused here.
    const fs::path realFolder = fs::canonical(plansFolder, error);
    if (error) {
        refuse(planName, "no plans folder " + plansFolder.string());
        return std::nullopt;
    }
    const auto relative = placeInFolder(realFolder, plansFolder, planName, projectRoot);
    if (!relative) {
        refuse(planName, "outside the plans folder");
        return std::nullopt;
    }

    // Walked one name at a time from the folder without following any link, so nothing swapped in
    // after the check above leads out of it.
    FileDescriptor at(::open(realFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at) {
        refuse(planName, std::strerror(errno));
        return std::nullopt;
    }
    std::vector<fs::path> parts(relative->begin(), relative->end());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // Every part is opened relative to the one before it with O_NOFOLLOW, so a link at any
        // step fails the open. Parts before the last must be directories. The last is opened
        // non-blocking so that a FIFO cannot stall the open, and fstat below refuses anything but
        // a regular file.
        const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (last ? O_NONBLOCK : O_DIRECTORY);
        FileDescriptor next(::openat(at.get(), parts[i].c_str(), flags));
        if (!next) {
            refuse(planName, std::strerror(errno));
            return std::nullopt;
        }
        at = std::move(next);
    }

    struct stat status
    {
    };
    if (::fstat(at.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        refuse(planName, "not a regular file");
        return std::nullopt;
    }
    if (static_cast<std::size_t>(status.st_size) > kMaxBytes) {
        refuse(planName, "larger than " + std::to_string(kMaxBytes) + " bytes");
        return std::nullopt;
    }
    // One byte more than the bound is asked for. For example, a file of kMaxBytes at fstat that
    // has grown by the time of the read fills kMaxBytes + 1 bytes and is refused below.
    std::string bytes(kMaxBytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(at.get(), bytes.data() + filled, bytes.size() - filled);
        // A read cut short by a signal is retried rather than treated as failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            refuse(planName, std::strerror(errno));
            return std::nullopt;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > kMaxBytes) {
        refuse(planName, "grew past " + std::to_string(kMaxBytes) + " bytes");
        return std::nullopt;
    }
    bytes.resize(filled);
    // Stored and shown as text: bytes that are not UTF-8 become replacement characters.
    bytes = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
    // A plan of only whitespace is refused, so the card keeps naming the file.
    if (trimmed(bytes).empty()) {
        refuse(planName, "empty");
        return std::nullopt;
    }
    return bytes;
}

void GeminiPlanFile::attach(HookEvent& event, const fs::path& systemFolder)
{
    // Only a Gemini exit_plan_mode request carrying both a plan file name and a transcript path is
    // touched.
    if (event.engine != "gemini" || event.toolName != kPlanTool || !event.planFile || !event.transcriptPath)
        return;
    // The working directory serves as the project root. Without it, or when the settings name no
    // usable folder, the session's plans folder is used instead.
    auto folder =
        event.cwd ? configuredFolder(*event.transcriptPath, *event.cwd, systemFolder) : std::nullopt;
    if (!folder)
        folder = plansFolder(*event.transcriptPath, event.sessionID);
    if (!folder)
        return;
    // On success the tool detail is rebuilt from {"plan": text}. When the file cannot be read, the
    // event keeps the detail it had.
    if (auto plan = read(*folder, *event.planFile, event.cwd))
        event.tool = ToolDetail::parse(kPlanTool, nlohmann::json{{"plan", std::move(*plan)}});
}

} // namespace velquist
