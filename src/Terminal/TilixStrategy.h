#pragma once

#include "Terminal/TerminalFocusStrategy.h"

namespace velquist {

// tilix: each terminal has an id its shell inherits ("TILIX_ID"), and the application's action
// "activate-terminal" on the session bus selects that terminal's session and presents its window.
class TilixStrategy final : public TerminalFocusStrategy
{
  public:
    explicit TilixStrategy(TerminalTools tools);

    std::vector<std::string> bundleIDs() const override { return {"com.gexperts.Tilix"}; }
    void focus(const Session& session, const RunningApp& app, QObject* context, Done done) override;

    // The terminal's id when it is one tilix makes ("0fb96138-43d2-..."), else none.
    static std::optional<std::string> terminalId(const std::string& text);

  private:
    TerminalTools m_tools;
};

} // namespace velquist
