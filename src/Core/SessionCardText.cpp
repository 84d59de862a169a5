/*
 * Turns one session's fields into what its card shows: a folder title, a status line with its
 * tone, the kind of control below it, a prompt seed for the silence menu with that menu's title,
 * and the note after a jump that fell short. Each function works from its arguments alone.
 * Character counts are grapheme clusters, found by firstCharacters, so a cut never parts a base
 * letter from the marks that follow it.
 */
#include "Core/SessionCardText.h"

#include "Core/DisplayText.h"
#include "Core/ToolText.h"

#include <QTextBoundaryFinder>
#include <string_view>

namespace velquist::SessionCardText {

namespace {

// Bound handed to DisplayText::clean for the folder title.
constexpr std::size_t kTitleCharacters = 120;
// A prompt seed keeps at most this many characters after trimming.
constexpr std::size_t kSeedCharacters = 60;
// The silence menu shows at most this many characters of a seed, then an ellipsis.
constexpr std::size_t kSeedTitleCharacters = 32;

bool isBlankOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The first `count` characters (grapheme clusters) of `text`.
QString firstCharacters(const QString& text, std::size_t count, bool* cut = nullptr)
{
    // Each step to the next grapheme boundary adds one character, and `end` keeps the last
    // boundary reached, so a count of 0 gives an empty string. Example: "e" plus a combining
    // accent, then "x", with count 1 stops at boundary 2 and keeps the accented e whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::size_t seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        // A negative value means there are no boundaries left: the text had fewer than `count`
        // characters and is returned whole.
        if (next < 0)
            break;
        end = next;
        ++seen;
    }
    // True only when something follows the kept characters, so a text of exactly `count`
    // characters is not cut.
    if (cut)
        *cut = end < text.size();
    return text.left(end);
}

} // namespace

QString title(const std::string& cwd)
{
    // Only a cwd of exactly "unknown" gets the fixed title. Any other value is reduced to its file
    // name.
    if (cwd == "unknown")
        return QStringLiteral("No folder");
    return DisplayText::clean(ToolText::fileName(cwd), kTitleCharacters);
}

StatusLine statusLine(const SessionStatus& status)
{
    // The kinds are tried in this order, and any status that is none of the five tested shows as
    // Ended.
    if (const auto* working = status.as<SessionStatus::Working>())
        return {working->activity ? QString::fromStdString(*working->activity)
                                  : QStringLiteral("Working\u2026"),
                Tone::quiet};
    if (const auto* permission = status.as<SessionStatus::NeedsPermission>())
        return {QString::fromStdString(permission->request.summary), Tone::permission};
    if (const auto* waiting = status.as<SessionStatus::WaitingForInput>()) {
        // An inquiry with no questions gets generic text. Otherwise only the first question is
        // shown, however many there are.
        if (waiting->inquiry.questions.empty())
            return {QStringLiteral("Waiting for your input"), Tone::waiting};
        return {QString::fromStdString(waiting->inquiry.questions.front().question), Tone::waiting};
    }
    if (const auto* done = status.as<SessionStatus::Done>())
        return {done->summary ? QString::fromStdString(*done->summary) : QStringLiteral("Done"), Tone::quiet};
    if (status.is<SessionStatus::Idle>())
        return {QStringLiteral("Idle"), Tone::quiet};
    return {QStringLiteral("Ended"), Tone::quiet};
}

Content contentFor(const Session& session)
{
    const SessionStatus& status = session.status;
    if (const auto* permission = status.as<SessionStatus::NeedsPermission>()) {
        // A permission request whose tool detail is a plan gets the plan controls. A request with
        // no tool, or with any other tool, gets the plain permission controls.
        if (permission->request.tool && permission->request.tool->as<ToolDetail::Plan>())
            return Content::plan;
        return Content::permission;
    }
    if (const auto* waiting = status.as<SessionStatus::WaitingForInput>()) {
        const AgentInquiry& inquiry = waiting->inquiry;
        // The inline form needs three things: at least one question, an answerable inquiry and a
        // session able to answer. If any is missing, the card only offers a jump to the session.
        if (!inquiry.questions.empty() && inquiry.isAnswerable() && session.capabilities().canAnswer)
            return Content::questionForm;
        return Content::jumpToAnswer;
    }
    // A finished session offers mark-as-read until doneSeenAt is set; after that it offers
    // nothing.
    if (status.is<SessionStatus::Done>() && !session.doneSeenAt)
        return Content::markRead;
    return Content::none;
}

std::optional<std::string> promptSeed(const std::optional<std::string>& firstPrompt)
{
    if (!firstPrompt)
        return std::nullopt;
    // The first line that is not empty (a line of blanks counts as a line).
    std::string_view first;
    // Example: "\n\n  hi\nmore" skips two empty pieces and keeps "  hi". A piece of only spaces
    // stops the search here and is trimmed to nothing below, so it gives none instead of moving on
    // to a later line.
    std::string_view rest = *firstPrompt;
    while (!rest.empty()) {
        const std::size_t feed = rest.find('\n');
        const std::string_view piece = rest.substr(0, feed);
        if (!piece.empty()) {
            first = piece;
            break;
        }
        // The last piece has no line feed after it. If that piece is empty too, `first` stays
        // empty.
        if (feed == std::string_view::npos)
            break;
        rest.remove_prefix(feed + 1);
    }
    // Trimming compares single QChars, so only spaces and tabs go; other whitespace stays.
    QString line = QString::fromUtf8(first.data(), qsizetype(first.size()));
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlankOrTab(line[begin]))
        ++begin;
    while (end > begin && isBlankOrTab(line[end - 1]))
        --end;
    line = line.mid(begin, end - begin);
    if (line.isEmpty())
        return std::nullopt;
    // Example: "  abc\t" gives "abc". The bound applies after trimming, so leading blanks do not
    // use up characters.
    return firstCharacters(line, kSeedCharacters).toStdString();
}

QString promptMenuTitle(const std::string& seed)
{
    bool cut = false;
    // `cut` is set only when characters remain after the first 32 of the cleaned seed, and only
    // then is an ellipsis appended.
    QString shown =
        firstCharacters(DisplayText::clean(seed, kSeedCharacters + 1), kSeedTitleCharacters, &cut);
    if (cut)
        shown.append(QChar(0x2026));
    return QStringLiteral("Hide sessions starting with \u201C") + shown + QStringLiteral("\u201D");
}

QString jumpNoteText(JumpNote note)
{
    switch (note) {
    case JumpNote::terminalClosed:
        return QStringLiteral("Its terminal was closed");
    case JumpNote::noTerminal:
        return QStringLiteral("It runs in no terminal here");
    case JumpNote::tabNotChosen:
        return QStringLiteral("Its tab could not be chosen");
    case JumpNote::windowNotChosen:
        return QStringLiteral("Its window could not be chosen");
    case JumpNote::windowNotRaised:
        return QStringLiteral("Its window did not come to the front");
    case JumpNote::gnomeTerminalSearchOff:
        return QStringLiteral("Turn on gnome-terminal's search integration");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

} // namespace velquist::SessionCardText
