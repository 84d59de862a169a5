// The real application under sway as the distribution ships it (its bar, its X server for X
// programs), headless: the application runs on sway's X server, the pointer is moved there as a
// mouse moves it (XTest), and what a person sees is read back from sway's own screenshots.

#include "Shared/HomePaths.h"
#include "support/AppEnvironment.h"
#include "support/NobodyProcess.h"
#include "support/SwaySession.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QImage>
#include <QProcess>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

bool isDark(const QImage& image, QPoint at)
{
    if (!image.rect().contains(at))
        return false;
    const QColor pixel = image.pixelColor(at);
    return pixel.red() + pixel.green() + pixel.blue() < 60;
}

// Where two pictures of one size differ.
std::string difference(const QImage& one, const QImage& other)
{
    if (one.size() != other.size())
        return "a picture of another size";
    QRect found;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            if (one.pixel(x, y) != other.pixel(x, y))
                found |= QRect(x, y, 1, 1);
    return std::to_string(found.width()) + "x" + std::to_string(found.height()) + " at " +
           std::to_string(found.x()) + "," + std::to_string(found.y());
}

// Sway's X server lets in only the user that runs sway, which is `nobody` when the test is root: a
// program of the test runs as that user too, as a program of a login runs as its user.
void runAsSwaysUser(QProcess& process)
{
    if (::geteuid() != 0)
        return;
    process.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(test::nogroup) != 0 || ::setuid(test::nobody) != 0)
            ::_exit(126);
    });
}

class PanelOnSwayTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const char* tool : {"/usr/bin/grim", "/usr/bin/xdotool"})
            if (::access(tool, X_OK) != 0)
                GTEST_SKIP() << tool << " is not installed";
        if (!sway.isRunning())
            GTEST_SKIP() << "headless sway cannot start here: " << sway.failure();
        display = sway.xDisplay().value_or("");
        ASSERT_FALSE(display.empty()) << "sway started no X server";
        const auto output = sway.outputRect();
        ASSERT_TRUE(output);
        // Below the bar, whose clock changes on its own; the workspace gives way once the bar is up.
        std::optional<QRect> workspace;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                workspace = sway.workspaceRect();
                return workspace && workspace->y() > output->y();
            },
            30s))
            << "sway's bar never took its place";
        const int top = workspace->y() - output->y();
        desk = QRect(0, top, output->width(), output->height() - top);
        fs::create_directories(home.path() / ".config/Velquist");
        std::ofstream(home.path() / ".config/Velquist/defaults.json") << R"({"IntroMoviePlayed": true})";
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(home.path().c_str(), test::nobody, test::nogroup), 0);
            for (const auto& entry : fs::recursive_directory_iterator(home.path()))
                ASSERT_EQ(::chown(entry.path().c_str(), test::nobody, test::nogroup), 0);
        }
        // What a program started in the session finds: no toolkit platform chosen.
        QProcessEnvironment environment = test::appEnvironment(home.path(), display);
        environment.remove("QT_QPA_PLATFORM");
        environment.insert("WAYLAND_DISPLAY", QString::fromStdString(sway.waylandDisplay()));
        environment.insert("SWAYSOCK", QString::fromStdString(sway.socketPath()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(sway.runtimeFolder().string()));
        app.setProcessEnvironment(environment);
        runAsSwaysUser(app);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(VELQUIST_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(10'000));
        ASSERT_TRUE(test::waitUntil([&] { return fs::exists(HomePaths(home.path()).socketPath()); }, 30s));
    }
    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    // What sway shows below its bar.
    QImage desktop()
    {
        const fs::path file = home.path() / "shot.png";
        if (!sway.screenshot(file))
            return {};
        return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32).copy(desk);
    }
    void moveTo(QPoint point)
    {
        QProcess xdotool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(display));
        xdotool.setProcessEnvironment(environment);
        runAsSwaysUser(xdotool);
        xdotool.start(QStringLiteral("/usr/bin/xdotool"),
                      {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
        ASSERT_TRUE(xdotool.waitForFinished(10'000) && xdotool.exitCode() == 0);
    }

    test::SwaySession sway{{}, true};
    test::TemporaryFolder home;
    std::string display;
    QRect desk;
    QProcess app;
};

TEST_F(PanelOnSwayTest, ClosingThePanelLeavesNothingOfItOutsideTheBar)
{
    // The bar hangs below sway's bar in the middle of the screen.
    const QPoint bar(desk.width() / 2, 10);
    QImage collapsed;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QImage now = desktop();
            const bool settled = isDark(now, bar) && now == collapsed;
            collapsed = now;
            return settled;
        },
        30s))
        << "the collapsed bar never showed";

    // Over the bar the panel opens: its body reaches far below the bar.
    moveTo(desk.topLeft() + bar);
    const QPoint body(desk.width() / 2 - 200, 80);
    ASSERT_TRUE(test::waitUntil([&] { return isDark(desktop(), body); }, 30s)) << "the panel never opened";

    // Leaving it closes it, and the screen is again what it was before it opened.
    moveTo(desk.topLeft() + QPoint(desk.width() / 2, desk.height() - 50));
    QImage now;
    const bool closed = test::waitUntil(
        [&] {
            now = desktop();
            return now == collapsed;
        },
        30s);
    EXPECT_TRUE(closed) << "the open panel's picture stayed after it closed: " << difference(now, collapsed)
                        << " below sway's bar";
}

} // namespace
