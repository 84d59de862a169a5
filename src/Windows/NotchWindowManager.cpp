/*
 * Keeps one NotchScreenController per screen and shows or hides their panels. The constructor
 * builds the click tracker and the full-screen watcher, and each calls applyPlacement back when
 * what it tracks changes. start makes the first rebuild and then follows screen changes, the two
 * settings, session attention and window stacking. rebuild keeps the panels while the screens'
 * ids, frames and top edges are unchanged, and otherwise replaces them all. Either way it ends in
 * applyPlacement, which switches the helpers on or off from the settings, asks
 * NotchPlacementResolver which indexes show, and toggles only the panels that differ.
 */
#include "Windows/NotchWindowManager.h"

#include "Core/NotchViewModel.h"

#include "Core/DefaultsWatch.h"
#include "Core/SessionStore.h"
#include "Core/StoredSettings.h"
#include "Platform/PointerSource.h"
#include "Platform/UserDefaults.h"
#include "Platform/WindowSystem.h"
#include "UI/NotchContainerView.h"
#include "Windows/ClickedScreenTracker.h"
#include "Windows/FullScreenWatcher.h"
#include "Windows/NotchPanel.h"
#include "Windows/NotchPlacementResolver.h"
#include "Windows/NotchScreenController.h"

#include <algorithm>

