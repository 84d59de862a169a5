#pragma once

#include "Terminal/TerminalFocusStrategy.h"

#include <chrono>

namespace velquist {

// kitty's remote control at the session's "KITTY_LISTEN_ON", spoken on its socket (else through
// `kitten @` or `kitty @`, for a kitty that wants its commands encrypted): focus the kitty window by
// its id ("KITTY_WINDOW_ID"), else by the owner pid, else by the folder.
class KittyStrategy final : public TerminalFocusStrategy
{
  public:
    // How long one remote-control command may take on an idle machine (stretched with the load);
    // kitty's own start-up is most of it.
    static constexpr std::chrono::milliseconds commandTimeout{5000};
    // How long kitty may take to answer one command on its socket on an idle machine (stretched
    // with the load). It answers within milliseconds; a jump reaches its tab within this.
    static constexpr std::chrono::milliseconds socketTimeout{250};

    explicit KittyStrategy(TerminalTools tools);

    std::vector<std::string> bundleIDs() const override { return {"net.kovidgoyal.kitty"}; }
    void focus(const Session& session, const RunningApp& app, QObject* context, Done done) override;

    // The `--match` values to try, in order.
    static std::vector<std::string> matches(const Session& session);
    // `text` as a regular expression that matches exactly it.
    static std::string anchoredPattern(const std::string& text);

  private:
    TerminalTools m_tools;
};

} // namespace velquist
