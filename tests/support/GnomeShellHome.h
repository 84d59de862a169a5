#pragma once

#include "Platform/Linux/GnomeShellExtension.h"
#include "Platform/Linux/LinuxProcessRunner.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <filesystem>
#include <fstream>
#include <string>

namespace velquist::test {

// A GNOME Shell user's home as after logging in again with our extension turned on: both extensions
// (ours, and the tests' helper for what a person does with the keyboard and the pointer) in the form
// the installed shell reads, chosen as the application chooses it, our status icon in the icon
// theme, and two fixed workspaces. Everything else is at the desktop's defaults. Header-only: it
// reads the build's share folder and the tests' data folder, which each test program is given.
inline void prepareGnomeShellHome(const std::filesystem::path& home)
{
    LinuxProcessRunner runner;
    const std::string form = GnomeShellExtension(true, runner, {}).form();
    const auto extensions = home / ".local/share/gnome-shell/extensions";
    std::filesystem::create_directories(extensions / "helper@velquist.org");
    std::filesystem::copy(std::filesystem::path(VELQUIST_BUILD_SHARE_DIR) / "gnome-shell" / form /
                              GnomeShellExtension::uuid,
                          extensions / GnomeShellExtension::uuid);
    const auto helper = std::filesystem::path(VELQUIST_TEST_DATA_DIR) / "gnome-shell/helper";
    std::ofstream script(extensions / "helper@velquist.org/extension.js");
    for (const auto& part : {form + "-head.js", std::string("helper.js"), form + "-tail.js"})
        script << std::ifstream(helper / part).rdbuf();
    std::ofstream(extensions / "helper@velquist.org/metadata.json")
        << std::ifstream(helper / (form + "-metadata.json")).rdbuf();
    // The status icon, where the package puts it for the icon theme.
    const auto icons = home / ".local/share/icons/hicolor/scalable/status";
    std::filesystem::create_directories(icons);
    std::filesystem::copy(std::filesystem::path(VELQUIST_BUILD_SHARE_DIR) /
                              "../icons/hicolor/scalable/status/velquist-status-symbolic.svg",
                          icons);
    std::filesystem::create_directories(home / ".config/glib-2.0/settings");
    std::ofstream(home / ".config/glib-2.0/settings/keyfile")
        << "[org/gnome/shell]\nenabled-extensions=['windows@velquist.org', 'helper@velquist.org']\n"
           "[org/gnome/mutter]\ndynamic-workspaces=false\n"
           "[org/gnome/desktop/wm/preferences]\nnum-workspaces=2\n";
}

// Asks the tests' helper extension in the shell (org.velquist.TestHelper), over `bus`.
inline QDBusMessage askTestHelper(const QDBusConnection& bus, const QString& method,
                                  const QList<QVariant>& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.velquist.TestHelper"),
                                                       QStringLiteral("/org/velquist/TestHelper"),
                                                       QStringLiteral("org.velquist.TestHelper"), method);
    call.setArguments(arguments);
    return bus.call(call);
}

} // namespace velquist::test
