#include "Terminal/TilixStrategy.h"

#include "Core/Session.h"
#include "Platform/SessionBus.h"
#include "Platform/WorkerTask.h"
#include "Shared/TerminalCatalog.h"
#include "Terminal/Tmux.h"

#include <QUuid>

namespace velquist {

TilixStrategy::TilixStrategy(TerminalTools tools) : m_tools(std::move(tools)) {}

std::optional<std::string> TilixStrategy::terminalId(const std::string& text)
{
    if (QUuid::fromString(QString::fromStdString(text)).isNull() || text.size() != 36)
        return std::nullopt;
    return text;
}

void TilixStrategy::focus(const Session& session, const RunningApp&, QObject* context, Done done)
{
    const auto id = terminalId(terminalVariable(session.terminal.env, TerminalCatalog::tilixId));
    if (!id || !m_tools.bus) {
        done(false);
        return;
    }
    runOnWorker<bool>(
        context,
        [bus = m_tools.bus, id = *id] {
            // The parameter is "av" and the platform data "a{sv}", as Qt's bus sends a list and a
            // map. tilix answers alike whether or not one of its terminals has the id; the shell that
            // inherited it runs, so its terminal is still there.
            return bus
                ->call({"com.gexperts.Tilix",
                        "/com/gexperts/Tilix",
                        "org.gtk.Actions",
                        "Activate",
                        {QStringLiteral("activate-terminal"), QVariantList{QString::fromStdString(id)},
                         QVariantMap()}})
                .has_value();
        },
        std::move(done));
}

} // namespace velquist
