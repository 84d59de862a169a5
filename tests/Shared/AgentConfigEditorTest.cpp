/*
 * Tests AgentConfigEditor::edit on a Claude Code settings file that holds one of our hook groups,
 * which HookCleanup::strip removes. If the backup can't be written, the file is left as it was. If
 * the agent saves during the edit or just before the swap, the edit is redone on what it saved. If
 * the file keeps changing, the edit gives up and leaves the last save. The optional third argument
 * is called at each replace step, and the tests write the file at beforeSwap to make these races
 * happen.
 */
#include "Shared/AgentConfigEditor.h"
#include "Shared/HookCleanup.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace velquist;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

ordered_json parse(const std::string& text)
{
    return ordered_json::parse(text);
}

// The user's Claude Code settings with one of our hook entries, edited by stripping it.
class AgentConfigEditorTest : public ::testing::Test
{
  protected:
    std::string ourGroup() const
    {
        // The command quotes the installed helper's path under the temporary home, and strip
        // removes a group in this form, as the results below show.
        return R"({"matcher":"","hooks":[{"type":"command","command":"')" +
               HomePaths(m_home.path()).installedHelper().string() + R"(' --engine x","timeout":86400}]})";
    }
    AgentConfigFile claudeSettings() const
    {
        const fs::path file = m_home.path() / ".claude/settings.json";
        // backupOf gives the path next to the file with ".velquist.bak" appended.
        return {file, AgentConfigEditor::backupOf(file)};
    }
    test::TemporaryFolder m_home;
};

} // namespace

TEST_F(AgentConfigEditorTest, NoBackupMeansNoRewrite)
{
    const std::string settings = R"({"hooks":{"Stop":[)" + ourGroup() + "]}}";
    m_home.write(".claude/settings.json", settings);
    // A folder where the backup would go: it cannot be written.
    fs::create_directories(m_home.path() / ".claude/settings.json.velquist.bak/x");

    const auto edit = AgentConfigEditor::edit(claudeSettings(), HookCleanup::strip);
    // A failed backup leaves the settings byte for byte as they were.
    EXPECT_EQ(edit.status, AgentConfigEdit::Status::failed);
    EXPECT_EQ(m_home.read(".claude/settings.json"), settings);
}

// The agent's save lands while we work: during the edit (in place), or in the moment between the
// last look at the file and the rename, by a rename of its own or in place. Either way the edit is
// redone on what it saved.
TEST_F(AgentConfigEditorTest, AnEditMadeByTheAgentMeanwhileIsNotOverwritten)
{
    const std::string before = R"({"hooks":{"Stop":[)" + ourGroup() + "]}}";
    const std::string agentSaved = R"({"model":"new","hooks":{"Stop":[)" + ourGroup() + "]}}";
    const fs::path file = claudeSettings().url;
    enum class When { duringTheEdit, renamedBeforeTheSwap, writtenBeforeTheSwap };
    for (const When when : {When::duringTheEdit, When::renamedBeforeTheSwap, When::writtenBeforeTheSwap}) {
        SCOPED_TRACE(static_cast<int>(when));
        m_home.write(".claude/settings.json", before);
        int calls = 0;
        bool saved = false;
        // The guard makes the agent save only once per run, so the redone edit finds a file that
        // no longer changes.
        const auto saveOnce = [&] {
            if (saved)
                return;
            saved = true;
            // A rename puts a new file in place of the old one, while the other timings write into
            // the existing file.
            if (when == When::renamedBeforeTheSwap) {
                m_home.write(".claude/agent-new", agentSaved);
                fs::rename(file.parent_path() / "agent-new", file);
            } else {
                m_home.write(".claude/settings.json", agentSaved);
            }
        };
        const auto edit = AgentConfigEditor::edit(
            claudeSettings(),
            [&](ordered_json& settings) {
                // Only the first strip call saves, so the second call works on the agent's
                // version.
                if (++calls == 1 && when == When::duringTheEdit)
                    saveOnce();
                return HookCleanup::strip(settings);
            },
            [&](FileUtil::ReplaceStep step) {
                if (step == FileUtil::ReplaceStep::beforeSwap && when != When::duringTheEdit)
                    saveOnce();
            });
        EXPECT_EQ(edit.status, AgentConfigEdit::Status::rewritten);
        // The first result is thrown away and the edit is redone exactly once.
        EXPECT_EQ(calls, 2);
        // Compared as parsed JSON, so formatting does not matter. The hooks key is gone and the
        // agent's model is kept.
        EXPECT_EQ(parse(m_home.read(".claude/settings.json")), parse(R"({"model":"new"})"));
        // The backup holds the agent's save, the content the final rewrite was based on.
        EXPECT_EQ(m_home.read(".claude/settings.json.velquist.bak"), agentSaved);
    }
}

TEST_F(AgentConfigEditorTest, AFileThatKeepsChangingKeepsTheLastSaveAndTheEditGivesUp)
{
    m_home.write(".claude/settings.json", R"({"hooks":{"Stop":[)" + ourGroup() + "]}}");
    const fs::path file = claudeSettings().url;
    int saves = 0;
    std::string last;
    const auto edit =
        AgentConfigEditor::edit(claudeSettings(), HookCleanup::strip, [&](FileUtil::ReplaceStep step) {
            if (step != FileUtil::ReplaceStep::beforeSwap)
                return;
            // Each beforeSwap renames a numbered new save into place, so the file has changed
            // again at every attempt.
            last = R"({"save":)" + std::to_string(++saves) + R"(,"hooks":{"Stop":[)" + ourGroup() + "]}}";
            m_home.write(".claude/agent-new", last);
            fs::rename(file.parent_path() / "agent-new", file);
        });
    EXPECT_EQ(edit.status, AgentConfigEdit::Status::failed);
    EXPECT_GT(saves, 1);
    // Giving up leaves the agent's last save untouched.
    EXPECT_EQ(m_home.read(".claude/settings.json"), last);
}
