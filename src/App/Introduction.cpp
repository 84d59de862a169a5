/*
 * Builds the first-launch tour from the application's services and starts it unless it has played
 * before. The cards take three questions as lambdas, asked when needed: whether motion is reduced,
 * whether windows can be activated, and whether translucency is drawn. The director takes the
 * session store, settings, clock, scheduler, screens, pointer, the cards, and a lambda that scans
 * for agents on demand. The lambdas capture `services` by reference, so the services must outlive
 * this object.
 */
#include "App/Introduction.h"

#include "App/IntroAgentScan.h"
#include "Core/SessionStore.h"
#include "Core/StoredSettings.h"
#include "Platform/MotionPreference.h"
#include "Platform/PanelShaper.h"
#include "Platform/UserDefaults.h"
#include "Platform/WindowSystem.h"

#include <QGuiApplication>

namespace velquist {

Introduction::Introduction(const AppServices& services, ViewTicker& ticker, SessionStore& store,
                           SoundSink& sound)
    : m_services(services),
      m_cards(
          ticker, services.scheduler,
          [&services] { return services.motion && services.motion->reducesMotion(); },
          [&services] { return services.windows.canActivateWindows(); },
          [&services] {
              // Only an X11 desktop can lack a compositor.
              return QGuiApplication::platformName() != QLatin1String("xcb") ||
                     (services.panelShaper && services.panelShaper->drawsTranslucency());
          },
          services.panelShaper),
      m_director(IntroDirector::Services{
          store, services.defaults, services.clock, services.scheduler, services.screens, &services.pointer,
          &m_cards, [&services] { return IntroAgentScan::find(services.paths, services.defaults); }})
{
    // Sound and the two desktop questions are handed over after construction, through setters,
    // rather than in the director's Services.
    m_director.setSound(&sound);
    m_director.setAccessibilityIsGranted([&services] { return services.windows.canActivateWindows(); });
    m_director.setUnreachableDesktop([&services] { return services.windows.unreachableDesktop(); });
}

void Introduction::startIfNotPlayed()
{
    // Only an unset or false "intro played" setting starts the director; otherwise the tour stays
    // idle.
    if (!StoredSettings::introMoviePlayed.read(m_services.defaults))
        m_director.start();
}

} // namespace velquist
