#include "App/AppDelegate.h"
#include "App/CommandLine.h"
#include "App/InstanceLock.h"
#include "App/PanelPaintTrace.h"
#include "App/QtLogSink.h"
#include "App/SecondLaunchListener.h"
#include "App/Shutdown.h"
#include "App/UnixSignalWatcher.h"
#include "Characters/VelquistMark.h"
#include "Core/CommandLookup.h"
#include "Core/QtScheduler.h"
#include "Core/StorageMigration.h"
#include "Core/SystemClock.h"
#include "Platform/Linux/AtspiAccessibilityTree.h"
#include "Platform/Linux/CanberraSoundOutput.h"
#include "Platform/Linux/CompositorFrontmostApplication.h"
#include "Platform/Linux/DBusScreenLock.h"
#include "Platform/Linux/DesktopSoundTheme.h"
#include "Platform/Linux/DesktopUrlOpener.h"
#include "Platform/Linux/DpkgPackageOwnership.h"
#include "Platform/Linux/GnomeShellExtension.h"
#include "Platform/Linux/GnomeShellStatusItem.h"
#include "Platform/Linux/GnomeTerminalSearchSetting.h"
#include "Platform/Linux/InotifyFileWatcher.h"
#include "Platform/Linux/JsonFileDefaults.h"
#include "Platform/Linux/LinuxAppRegistry.h"
#include "Platform/Linux/LinuxPointerSource.h"
#include "Platform/Linux/LinuxProcessRunner.h"
#include "Platform/Linux/LinuxTrash.h"
#include "Platform/Linux/LinuxWindowSystem.h"
#include "Platform/Linux/PortalMotionPreference.h"
#include "Platform/Linux/QtPlatformChoice.h"
#include "Platform/Linux/QtScreenGrabber.h"
#include "Platform/Linux/QtScreenProvider.h"
#include "Platform/Linux/QtSessionBus.h"
#include "Platform/Linux/WindowSystemChoice.h"
#include "Platform/Linux/X11FrontmostApplication.h"
#include "Platform/Linux/X11WorkAreaSource.h"
#include "Platform/Linux/XConnectionLoss.h"
#include "Platform/Linux/XRandrMirroring.h"
#include "Platform/Linux/XScreenSaverIdle.h"
#include "Platform/Linux/XcbPanelShaper.h"
#include "Platform/Linux/XdgAutostartLoginItem.h"
#include "Platform/UnavailablePointerSource.h"
#include "Platform/UnavailableWorkAreaSource.h"
#include "Shared/AppPaths.h"
#include "Shared/HomePaths.h"
#include "Shared/Log.h"
#include "Shared/LogOutput.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/Tmux.h"
#include "Usage/ClaudeUsageProvider.h"

#include <QApplication>
#include <QIcon>
#include <QThreadPool>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <sys/resource.h>
#include <system_error>
#include <vector>

using namespace velquist;

