#pragma once

#include "Core/AgentInquiry.h"
#include "Shared/AgentKind.h"

#include <string>

namespace velquist {

// What an agent's own dialogs take from the panel, as read in the agents' shipped code: which
// answers a hook reply carries to them and which the user must give in the agent's terminal.
namespace AgentDialogs {

// A plan approved from the panel reaches the agent. When not (Gemini CLI asks again, Qwen Code
// ignores a hook's allow in plan mode), the request is handed back so the agent's own dialog
// takes the approval; a request for changes still goes from the panel, as a denial with its text.
bool approvesPlans(AgentKind agent);
// After an Allow from the panel the agent still asks in its own terminal (Gemini CLI reads only
// a hook's denials and "ask"); the agent's catalog row says so.
bool asksAgainAfterAllow(AgentKind agent);
// Whether "Allow for this session" spares the user anything: the agent takes the panel's allows,
// so the grant answers its later requests. Where the agent asks again after every allow, the grant
// would only take the panel out of the loop while the terminal still asks.
bool keepsSessionGrant(AgentKind agent);
// What the card says while the agent asks once more after an Allow: "Gemini asks once more in its
// terminal".
std::string asksAgainNote(AgentKind agent);
// Said while a request handed back waits in the agent's terminal.
inline constexpr std::string_view kAnswerInTerminal = "Answer in the terminal";
// Whether a card that cannot answer shows the questions themselves, to be answered in the
// terminal: real questions, not one line saying that the agent waits.
bool showsQuestions(const AgentInquiry& inquiry);

} // namespace AgentDialogs

} // namespace velquist
