#pragma once

#include <QProcess>
#include <QProcessEnvironment>

namespace velquist::test {

// Whether this gnome-terminal ships its search integration on (Debian 13's does, Debian 12's does
// not): the schema's default, read with no user settings. Where it is on, its search provider
// selects a session's tab and presents its window.
inline bool gnomeTerminalSearchIsOnByDefault()
{
    QProcess gsettings;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    gsettings.setProcessEnvironment(environment);
    gsettings.start(QStringLiteral("gsettings"),
                    {QStringLiteral("get"), QStringLiteral("org.gnome.Terminal.Legacy.Settings"),
                     QStringLiteral("shell-integration-enabled")});
    return gsettings.waitForFinished(10'000) && gsettings.readAllStandardOutput().trimmed() == "true";
}

// Whether the application tells which gnome-terminal window holds a session and which of a window's
// tabs is in front, and chooses them, at the terminal's defaults: through the accessibility tree,
// on the accessibility bus the session bus starts.
inline constexpr bool gnomeTerminalTabsWithoutSearch = true;

} // namespace velquist::test
