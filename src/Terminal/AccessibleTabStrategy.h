#pragma once

#include "Terminal/TerminalFocusStrategy.h"

namespace velquist {

// The terminals whose tabs only the accessibility tree shows (`TerminalCatalog::tabsInAccessibilityTree`):
// the session's tab is found by a title marker written to its terminal device, selected in its
// tab list (or pressed, where the toolkit's tabs take only that), and its window brought forward
// (`AccessibleTabs`). A window of one tab is found alike, so two windows of one program are told
// apart. Where the terminal is not on the tree (none at all; Qt's only while the desktop says
// assistive technology is on) it cannot choose, and the jump says so.
class AccessibleTabStrategy final : public TerminalFocusStrategy
{
  public:
    explicit AccessibleTabStrategy(TerminalTools tools);

    std::vector<std::string> bundleIDs() const override;
    void focus(const Session& session, const RunningApp& app, QObject* context, Done done) override;

  private:
    TerminalTools m_tools;
};

} // namespace velquist
