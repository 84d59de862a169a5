/*
 * Tests for InstanceLock, which claims a lock file at a fixed place under the home folder so that
 * only one copy of the application runs per user. A second claim, made in the same process or a
 * forked one, reports heldElsewhere until the first InstanceLock is destroyed. A folder that
 * cannot be made gives unavailable with an error. XDG overrides do not move the file, and deleting
 * the folder does not free the lock. The pure table stateWithNameTaken decides how a socket name
 * taken by some user changes the state, and tellHolder reaches only a holder running as this user.
 */
#include "App/InstanceLock.h"
#include "Shared/HomePaths.h"
#include "support/base/TemporaryFolder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velquist;
using State = InstanceLock::State;
namespace fs = std::filesystem;

TEST(InstanceLockTest, OneHolderAtATimeUntilItGoes)
{
    test::TemporaryFolder home;
    const HomePaths paths(home.path());
    const std::filesystem::path file = InstanceLock::fileIn(paths);
    auto first = std::make_unique<InstanceLock>(file);
    EXPECT_EQ(first->state(), State::held);
    // The lock file is always under the given home's .local/state/Velquist, not under any XDG
    // override.
    EXPECT_EQ(file, home.path() / ".local/state/Velquist/velquist.lock");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    // Only the owner may enter the lock's folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A second claim from the same process is refused as well, so the lock does not count its own
    // process as free.
    EXPECT_EQ(InstanceLock(file).state(), State::heldElsewhere);

    // Another process sees the same.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(InstanceLock(file).state() == State::heldElsewhere ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Destroying the holder releases the lock, so the next claim succeeds.
    first.reset();
    EXPECT_EQ(InstanceLock(file).state(), State::held);
}

TEST(InstanceLockTest, AFolderThatCannotBeMadeLeavesTheLockUnavailable)
{
    test::TemporaryFolder home;
    // A plain file occupies the folder's path, so the folder cannot be created.
    home.write(".local/state/Velquist", "a file where the folder should be");
    InstanceLock lock(InstanceLock::fileIn(HomePaths(home.path())));
    EXPECT_EQ(lock.state(), State::unavailable);
    EXPECT_FALSE(lock.error().empty());
}

TEST(InstanceLockTest, TheXdgVariablesOfEachStartDoNotMoveTheLock)
{
    test::TemporaryFolder home;
    const fs::path xdg = home.path() / "xdg";
    const HomePaths desktop(home.path());
    // Same home, but every XDG folder is overridden, as a start from a shell with those variables
    // set would see.
    const HomePaths terminal(home.path(), {xdg / "config", xdg / "data", xdg / "state", xdg / "cache"});
    const InstanceLock first(InstanceLock::fileIn(desktop));
    ASSERT_EQ(first.state(), State::held);
    EXPECT_EQ(InstanceLock::fileIn(terminal), InstanceLock::fileIn(desktop));
    EXPECT_EQ(InstanceLock(InstanceLock::fileIn(terminal)).state(), State::heldElsewhere);
    // Only the path under the home is used, so nothing may appear under the overridden folders.
    EXPECT_FALSE(fs::exists(xdg)) << "a refused start makes no folder of its own";
}

TEST(InstanceLockTest, DeletingTheLockFolderDoesNotLetASecondCopyStart)
{
    test::TemporaryFolder home;
    const HomePaths paths(home.path());
    const std::filesystem::path file = InstanceLock::fileIn(paths);
    const InstanceLock first(file);
    ASSERT_EQ(first.state(), State::held);
    std::filesystem::remove_all(file.parent_path());
    // The file is gone and a new one could be locked, yet the claim is still refused; by the table
    // in the next test, a name taken by this user turns held into heldElsewhere.
    EXPECT_EQ(InstanceLock(file).state(), State::heldElsewhere);
    // Another user's folder, or another home, is another name.
    test::TemporaryFolder other;
    // A different home yields a different file and name, so its claim succeeds while the first is
    // still held.
    EXPECT_EQ(InstanceLock(InstanceLock::fileIn(HomePaths(other.path()))).state(), State::held);
}

TEST(InstanceLockTest, OnlyAHolderRunningAsThisUserCountsAsAnotherInstance)
{
    // A fixed uid keeps the table independent of the user running the test.
    constexpr uid_t self = 1000;
    struct Case
    {
        State lockState;
        std::optional<uid_t> holder;
        State expected;
    } cases[] = {
        {State::held, self, State::heldElsewhere},
        {State::held, 0, State::held},
        {State::held, std::nullopt, State::held},
        {State::unavailable, self, State::heldElsewhere},
        {State::unavailable, 2000, State::unavailable},
        {State::heldElsewhere, 2000, State::heldElsewhere},
        {State::heldElsewhere, std::nullopt, State::heldElsewhere},
    };
    for (const auto& c : cases) {
        // The streamed text names the failing row, since every row runs in one loop.
        EXPECT_EQ(InstanceLock::stateWithNameTaken(c.lockState, c.holder, self), c.expected)
            << static_cast<int>(c.lockState) << " " << (c.holder ? std::to_string(*c.holder) : "none");
    }
}

TEST(InstanceLockTest, ALaterLaunchTellsOnlyThisUsersInstance)
{
    test::TemporaryFolder home;
    const std::filesystem::path file = InstanceLock::fileIn(HomePaths(home.path()));
    // With nobody holding the lock there is nobody to tell.
    EXPECT_FALSE(InstanceLock::tellHolder(file));
    {
        const InstanceLock first(file);
        ASSERT_EQ(first.state(), State::held);
        EXPECT_TRUE(InstanceLock::tellHolder(file)) << "heard before its listener is set up";
    }

    // Another user's process on the name: only possible to stage with the right to change users.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    const std::string name = InstanceLock::abstractName(file);
    // ready tells the parent that the child has bound the name; hold keeps the child alive until
    // the parent closes its write end.
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t squatter = ::fork();
    if (squatter == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        // The group is changed first, because once the uid is dropped the process may no longer
        // change its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // An abstract Unix socket name: sun_path[0] stays zero from the value-initialised address,
        // and the name follows it.
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        // The length covers only the leading zero and the name, because abstract names are
        // delimited by length, not by a terminator.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
            ::listen(fd, 8) != 0)
            ::_exit(2);
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(3);
        char ignored;
        // read returns 0 once the parent closes hold[1], which ends the child.
        while (::read(hold[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char byte = 0;
    // If the child exits before writing, read sees end-of-file and bound is false.
    const bool bound = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (bound) {
        const InstanceLock lock(file);
        EXPECT_EQ(lock.state(), State::held) << "the lock file decides";
        // Another user owns the name, so this holder gets no socket for it.
        EXPECT_EQ(lock.nameSocket(), -1);
        EXPECT_EQ(InstanceLock(file).state(), State::heldElsewhere);
        // The only listener on the name belongs to another user, so it is not told.
        EXPECT_FALSE(InstanceLock::tellHolder(file));
    }
    ::close(hold[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(squatter, &status, 0), squatter);
    // Requiring bound makes a failed staging fail the test instead of passing silently.
    EXPECT_TRUE(bound && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
