/*
 * Checks GnomeShellWindowSystem against a FakeGnomeShellExtension exported on a private D-Bus from
 * the shell's connection and run on its own thread. The window system uses the extension only
 * while that connection owns both org.gnome.Shell and org.velquist.Windows. Until then it names
 * GNOME as unreachable and lists nothing. Tests cover reading and activating windows and the key
 * sent with every call. They also cover Changed signals turned into activeWindowChanged and
 * stackingChanged, a name held by another connection being ignored, and work areas clipped to
 * their monitors.
 */
#include "Platform/Linux/GnomeShellWindowSystem.h"

#include "support/FakeGnomeShellExtension.h"
#include "support/PrivateBus.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QThread>
#include <fstream>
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

// Skips without dbus-daemon. Otherwise it gives each test an extension serving listedWindows, a
// key file and a window system connected as "app".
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
        // The extension is deleted on its own thread once the thread finishes in TearDown.
        QObject::connect(&thread, &QThread::finished, extension, &QObject::deleteLater);
        thread.start();
        // The key file exists before the window system is built from its path; the test below
        // checks that every call carries this content.
        std::ofstream(keyFile()) << "d6f0c1aa-key";
        windows = std::make_unique<GnomeShellWindowSystem>(bus.connect(QStringLiteral("app")), keyFile());
    }
    void TearDown() override
    {
        // The window system goes first so it makes no call while the object is unregistered and
        // the thread stopped.
        windows.reset();
        shell.unregisterObject(QStringLiteral("/org/velquist/Windows"));
        thread.quit();
        thread.wait();
    }
    void tell(const QString& what)
    {
        // Queued to the extension's thread, where it lives, so the signal is emitted there as the
        // shell would.
        QMetaObject::invokeMethod(extension, [this, what] { Q_EMIT extension->Changed(what); });
    }

    std::filesystem::path keyFile() const { return folder.path() / "gnome-shell-key"; }

    // The shell enabling the extension: its name appears on the bus beside the shell's own.
    void enable()
    {
        // Neither name is held until a test calls this, which is the "without the extension"
        // state.
        ASSERT_TRUE(shell.registerService(QStringLiteral("org.gnome.Shell")));
        ASSERT_TRUE(shell.registerService(QStringLiteral("org.velquist.Windows")));
    }

    test::TemporaryFolder folder;
    test::PrivateBus bus;
    // An unnamed, unconnected connection until SetUp replaces it.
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
    EXPECT_FALSE(windows->askActiveWindow().answered);
    EXPECT_TRUE(windows->shownWindows().empty());
}

TEST_F(GnomeShellWindowSystemTest, ReadsAndActivatesTheExtensionsWindowsOnceItAppearsAndUntilItGoes)
{
    QSignalSpy active(windows.get(), &WindowSystem::activeWindowChanged);
    enable();
    ASSERT_TRUE(test::waitUntil([&] { return windows->canListWindows(); }));
    EXPECT_TRUE(windows->canWatchActiveWindow());
    EXPECT_EQ(windows->unreachableDesktop(), "");
    // The spy is made before enable, so the re-read on arrival is counted.
    EXPECT_GE(active.count(), 1) << "the active window is read again when the extension comes";

    const auto foot = windows->activeWindow();
    ASSERT_TRUE(foot);
    EXPECT_EQ(foot->pid, 401);
    EXPECT_EQ(foot->title, "~/work: 3f2a9c1e claude");
    // The extension's desktop 2 is reported as 1.
    EXPECT_EQ(foot->desktop, 1u);
    EXPECT_TRUE(foot->isFullScreen);
    EXPECT_EQ(foot->frame, QRect(0, 0, 1280, 800));
    // The extension's desktop -1 becomes allDesktops.
    EXPECT_EQ(windows->windowsOf(402).at(0).desktop, WindowSystem::allDesktops);
    ASSERT_EQ(windows->shownWindows().size(), 1u) << "the minimised editor is not on screen";

    // Every key recorded by the extension equals the file's content.
    EXPECT_EQ(extension->keys().filter(QStringLiteral("d6f0c1aa-key")).size(), extension->keys().size())
        << "every call carries the extension's key";

    const WindowId editor = windows->windowsOf(402).at(0).id;
    // The editor's gtkWindowObjectPath is passed through; foot has none, so nullopt.
    EXPECT_EQ(windows->busObjectPath(editor), "/org/gnome/gedit/window/1");
    EXPECT_EQ(windows->busObjectPath(foot->id), std::nullopt);
    EXPECT_TRUE(windows->activate(editor));
    EXPECT_EQ(extension->activated(), QStringList{QStringLiteral("1920739998")});
    extension->setWindows(QStringLiteral("[]"));
    // With the list emptied, the extension is still asked but refuses, which is why activated()
    // grows to two.
    EXPECT_FALSE(windows->activate(editor)) << "gone from the shell";
    // An unknown id never reaches the extension.
    EXPECT_FALSE(windows->activate(4242)) << "an id never handed out";
    EXPECT_EQ(extension->activated().size(), 2);

    // Dropping the extension's name makes the window system fall back to naming GNOME.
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
    // An unknown change word raises neither signal, so the total stays at the two above.
    tell(QStringLiteral("something new"));
    test::settle();
    EXPECT_EQ(active.count() + stacking.count(), 2);
}

