// The settings window: its tab bar and each tab's page in its states.

#include "RenderRegistry.h"

#include "Core/QtScheduler.h"
#include "Core/StoredSettings.h"
#include "Ingestion/HookInstaller.h"
#include "Platform/DesktopExtension.h"
#include "Platform/LoginItem.h"
#include "Platform/ScreenProvider.h"
#include "Platform/TerminalSetting.h"
#include "Platform/UnavailableWindowSystem.h"
#include "Platform/UserDefaults.h"
#include "Settings/GeneralSettingsTab.h"
#include "Settings/IntegrationSettingsTab.h"
#include "Settings/SettingsWindow.h"
#include "Shared/HomePaths.h"
#include "Terminal/JumpRuleStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <fstream>

namespace velquist::render {
namespace {

// Reports the login item as enabled; enable and disable return a default FileResult and do nothing
// else.
class FixedLoginItem final : public LoginItem
{
  public:
    bool isEnabled() const override { return true; }
    FileResult enable() override { return {}; }
    FileResult disable() override { return {}; }
};

// A 1920×1200 laptop screen at the origin, with a 3840×2160 external screen to its right starting
// at x = 1920. Notch reporting is off, and the change handler is ignored.
class TwoScreens final : public ScreenProvider
{
  public:
    std::vector<ScreenInfo> screens() const override
    {
        ScreenInfo laptop;
        laptop.connector = "eDP-1";
        laptop.geometry = QRect(0, 0, 1920, 1200);
        ScreenInfo external;
        external.connector = "DP-2";
        external.manufacturer = "Dell";
        external.model = "U2720Q";
        external.serialNumber = "7";
        external.geometry = QRect(1920, 0, 3840, 2160);
        return {laptop, external};
    }
    bool canReportNotch() const override { return false; }
    void setChangeHandler(std::function<void()>) override {}
};

// A desktop that lets us see and raise windows.
class ReachableWindows final : public WindowSystem
{
  public:
    bool canListWindows() const override { return true; }
    bool canActivateWindows() const override { return true; }
    bool canWatchActiveWindow() const override { return true; }
    std::optional<WindowInfo> activeWindow() const override { return std::nullopt; }
    std::vector<WindowInfo> windowsOf(pid_t) const override { return {}; }
    std::optional<WindowInfo> window(WindowId) const override { return std::nullopt; }
    std::vector<WindowInfo> shownWindows() const override { return {}; }
    bool activate(WindowId) override { return false; }
};

// GNOME's extension, not yet installed.
class MissingExtension final : public DesktopExtension
{
  public:
    // Needed but not installed; install always fails.
    bool isNeeded() const override { return true; }
    bool isInstalled() const override { return false; }
    bool install() override { return false; }
};

// A character with only its id and manifest name filled in.
NotchCharacter pack(const std::string& id, const std::string& name)
{
    NotchCharacter character;
    character.id = id;
    character.manifest.name = name;
    return character;
}

// Claude Code's settings in a scratch home, so the renders never read or write the user's.
struct ScratchHome
{
    // Paths are rooted in the temporary folder. writeSettings creates the parent folders and
    // replaces the settings file whole each time.
    HomePaths paths() const { return HomePaths(folder.path().toStdString()); }
    void writeSettings(const std::string& text) const
    {
        std::filesystem::create_directories(paths().claudeSettings().parent_path());
        std::ofstream(paths().claudeSettings()) << text;
    }

