/*
 * Starts the built application as a separate process in a temporary home and checks what it leaves
 * on disk and how it reacts to signals. AppProcess wraps QProcess with the test environment. Its
 * readiness checks read /proc: an installed SIGTERM handler plus a held flock mark the single
 * instance, and the socket file marks a finished start-up. Tests seed files before a start, drive
 * the running copy with hook commands run through the shell, end it with a signal, and then read
 * the saved sessions through savedIds. Every wait is bounded, and an AppProcess still running when
 * destroyed is killed.
 */
#include "Core/Session.h"
#include "Shared/FileUtil.h"
#include "Shared/HomePaths.h"
#include "Shared/Json.h"
#include "support/AppEnvironment.h"
#include "support/InstalledHook.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Whether the process has a handler of its own for SIGTERM (so a SIGTERM from now on runs the
// shutdown instead of ending it on the spot).
bool catchesSigterm(qint64 pid)
{
    // If the process is gone the file does not open, the loop reads nothing, and the answer is
    // false.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("SigCgt:")) {
            // SigCgt is a hex mask of caught signals, with bit n-1 for signal n: SIGTERM is 15, so
            // bit 14 (0x4000) is tested.
            const auto mask = std::stoull(line.substr(7), nullptr, 16);
            return mask & (1ull << (SIGTERM - 1));
        }
    }
    return false;
}

// Whether the process holds an flock (the single-instance lock).
bool holdsFlock(qint64 pid)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, owner;
        // A line reads like "1: FLOCK ADVISORY WRITE 1234 ...", so the fields come in order as the
        // entry number, lock kind, mode, access and owner pid.
        fields >> number >> kind >> mode >> access >> owner;
        if (kind == "FLOCK" && access == "WRITE" && owner == std::to_string(pid))
            return true;
    }
    return false;
}

