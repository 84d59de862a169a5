#include "Ingestion/GeminiPlanFile.h"
#include "support/base/RecordedInput.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using namespace velquist;
using namespace velquist::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A run of Gemini CLI 0.61.0 in plan mode (against a stand-in model): its plan request, and the
// plan file it had written before, which its own dialog showed. Its folders are laid out below a
// temporary root as the run had them: `<home>/.gemini/tmp/<project>/chats/` holds the transcript,
// `<home>/.gemini/tmp/<project>/<session id>/plans/` the plan.
constexpr const char* kRun = "gemini-cli-0.61.0/plan-file-run/";
class GeminiPlanFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        root = fs::path(m_root.path().toStdString());
        request = recordedInput(std::string(kRun) + "before-tool.json");
        const fs::path transcript = root / fs::path(std::string(request["transcript_path"])).relative_path();
        project = transcript.parent_path().parent_path();
        plans = project / std::string(request["session_id"]) / "plans";
        fs::create_directories(plans);
        fs::create_directories(transcript.parent_path());
        request["transcript_path"] = transcript.string();
        request["cwd"] = (root / fs::path(std::string(request["cwd"])).relative_path()).string();
        fs::create_directories(request["cwd"].get<std::string>());
        std::ifstream recorded(std::string(VELQUIST_TEST_DATA_DIR) + "/agents/" + kRun + "add-tests.md");
        std::stringstream text;
        text << recorded.rdbuf();
        plan = text.str();
    }

    static void write(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    HookEvent relayed(const std::string& planFilename) const
    {
        json payload = request;
        payload["tool_input"]["plan_filename"] = planFilename;
        const auto parsed =
            HookEvent::parse(json{{"meta", {{"engine", "gemini"}}}, {"payload", payload}}.dump());
        EXPECT_TRUE(parsed);
        HookEvent event = parsed.value_or(HookEvent{});
        GeminiPlanFile::attach(event, systemFolder());
        return event;
    }

    // Gemini's system settings folder, kept inside the test's root.
    fs::path systemFolder() const { return root / "etc/gemini-cli"; }

    static std::string shown(const HookEvent& event)
    {
        const auto* plan = event.tool ? event.tool->as<ToolDetail::Plan>() : nullptr;
        return plan ? plan->text : "";
    }

    fs::path root, project, plans;
    json request;
    std::string plan;

  private:
    QTemporaryDir m_root;
};

std::string named(const std::string& file)
{
    return "The plan is in the file `" + file + "`.";
}

} // namespace

TEST_F(GeminiPlanFileTest, ThePlanRecordedIsReadFromTheSessionsPlansFolder)
{
    write(plans / "add-tests.md", plan);
    ASSERT_EQ(request["tool_input"]["plan_filename"], "add-tests.md");
    EXPECT_EQ(shown(relayed("add-tests.md")), plan);
    // Gemini takes a path into the folder from the project root, and an absolute one, as well.
    const fs::path projectRoot = request["cwd"].get<std::string>();
    EXPECT_EQ(shown(relayed((plans / "add-tests.md").string())), plan);
    EXPECT_EQ(shown(relayed((plans.lexically_relative(projectRoot) / "add-tests.md").string())), plan);
    EXPECT_EQ(shown(relayed(" add-tests.md\n")), plan);
}

// Whatever the name says, only a regular file below the plans folder of this session is read, and
// nothing is followed out of it; the card then names the file as before.
TEST_F(GeminiPlanFileTest, NamesLeadingOutOfTheFolderOrToOddFilesAreRefused)
{
    write(project / "secret.md", "secret");
    write(fs::path(request["cwd"].get<std::string>()) / "notes.md", "notes");
    fs::create_symlink(project / "secret.md", plans / "linked.md");
    fs::create_directories(root / "elsewhere");
    write(root / "elsewhere/inner.md", "inner");
    fs::create_directory_symlink(root / "elsewhere", plans / "sub");
    write(plans / "empty.md", " \n");
    ASSERT_EQ(::mkfifo((plans / "pipe.md").c_str(), 0600), 0);
    fs::create_directories(plans / "folder.md");
    write(plans / "large.md", std::string(GeminiPlanFile::kMaxBytes + 1, 'x'));

    for (const std::string& name : std::vector<std::string>{
             "../../secret.md", (project / "secret.md").string(), "notes.md", "linked.md", "sub/inner.md",
             "empty.md", "pipe.md", "folder.md", "large.md", "missing.md", "plans/../../../secret.md"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shown(relayed(name)), named(name));
    }
    // At the bound the file is read, its text clipped as every plan is.
    write(plans / "large.md", std::string(GeminiPlanFile::kMaxBytes, 'x'));
    EXPECT_NE(shown(relayed("large.md")), named("large.md"));
}

TEST_F(GeminiPlanFileTest, TheFolderComesOnlyFromAChatsTranscriptAndAPlainSessionId)
{
    EXPECT_EQ(GeminiPlanFile::plansFolder("/h/.gemini/tmp/p/chats/s.jsonl", "abc"),
              fs::path("/h/.gemini/tmp/p/abc/plans"));
    EXPECT_FALSE(GeminiPlanFile::plansFolder("/h/.gemini/tmp/p/logs/s.jsonl", "abc"));
    EXPECT_FALSE(GeminiPlanFile::plansFolder("p/chats/s.jsonl", "abc"));
    for (const char* id : {"", ".", "..", "a/b"})
        EXPECT_FALSE(GeminiPlanFile::plansFolder("/h/.gemini/tmp/p/chats/s.jsonl", id)) << id;
}

