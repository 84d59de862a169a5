#include "App/Shutdown.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

// Hides instead of closing, as the settings window does.
class RefusingWindow final : public QWidget
{
  protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        hide();
    }
};

} // namespace

TEST(ShutdownTest, ARequestEndsTheEventLoopThoughAWindowRefusesToClose)
{
    RefusingWindow window;
    window.show();
    Shutdown shutdown(1h);
    QTimer::singleShot(0, [&] { shutdown.request(); });
    // Only against a hang: a quit the window refused would leave the loop running.
    QTimer::singleShot(30s, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST(ShutdownTest, TheDeadlineEndsAShutdownThatHangs)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Killed by the alarm instead, should the deadline never come.
            ::alarm(60);
            Shutdown shutdown(10ms);
            shutdown.arm();
            for (;;)
                ::pause();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ShutdownTest, AnExitThatSkipsTheShutdownStillSaves)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static Shutdown shutdown(1h);
            shutdown.saveOnExit([] { std::fputs("saved before the exit\n", stderr); });
            // What the window system's plug-in does when the X server goes away.
            std::exit(1);
        },
        ::testing::ExitedWithCode(1), "saved before the exit");
}
