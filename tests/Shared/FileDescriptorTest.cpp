/*
 * Tests FileDescriptor's ownership rules on descriptors for /dev/null. It closes what it owns
 * once, when destroyed. A negative number means it owns nothing. A move hands the descriptor on,
 * and move assignment closes only the descriptor it held before. release gives up ownership
 * without closing, and reset closes the old descriptor unless it is handed the same one. Whether a
 * descriptor is open is checked with fcntl.
 */
#include "Shared/FileDescriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <utility>

using namespace velquist;

namespace {

bool isOpen(int fd)
{
    // F_GETFD gives -1 for a descriptor number that is not open.
    return ::fcntl(fd, F_GETFD) != -1;
}

int openNull()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

TEST(FileDescriptorTest, ClosesWhatItOwnsOnceWhenItGoes)
{
    const int fd = openNull();
    ASSERT_TRUE(isOpen(fd));
    {
        FileDescriptor owner(fd);
        EXPECT_TRUE(owner.valid());
        EXPECT_EQ(owner.get(), fd);
    }
    EXPECT_FALSE(isOpen(fd));
}

TEST(FileDescriptorTest, ANegativeNumberOwnsNothing)
{
    // Any negative number is stored as -1, so get and release both give -1.
    FileDescriptor none(-5);
    EXPECT_FALSE(none.valid());
    EXPECT_FALSE(static_cast<bool>(none));
    EXPECT_EQ(none.get(), -1);
    EXPECT_EQ(none.release(), -1);
    EXPECT_FALSE(FileDescriptor().valid());
}

TEST(FileDescriptorTest, MovingHandsTheDescriptorOnWithoutClosingIt)
{
    const int fd = openNull();
    FileDescriptor first(fd);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), fd);
    EXPECT_TRUE(isOpen(fd));

    // Assigning over an owner closes what it held, and only that.
    const int other = openNull();
    FileDescriptor third(other);
    third = std::move(second);
    // Only the descriptor that third held is closed; the one moved in stays open.
    EXPECT_FALSE(isOpen(other));
    EXPECT_TRUE(isOpen(fd));
    EXPECT_EQ(third.get(), fd);

    auto& self = third;
    // Moving into itself keeps the descriptor open.
    third = std::move(self);
    EXPECT_TRUE(isOpen(fd));
    // Assigning an empty owner closes what was held.
    third = FileDescriptor();
    EXPECT_FALSE(isOpen(fd));
}

TEST(FileDescriptorTest, ReleaseGivesUpOwnershipAndResetClosesFirst)
{
    const int fd = openNull();
    int released = -1;
    {
        FileDescriptor owner(fd);
        released = owner.release();
        EXPECT_FALSE(owner.valid());
    }
    EXPECT_EQ(released, fd);
    // After release, the owner's destructor left the descriptor open.
    ASSERT_TRUE(isOpen(fd));

    FileDescriptor owner(fd);
    const int next = openNull();
    owner.reset(next);
    EXPECT_FALSE(isOpen(fd));
    EXPECT_TRUE(isOpen(next));
    // Taking again what it already holds must not close it under the caller.
    owner.reset(next);
    EXPECT_TRUE(isOpen(next));
    owner.reset();
    EXPECT_FALSE(isOpen(next));
    EXPECT_FALSE(owner.valid());
}
