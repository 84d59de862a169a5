/*
 * Folds transcript items into a running snapshot. Each kind of item overwrites its latest value:
 * text, activity, context tokens and model, limit, or title. Tool results are counted against a
 * bounded list of open tool calls instead, pairing each answered id with the name of the call that
 * issued it.
 */
#include "Ingestion/TranscriptSnapshot.h"

#include "Shared/Overloaded.h"

#include <algorithm>

namespace velquist {

// One result line counts once, for every tool it answers whose call was seen.
void TranscriptSnapshot::countToolResult(const TranscriptItem::ToolResult& result)
{
    // The total counts result lines, not ids: a line answering two calls adds 1 here and 1 under
    // each call's name.
    ++toolResultCount;
    bool attributed = false;
    for (const auto& id : result.toolUseIDs) {
        const auto call = std::find_if(openToolUses.begin(), openToolUses.end(),
                                       [&](const auto& open) { return open.first == id; });
        // Ids whose call was never seen, was already answered, or was pushed out of the bounded
        // list are skipped.
        if (call == openToolUses.end())
            continue;
        ++toolResultsByName[call->second];
        // Erasing the call means a second result for the same id is not credited again.
        openToolUses.erase(call);
        attributed = true;
    }
    if (!attributed)
        ++unattributedToolResults;
}

void TranscriptSnapshot::resetToolResults()
{
    toolResultCount = 0;
    toolResultsByName.clear();
    unattributedToolResults = 0;
    // Open calls are cleared as well, so a result in a new file cannot be credited to a call from
    // the old one.
    openToolUses.clear();
}

void TranscriptSnapshot::apply(const TranscriptItem& item)
{
    std::visit(Overloaded{
                   [this](const TranscriptItem::AssistantText& text) { lastAssistantText = text.text; },
                   [this](const TranscriptItem::AssistantToolUse& use) {
                       lastToolActivity = use.activity;
                       // A call without an id still sets the activity but is never tracked, so its
                       // result can only count as unattributed.
                       if (use.id.empty())
                           return;
                       openToolUses.emplace_back(use.id, use.name);
                       // Once more than kMaxOpenToolUses calls are open, the oldest is dropped, so
                       // unanswered calls cannot grow the list without bound.
                       if (openToolUses.size() > kMaxOpenToolUses)
                           openToolUses.erase(openToolUses.begin());
                   },
                   [this](const TranscriptItem::Usage& usage) {
                       contextTokens = usage.tokens;
                       contextModel = usage.model;
                   },
                   [this](const TranscriptItem::ContextWindow& window) { contextLimit = window.size; },
                   [this](const TranscriptItem::Title& title) { aiTitle = title.text; },
                   [this](const TranscriptItem::ToolResult& result) { countToolResult(result); },
               },
               item.value);
}

} // namespace velquist