namespace {

// The executable and the hook client shipped beside it: all that removing the application may
// move to the trash.
std::vector<std::filesystem::path> ownFiles()
{
    std::vector<std::filesystem::path> files{AppPaths::executablePath()};
    std::error_code ec;
    if (std::filesystem::is_regular_file(AppPaths::bundledHelper(), ec))
        files.push_back(AppPaths::bundledHelper());
    return files;
}

// VELQUIST_CLAUDE_USAGE_URL points the Claude usage reading at another server, for a developer or an
// end-to-end test with a local one: an https URL, or http on the loopback address. Only the
// environment the application was started with can set it, never a file an agent could write;
// a value that is not such a URL is refused with a log line and the real endpoint is used.
std::optional<QUrl> claudeUsageURL()
{
    const char* value = std::getenv(ClaudeUsageProvider::kUsageURLVariable);
    if (!value || !*value)
        return std::nullopt;
    auto url = ClaudeUsageProvider::usageURLOverride(value);
    if (!url)
        Log::warning("usage", std::string(ClaudeUsageProvider::kUsageURLVariable) +
                                  " is not an https URL nor http on the loopback address; ignored");
    return url;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any display, file or hook is touched.
    const CommandLine commandLine = CommandLine::parse(std::vector<std::string_view>(argv, argv + argc));
    if (commandLine.action() != CommandLine::Action::run)
        return commandLine.report(VELQUIST_VERSION);
    QtLogSink::install(commandLine.verbose());
    std::signal(SIGPIPE, SIG_IGN);
    // Every waiting hook client holds a connection; the default soft limit of 1024 descriptors
    // would make a busy machine's agents wait for accepts.
    if (struct rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    QtPlatformChoice::apply();
    // Made first and gone last: its deadline also covers tearing down everything below.
    Shutdown shutdown;
    QApplication app(argc, argv);
    // Only when asked for, by whoever measures the panel's frames.
    const std::unique_ptr<PanelPaintTrace> paintTrace = PanelPaintTrace::fromEnvironment(app);
    // Losing the X server ends the process after the last save instead of in Xlib's exit, whose
    // static destructors would pull what the workers are using from under them.
    XConnectionLoss::endProcessOnLoss(&Shutdown::runPendingSave);
    QApplication::setApplicationName(QStringLiteral("Velquist"));
    QApplication::setApplicationVersion(QStringLiteral(VELQUIST_VERSION));
    // What ties every window to the menu entry: the entry's name (the Wayland app id), the window
    // class the entry's StartupWMClass names (from the application name), the icon, and the name
    // after each window's title ("Settings — Velquist").
    QGuiApplication::setDesktopFileName(QStringLiteral(VELQUIST_DESKTOP_ID));
    QApplication::setApplicationDisplayName(QStringLiteral("Velquist"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("velquist"), VelquistMark::applicationIcon()));
    QApplication::setQuitOnLastWindowClosed(false);

    // Termination requests end the event loop, so the shutdown below saves the sessions and
    // removes the socket.
    UnixSignalWatcher signals({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&signals, &UnixSignalWatcher::received, &app, [&shutdown] { shutdown.request(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&shutdown] { shutdown.arm(); });

    // Taken before any service exists and held until the process ends; a second copy leaves
    // without touching anything of the first one's.
    const HomePaths paths = HomePaths::fromEnvironment();
    const InstanceLock instance(InstanceLock::fileIn(paths));
    if (instance.state() == InstanceLock::State::heldElsewhere) {
        // The user asked for the application: the running one shows its settings window, which
        // is the way in on a desktop without a tray.
        InstanceLock::tellHolder(InstanceLock::fileIn(paths));
        Log::system("Velquist: another instance is already running; exiting.");
        return 0;
    }
    if (instance.state() == InstanceLock::State::unavailable)
        Log::debug("store", "single-instance lock unavailable: " + instance.error());

    SystemClock clock;
    QtScheduler scheduler;
    // Declared before the delegate: its work must end before what it uses goes.
    QThreadPool workers;
    // Settings and the autostart entry kept where earlier releases put them come over first.
    StorageMigration::moveSettings(paths);
    JsonFileDefaults defaults(paths.defaultsFile());
    // Where the program runs from decides both: an installed tree's own program starts at login,
    // and its packs and sounds come from its share folder.
    XdgAutostartLoginItem loginItem(AppPaths::executablePath(), paths.autostartEntry());
    // An entry an earlier release wrote starts this program at the next login.
    if (const FileResult updated = loginItem.bringUpToDate(); !updated)
        Log::warning("app", "the autostart entry was left as it is: " + updated.error);
    const std::filesystem::path resources = AppPaths::resourceDirectory();
    Log::debug("app",
               "running " + AppPaths::executablePath().string() + " with resources in " + resources.string());
    const auto files = ownFiles();
    LinuxTrash trash(files);
    const DpkgPackageOwnership packages({"velquist"});
    InotifyFileWatcher transcriptWatcher;
    LinuxProcessRunner runner;
    CommandLookup lookup(runner);
    Tmux tmux(runner, lookup);
    const std::string display = LinuxWindowSystem::displayFromEnvironment();
    const std::unique_ptr<WindowSystem> windowSystem = WindowSystemChoice::create(display);
    const bool gnome =
        WindowSystemChoice::kindFor(WindowSystemChoice::environment()) == WindowSystemChoice::Kind::gnome;
    GnomeShellExtension gnomeExtension(gnome, runner,
                                       GnomeShellExtension::Places::forHome(paths.home(), resources));
    GnomeTerminalSearchSetting gnomeTerminalSearch(runner);
    // GNOME Shell shows no tray, on Wayland or on X11: its top bar holds the status menu through the
    // extension, where the user has it on (the extensions turned on are the same in both sessions).
    const bool gnomeShell = WindowSystemChoice::desktopName(WindowSystemChoice::environment()) == "GNOME";
    const std::unique_ptr<GnomeShellStatusItem> shellStatusItem =
        gnomeShell ? std::make_unique<GnomeShellStatusItem>(QDBusConnection::sessionBus()) : nullptr;
    LinuxAppRegistry registry(*windowSystem, LinuxAppRegistry::Options::forHome(paths.home()));
    TerminalBinder terminalBinder(registry, &tmux, windowSystem.get());
    // Under Wayland the panels are X11 windows of XWayland, which reports the pointer while it is
    // over them: enough for hovering and clicking a panel, though windows of the Wayland session
    // stay out of reach. Without an X display each of these reports itself unavailable.
    const char* xDisplay = std::getenv("DISPLAY");
    const std::string pointerDisplay =
        QGuiApplication::platformName() == QLatin1String("xcb") && xDisplay ? xDisplay : display;
    // The desktop's own panels, read where they live: from the compositor where its window system
    // reads them (sway, KWin, GNOME on Wayland through its extension), else over X wherever they are
    // X windows. GNOME on X11 draws its top bar itself; Qt's reading of _NET_WORKAREA covers its
    // primary screen.
    auto* compositorWorkAreas = dynamic_cast<WorkAreaSource*>(windowSystem.get());
    const std::unique_ptr<WorkAreaSource> ownWorkAreas =
        compositorWorkAreas ? nullptr
        : QGuiApplication::platformName() == QLatin1String("xcb") && xDisplay
            ? std::unique_ptr<WorkAreaSource>(std::make_unique<X11WorkAreaSource>(xDisplay))
            : std::make_unique<UnavailableWorkAreaSource>();
    WorkAreaSource* workAreas = compositorWorkAreas ? compositorWorkAreas : ownWorkAreas.get();
    QtScreenProvider screens(*workAreas);
    const std::unique_ptr<PointerSource> pointer =
        pointerDisplay.empty() ? std::unique_ptr<PointerSource>(std::make_unique<UnavailablePointerSource>())
                               : std::make_unique<LinuxPointerSource>(pointerDisplay, screens);
    QtScreenGrabber screenGrabber;
    XScreenSaverIdle idle(display, clock, workers);
    DBusScreenLock screenLock(DBusScreenLock::Buses::fromEnvironment());
    XRandrMirroring mirroring(display, workers);
    CanberraSoundOutput soundOutput(clock);
    // The active window's owner, and the focus handed back after a text field.
    X11FrontmostApplication x11Frontmost(display);
    // Under Wayland the compositor's own interface, where it has one, tells the active window.
    const auto compositorFrontmost =
        display.empty() ? std::make_unique<CompositorFrontmostApplication>(
                              *windowSystem,
                              [&scheduler](std::chrono::milliseconds delay, std::function<void()> ask) {
                                  scheduler.schedule(delay, std::move(ask));
                              })
                        : nullptr;
    FrontmostApplication& frontmost =
        compositorFrontmost ? static_cast<FrontmostApplication&>(*compositorFrontmost) : x11Frontmost;
    FocusReturn& focusReturn =
        compositorFrontmost ? static_cast<FocusReturn&>(*compositorFrontmost) : x11Frontmost;
    DesktopUrlOpener urls;
    QtSessionBus sessionBus;
    // Reached on first use, from the session bus: a desktop without it costs nothing until a jump.
    AtspiAccessibilityTree accessibility(sessionBus);
    const std::unique_ptr<PanelShaper> panelShaper = XcbPanelShaper::create();
    PortalMotionPreference motion;

    AppDelegate delegate(
        {.clock = clock,
         .scheduler = scheduler,
         .defaults = defaults,
         .paths = paths,
         .workers = workers,
         .loginItem = loginItem,
         .trash = trash,
         .transcriptWatcher = transcriptWatcher,
         .windows = *windowSystem,
         .desktopExtension = &gnomeExtension,
         .gnomeTerminalSearch = &gnomeTerminalSearch,
         .pointer = *pointer,
         .screens = screens,
         .screenGrabber = screenGrabber,
         .idle = idle,
         .screenLock = screenLock,
         .frontmost = frontmost,
         .mirroring = mirroring,
         .soundOutput = soundOutput,
         .focusReturn = focusReturn,
         .urls = urls,
         .terminalBinder = &terminalBinder,
         .processRunner = &runner,
         .commandLookup = &lookup,
         .tmux = &tmux,
         .sessionBus = &sessionBus,
         .accessibility = &accessibility,
         .panelShaper = panelShaper.get(),
         .shellStatusItem = shellStatusItem.get(),
         .claudeUsageURL = claudeUsageURL(),
         .motion = &motion,
         .appPath = AppPaths::executablePath(),
         .hookClient = AppPaths::bundledHelper(),
         .resources = resources,
         .soundTheme = SoundTheme::find(
             DesktopSoundTheme::chosenName(xDisplay ? xDisplay : "", paths.base().config),
             DesktopSoundTheme::searchRoots(paths.base().data, std::getenv("XDG_DATA_DIRS"))),
         .ownFiles = files,
         .packages = &packages,
         .quit = [&shutdown] { shutdown.request(); }});
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    delegate.applicationDidFinishLaunching(QApplication::arguments());
    SecondLaunchListener laterLaunches(instance.nameSocket());
    QObject::connect(&laterLaunches, &SecondLaunchListener::launched, &delegate, &AppDelegate::openSettings);

    shutdown.saveOnExit([&delegate] { delegate.saveBeforeAbruptExit(); });
    const int status = QApplication::exec();
    shutdown.disarmSave();
    return status;
}
