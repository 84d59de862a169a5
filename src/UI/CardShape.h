#pragma once

#include "Core/SessionCard.h"

#include <QString>
#include <cstddef>
#include <string>

namespace velquist {

// What a card's height depends on: two cards of one shape lay out to the same height at any width,
// so a card's height can be known without a row of its own.
struct CardShape
{
    using Content = SessionCardText::Content;

    bool demo = false;
    bool shield = false;
    bool detectedPill = false;
    bool appPill = false;
    bool context = false;
    std::size_t subagentLines = 0;
    // While the session asks for the user its status text wraps in full.
    bool attention = false;
    QString attentionText;
    Content content = Content::none;
    // What the content below the status line is built from.
    SessionStatus request;
    std::string cwd;

    bool operator==(const CardShape&) const = default;

    static CardShape of(const SessionCard& card);
};

} // namespace velquist
