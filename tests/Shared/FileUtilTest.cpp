/*
 * Tests for FileUtil's file operations, each run inside its own TemporaryFolder so that counting
 * the folder's entries proves no temporary was left behind. The operations covered are atomic
 * writes, mode and link handling, guarded replacement, bounded reads, private folders, moving
 * files aside and across file systems, and cleanup of temporaries. replaceIfUnchanged takes a hook
 * that is called at each ReplaceStep. The tests use that hook to inject another program's save at
 * an exact moment. Forked children carry checks that need a resource limit or a process of their
 * own.
 */
#include "Shared/FileUtil.h"
#include "support/base/TemporaryFolder.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace velquist;
namespace fs = std::filesystem;
using FileUtil::Replacement;
using FileUtil::ReplaceStep;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Masks away the file-type bits and keeps the permission, setuid, setgid and sticky bits, so
// results compare directly with literals such as 0640.
mode_t modeOf(const fs::path& path)
{
    struct stat info
    {
    };
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Counts only direct entries, hidden ones included, without descending into subfolders.
std::size_t entriesIn(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

} // namespace

// The write runs in a forked child, so the size limit never reaches the test process itself.
TEST(FileUtilTest, AtomicWriteFailingBeforeRenameLeavesOldFileWhole)
{
    test::TemporaryFolder folder;
    const fs::path file = folder.path() / "settings.json";
    std::ofstream(file) << R"({"old":true})";

    // A child whose file-size limit makes the write fail half-way, before any rename.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Without this, passing the size limit would kill the child with SIGXFSZ instead of making
        // the write return an error.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit
        {
            // Soft and hard limits are both 4096 bytes.
            4096, 4096
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // A 1,048,576-byte payload is 256 times the limit, so the write must fail part-way.
        const auto result = FileUtil::writeAtomically(file, std::string(1 << 20, 'x'));
        ::_exit(result.ok() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit code, so that case is ruled out first.
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 0 means the write reported failure, because the child inverts result.ok().
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have reported its failure";
    EXPECT_EQ(slurp(file), R"({"old":true})");
    EXPECT_EQ(entriesIn(folder.path()), 1u) << "the temporary file must not be left behind";
}

// Another program's save of `file`: a whole new file renamed over it, or the same file rewritten.
enum class Save { byRename, inPlace };
// inPlace truncates and rewrites the same file, keeping its inode. byRename makes a new inode in
// the same folder and renames it over the file, which leaves no extra entry behind.
void save(const fs::path& file, const std::string& bytes, Save how)
{
    if (how == Save::inPlace) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return;
    }
    const fs::path fresh = file.parent_path() / "their-new-file";
    std::ofstream(fresh, std::ios::binary) << bytes;
    fs::rename(fresh, file);
}

// A save by someone else at any step of a replacement is never lost: the file ends with their
// latest bytes unless ours replaced exactly what they were made from.
TEST(FileUtilTest, ASaveByAnotherProgramAtAnyStepOfAReplacementIsKept)
{
    using Status = Replacement::Status;
    using Step = ReplaceStep;
    // status is what replaceIfUnchanged reports. A save before the swap makes the content differ
    // from "before", which gives changed. Saves after the swap still give replaced, but their
    // bytes win. With two saves, the older one ends up in the .velquist-conflict file.
    struct Case
    {
        const char* name;
        std::vector<std::pair<Step, Save>> saves;
        Status status;
        std::string kept;     // what the file holds at the end
        std::string conflict; // the older save kept aside, if any
    } cases[] = {
        {"nobody else", {}, Status::replaced, "ours", ""},
        {"renamed before the swap", {{Step::beforeSwap, Save::byRename}}, Status::changed, "theirs 1", ""},
        {"written in place before the swap",
         {{Step::beforeSwap, Save::inPlace}},
         Status::changed,
         "theirs 1",
         ""},
        {"renamed over ours after the swap",
         {{Step::afterSwap, Save::byRename}},
         Status::replaced,
         "theirs 1",
         ""},
        {"written into ours after the swap",
         {{Step::afterSwap, Save::inPlace}},
         Status::replaced,
         "theirs 1",
         ""},
        {"renamed before the swap and again before it is put back",
         {{Step::beforeSwap, Save::byRename}, {Step::afterSwap, Save::byRename}},
         Status::changed,
         "theirs 2",
         "theirs 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryFolder folder;
        const fs::path file = folder.path() / "settings.json";
        // This text is also the expected content passed to replaceIfUnchanged, so with no
        // interference the replacement goes ahead.
        std::ofstream(file) << "before";
        ::chmod(file.c_str(), 0640);
        // Indexes the next pending save. The hook runs a save only when the step matches, so two
        // saves at different steps run in table order.
        std::size_t next = 0;
        const auto result = FileUtil::replaceIfUnchanged(file, "ours", "before", [&](Step step) {
            if (next < c.saves.size() && c.saves[next].first == step) {
                // Saves are numbered by order, as in "theirs 1" and "theirs 2", so the assertions
                // can tell which save survived.
                save(file, "theirs " + std::to_string(next + 1), c.saves[next].second);
                ++next;
            }
        });
        // Proves the hook really reached every step a case depends on.
        EXPECT_EQ(next, c.saves.size()) << "every save ran";
        EXPECT_EQ(result.status, c.status) << result.error;
        EXPECT_EQ(slurp(file), c.kept);
        const fs::path conflict = folder.path() / "settings.json.velquist-conflict";
        EXPECT_EQ(fs::exists(conflict) ? slurp(conflict) : "", c.conflict);
        // Two entries when a conflict copy exists, otherwise only the file itself.
        EXPECT_EQ(entriesIn(folder.path()), c.conflict.empty() ? 1u : 2u) << "no temporary is left behind";
        // The mode is checked only when nobody else saved, since another program's save brings its
        // own mode.
        if (c.saves.empty()) {
            EXPECT_EQ(modeOf(file), 0640u);
        }
    }
}

// The link target is relative, so it resolves from the link's own folder to
// dotfiles/settings.json.
TEST(FileUtilTest, AReplacementFollowsTheLinkAndLeavesARemovedFileRemoved)
{
    test::TemporaryFolder folder;
    const fs::path real = folder.path() / "dotfiles" / "settings.json";
    const fs::path link = folder.path() / "settings.json";
    fs::create_directories(real.parent_path());
    std::ofstream(real) << "before";
    fs::create_symlink("dotfiles/settings.json", link);
    EXPECT_EQ(FileUtil::replaceIfUnchanged(link, "ours", "before").status, Replacement::Status::replaced);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "ours");

    // The target is removed at beforeSwap, so the replacement finds nothing to replace.
    const auto removed = FileUtil::replaceIfUnchanged(link, "again", "ours", [&](ReplaceStep step) {
        if (step == ReplaceStep::beforeSwap)
            fs::remove(real);
    });
    EXPECT_EQ(removed.status, Replacement::Status::missing);
    EXPECT_FALSE(fs::exists(real));
    // The target's folder is checked, since that is where the file lives: it stays empty, with no
    // recreated file and no temporary.
    EXPECT_EQ(entriesIn(real.parent_path()), 0u);
}

TEST(FileUtilTest, AtomicWriteKeepsModeAndFollowsSymlink)
{
    test::TemporaryFolder folder;
    const fs::path real = folder.path() / "real.json";
    const fs::path link = folder.path() / "link.json";
    std::ofstream(real) << "{}";
    ::chmod(real.c_str(), 0640);
    fs::create_symlink("real.json", link);

    // Writing through the link changes the target file and leaves the link a link.
    ASSERT_TRUE(FileUtil::writeAtomically(link, "{\"new\":1}").ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "{\"new\":1}");
    EXPECT_EQ(modeOf(real), 0640u);

    const fs::path fresh = folder.path() / "fresh.json";
    ASSERT_TRUE(FileUtil::writeAtomically(fresh, "x").ok());
    // A file that did not exist before gets 0600.
    EXPECT_EQ(modeOf(fresh), 0600u);

    // ModePolicy::force applies the given mode even where a mode exists.
    ASSERT_TRUE(FileUtil::writeAtomically(real, "{}", 0600, FileUtil::ModePolicy::force).ok());
    EXPECT_EQ(modeOf(real), 0600u);
}

TEST(FileUtilTest, ReadTellsMissingFromUnreadableAndRefusesNonRegularFiles)
{
    test::TemporaryFolder folder;
    EXPECT_EQ(FileUtil::read(folder.path() / "absent").status, FileRead::Status::missing);

    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(FileUtil::read(fifo).status, FileRead::Status::notRegular);
    EXPECT_EQ(FileUtil::read(folder.path()).status, FileRead::Status::notRegular);

    const fs::path big = folder.path() / "big";
    std::ofstream(big) << std::string(100, 'a');
    // The limit is inclusive: 100 bytes exceed a limit of 99 but fit a limit of 100.
    EXPECT_EQ(FileUtil::read(big, 99).status, FileRead::Status::tooLarge);
    const auto whole = FileUtil::read(big, 100);
    EXPECT_TRUE(whole.ok());
    EXPECT_EQ(whole.bytes.size(), 100u);

    // Root ignores permission bits, so the unreadable case only holds for other users.
    if (::geteuid() != 0) {
        ::chmod(big.c_str(), 0);
        EXPECT_EQ(FileUtil::read(big).status, FileRead::Status::unreadable);
    }
}

TEST(FileUtilTest, EnsurePrivateDirectoryCreatesWithMode0700)
{
    test::TemporaryFolder folder;
    // Every missing parent on the way is created as well.
    const fs::path support = folder.path() / "a" / "b" / "Velquist";
    ASSERT_TRUE(FileUtil::ensurePrivateDirectory(support).ok());
    EXPECT_EQ(modeOf(support), 0700u);
    ::chmod(support.c_str(), 0755);
    ASSERT_TRUE(FileUtil::ensurePrivateDirectory(support).ok());
    EXPECT_EQ(modeOf(support), 0700u);

    std::ofstream(folder.path() / "file") << "x";
    // A path that is already a regular file cannot become the directory.
    EXPECT_FALSE(FileUtil::ensurePrivateDirectory(folder.path() / "file").ok());
}

TEST(FileUtilTest, MoveAsideNeverOverwritesAnEarlierCopy)
{
    test::TemporaryFolder folder;
    const fs::path file = folder.path() / "sessions.json";
    std::ofstream(file) << "first";
    // The first copy takes the plain .corrupt suffix and later copies take .2 onwards, so no
    // earlier copy is overwritten.
    EXPECT_EQ(FileUtil::moveAside(file), folder.path() / "sessions.json.corrupt");
    std::ofstream(file) << "second";
    EXPECT_EQ(FileUtil::moveAside(file), folder.path() / "sessions.json.corrupt.2");
    EXPECT_EQ(slurp(folder.path() / "sessions.json.corrupt"), "first");
    EXPECT_EQ(slurp(folder.path() / "sessions.json.corrupt.2"), "second");
}

TEST(FileUtilTest, MoveAcrossFileSystemsCopiesThenRemoves)
{
    // /dev/shm is a tmpfs on Linux; the temporary folder usually lies on another file system.
    if (!fs::is_directory("/dev/shm"))
        GTEST_SKIP() << "no /dev/shm";
    test::TemporaryFolder folder;
    const fs::path source = folder.path() / "tree";
    fs::create_directories(source / "inner");
    std::ofstream(source / "inner" / "file") << "content";

    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the real folder name used for
    // cleanup.
    char pattern[] = "/dev/shm/velquist-move-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path target = fs::path(pattern) / "tree";
    const auto result = FileUtil::move(source, target);
    EXPECT_TRUE(result.ok()) << result.error;
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(slurp(target / "inner" / "file"), "content");
    fs::remove_all(pattern);
}

TEST(FileUtilTest, ATemporaryLeftByAKilledWriterIsRemovedByTheNextWrite)
{
    test::TemporaryFolder folder;
    const fs::path file = folder.path() / "settings.json";
    // Temporary names are a dot, the file's name, ".tmp-" and six characters.
    const fs::path stale = folder.path() / ".settings.json.tmp-AbC123";
    const fs::path fresh = folder.path() / ".settings.json.tmp-XyZ789";
    const fs::path other = folder.path() / ".other.json.tmp-AbC123";
    for (const auto& path : {stale, fresh, other})
        std::ofstream(path) << "half";
    // Only stale and other are backdated by five minutes. fresh keeps its new time and counts as a
    // writer still at work.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    fs::last_write_time(stale, old);
    fs::last_write_time(other, old);

    ASSERT_TRUE(FileUtil::writeAtomically(file, "{}").ok());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh)) << "may belong to a writer still at work";
    EXPECT_TRUE(fs::exists(other)) << "another file's temporary";
    EXPECT_EQ(slurp(file), "{}");
}

