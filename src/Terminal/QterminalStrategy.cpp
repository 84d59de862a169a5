/*
 * Brings a qterminal tab forward by its terminal device on a worker. The accessibility tree is
 * asked first, then `QterminalTabs` over the session bus.
 */
#include "Terminal/QterminalStrategy.h"

#include "Core/Session.h"
#include "Platform/WorkerTask.h"
#include "Terminal/AccessibleTabs.h"
#include "Terminal/QterminalTabs.h"

namespace velquist {

// The aliasing constructor with an empty owner points at the shared QterminalTabs without owning
// it. Otherwise one is made over the bus, or none without a bus.
QterminalStrategy::QterminalStrategy(TerminalTools tools)
    : m_tools(std::move(tools)),
      // The shared one is not owned here.
      m_tabs(m_tools.qterminalTabs
                 ? std::shared_ptr<QterminalTabs>(std::shared_ptr<QterminalTabs>(), m_tools.qterminalTabs)
             : m_tools.bus ? std::make_shared<QterminalTabs>(*m_tools.bus)
                           : nullptr)
{
}

QterminalStrategy::~QterminalStrategy() = default;

void QterminalStrategy::focus(const Session& session, const RunningApp& app, QObject* context, Done done)
{
    const std::string tty = session.terminal.tty.value_or("");
    // Without a device there is nothing to match tabs against, and without either finder there is
    // no way to look.
    if ((!m_tabs && !m_tools.accessibleTabs) || tty.empty()) {
        done(false);
        return;
    }
    runOnWorker<bool>(
        m_tools.workers, context,
        [tree = m_tools.accessibleTabs, tabs = m_tabs, &windows = m_tools.windows, app, tty] {
            // The bus route runs only when there is no tree or the tree did not find the tab.
            return (tree && tree->choose(app, tty, windows)) || (tabs && tabs->choose(app, tty, windows));
        },
        std::move(done));
}

} // namespace velquist
