#include "Platform/Linux/XConnectionLoss.h"
#include "support/XServer.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

// Last: its macros (None, Bool, Status) would rewrite names in the headers above.
#include <X11/Xlib.h>

using namespace velquist;

namespace {

void lastWords()
{
    std::fputs("saved before the end\n", stderr);
}

// Stands for the static destructors an exit would run while workers still use what they destroy.
void exitHandlers()
{
    std::abort();
}

} // namespace

TEST(XConnectionLossTest, ALostServerRunsTheLastWordsAndEndsWithoutTheExitHandlers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<test::XServer> server(std::in_place);
    if (!server->isRunning())
        GTEST_SKIP() << "no Xvfb";
    EXPECT_EXIT(
        {
            Display* display = XOpenDisplay(server->display().c_str());
            if (!display)
                std::_Exit(2);
            std::atexit(exitHandlers);
            XConnectionLoss::endProcessOnLoss(lastWords);
            server.reset();
            XSync(display, False);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(1), "saved before the end");
}
