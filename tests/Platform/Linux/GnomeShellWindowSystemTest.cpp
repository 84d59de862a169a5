#include "Platform/Linux/GnomeShellWindowSystem.h"

#include "support/FakeGnomeShellExtension.h"
#include "support/PrivateBus.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

using namespace velquist;

namespace {

// As the extension lists Mutter's windows: a foot on workspace 2 that is active and full screen,
// and a minimised editor on every workspace, a GTK application's window.
const QString listedWindows = QStringLiteral(R"([
  {"id": "1920739997", "pid": 401, "title": "~/work: 3f2a9c1e claude", "resourceName": "foot",
   "resourceClass": "foot", "desktop": 2, "x": 0, "y": 0, "width": 1280, "height": 800,
   "fullScreen": true, "minimized": false, "active": true, "onCurrentDesktop": true},
  {"id": "1920739998", "pid": 402, "title": "notes", "resourceName": "gedit", "resourceClass": "Gedit",
   "gtkWindowObjectPath": "/org/gnome/gedit/window/1",
   "desktop": -1, "x": 10, "y": 20, "width": 640, "height": 480, "fullScreen": false, "minimized": true,
   "active": false, "onCurrentDesktop": true}
])");

class GnomeShellWindowSystemTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "no dbus-daemon";
        shell = bus.connect(QStringLiteral("shell"));
        extension = new test::FakeGnomeShellExtension;
        extension->setWindows(listedWindows);
        ASSERT_TRUE(
            shell.registerObject(QStringLiteral("/org/velquist/Windows"), extension,
                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        // The shell answers from its own process while the caller waits: here, its own thread
        // (registered first, so what exports its signals moves along with it).
        extension->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, extension, &QObject::deleteLater);
        thread.start();
        windows = std::make_unique<GnomeShellWindowSystem>(bus.connect(QStringLiteral("app")));
    }
    void TearDown() override
    {
        windows.reset();
        shell.unregisterObject(QStringLiteral("/org/velquist/Windows"));
        thread.quit();
        thread.wait();
    }
    void tell(const QString& what)
    {
        QMetaObject::invokeMethod(extension, [this, what] { Q_EMIT extension->Changed(what); });
    }

    // The shell enabling the extension: its name appears on the bus.
    void enable() { ASSERT_TRUE(shell.registerService(QStringLiteral("org.velquist.Windows"))); }

    test::PrivateBus bus;
    QDBusConnection shell{QString()};
    test::FakeGnomeShellExtension* extension = nullptr;
    QThread thread;
    std::unique_ptr<GnomeShellWindowSystem> windows;
};

} // namespace

TEST_F(GnomeShellWindowSystemTest, WithoutTheExtensionGnomeIsNamedAndNothingIsKnown)
{
    EXPECT_FALSE(windows->canListWindows());
    EXPECT_FALSE(windows->canActivateWindows());
    EXPECT_FALSE(windows->canWatchActiveWindow());
    EXPECT_EQ(windows->unreachableDesktop(), "GNOME");
    EXPECT_FALSE(windows->activeWindow());
    EXPECT_TRUE(windows->shownWindows().empty());
}

TEST_F(GnomeShellWindowSystemTest, ReadsAndActivatesTheExtensionsWindowsOnceItAppearsAndUntilItGoes)
{
    QSignalSpy active(windows.get(), &WindowSystem::activeWindowChanged);
    enable();
    ASSERT_TRUE(test::waitUntil([&] { return windows->canListWindows(); }));
    EXPECT_TRUE(windows->canWatchActiveWindow());
    EXPECT_EQ(windows->unreachableDesktop(), "");
    EXPECT_GE(active.count(), 1) << "the active window is read again when the extension comes";

    const auto foot = windows->activeWindow();
    ASSERT_TRUE(foot);
    EXPECT_EQ(foot->pid, 401);
    EXPECT_EQ(foot->title, "~/work: 3f2a9c1e claude");
    EXPECT_EQ(foot->desktop, 1u);
    EXPECT_TRUE(foot->isFullScreen);
    EXPECT_EQ(foot->frame, QRect(0, 0, 1280, 800));
    EXPECT_EQ(windows->windowsOf(402).at(0).desktop, WindowSystem::allDesktops);
    ASSERT_EQ(windows->shownWindows().size(), 1u) << "the minimised editor is not on screen";

    const WindowId editor = windows->windowsOf(402).at(0).id;
    EXPECT_EQ(windows->busObjectPath(editor), "/org/gnome/gedit/window/1");
    EXPECT_EQ(windows->busObjectPath(foot->id), std::nullopt);
    EXPECT_TRUE(windows->activate(editor));
    EXPECT_EQ(extension->activated(), QStringList{QStringLiteral("1920739998")});
    extension->setWindows(QStringLiteral("[]"));
    EXPECT_FALSE(windows->activate(editor)) << "gone from the shell";
    EXPECT_FALSE(windows->activate(4242)) << "an id never handed out";
    EXPECT_EQ(extension->activated().size(), 2);

    ASSERT_TRUE(shell.unregisterService(QStringLiteral("org.velquist.Windows")));
    ASSERT_TRUE(test::waitUntil([&] { return !windows->canListWindows(); }));
    EXPECT_EQ(windows->unreachableDesktop(), "GNOME");
}

TEST_F(GnomeShellWindowSystemTest, TheExtensionsChangesAreHeard)
{
    enable();
    ASSERT_TRUE(test::waitUntil([&] { return windows->canListWindows(); }));
    QSignalSpy active(windows.get(), &WindowSystem::activeWindowChanged);
    QSignalSpy stacking(windows.get(), &WindowSystem::stackingChanged);
    tell(QStringLiteral("active"));
    ASSERT_TRUE(test::waitUntil([&] { return active.count() == 1; }));
    tell(QStringLiteral("stacking"));
    ASSERT_TRUE(test::waitUntil([&] { return stacking.count() == 1; }));
    tell(QStringLiteral("something new"));
    test::settle();
    EXPECT_EQ(active.count() + stacking.count(), 2);
}