// The application run as its own process in the temporary home, on the offscreen platform.
class AppProcess
{
  public:
    // paths defaults to the standard layout under home. A start with moved XDG folders passes the
    // matching HomePaths so that listening looks for the socket in the right place. The extra
    // variables are inserted after the test environment and so override it.
    explicit AppProcess(const test::TemporaryFolder& home, QStringList arguments = {},
                        const std::vector<std::pair<QString, QString>>& variables = {},
                        std::optional<HomePaths> paths = std::nullopt)
        : m_paths(paths ? std::move(*paths) : HomePaths(home.path()))
    {
        auto environment = test::appEnvironment(home.path());
        for (const auto& [name, value] : variables)
            environment.insert(name, value);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(VELQUIST_APP_PATH), arguments);
    }
    ~AppProcess()
    {
        // Kills a copy that a failed assertion left running, so it cannot outlive the temporary
        // home or still hold the lock in the next test.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    qint64 pid() const { return m_process.processId(); }
    bool started() { return m_process.waitForStarted(10'000); }
    // Up and holding its lock: from here on it is the one instance and a SIGTERM runs its shutdown.
    bool ready()
    {
        // Both conditions are polled together, because they appear at different moments of
        // start-up and neither alone shows the instance has settled.
        return started() && test::waitUntil([&] { return catchesSigterm(pid()) && holdsFlock(pid()); });
    }
    // Sends SIGTERM and waits for the exit; true when it exited normally with status 0.
    bool terminate()
    {
        ::kill(static_cast<pid_t>(pid()), SIGTERM);
        // finished demands a normal exit with code 0, so a crash or a failing shutdown makes
        // terminate false.
        return finished();
    }
    bool finished()
    {
        // A timeout also gives false and leaves the process for the destructor to kill.
        return m_process.waitForFinished(10'000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }
    std::string standardError() { return m_process.readAllStandardError().toStdString(); }
    // Listening on its socket: the whole start-up has run.
    bool listening()
    {
        // The socket path comes from m_paths, so it follows the folders given to the constructor.
        return ready() && test::waitUntil([&] { return fs::exists(m_paths.socketPath()); });
    }

  private:
    HomePaths m_paths;
    QProcess m_process;
};

std::vector<std::string> savedIds(const HomePaths& paths)
{
    std::vector<std::string> ids;
    // A missing or unparsable file gives an empty list, and a record without an id adds an empty
    // string.
    const auto parsed = Json::parse(FileUtil::read(paths.sessionsFile()).bytes);
    if (parsed && parsed->is_array()) {
        for (const auto& record : *parsed)
            ids.push_back(record.value("id", ""));
    }
    // Sorting lets tests compare against a fixed list whatever order the file stores records in.
    std::sort(ids.begin(), ids.end());
    return ids;
}

Session liveSession(const std::string& id)
{
    Session session;
    session.id = id;
    session.cwd = "/home/u/project";
    session.status = SessionStatus::Working{"Reading"};
    session.startedAt = session.updatedAt = std::chrono::system_clock::now();
    // The owner is the test process itself, which stays alive for the whole run.
    session.terminal.ownerPID = ::getpid();
    return session;
}

// Runs an agent's hook command as the agent does: through the shell, the hook JSON on its input.
bool runHook(const test::TemporaryFolder& home, const std::string& command, const nlohmann::json& payload,
             const std::vector<std::pair<QString, QString>>& variables = {})
{
    QProcess hook;
    auto environment = QProcessEnvironment::systemEnvironment();
    // Only HOME is redirected to the temporary home; the rest is the test's own environment, and
    // the extra variables override it.
    environment.insert("HOME", QString::fromStdString(home.path().string()));
    for (const auto& [name, value] : variables)
        environment.insert(name, value);
    hook.setProcessEnvironment(environment);
    hook.start("/bin/sh", {"-c", QString::fromStdString(command)});
    if (!hook.waitForStarted(10'000))
        return false;
    // Closing the write channel ends the hook's input, so a hook that reads to end of file can
    // finish.
    hook.write(QByteArray::fromStdString(payload.dump()));
    hook.closeWriteChannel();
    // False on a timeout as well as on a non-zero exit code.
    return hook.waitForFinished(10'000) && hook.exitCode() == 0;
}

class AppProcessTest : public ::testing::Test
{
  protected:
    test::TemporaryFolder home;
    const HomePaths paths{home.path()};
};

TEST_F(AppProcessTest, RestoresItsSessionsAndSavesThemOnSigterm)
{
    // The state folder has to exist before the sessions file can be written atomically into it.
    ASSERT_TRUE(FileUtil::ensurePrivateDirectory(paths.stateFolder()));
    ASSERT_TRUE(FileUtil::writeAtomically(
        paths.sessionsFile(),
        Json::dump(nlohmann::ordered_json::array({liveSession("claude:alive").toJson()}))));
    // A legacy data folder, which start-up is expected to move to the current location.
    home.write(".local/share/Tarrowin/silence-rules.json", "[]");

    AppProcess app(home);
    // Waiting for listening means the whole start-up has run, including the restore and the move.
    ASSERT_TRUE(app.listening()) << app.standardError();
    ASSERT_TRUE(app.terminate()) << app.standardError();

    EXPECT_EQ(savedIds(paths), (std::vector<std::string>{"claude:alive"}));
    EXPECT_FALSE(fs::exists(paths.socketPath()));
    // The app path file holds the resolved path of the running binary, so canonical is applied to
    // the built path before comparing.
    EXPECT_EQ(FileUtil::read(paths.appPathFile()).bytes, fs::canonical(VELQUIST_APP_PATH).string());
    EXPECT_TRUE(fs::exists(paths.silenceRulesFile())) << "the legacy folder moves in at start-up";
    EXPECT_FALSE(fs::exists(home.path() / ".local/share/Tarrowin"));
}

TEST_F(AppProcessTest, InstallsItsHooksAndTracksTheSessionsTheyReport)
{
    // With a .codex folder present its hooks are installed; with no .gemini folder, none are
    // installed for Gemini.
    fs::create_directories(home.path() / ".codex");

    AppProcess app(home);
    ASSERT_TRUE(app.listening()) << app.standardError();

    EXPECT_EQ(FileUtil::read(paths.appPathFile()).bytes, fs::canonical(VELQUIST_APP_PATH).string());
    // Masked to its permission bits, the support folder must be exactly 0700.
    EXPECT_EQ(fs::status(paths.support()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(paths.installedHelper()));
    EXPECT_NE(home.read(".codex/hooks.json").find(paths.installedHelper().string()), std::string::npos);
    EXPECT_FALSE(fs::exists(home.path() / ".gemini")) << "no hooks for an agent that is not there";

    // Reads back the command installed for Claude's SessionStart event; an empty result means none
    // was found.
    const std::string command = test::installedClaudeHook(home.path(), "SessionStart");
    ASSERT_FALSE(command.empty()) << home.read(".claude/settings.json");
    // The payload is shaped like Claude's hook input, and the session should then be saved under
    // "claude:f00d".
    ASSERT_TRUE(
        runHook(home, command,
                {{"session_id", "f00d"}, {"hook_event_name", "SessionStart"}, {"cwd", "/home/u/project"}}));
    // The store saves a moment after the change.
    EXPECT_TRUE(test::waitUntil([&] {
        const auto ids = savedIds(paths);
        return std::find(ids.begin(), ids.end(), "claude:f00d") != ids.end();
    })) << app.standardError();

    ASSERT_TRUE(app.terminate()) << app.standardError();
    EXPECT_FALSE(fs::exists(paths.socketPath()));
}

TEST_F(AppProcessTest, TodaysFilesMoveToTheXdgFoldersAndHooksInstalledBeforeStillReachIt)
{
    // A HOME as the release before left it: its settings, its sessions, its hooks and hook client.
    home.write(".config/Velquist/defaults.json", R"({"IntroMoviePlayed": true, "soundVolume": 0.25})");
    fs::create_directories(home.path() / ".codex");
    {
        // The scoped first run installs hooks and writes files in the default locations, then
        // shuts down, leaving the home in that earlier layout.
        AppProcess before(home);
        ASSERT_TRUE(before.listening()) << before.standardError();
        ASSERT_TRUE(before.terminate()) << before.standardError();
    }
    const fs::path oldSupport = home.path() / ".local/share/Velquist";
    std::error_code ignored;
    // Drops the sessions that the first run saved in the current location, so the only sessions
    // left to carry over are the ones written into the old support folder next.
    fs::remove(paths.sessionsFile(), ignored);
    ASSERT_TRUE(FileUtil::writeAtomically(
        oldSupport / "sessions.json",
        Json::dump(nlohmann::ordered_json::array({liveSession("claude:alive").toJson()}))));
    const std::string claudeHooks = home.read(".claude/settings.json");
    const std::string codexHooks = home.read(".codex/hooks.json");
    const std::string command = test::installedClaudeHook(home.path(), "SessionStart");
    // The installed command names the old support folder, so later it reaches the app only if that
    // path still leads there.
    ASSERT_NE(command.find(oldSupport.string()), std::string::npos) << command;

    const fs::path xdg = home.path() / "xdg";
    const std::vector<std::pair<QString, QString>> variables = {
        {"XDG_CONFIG_HOME", QString::fromStdString((xdg / "config").string())},
        {"XDG_DATA_HOME", QString::fromStdString((xdg / "data").string())},
        {"XDG_STATE_HOME", QString::fromStdString((xdg / "state").string())},
        {"XDG_CACHE_HOME", QString::fromStdString((xdg / "cache").string())}};
    // Mirrors the XDG variables, so the socket and sessions checks look in the moved folders.
    const HomePaths moved(home.path(), {xdg / "config", xdg / "data", xdg / "state", xdg / "cache"});
    AppProcess app(home, {}, variables, moved);
    ASSERT_TRUE(app.listening()) << app.standardError();

    const std::string settings = home.read("xdg/config/Velquist/defaults.json");
    EXPECT_NE(settings.find(R"("soundVolume": 0.25)"), std::string::npos) << settings;
    // The settings were moved, not copied: the old config folder is gone.
    EXPECT_FALSE(fs::exists(home.path() / ".config/Velquist"));
    // The old support folder, which the installed hook command names, is left as a symlink.
    EXPECT_TRUE(fs::is_symlink(oldSupport));
    // The hooks stay exactly as they were, so no agent asks to trust them again.
    EXPECT_EQ(home.read(".claude/settings.json"), claudeHooks);
    EXPECT_EQ(home.read(".codex/hooks.json"), codexHooks);
    // Run from a terminal whose XDG variables differ from the application's: the old command
    // still reaches it.
    ASSERT_TRUE(runHook(home, command,
                        {{"session_id", "f00d"}, {"hook_event_name", "SessionStart"}, {"cwd", "/home/u/p"}},
                        {{"XDG_DATA_HOME", QString::fromStdString((home.path() / "elsewhere").string())}}));
    EXPECT_TRUE(test::waitUntil([&] {
        const auto ids = savedIds(moved);
        return std::find(ids.begin(), ids.end(), "claude:f00d") != ids.end();
    })) << app.standardError();
    ASSERT_TRUE(app.terminate()) << app.standardError();
    // Sorted, these are the session carried over from the old folder plus the one the hook
    // reported.
    EXPECT_EQ(savedIds(moved), (std::vector<std::string>{"claude:alive", "claude:f00d"}));
    // The old sessions file does not remain after the move.
    EXPECT_FALSE(fs::exists(oldSupport / "sessions.json"));
}

TEST_F(AppProcessTest, MockDataFillsTheStoreAndIsSavedAtShutdown)
{
    AppProcess app(home, {"--mock-data"});
    ASSERT_TRUE(app.ready()) << app.standardError();
    ASSERT_TRUE(app.terminate()) << app.standardError();

    // The seven mock session ids, in sorted order.
    EXPECT_EQ(savedIds(paths),
              (std::vector<std::string>{"mock-codex-keys", "mock-gemini-site", "mock-mcp", "mock-mobile",
                                        "mock-quillmart", "mock-resume", "mock-velquist"}));
}

TEST_F(AppProcessTest, ASecondInstanceLeavesAndTouchesNothing)
{
    // Without the tour, whose demonstration would make the first copy save its own sessions a
    // moment after it starts.
    home.write(".config/Velquist/defaults.json", R"({"IntroMoviePlayed": true})");
    AppProcess first(home);
    ASSERT_TRUE(first.listening()) << first.standardError();
    // What a second copy must leave alone: a legacy folder it would otherwise move in, and the
    // first copy's sessions file.
    home.write(".local/share/Tarrowin/silence-rules.json", "[]");
    const std::string sessions =
        Json::dump(nlohmann::ordered_json::array({liveSession("claude:first").toJson()}));
    ASSERT_TRUE(FileUtil::ensurePrivateDirectory(paths.stateFolder()));
    ASSERT_TRUE(FileUtil::writeAtomically(paths.sessionsFile(), sessions));
    // A value that only a second copy could overwrite.
    ASSERT_TRUE(FileUtil::writeAtomically(paths.appPathFile(), "/where/the/first/copy/runs"));

    AppProcess second(home, {"--mock-data"});
    // The second copy must leave on its own with status 0, since finished fails on any other code.
    ASSERT_TRUE(second.finished()) << second.standardError();
#ifndef NDEBUG
    // Checked only in builds without NDEBUG.
    EXPECT_NE(second.standardError().find("Velquist: another instance is already running; exiting."),
              std::string::npos);
#endif
    EXPECT_TRUE(fs::exists(home.path() / ".local/share/Tarrowin/silence-rules.json"));
    EXPECT_EQ(FileUtil::read(paths.sessionsFile()).bytes, sessions);
    EXPECT_EQ(FileUtil::read(paths.appPathFile()).bytes, "/where/the/first/copy/runs");
    // The first copy still holds the single-instance lock after the second has gone.
    EXPECT_TRUE(holdsFlock(first.pid()));
}

TEST_F(AppProcessTest, OneInstanceWhateverTheDataFolderOfEachStart)
{
    home.write(".config/Velquist/defaults.json", R"({"IntroMoviePlayed": true})");
    const QString xdgData = QString::fromStdString((home.path() / "xdg-data").string());
    const std::vector<std::pair<QString, QString>> desktop;
    const std::vector<std::pair<QString, QString>> terminal = {{"XDG_DATA_HOME", xdgData}};
    // The terminal's start differs only in its data folder, and terminalPaths mirrors that layout
    // for the first copy's socket check.
    const HomePaths terminalPaths(home.path(), {home.path() / ".config", home.path() / "xdg-data",
                                                home.path() / ".local/state", home.path() / ".cache"});
    home.write(".claude/settings.json", "{}");
    // Runs once with each kind of start coming first.
    for (const bool terminalFirst : {false, true}) {
        SCOPED_TRACE(terminalFirst ? "the terminal's start first" : "the desktop's start first");
        AppProcess first(home, {}, terminalFirst ? terminal : desktop,
                         terminalFirst ? std::optional(terminalPaths) : std::nullopt);
        ASSERT_TRUE(first.listening()) << first.standardError();
        const auto hooks = [&] { return FileUtil::read(paths.claudeSettings()).bytes; };
        // Waits until the first copy has written its hooks into the Claude settings, then keeps
        // that text for comparison.
        ASSERT_TRUE(test::waitUntil([&] { return hooks().find("quorvel") != std::string::npos; }));
        const std::string installed = hooks();

        AppProcess second(home, {}, terminalFirst ? desktop : terminal);
        ASSERT_TRUE(second.finished()) << second.standardError();
        // The running copy keeps its hooks: the second rewrote no command to its own folder.
        EXPECT_EQ(hooks(), installed);
        EXPECT_TRUE(holdsFlock(first.pid()));
        // Ending the first copy frees the lock before the next round starts a new one.
        ASSERT_TRUE(first.terminate());
    }
}

TEST_F(AppProcessTest, HelpVersionAndMistakesNeedNoDisplayAndTouchNothing)
{
    struct Case
    {
        QString argument;
        int status;
        std::string out;
        std::string err;
    };
    // Help and version exit with 0, and an unknown option exits with 2.
    const Case cases[] = {
        {"--help", 0, "Usage: velquist [OPTION]...", ""},
        {"--version", 0, "velquist ", ""},
        {"--no-such-option", 2, "", "velquist: unrecognized option '--no-such-option'"},
    };
    // A .codex folder would draw hook installation on a real start, so the final check shows none
    // of these runs got that far.
    fs::create_directories(home.path() / ".codex");
    for (const Case& c : cases) {
        QProcess process;
        auto environment = test::appEnvironment(home.path());
        // Not even the offscreen platform: the answer must come before Qt is asked for any.
        environment.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VELQUIST_APP_PATH), {c.argument});
        ASSERT_TRUE(process.waitForFinished(10'000)) << c.argument.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.status) << c.argument.toStdString();
        const std::string out = process.readAllStandardOutput().toStdString();
        const std::string err = process.readAllStandardError().toStdString();
        // An empty expectation means nothing at all on that stream.
        EXPECT_TRUE(c.out.empty() ? out.empty() : out.starts_with(c.out)) << out;
        EXPECT_TRUE(c.err.empty() ? err.empty() : err.starts_with(c.err)) << err;
    }
    std::vector<std::string> left;
    for (const auto& item : fs::recursive_directory_iterator(home.path()))
        left.push_back(fs::relative(item.path(), home.path()).string());
    // Only the folder the test made remains: no settings, state or hook files were written.
    EXPECT_EQ(left, (std::vector<std::string>{".codex"}));
}

TEST_F(AppProcessTest, EachTerminationSignalRunsTheShutdown)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        std::error_code ec;
        // Each round starts with no sessions file, so the count reflects only that round's save.
        fs::remove(paths.sessionsFile(), ec);
        AppProcess app(home, {"--mock-data"});
        ASSERT_TRUE(app.ready()) << app.standardError();
        ::kill(static_cast<pid_t>(app.pid()), signal);
        ASSERT_TRUE(app.finished()) << signal << app.standardError();
        // Seven is the number of mock sessions that --mock-data creates, as listed in the
        // mock-data test.
        EXPECT_EQ(savedIds(paths).size(), 7u) << signal;
    }
}

} // namespace
