/*
 * Builds, wires, starts and stops the application's long-lived services. The constructor makes
 * what needs only the platform objects, and it makes the usage providers only when a process
 * runner and a command lookup exist. applicationDidFinishLaunching then runs the start-up once, in
 * an order that matters: migration and hook provisioning, the session restore, attention, hook and
 * OpenCode intake, the sweep and detector, the glance and panels, the tour, and last the status
 * item. Several services are built only when the platform object they need was supplied, so their
 * getters can return null. applicationWillTerminate and the destructor stop intake and background
 * work before the members that work uses are destroyed.
 */
#include "App/AppDelegate.h"

#include "Adapters/AgentEngine.h"
#include "Adapters/EngineProfile.h"
#include "Adapters/FallbackDetector.h"
#include "Adapters/HookAdapter.h"
#include "Adapters/HookGateway.h"
#include "Adapters/OpenCodeAdapter.h"
#include "Adapters/UnservedSessionSweep.h"
#include "App/IntroAgentScan.h"
#include "Attention/GlanceWatcher.h"
#include "Characters/CharacterFeed.h"
#include "Characters/CharacterLayer.h"
#include "Characters/VelquistMark.h"
#include "Core/AttentionCoordinator.h"
#include "Core/CommandLookup.h"
#include "Core/MockData.h"
#include "Core/StorageMigration.h"
#include "Core/TerminalApps.h"
#include "Ingestion/ClaudeVersionProbe.h"
#include "Ingestion/HookInstaller.h"
#include "Ingestion/HookProvisioner.h"
#include "Platform/MotionPreference.h"
#include "Platform/PackageOwnership.h"
#include "Settings/AppSettings.h"
#include "Settings/FilterSettingsTab.h"
#include "Settings/GeneralSettingsTab.h"
#include "Settings/IntegrationSettingsTab.h"
#include "Settings/PrivacySettingsTab.h"
#include "Settings/SettingsWindow.h"
#include "Settings/SoundSettingsTab.h"
#include "Settings/UsageSettingsTab.h"
#include "Shared/AgentCatalog.h"
#include "Shared/AppPaths.h"
#include "Shared/HookCleanup.h"
#include "Shared/Log.h"
#include "Terminal/AccessibleTabs.h"
#include "Terminal/BinderTerminalApps.h"
#include "Terminal/GnuScreen.h"
#include "Terminal/JumpController.h"
#include "Terminal/MultiplexerFocus.h"
#include "Terminal/QterminalTabs.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalFocusRegistry.h"
#include "Terminal/TerminalRebinder.h"
#include "Terminal/TerminalTabs.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/ViewTicker.h"
#include "UI/SessionRowFactory.h"
#include "UI/StatusItemController.h"
#include "UI/UsageRing.h"
#include "Usage/ClaudeUsageProvider.h"
#include "Usage/CodexUsageProvider.h"
#include "Usage/UsageStore.h"
#include "Windows/NotchWindowManager.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <set>

namespace velquist {

namespace {

// A function-local static, so the reference handed out stays valid for the whole run when the
// services give no package ownership.
const PackageOwnership& noPackages()
{
    static const NoPackageOwnership none;
    return none;
}

// startHookIntake moves each entry's profile out into the hook adapter it builds.
struct HookEngine
{
    AgentEngine engine;
    std::unique_ptr<const EngineProfile> profile;
};

// Claude Code always; the others when their configuration folder (or a file of that name) exists.
std::vector<HookEngine> hookEngines(const UserDefaults& defaults, const HomePaths& paths)
{
    std::vector<HookEngine> engines;
    for (const AgentEntry& agent : AgentCatalog::all()) {
        // The folder is looked for under the user's home. An agent marked as always hooked skips
        // the test.
        if (!agent.alwaysHooked && !HookProvisioner::pathExists(agent.configDirectory(paths.home())))
            continue;
        // An agent whose profile cannot be made is left out, even when its folder exists.
        if (auto profile = EngineProfile::forAgent(agent, paths, defaults))
            engines.push_back(HookEngine{AgentEngine::of(agent), std::move(profile)});
    }
    return engines;
}

} // namespace

// Members are initialised in declaration order, not in the order of the initializer list. screen
// is therefore built before multiplexer, which receives its address, and controller is built last,
// from multiplexer and strategies.
struct AppDelegate::TerminalJump
{
    // The lookup lambda captures `lookup` by reference, so the command lookup must outlive this
    // object. The running app it receives is ignored.
    TerminalJump(const AppServices& services, const TerminalBinder& binder, ProcessRunner& runner,
                 CommandLookup& lookup, Tmux& tmux, AccessibleTabs* accessibleTabs,
                 QterminalTabs* qterminalTabs)
        : screen(runner, lookup), tabs(services.windows, services.sessionBus, accessibleTabs, qterminalTabs),
          multiplexer(tmux, &screen),
          strategies(TerminalTools{
              runner, services.windows, services.urls,
              [&lookup](const std::string& name, const RunningApp&) { return lookup.find(name); },
              services.sessionBus, services.workers, accessibleTabs, qterminalTabs}),
          controller({binder, services.windows, multiplexer, strategies, services.urls, services.scheduler,
                      services.workers})
    {
    }