namespace velquist {

NotchWindowManager::NotchWindowManager(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    // The tracker is also given ownsPoint, so it can test a desktop point against the notches that
    // are on screen now.
    m_clicks = std::make_unique<ClickedScreenTracker>(
        m_services.panel.pointer, m_services.screens, [this] { applyPlacement(); },
        [this](QPoint position) { return ownsPoint(position); });
    m_fullScreen = std::make_unique<FullScreenWatcher>(
        m_services.windows, m_services.screens, [this] { applyPlacement(); }, m_services.workers,
        m_services.panel.scheduler);
}

NotchWindowManager::~NotchWindowManager()
{
    // The change handler is only installed by start. It is cleared first, so no screen change can
    // schedule a rebuild while this object is being torn down.
    if (m_started) {
        m_services.screens.setChangeHandler({});
    }
    // A pending rebuild would call back into this object, so it is cancelled before the
    // controllers go.
    m_rebuild.cancel();
    m_clicks->stop();
    m_fullScreen->stop();
    m_controllers.clear();
}

void NotchWindowManager::start()
{
    if (m_started)
        return;
    m_started = true;
    m_needsAttention = m_services.panel.store.hasAttention();
    rebuild();
    // The handler is installed only after the first rebuild has built the panels from the screens
    // read in that rebuild.
    m_services.screens.setChangeHandler([this] { scheduleRebuild(); });
    // The placement pass runs after the pass that changed the setting, never inside it.
    auto* watch = new DefaultsWatch(m_services.panel.defaults,
                                    {StoredSettings::displayMode, StoredSettings::hidesOverFullScreen}, this);
    connect(watch, &DefaultsWatch::changed, this, &NotchWindowManager::applyPlacement, Qt::QueuedConnection);
    connect(&m_services.panel.store, &SessionStore::sessionsChanged, this, &NotchWindowManager::noteSessions);
    connect(&m_services.windows, &WindowSystem::stackingChanged, this, &NotchWindowManager::raisePanels);
}

void NotchWindowManager::scheduleRebuild()
{
    // A burst of screen changes makes one rebuild, after the platform has settled its screens.
    if (m_rebuild.isActive())
        return;
    m_rebuild = ScheduledTimer(m_services.panel.scheduler,
                               m_services.panel.scheduler.schedule(std::chrono::milliseconds(0), [this] {
                                   // The timer is emptied before rebuilding, so isActive is false
                                   // again and a screen change reported during the rebuild can
                                   // schedule the next one.
                                   m_rebuild = ScheduledTimer();
                                   rebuild();
                               }));
}

void NotchWindowManager::rebuild()
{
    std::vector<ScreenInfo> screens = m_services.screens.screens();
    // The migration runs on every rebuild, before the placement is read, even when the layout
    // turns out unchanged.
    if (m_services.migratePlacement) {
        std::vector<ScreenDescription> described;
        for (const ScreenInfo& screen : screens)
            described.push_back(ScreenDescription::from(screen));
        m_services.migratePlacement(described);
    }
    std::vector<AttachedScreen> attached;
    for (const ScreenInfo& screen : screens)
        attached.push_back({DisplayIdentity::idOrName(ScreenDescription::from(screen)), screen.geometry,
                            ScreenTopEdge::of(screen)});
    // The comparison covers order too: the same two screens reported in swapped order rebuild
    // every panel, because panels are chosen by index.
    if (attached == m_attached) {
        applyPlacement();
        return;
    }
    m_attached = std::move(attached);
    // The old controllers are destroyed, closing their panels, before any new panel is made.
    m_controllers.clear();
    for (const ScreenInfo& screen : screens) {
        m_controllers.push_back(std::make_unique<NotchScreenController>(screen, screens, m_services.panel));
        NotchViewModel& model = m_controllers.back()->model();
        // The connection has the model as its sender and goes with it when the controller is
        // destroyed, so the captured reference is never used after that.
        connect(&model, &NotchViewModel::presentationChanged, this, [this, &model] {
            if (model.presentation() == PanelPresentation::expanded)
                Q_EMIT panelOpened();
        });
    }
    // A running watcher re-reads its windows against the new screens, so covered ids match the new
    // controllers.
    if (m_fullScreen->isWatching())
        m_fullScreen->refresh();
    applyPlacement();
}

void NotchWindowManager::applyPlacement()
{
    const UserDefaults& defaults = m_services.panel.defaults;
    const NotchPlacement placement(StoredSettings::displayMode.stored(defaults));
    if (placement.kind == NotchPlacement::Kind::lastClicked)
        m_clicks->start();
    else
        m_clicks->stop();
    const bool hides = StoredSettings::hidesOverFullScreen.read(defaults);
    if (hides)
        m_fullScreen->start();
    else
        m_fullScreen->stop();

    // Facts are pushed in controller order, and the resolver's answer is indexes into that order.
    std::vector<ScreenFacts> facts;
    for (const auto& controller : m_controllers)
        facts.push_back({controller->screenID(), controller->isBuiltIn(),
                         m_fullScreen->coveredScreenIDs().contains(controller->screenID())});
    // Refreshed here, so noteSessions compares against the attention state that this placement
    // pass used.
    m_needsAttention = m_services.panel.store.hasAttention();
    // By position, so two screens sharing an id never both show.
    const auto shown = NotchPlacementResolver::activeScreens(facts, placement, m_clicks->screenID(), hides,
                                                             m_needsAttention);
    for (std::size_t index = 0; index < m_controllers.size(); ++index) {
        NotchScreenController& controller = *m_controllers[index];
        const bool show = std::find(shown.begin(), shown.end(), index) != shown.end();
        NotchPanel& panel = controller.panel();
        // Unchanged panels are skipped, so the pointer is only rechecked where visibility actually
        // changed.
        if (show == panel.isVisible())
            continue;
        if (show)
            panel.show();
        else
            panel.hide();
        // A panel just hidden clears its hovering, and one just shown under the pointer starts
        // hovering.
        controller.syncPointer();
    }
}

void NotchWindowManager::noteSessions()
{
    // Only a change of whether someone waits moves panels; other session updates do not.
    if (m_services.panel.store.hasAttention() != m_needsAttention)
        applyPlacement();
}

void NotchWindowManager::raisePanels()
{
    // Our panels are outside the window manager's stacking; a window raised over them is answered
    // by raising them again.
    for (const auto& controller : m_controllers) {
        // Hidden panels are left where they are and only raised once they are shown again.
        if (controller->panel().isVisible())
            controller->panel().raise();
    }
}

bool NotchWindowManager::ownsPoint(QPoint position) const
{
    for (const auto& controller : m_controllers) {
        // A hidden panel owns no point, even one that lies inside its rectangle.
        if (controller->panel().isVisible() && controller->visibleRect().contains(position))
            return true;
    }
    return false;
}

void NotchWindowManager::setHoldOpen(bool on)
{
    // Releasing reaches every panel, hidden ones included.
    if (!on) {
        for (const auto& controller : m_controllers)
            controller->setHoldOpen(false);
        return;
    }
    // The first visible panel is the fallback. Scanning on, a visible panel whose screen frame
    // holds the pointer replaces it and ends the search. With no pointer position, the first
    // visible panel wins, and with none visible nothing is held.
    NotchScreenController* chosen = nullptr;
    const auto pointer = m_services.panel.pointer.position();
    for (const auto& controller : m_controllers) {
        if (!controller->panel().isVisible())
            continue;
        if (!chosen)
            chosen = controller.get();
        if (pointer && controller->screenFrame().contains(*pointer)) {
            chosen = controller.get();
            break;
        }
    }
    if (chosen)
        chosen->setHoldOpen(true);
}

void NotchWindowManager::refreshUsage()
{
    for (const auto& controller : m_controllers)
        controller->content().refreshUsage();
}

} // namespace velquist
