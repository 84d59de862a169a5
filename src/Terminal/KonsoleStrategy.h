#pragma once

#include "Terminal/TerminalFocusStrategy.h"

namespace velquist {

// konsole: the tab is the session object "KONSOLE_DBUS_SESSION" ("/Sessions/3") of the process
// "KONSOLE_DBUS_SERVICE", in the window "KONSOLE_DBUS_WINDOW"; the window makes it its current
// session, and says which one is current afterwards.
class KonsoleStrategy final : public TerminalFocusStrategy
{
  public:
    explicit KonsoleStrategy(TerminalTools tools);

    std::vector<std::string> bundleIDs() const override { return {"org.kde.konsole"}; }
    void focus(const Session& session, const RunningApp& app, QObject* context, Done done) override;

    // Where konsole's tab of the session is: its service, window path and session number.
    struct Tab
    {
        std::string service;
        std::string window;
        int session = 0;

        bool operator==(const Tab&) const = default;
    };
    // None unless all three variables are there and well-formed.
    static std::optional<Tab> tab(const Session& session);

  private:
    TerminalTools m_tools;
};

} // namespace velquist