// Another process takes the extension's name before GNOME Shell enables it: it is never asked, and
// its signals are not heard, while GNOME Shell itself holds only its own name.
TEST_F(GnomeShellWindowSystemTest, AnExtensionNameHeldByAnyoneButGnomeShellIsNotTrusted)
{
    // A separate connection serving the same window list claims the extension's name first.
    QDBusConnection squatter = bus.connect(QStringLiteral("squatter"));
    auto* impostor = new test::FakeGnomeShellExtension;
    impostor->setWindows(listedWindows);
    ASSERT_TRUE(squatter.registerObject(QStringLiteral("/org/velquist/Windows"), impostor,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(squatter.registerService(QStringLiteral("org.velquist.Windows")));
    ASSERT_TRUE(shell.registerService(QStringLiteral("org.gnome.Shell")));
    QSignalSpy stacking(windows.get(), &WindowSystem::stackingChanged);
    // The shell holds only org.gnome.Shell, so the other owner's object is never queried.
    test::settle();
    EXPECT_FALSE(windows->canListWindows());
    EXPECT_EQ(windows->unreachableDesktop(), "GNOME");
    EXPECT_TRUE(windows->shownWindows().empty());
    EXPECT_TRUE(windows->workAreas().empty());
    // Its Changed signal is emitted from the other connection and must not reach stackingChanged.
    Q_EMIT impostor->Changed(QStringLiteral("stacking"));
    test::settle();
    EXPECT_EQ(stacking.count(), 0);
    EXPECT_TRUE(impostor->keys().isEmpty()) << "the key is never sent to it";

    // Once it leaves and GNOME Shell takes the name, the shell is trusted.
    ASSERT_TRUE(squatter.unregisterService(QStringLiteral("org.velquist.Windows")));
    // Once the shell's connection owns the name, listing works, and the impostor still gets no
    // key.
    ASSERT_TRUE(shell.registerService(QStringLiteral("org.velquist.Windows")));
    ASSERT_TRUE(test::waitUntil([&] { return windows->canListWindows(); }));
    EXPECT_TRUE(impostor->keys().isEmpty());
    squatter.unregisterObject(QStringLiteral("/org/velquist/Windows"));
    // The impostor stayed on the test thread, so it is unregistered and then deleted here.
    delete impostor;
}

TEST_F(GnomeShellWindowSystemTest, KeepsEachMonitorsWorkAreaAsTheShellLastToldIt)
{
    // The second monitor has zero size. The third's area overhangs it on every side but the right
    // edge of the screen.
    extension->setWorkAreas(QStringLiteral(R"([
      {"screen": {"x": 0, "y": 0, "width": 1920, "height": 1080},
       "area": {"x": 0, "y": 32, "width": 1920, "height": 1048}},
      {"screen": {"x": 1920, "y": 0, "width": 0, "height": 0}, "area": {"x": 0, "y": 0, "width": 0, "height": 0}},
      {"screen": {"x": 1920, "y": 0, "width": 1280, "height": 1024},
       "area": {"x": 1900, "y": -5, "width": 4000, "height": 900}}
    ])"));
    EXPECT_TRUE(windows->workAreas().empty()) << "without the extension";
    QSignalSpy changed(windows.get(), &GnomeShellWindowSystem::workAreasChanged);
    enable();
    // Clipping the third area: x 1900..5900 meets 1920..3200 and y -5..895 meets 0..1024, giving
    // (1920, 0, 1280, 895).
    const std::vector<WorkArea> expected{
        {QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)},
        // An empty monitor is left out; a work area reaching past its monitor is cut to it.
        {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 895)},
    };
    ASSERT_TRUE(test::waitUntil([&] { return windows->workAreas() == expected; }));
    // The first read after enable emits workAreasChanged once.
    EXPECT_EQ(changed.count(), 1);

    // The top bar goes: the shell says so, and the new areas are read.
    extension->setWorkAreas(QStringLiteral(R"([{"screen": {"x": 0, "y": 0, "width": 1920, "height": 1080},
      "area": {"x": 0, "y": 0, "width": 1920, "height": 1080}}])"));
    // "workareas" makes the window system read the areas again, emitting the second change.
    tell(QStringLiteral("workareas"));
    const std::vector<WorkArea> whole{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)}};
    ASSERT_TRUE(test::waitUntil([&] { return windows->workAreas() == whole; }));
    EXPECT_EQ(changed.count(), 2);

    // Losing the name empties the areas and emits a third change.
    ASSERT_TRUE(shell.unregisterService(QStringLiteral("org.velquist.Windows")));
    ASSERT_TRUE(test::waitUntil([&] { return windows->workAreas().empty(); }));
    EXPECT_EQ(changed.count(), 3);
}
