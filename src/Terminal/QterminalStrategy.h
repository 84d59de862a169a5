#pragma once

#include "Terminal/TerminalFocusStrategy.h"

#include <memory>

namespace velquist {

class QterminalTabs;

// qterminal: through the accessibility tree where Qt shows it there (assistive technology on),
// otherwise through what its process tells on the session bus and the key it binds to the next
// tab (`QterminalTabs`).
class QterminalStrategy final : public TerminalFocusStrategy
{
  public:
    explicit QterminalStrategy(TerminalTools tools);
    ~QterminalStrategy() override;

    std::vector<std::string> bundleIDs() const override { return {"qterminal"}; }
    void focus(const Session& session, const RunningApp& app, QObject* context, Done done) override;

  private:
    TerminalTools m_tools;
    std::shared_ptr<QterminalTabs> m_tabs;
};

} // namespace velquist
