/*
 * Brings a Warp session forward by opening the focus URL its hook client relayed, with the opener
 * reporting to `done`. A missing variable, or a value that fails strict parsing, ends with `false`
 * at once.
 */
#include "Terminal/WarpStrategy.h"

#include "Core/Session.h"
#include "Platform/UrlOpener.h"
#include "Shared/TerminalCatalog.h"

#include <QUrl>

namespace velquist {

WarpStrategy::WarpStrategy(TerminalTools tools) : m_tools(std::move(tools)) {}

void WarpStrategy::focus(const Session& session, const RunningApp&, QObject* context, Done done)
{
    const auto found = session.terminal.env.find(std::string(TerminalCatalog::warpFocusUrl));
    if (found == session.terminal.env.end()) {
        done(false);
        return;
    }
    const QUrl url(QString::fromStdString(found->second), QUrl::StrictMode);
    // The scheme is compared lower-cased, so "WARP:" passes as well as "warp:".
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("warp")) {
        done(false);
        return;
    }
    m_tools.urls.open(found->second, context, std::move(done));
}

} // namespace velquist