    QTemporaryDir folder;
};

// One SettingsWindow serves every picture. Each state sets defaults, the scratch settings, hooks
// or rules, swaps the page factory and selects a tab, then captures. Later states inherit
// everything written before them, so the order matters.
const RenderRegistration window("settings", [](const RenderContext&, RenderSink& sink) {
    UserDefaults defaults;
    FixedLoginItem login;
    TwoScreens screens;
    ReachableWindows reachable;
    UnavailableWindowSystem unreachable;
    QtScheduler scheduler;
    QThreadPool workers;
    ScratchHome home;
    // Rules live in the same UserDefaults the tabs read and write.
    JumpRuleStore rules(defaults);
    const std::vector<NotchCharacter> characters{pack("velq", "Velq"), pack("pixel", "Pixel")};

    const auto general = [&] {
        return new GeneralSettingsTab({defaults, login, screens, characters, [] {}});
    };
    // gnome-terminal as Debian ships it: its search integration off.
    class SearchOff final : public TerminalSetting
    {
      public:
        bool isOff() const override { return true; }
        bool turnOn() override { return false; }
    } gnomeTerminalSearchOff;
    MissingExtension missing;
    // Returns a factory rather than a page, so each selection builds a fresh integrations tab.
    // windows is captured by reference, so every WindowSystem passed must outlive the factory's
    // use; all of them are locals of this function.
    const auto integrations = [&](const WindowSystem& windows, JumpRuleStore* store,
                                  DesktopExtension* extension = nullptr,
                                  TerminalSetting* gnomeTerminalSearch = nullptr) {
        return [&windows, store, extension, gnomeTerminalSearch, &defaults, &scheduler, &workers, &home] {
            return new IntegrationSettingsTab({defaults,
                                               home.paths(),
                                               windows,
                                               store,
                                               scheduler,
                                               workers,
                                               {},
                                               extension,
                                               gnomeTerminalSearch});
        };
    };

    SettingsWindow settings;
    settings.setPageFactory(SettingsTab::general, general);
    // The same page captured twice, cropped at 620 and at 1040 pixels high.
    sink.widget("general", settings, QSize(SettingsWindow::kWidth, 620));
    sink.widget("general-whole", settings, QSize(SettingsWindow::kWidth, 1040));

    // Written only after the first two captures; general is then selected again for the third.
    StoredSettings::displayMode.write(defaults, "display:0000-GONE");
    StoredSettings::expandTrigger.write(defaults, "click");
    StoredSettings::opensOnAttention.write(defaults, false);
    StoredSettings::selectedCharacterId.write(defaults, "usage");
    StoredSettings::hidesWhenIdle.write(defaults, true);
    settings.setSelection(SettingsTab::general);
    sink.widget("general-changed", settings, QSize(SettingsWindow::kWidth, 1100));

    home.writeSettings(R"({"env": {"CLAUDE_CODE_DISABLE_TERMINAL_TITLE": "1"}})");
    // An unreachable desktop with no rule store, read against a settings file that switches the
    // terminal title off.
    settings.setPageFactory(SettingsTab::integrations, integrations(unreachable, nullptr));
    settings.setSelection(SettingsTab::integrations);
    sink.widget("integrations-titles-off", settings, QSize(SettingsWindow::kWidth, 620));

    // Leaves an empty settings object for the desktop states that follow.
    home.writeSettings("{}");
    // GNOME on Wayland before its extension runs, and KDE Plasma whose KWin could not be reached.
    UnavailableWindowSystem gnome("GNOME");
    settings.setPageFactory(SettingsTab::integrations, integrations(gnome, nullptr, &missing));
    settings.setSelection(SettingsTab::integrations);
    sink.widget("integrations-gnome", settings, QSize(SettingsWindow::kWidth, 620));
    UnavailableWindowSystem plasma("KDE Plasma");
    settings.setPageFactory(SettingsTab::integrations, integrations(plasma, nullptr));
    settings.setSelection(SettingsTab::integrations);
    sink.widget("integrations-kde-unreachable", settings, QSize(SettingsWindow::kWidth, 620));

    // The hooks go into the settings under the scratch home's paths. They stay there for every
    // integrations state after this one.
    HookInstaller::installHooks(HookInstaller::claudeTarget(home.paths(), defaults));
    settings.setPageFactory(SettingsTab::integrations, integrations(reachable, &rules));
    settings.setSelection(SettingsTab::integrations);
    sink.widget("integrations-no-rules", settings, QSize(SettingsWindow::kWidth, 620));

    settings.setPageFactory(SettingsTab::integrations,
                            integrations(reachable, nullptr, nullptr, &gnomeTerminalSearchOff));
    settings.setSelection(SettingsTab::integrations);
    // The setting is read on a worker; its answer, then the layout it changes, come as events.
    workers.waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    sink.widget("integrations-gnome-terminal-off", settings, QSize(SettingsWindow::kWidth, 720));

    settings.setPageFactory(SettingsTab::integrations, integrations(reachable, &rules));
    // Added after the factory is set but before selection builds the page. The second rule has
    // empty fields and its flag off.
    rules.add(JumpRule::make("org.example.Terminal", "myterm://focus?tty={tty}"));
    rules.add(JumpRule::make("", "", false));
    settings.setSelection(SettingsTab::integrations);
    sink.widget("integrations-rules", settings, QSize(SettingsWindow::kWidth, 620));
});

} // namespace
} // namespace velquist::render
