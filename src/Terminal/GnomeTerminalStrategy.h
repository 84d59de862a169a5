#pragma once

#include "Terminal/AccessibleTabStrategy.h"
#include "Terminal/TerminalFocusStrategy.h"

namespace velquist {

// gnome-terminal: the tab is the session's screen ("GNOME_TERMINAL_SCREEN", an object of the
// terminal server "GNOME_TERMINAL_SERVICE"), and the server's search provider selects a screen's
// tab and presents its window. The server exports that provider only where the user's settings
// turn the desktop's search integration on ("shell-integration-enabled", read as the server
// starts; Debian 12 ships it off, Debian 13 on); elsewhere nothing it exports tells which window
// and tab hold a screen (its screens carry no properties, its windows export their actions but no
// menus). There the tab is found and chosen through the accessibility tree, as for the terminals
// that have only that (`AccessibleTabs`); where that fails too, the remedy is the setting.
class GnomeTerminalStrategy final : public TerminalFocusStrategy
{
  public:
    explicit GnomeTerminalStrategy(TerminalTools tools);

    std::vector<std::string> bundleIDs() const override { return {"org.gnome.Terminal"}; }
    void focus(const Session& session, const RunningApp& app, QObject* context, Done done) override;
    std::optional<JumpNote> remedy() const override { return m_remedy; }

    // The screen's id as the search provider names it ("2ce6cfcd-44f7-..."), from the screen's
    // object path ("/org/gnome/Terminal/screen/2ce6cfcd_44f7_..."); none for another path.
    static std::optional<std::string> screenId(const std::string& screenPath);

  private:
    // The tab through the accessibility tree, where no search provider chose it; where that fails
    // too, `remedy` is what would let it.
    void throughTree(const Session& session, const RunningApp& app, QObject* context, Done done,
                     std::optional<JumpNote> remedy);

    TerminalTools m_tools;
    AccessibleTabStrategy m_tree;
    // Set by the last `focus` that found the screen but no search provider.
    std::optional<JumpNote> m_remedy;
};

} // namespace velquist