TEST(FileUtilTest, KeptAsideCopiesMakeRoomByDroppingTheOldest)
{
    test::TemporaryFolder folder;
    const fs::path file = folder.path() / "sessions.json";
    const auto start = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Each moveAside takes the file away, so after the loop the folder holds only the aside
    // copies.
    for (int i = 0; i < FileUtil::kKeptAsideCopies + 3; ++i) {
        std::ofstream(file) << "bad " << i;
        const fs::path aside = FileUtil::moveAside(file);
        ASSERT_FALSE(aside.empty()) << i;
        EXPECT_EQ(slurp(aside), "bad " + std::to_string(i));
        // Copy i is dated start plus i minutes, so copies 0, 1 and 2 are the oldest and should be
        // the ones dropped.
        fs::last_write_time(aside, start + std::chrono::minutes(i));
    }
    // The newest copies are all there; the oldest went.
    std::set<std::string> kept;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        kept.insert(slurp(entry.path()));
    // Contents are unique per copy, so the set size equals the number of surviving files.
    EXPECT_EQ(kept.size(), static_cast<std::size_t>(FileUtil::kKeptAsideCopies));
    for (int i = 3; i < FileUtil::kKeptAsideCopies + 3; ++i)
        EXPECT_TRUE(kept.contains("bad " + std::to_string(i))) << i;
}