// Bytes that are not UTF-8 are shown as replacement characters, so the plan can be stored.
TEST_F(GeminiPlanFileTest, APlanThatIsNotUtf8IsKeptAsText)
{
    write(plans / "odd.md", "caf\xe9 plan");
    const std::string text = shown(relayed("odd.md"));
    EXPECT_EQ(text, "caf\xef\xbf\xbd plan");
    EXPECT_NO_THROW((void)json(text).dump());
}

// Only Gemini's plan tool names a file to read.
TEST_F(GeminiPlanFileTest, OtherAgentsAndToolsAreLeftAlone)
{
    write(plans / "add-tests.md", plan);
    json otherTool = request;
    otherTool["tool_name"] = "write_file";
    json otherAgent = request;
    otherAgent["hook_event_name"] = "PreToolUse";
    for (const auto& [engine, payload] : {std::pair{"gemini", otherTool}, std::pair{"claude", otherAgent}}) {
        const auto parsed =
            HookEvent::parse(json{{"meta", {{"engine", engine}}}, {"payload", payload}}.dump());
        ASSERT_TRUE(parsed) << engine;
        HookEvent event = *parsed;
        GeminiPlanFile::attach(event);
        EXPECT_EQ(event, *parsed) << engine;
    }
}

// Gemini's settings may put plans in a folder of the project (`general.plan.directory`): the plan is
// read there, from the settings file Gemini itself would take it from, and the session's own plans
// folder serves where no setting names a folder inside the project.
TEST_F(GeminiPlanFileTest, ThePlansFolderGeminisSettingsNameIsRead)
{
    const fs::path projectRoot = request["cwd"].get<std::string>();
    const fs::path geminiFolder = project.parent_path().parent_path();
    ASSERT_EQ(geminiFolder.filename(), ".gemini");
    const fs::path userSettings = geminiFolder / "settings.json";
    const fs::path projectSettings = projectRoot / ".gemini/settings.json";
    const fs::path systemSettings = systemFolder() / "settings.json";
    const fs::path systemDefaults = systemFolder() / "system-defaults.json";
    fs::create_directories(projectSettings.parent_path());
    fs::create_directories(systemFolder());
    write(plans / "add-tests.md", "the session's folder");
    for (const char* folder : {"docs/plans", "user", "project", "system", "defaults"}) {
        fs::create_directories(projectRoot / folder);
        write(projectRoot / folder / "add-tests.md", folder);
    }
    const auto setting = [](const std::string& directory) {
        return "// Gemini allows comments\n{\"general\": {/* here too */ \"plan\": {\"directory\": \"" +
               directory + "\"}}}\n";
    };

    struct Case
    {
        const char* name;
        std::vector<std::pair<fs::path, std::string>> files;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"no setting", {{userSettings, R"({"general": {"vimMode": true}})"}}, "the session's folder"},
        {"the user's, relative to the project", {{userSettings, setting("docs/plans")}}, "docs/plans"},
        {"the user's, absolute", {{userSettings, setting((projectRoot / "user").string())}}, "user"},
        {"the project's over the user's",
         {{userSettings, setting("user")}, {projectSettings, setting("project")}},
         "project"},
        {"the system's over all",
         {{userSettings, setting("user")},
          {projectSettings, setting("project")},
          {systemSettings, setting("system")}},
         "system"},
        {"the system defaults under all", {{systemDefaults, setting("defaults")}}, "defaults"},
        {"the user's over the system defaults",
         {{userSettings, setting("user")}, {systemDefaults, setting("defaults")}},
         "user"},
        {"a project file that is not JSON is passed over",
         {{userSettings, setting("user")}, {projectSettings, "{\"general\": "}},
         "user"},
        {"a blank or non-string directory names none",
         {{userSettings, setting("user")},
          {projectSettings, R"({"general": {"plan": {"directory": 7}}})"},
          {systemSettings, setting("  ")}},
         "user"},
        // Gemini refuses a folder outside the project and keeps its own.
        {"outside the project", {{userSettings, setting("../elsewhere")}}, "the session's folder"},
        {"outside, absolute",
         {{projectSettings, setting(plans.parent_path().string())}},
         "the session's folder"},
    };
    const auto settle = [&](const std::vector<std::pair<fs::path, std::string>>& files) {
        for (const auto& file : {userSettings, projectSettings, systemSettings, systemDefaults})
            fs::remove(file);
        for (const auto& [file, bytes] : files)
            write(file, bytes);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settle(c.files);
        EXPECT_EQ(shown(relayed("add-tests.md")), c.expected);
    }

    // The plan is named from the project root as well; a name leading out of the configured folder is
    // refused there as in the session's folder.
    settle({{userSettings, setting("docs/plans")}});
    EXPECT_EQ(shown(relayed("docs/plans/add-tests.md")), "docs/plans");
    EXPECT_EQ(shown(relayed("../user/add-tests.md")), named("../user/add-tests.md"));
}
