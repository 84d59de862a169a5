/*
 * Focuses a session's tab in terminals whose tabs show only in the accessibility tree. It runs
 * AccessibleTabs::choose for the session's terminal device on a worker and passes done on with it.
 */
#include "Terminal/AccessibleTabStrategy.h"

#include "Core/Session.h"
#include "Platform/WorkerTask.h"
#include "Shared/TerminalCatalog.h"
#include "Terminal/AccessibleTabs.h"

namespace velquist {

AccessibleTabStrategy::AccessibleTabStrategy(TerminalTools tools) : m_tools(std::move(tools)) {}

std::vector<std::string> AccessibleTabStrategy::bundleIDs() const
{
    std::vector<std::string> ids;
    for (const auto& terminal : TerminalCatalog::tabsInAccessibilityTree) {
        // gnome-terminal's and qterminal's own strategies come first and hand over to this one;
        // tilix's chooses its terminal on the bus.
        if (terminal.identifier != "org.gnome.Terminal" && terminal.identifier != "qterminal" &&
            terminal.identifier != "com.gexperts.Tilix")
            ids.emplace_back(terminal.identifier);
    }
    return ids;
}

void AccessibleTabStrategy::focus(const Session& session, const RunningApp& app, QObject* context, Done done)
{
    const std::string tty = session.terminal.tty.value_or("");
    // With no tab tool or no known terminal device there is nothing to look for, so done(false) is
    // called at once, on the calling thread.
    if (!m_tools.accessibleTabs || tty.empty()) {
        done(false);
        return;
    }
    runOnWorker<bool>(
        m_tools.workers, context,
        [tabs = m_tools.accessibleTabs, &windows = m_tools.windows, app, tty] {
            return tabs->choose(app, tty, windows);
        },
        std::move(done));
}

} // namespace velquist