    GnuScreen screen;
    TerminalTabs tabs;
    MultiplexerFocus multiplexer;
    TerminalFocusRegistry strategies;
    JumpController controller;
};

// Returns null unless the terminal binder, process runner, command lookup and tmux all exist. In
// that case jumpController() returns null and the dispatcher gets no jumper.
std::unique_ptr<AppDelegate::TerminalJump> AppDelegate::makeTerminalJump(const AppServices& services,
                                                                         const JumpRuleStore& rules,
                                                                         AccessibleTabs* accessibleTabs,
                                                                         QterminalTabs* qterminalTabs)
{
    if (!services.terminalBinder || !services.processRunner || !services.commandLookup || !services.tmux)
        return nullptr;
    auto jump = std::make_unique<TerminalJump>(services, *services.terminalBinder, *services.processRunner,
                                               *services.commandLookup, *services.tmux, accessibleTabs,
                                               qterminalTabs);
    // Both are passed by address. The rules are a delegate member declared before m_jump, and the
    // tabs live in the same TerminalJump as the controller.
    jump->controller.setRules(&rules);
    jump->controller.setTabs(&jump->tabs);
    return jump;
}

// Members are built in the header's declaration order, and each initializer uses only members
// declared before it. The jump takes the two tab finders, and the dispatcher takes the sound
// player, the tour director and the jump controller. The uninstaller's callback captures this and
// stops the hook writers only when it is called later.
AppDelegate::AppDelegate(AppServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_silence(m_services.paths.silenceRulesFile(), m_services.paths.home()),
      m_store(m_services.clock, m_services.scheduler, m_services.paths.sessionsFile(), &m_silence,
              &m_services.workers),
      m_soundSettings(m_services.defaults, m_services.clock,
                      m_services.soundTheme.value_or(SoundTheme::freedesktop())),
      m_privacy(m_services.defaults, m_services.mirroring), m_jumpRules(m_services.defaults),
      m_soundPlayer(m_soundSettings, m_services.soundOutput, m_services.resources / "sounds"),
      m_accessibleTabs(m_services.accessibility
                           ? std::make_unique<AccessibleTabs>(*m_services.accessibility, m_services.clock)
                           : nullptr),
      m_qterminalTabs(m_services.sessionBus ? std::make_unique<QterminalTabs>(*m_services.sessionBus)
                                            : nullptr),
      m_jump(makeTerminalJump(m_services, m_jumpRules, m_accessibleTabs.get(), m_qterminalTabs.get())),
      m_ticker(m_services.scheduler, m_services.clock, &m_services.workers),
      m_intro(m_services, m_ticker, m_store, m_soundPlayer),
      m_dispatcher(m_services.clock, {.tapSound = &m_soundPlayer,
                                      .intro = &m_intro.director(),
                                      .jumper = m_jump ? &m_jump->controller : nullptr}),
      m_uninstaller(
          m_services.paths, m_store, m_services.defaults, m_services.loginItem, m_services.trash,
          m_services.packages ? *m_services.packages : noPackages(), m_services.ownFiles,
          [this] { stopHookWriters(); }, m_services.quit),
      m_characters(CharacterCatalog::bundledDirectory(m_services.resources), &m_services.workers)
{
    // Usage is tracked only when both of these exist: Codex usage takes them directly, and
    // Claude's version is probed through them. Without them m_usage stays null, and the panels and
    // the usage settings page get no reading.
    if (m_services.processRunner && m_services.commandLookup) {
        ProcessRunner& runner = *m_services.processRunner;
        CommandLookup& lookup = *m_services.commandLookup;
        ClaudeUsageProvider::Options claude;
        claude.credentialsFile = m_services.paths.claudeCredentials();
        claude.globalConfigFile = m_services.paths.claudeGlobalConfig();
        // The version is found only when the provider calls this. runner and lookup are captured
        // by reference, so they must outlive the provider.
        claude.claudeVersion = [&runner, &lookup] { return ClaudeVersionProbe::version(runner, lookup); };
        // Without a URL from the services, the option keeps the value Options gives it.
        if (m_services.claudeUsageURL)
            claude.usageURL = *m_services.claudeUsageURL;
        m_claudeUsage = std::make_unique<ClaudeUsageProvider>(m_services.clock, m_services.scheduler,
                                                              m_services.workers, std::move(claude));
        m_codexUsage = std::make_unique<CodexUsageProvider>(
            m_services.clock, runner, lookup, m_services.workers, CodexUsageProvider::Options{});
        // Built from references to both providers, which are declared before m_usage and so are
        // destroyed after it.
        m_usage = std::make_unique<UsageStore>(m_services.clock, m_services.scheduler, m_services.defaults,
                                               *m_claudeUsage, *m_codexUsage);
    }
    m_soundPlayer.setPrivacy(&m_privacy);
}

AppDelegate::~AppDelegate()
{
    // A worker waiting on a compositor that stopped answering must not hold up the exit.
    m_services.windows.abandonQueries();
    // Dropping the context means a late answer from the version probe no longer installs hooks;
    // this is done before the workers are drained.
    m_probeContext.reset();
    if (m_gateway)
        m_gateway->stop();
    // The probe's worker reads and writes the defaults, which go when the delegate has gone.
    m_services.workers.clear();
    // Queued tasks are cleared first, so the wait covers only the work already running.
    m_services.workers.waitForDone();
}

JumpController* AppDelegate::jumpController() const
{
    return m_jump ? &m_jump->controller : nullptr;
}

void AppDelegate::applicationDidFinishLaunching(const QStringList& arguments)
{
    // A second call returns at once. m_launched also decides whether the settings pages get their
    // services and whether the shutdown saves.
    if (m_launched)
        return;
    m_launched = true;

    // Before the saved sessions come back and before any alert is wired, so the demonstration
    // raises no alert and a saved session of the same id replaces its demonstration.
    if (arguments.contains(QStringLiteral("--mock-data")))
        MockData::populate(m_store, m_services.clock.now());

    // Runs before the restore below, so sessions moved by the migration are read in.
    StorageMigration::moveData(m_services.paths);
    // The rules were read when the store was made, before the migration could bring them.
    m_store.silence().reload();
    // The hook client compares this with what exists, to clean up once the application is gone.
    HookCleanup::recordInstalledApp(m_services.paths, m_services.appPath);

    // The tour names an agent by its folder only when the folder was the user's, not ours.
    IntroAgentScan::recordFoldersBeforeFirstLaunch(m_services.paths, m_services.defaults);
    // Before any adapter exists; failures are logged inside.
    HookProvisioner::apply(m_services.paths, m_services.defaults, HookProvisioner::pathExists,
                           m_services.hookClient);

    // Restored before the alert connection further down, and before any adapter exists to resume
    // these sessions.
    m_store.restoreSessions();

    // Builds m_coordinator and m_tabs. The usage warning handler, the alert connection, the glance
    // and the panels below all use them.
    startAttention();

    if (m_usage) {
        // A warning held back (a snooze, a locked screen, privacy) is offered again by the store.
        m_usage->onThresholdCrossed = [this](const QuotaWindow& window) {
            return m_coordinator->announceUsageWarning(window.id);
        };
        m_usage->start();
    }

    // Claude Code's subagent events are hooked only once the installed version is known to send
    // them; searching its executable takes a while, so the answer comes in the background.
    m_probeContext = std::make_unique<QObject>();
    ClaudeVersionProbe::refreshInBackground(m_services.paths.home(), m_services.defaults, m_services.workers,
                                            m_probeContext.get(), [this](bool anySupported) {
                                                // Hooks are installed only when at least one
                                                // installed Claude Code version sends subagent
                                                // events. Otherwise nothing is written.
                                                if (anySupported)
                                                    HookInstaller::installHooks(HookInstaller::claudeTarget(
                                                        m_services.paths, m_services.defaults));
                                            });

    // After the restore, so the saved sessions raise no alert.
    connect(&m_store, &SessionStore::alertRaised, m_coordinator.get(), &AttentionCoordinator::handleAlert);

    startHookIntake();
    startOpenCodeIntake();
    // The sweep reads the gateway's adapters and m_openCode, so it must come after both intakes.
    startUnservedSweep();

    // The terminal binder is passed as given and may be null.
    m_fallbackDetector = std::make_unique<FallbackDetector>(
        m_store, FallbackDetector::Services{.clock = m_services.clock,
                                            .scheduler = m_services.scheduler,
                                            .workers = m_services.workers,
                                            .terminalBinder = m_services.terminalBinder});
    m_fallbackDetector->start();

    // The glance uses m_tabs from startAttention. The panels use the coordinator, the tour
    // director and the usage store.
    startGlance();
    startPanels();

    // Offered at each launch until one tour has been played to its end or skipped; while it plays it
    // holds a panel open.
    m_intro.director().setOnHold([this](bool on) {
        // Checked because the director may call this whenever it holds or releases; without a
        // window manager there is nothing to hold open.
        if (m_windowManager)
            m_windowManager->setHoldOpen(on);
    });
    m_intro.startIfNotPlayed();

    // Last step. If the settings window already exists, startStatusItem attaches its menu to it.
    startStatusItem();
}

void AppDelegate::startPanels()
{
    // A card's jump goes through the controller when one exists, and its success flag is ignored.
    // Without a controller the click does nothing and `note` is never called.
    m_rows = std::make_unique<SessionRowFactory>(SessionRowContext{
        m_cardActions, m_ticker, m_services.workers,
        [this](const Session& session, std::function<void(JumpNote)> note) {
            if (JumpController* jump = jumpController())
                jump->focus(
                    session, [](bool) {}, std::move(note));
        },
        m_coordinator.get(), &m_services.focusReturn,
        [this] { return m_services.motion && m_services.motion->reducesMotion(); }, &m_intro.director()});
    // Without a shaper from the services, the delegate's own unavailable shaper is used.
    PanelServices panels{.store = m_store,
                         .coordinator = *m_coordinator,
                         .privacy = &m_privacy,
                         .defaults = m_services.defaults,
                         .clock = m_services.clock,
                         .scheduler = m_services.scheduler,
                         .ticker = m_ticker,
                         .pointer = m_services.pointer,
                         .shaper = m_services.panelShaper ? *m_services.panelShaper : m_noPanelShaper,
                         .rows = *m_rows};
    panels.introIsPlaying = [this] { return m_store.introIsRunning(); };
    // Without a usage store both usage callbacks stay empty.
    if (m_usage) {
        panels.usage = [this]() -> std::optional<UsageReading> { return m_usage->reading(); };
        panels.hasUsageWindow = [this] { return UsageRing::window(m_usage->reading()).has_value(); };
    }
    // Each call makes a new parentless layer that follows the store through CharacterFeed. The
    // caller receives the only pointer to it.
    panels.makeCharacterLayer = [this](int barHeight) -> QWidget* {
        auto* layer = new CharacterLayer(m_store.displaySummary(), m_services.defaults, m_characters,
                                         m_ticker, m_services.scheduler, barHeight);
        CharacterFeed::follow(m_store, *layer);
        return layer;
    };
    m_windowManager = std::make_unique<NotchWindowManager>(
        NotchWindowManager::Services{panels, m_services.screens, m_services.windows, m_services.workers,
                                     [this](const std::vector<ScreenDescription>& screens) {
                                         // The saved placement is migrated against the screens the
                                         // manager reports.
                                         AppSettings::migratePlacement(screens, m_services.defaults);
                                     }});
    // Without a terminal binder there is no rebinder, and panels and jumps trigger no new terminal
    // lookup.
    if (m_services.terminalBinder) {
        // A tmux client may attach after the agent's last event: its terminal is looked for again
        // when the sessions are shown or one is jumped to.
        m_rebinder =
            std::make_unique<TerminalRebinder>(m_store, *m_services.terminalBinder, m_services.workers);
        connect(m_windowManager.get(), &NotchWindowManager::panelOpened, m_rebinder.get(),
                &TerminalRebinder::lookUpAll);
        if (JumpController* jump = jumpController())
            connect(jump, &JumpController::jumpStarted, m_rebinder.get(), &TerminalRebinder::lookUp);
    }
    // Started after the connections above, so the rebinder hears the first panel that opens.
    m_windowManager->start();
    if (m_usage)
        connect(m_usage.get(), &UsageStore::readingChanged, m_windowManager.get(),
                &NotchWindowManager::refreshUsage);
}

void AppDelegate::startAttention()
{
    // With a terminal binder, terminal apps are found through it and the tab finders. Without one,
    // NoTerminalApps is used, so the coordinator always has a terminal probe.
    if (m_services.terminalBinder) {
        m_tabs = std::make_unique<TerminalTabs>(m_services.windows, m_services.sessionBus,
                                                m_accessibleTabs.get(), m_qterminalTabs.get());
        m_terminalApps = std::make_unique<BinderTerminalApps>(*m_services.terminalBinder, m_services.workers,
                                                              &m_services.windows, m_tabs.get());
    } else {
        m_terminalApps = std::make_unique<NoTerminalApps>();
    }
    // *m_terminalApps is always set by the branch above.
    m_coordinator = std::make_unique<AttentionCoordinator>(
        m_store, m_services.defaults, m_services.clock, m_services.scheduler,
        AttentionCoordinator::Probes{m_services.idle, m_services.screenLock, m_services.frontmost,
                                     *m_terminalApps});
    m_coordinator->setSound(&m_soundPlayer);
    m_coordinator->setPrivacy(&m_privacy);
}

void AppDelegate::startGlance()
{
    // Without a terminal binder there is no glance, and glanceWatcher() stays null.
    if (!m_services.terminalBinder)
        return;
    // GNU screen is only looked at with a runner and a lookup. Otherwise the glance receives a
    // null pointer for it.
    if (m_services.processRunner && m_services.commandLookup)
        m_screen = std::make_unique<GnuScreen>(*m_services.processRunner, *m_services.commandLookup);
    m_glance = std::make_unique<GlanceWatcher>(
        GlanceWatcher::Services{m_store, *m_services.terminalBinder, m_services.windows, m_services.scheduler,
                                m_services.clock, m_services.workers, m_tabs.get(), m_screen.get()});
    m_glance->start();
    // Each session that becomes done but unread makes the glance check again.
    connect(&m_store, &SessionStore::doneUnread, m_glance.get(), &GlanceWatcher::reevaluate);
}

void AppDelegate::startHookIntake()
{
    m_gateway =
        std::make_unique<HookGateway>(m_services.scheduler, m_services.clock, m_services.paths.socketPath());
    std::vector<HookAdapter*> adapters;
    // Each profile is moved out of the temporary list into its adapter.
    for (auto& [engine, profile] : hookEngines(m_services.defaults, m_services.paths)) {
        std::optional<ContextLimits> contextLimits;
        // Only Claude Code gets context limits, read from its settings file.
        if (engine.kind == AgentKind::claudeCode)
            contextLimits.emplace(m_services.paths.claudeSettings());
        auto adapter = std::make_unique<HookAdapter>(
            m_store, engine, std::move(profile),
            HookAdapter::Services{m_services.clock, m_services.scheduler, m_services.transcriptWatcher,
                                  m_dispatcher, m_services.workers, m_services.terminalBinder,
                                  std::move(contextLimits)});
        adapter->start();
        // The gateway takes ownership. The raw pointer is taken from the reference addAdapter
        // returns, for the resume step below.
        adapters.push_back(&m_gateway->addAdapter(std::move(adapter)));
    }
    try {
        m_gateway->start();
    } catch (const std::exception& error) {
        // The adapters stay: restored sessions still resume, and hook clients find no socket and
        // fall back on the agents' own prompts.
        Log::system(std::string("Velquist: hook server failed to start: ") + error.what());
    }
    // Sessions resume only after every adapter has been registered and the server has been tried,
    // whether or not it started.
    for (HookAdapter* adapter : adapters)
        adapter->resumeRestoredSessions();
}

void AppDelegate::startOpenCodeIntake()
{
    // When OpenCode's configuration folder is absent, m_openCode stays null and OpenCode is not in
    // the sweep's served set.
    if (!HookProvisioner::pathExists(m_services.paths.opencodeConfigDirectory()))
        return;
    m_openCode = std::make_unique<OpenCodeAdapter>(
        m_store, OpenCodeAdapter::Services{m_services.clock,
                                           m_services.scheduler,
                                           m_dispatcher,
                                           m_services.workers,
                                           m_services.terminalBinder,
                                           m_services.paths.claudeSettings(),
                                           {}});
    m_openCode->start();
}

// Restored sessions of an agent that is not followed in this run are swept all the same.
void AppDelegate::startUnservedSweep()
{
    // Holds the engine name of each adapter in the gateway, plus "opencode" when that adapter
    // exists. For example, two hook adapters and OpenCode give three names, and a repeated name is
    // kept once.
    std::set<std::string> served;
    for (const auto& [engine, adapter] : m_gateway->adapters())
        served.insert(engine);
    if (m_openCode)
        served.insert("opencode");
    m_unservedSweep = std::make_unique<UnservedSessionSweep>(m_store, m_services.clock, m_services.scheduler,
                                                             std::move(served));
    m_unservedSweep->start();
}

SettingsWindow& AppDelegate::settingsWindow()
{
    // Built once, on first use, and kept until the delegate goes.
    if (m_settingsWindow)
        return *m_settingsWindow;
    m_settingsWindow = std::make_unique<SettingsWindow>(SettingsTab::general);
    // Each tab's page is installed here, from the services it edits, as its code is wired. A page
    // built before the start-up has published its service says so instead of showing controls.
    m_settingsWindow->setPageFactory(SettingsTab::sounds, [this] {
        // m_launched is read when a page is built, not when its factory is installed. A page
        // opened after the start-up therefore gets the real services.
        return m_launched ? new SoundSettingsTab(&m_soundSettings, &m_soundPlayer)
                          : new SoundSettingsTab(nullptr, nullptr);
    });
    m_settingsWindow->setPageFactory(SettingsTab::privacy, [this] {
        // The coordinator pointer is null before the start-up anyway.
        return new PrivacySettingsTab(m_launched ? &m_privacy : nullptr, m_coordinator.get());
    });
    m_settingsWindow->setPageFactory(
        SettingsTab::filters, [this] { return new FilterSettingsTab(m_launched ? &m_store : nullptr); });
    m_settingsWindow->setPageFactory(SettingsTab::usage, [this] {
        return new UsageSettingsTab(m_launched ? m_usage.get() : nullptr, m_services.clock);
    });
    m_settingsWindow->setPageFactory(SettingsTab::general, [this] {
        // The general page does not depend on the start-up. It is built from the defaults, the
        // screens, the character packs and the uninstaller.
        return new GeneralSettingsTab({m_services.defaults, m_services.loginItem, m_services.screens,
                                       m_characters.packs(), [this] { m_uninstaller.removeEverything(); },
                                       m_uninstaller.programsArePackaged()});
    });
    m_settingsWindow->setPageFactory(SettingsTab::integrations, [this] {
        std::vector<InstalledApp> terminals;
        // Terminals are listed only with a terminal binder. Otherwise the page gets an empty list.
        if (m_services.terminalBinder)
            terminals = m_services.terminalBinder->registry().installedTerminals();
        return new IntegrationSettingsTab(
            {m_services.defaults, m_services.paths, m_services.windows, m_launched ? &m_jumpRules : nullptr,
             m_services.scheduler, m_services.workers, std::move(terminals), m_services.desktopExtension,
             m_services.gnomeTerminalSearch, m_services.accessibility});
    });
    // startStatusItem does the same check the other way round, so the menu is attached whichever
    // of the two is made first.
    if (m_statusItem)
        m_statusItem->attachMenu(*m_settingsWindow);
    return *m_settingsWindow;
}

void AppDelegate::openSettings()
{
    settingsWindow().present();
}

void AppDelegate::startStatusItem()
{
    StatusItemController::Services services;
    // White until the tray is known to be light: trays sit on dark panels more often.
    services.icon = VelquistMark::trayIcon(Palette::trayMark());
    services.lightTrayIcon = VelquistMark::trayIcon(Palette::trayMarkOnLight());
    services.iconName = QStringLiteral("velquist-status-symbolic");
    services.replayIntro = [this] { m_intro.director().start(); };
    services.privacy = &m_privacy;
    services.coordinator = m_coordinator.get();
    // Asked each time the callback is called, not once here.
    services.windowAccess = [this] { return m_services.windows.canActivateWindows(); };
    services.claudeTarget = [this] {
        return HookInstaller::claudeTarget(m_services.paths, m_services.defaults);
    };
    services.openSettings = [this] { openSettings(); };
    services.quit = m_services.quit;
    services.version = QCoreApplication::applicationVersion();
    services.shellItem = m_services.shellStatusItem;
    m_statusItem = std::make_unique<StatusItemController>(std::move(services), m_services.scheduler,
                                                          m_services.screenGrabber);
    if (m_settingsWindow)
        m_statusItem->attachMenu(*m_settingsWindow);
    // Refreshed once now, then on every privacy change.
    connect(&m_privacy, &PrivacyGuard::changed, m_statusItem.get(),
            &StatusItemController::refreshPrivacyItem);
    m_statusItem->refreshPrivacyItem();
}

void AppDelegate::stopHookWriters()
{
    // Dropping the context stops a pending Claude hook install, and stopping the gateway ends hook
    // intake. The uninstaller calls this through its callback.
    m_probeContext.reset();
    if (m_gateway)
        m_gateway->stop();
}

void AppDelegate::saveBeforeAbruptExit()
{
    // The workers are not flushed or cleared here; only the sessions are written.
    if (m_terminated || !m_launched)
        return;
    m_store.saveNow();
}

void AppDelegate::applicationWillTerminate()
{
    // Without a start-up the store holds none of the saved sessions, and saving it would empty
    // the file.
    if (m_terminated || !m_launched)
        return;
    // Set first, so any later call returns at once.
    m_terminated = true;
    // The store's saves run on the workers: the one still queued is written now, before the
    // queue is cleared. Other work queued but not started is of no use once the application
    // goes, and draining a backlog of it would hold up the exit.
    m_store.flushSaves();
    m_services.workers.clear();
    // Intake and watchers stop after the queue is cleared, so no new session change follows the
    // final save.
    if (m_gateway)
        m_gateway->stop();
    if (m_openCode)
        m_openCode->stop();
    if (m_fallbackDetector)
        m_fallbackDetector->stop();
    if (m_unservedSweep)
        m_unservedSweep->stop();
    if (m_glance)
        m_glance->stop();
    if (m_statusItem)
        m_statusItem->stopTrayLooks();
    // A tour cut short is offered again at the next launch; its demonstration is never saved.
    m_intro.director().shutDown();
    // The deferred save is cancelled, so the save below, made after every intake has stopped, is
    // the last write.
    m_store.cancelPendingSave();
    m_store.saveNow();
}

} // namespace velquist