TEST(FileUtilTest, OwnFilesAreNeverWrittenThroughALink)
{
    test::TemporaryFolder folder;
    const fs::path victim = folder.path() / "precious.txt";
    std::ofstream(victim) << "keep me";
    const fs::path own = folder.path() / "sessions.json";
    // The link points at a file outside the program's own data.
    fs::create_symlink(victim, own);

    ASSERT_TRUE(FileUtil::writeOwnFile(own, "[]").ok());
    EXPECT_EQ(slurp(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(own));
    EXPECT_EQ(slurp(own), "[]");
    EXPECT_EQ(modeOf(own), 0600u);
    // The link itself is moved aside under the .corrupt name rather than followed or deleted.
    EXPECT_TRUE(fs::is_symlink(folder.path() / "sessions.json.corrupt")) << "the link is kept aside";

    // A backup replaces its link in place.
    const fs::path backup = folder.path() / "settings.json.velquist.bak";
    fs::create_symlink(victim, backup);
    // LinkPolicy::replaceLink swaps the link for a regular file instead of writing into its
    // target.
    ASSERT_TRUE(FileUtil::writeAtomically(backup, "old", 0600, FileUtil::ModePolicy::force,
                                          FileUtil::LinkPolicy::replaceLink)
                    .ok());
    EXPECT_EQ(slurp(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(backup));
    EXPECT_EQ(slurp(backup), "old");
}

TEST(FileUtilTest, OnlyTheExactTemporaryNamesCount)
{
    struct Case
    {
        const char* name;
        bool matches;
    };
    // Only a leading dot, the exact file name, ".tmp-" and exactly six letters or digits match:
    // five or seven characters, punctuation and longer base names all fail.
    const Case cases[] = {
        {".settings.json.tmp-AbC123", true},   {".settings.json.tmp-AbC12", false},
        {".settings.json.tmp-AbC1234", false}, {".settings.json.tmp-notes!", false},
        {".settings.json.tmp-ab.c12", false},  {"settings.json.tmp-AbC123", false},
        {".settings.jsonX.tmp-AbC123", false}, {".settings.json.velquist.bak.tmp-AbC123", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileUtil::isTemporaryName(c.name, "settings.json"), c.matches) << c.name;

    test::TemporaryFolder folder;
    const fs::path ours = folder.path() / ".settings.json.velquist.bak.tmp-Q1w2E3";
    const fs::path users = folder.path() / ".settings.json.velquist.bak.tmp-mine.txt";
    std::ofstream(ours) << "half";
    std::ofstream(users) << "mine";
    // Removal here ignores age but still requires the exact name pattern, so the user's
    // ".tmp-mine.txt" survives.
    FileUtil::removeTemporariesOf(folder.path() / "settings.json.velquist.bak");
    EXPECT_FALSE(fs::exists(ours)) << "however fresh";
    EXPECT_TRUE(fs::exists(users));
}

TEST(FileUtilTest, ExecutableFileIsARegularFileWithItsExecuteBit)
{
    test::TemporaryFolder folder;
    // Creates a small script with exactly the given permissions.
    const auto file = [&](const char* name, fs::perms perms) {
        const fs::path path = folder.path() / name;
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, perms);
        return path;
    };
    const auto link = [&](const char* name, const fs::path& target) {
        fs::create_symlink(target, folder.path() / name);
        return folder.path() / name;
    };
    const fs::path tool = file("tool", fs::perms::owner_read | fs::perms::owner_exec);
    // Only a regular file with its execute bit counts, reached directly or through a link.
    // Folders, dangling links, missing paths and the empty path do not.
    const std::pair<fs::path, bool> cases[] = {
        {tool, true},
        {link("link", tool), true},
        {file("plain", fs::perms::owner_read), false},
        {link("dangling", folder.path() / "gone"), false},
        {folder.path(), false},
        {folder.path() / "missing", false},
        {fs::path(), false},
    };
    for (const auto& [path, executable] : cases)
        EXPECT_EQ(FileUtil::isExecutableFile(path), executable) << path;
}
