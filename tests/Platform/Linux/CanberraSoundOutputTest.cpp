/*
 * Tests the libcanberra sound output in three ways: how a linear volume becomes decibels, and
 * which libcanberra errors are blamed on the file rather than on the device. It also checks that a
 * batch of plays returns even when no sound device is found.
 */
#include "Platform/Linux/CanberraSoundOutput.h"
#include "support/ManualScheduler.h"

#include <canberra.h>
#include <gtest/gtest.h>
#include <tuple>

using namespace velquist;

namespace {

TEST(CanberraSoundOutputTest, VolumeBecomesDecibels)
{
    EXPECT_DOUBLE_EQ(CanberraSoundOutput::decibels(1.0), 0.0);
    // The expected values match 20·log10(volume): 0.5 gives about -6.02 and 0.1 gives -20.
    EXPECT_NEAR(CanberraSoundOutput::decibels(0.5), -6.02, 0.01);
    EXPECT_NEAR(CanberraSoundOutput::decibels(0.1), -20.0, 0.01);
}

TEST(CanberraSoundOutputTest, NotFoundBlamesTheFileOnlyWhenItCannotBeRead)
{
    using Fault = CanberraSoundOutput::Fault;
    // Each row is an error code, whether the file can be read, and the expected fault. Not-found
    // blames the file only when the file is unreadable. Corrupt and unsupported blame the file
    // even when it reads.
    const std::tuple<int, bool, Fault> cases[] = {
        {CA_ERROR_NOTFOUND, true, Fault::device},      {CA_ERROR_NOTFOUND, false, Fault::file},
        {CA_ERROR_CORRUPT, true, Fault::file},         {CA_ERROR_NOTSUPPORTED, true, Fault::file},
        {CA_ERROR_NODRIVER, true, Fault::device},      {CA_ERROR_DISCONNECTED, true, Fault::device},
        {CA_ERROR_NOTAVAILABLE, false, Fault::device},
    };
    for (const auto& [error, readable, fault] : cases)
        EXPECT_EQ(CanberraSoundOutput::faultOf(error, readable), fault)
            << ca_strerror(error) << " " << readable;
}

// Where no sound device is found (as in the tests), playing is silence, never a hang or a crash.
TEST(CanberraSoundOutputTest, PlayingWithoutASoundDeviceReturns)
{
    test::ManualScheduler clock;
    CanberraSoundOutput output(clock);
    const std::filesystem::path file = std::filesystem::path(VELQUIST_BUILD_SHARE_DIR) / "sounds" / "tap.wav";
    // Repeated, zero-volume, missing-file and unknown-theme plays are all queued; the test reaches
    // SUCCEED only if waitForQueue returns after them.
    for (int i = 0; i < 3; ++i)
        output.play("builtin:tap", file, 0.5);
    output.play("builtin:tap", file, 0.0);
    output.play("builtin:missing", "/nonexistent.wav", 1.0);
    output.playEvent("system:bell", "freedesktop", "bell", 1.0);
    output.playEvent("system:none", "no-such-theme", "no-such-sound", 1.0);
    output.waitForQueue();
    SUCCEED();
}

} // namespace
