/*
 * Builds the answer form and holds its picks: for each question a block with an optional section
 * label, up to kMaxOptions option rows and a note counting the rest, then a Submit pair (unless
 * answersAtOnce) and Jump. m_selections holds one set of picked option indices per question, and
 * m_options holds that question's rows at the same index. select changes a set, then refresh
 * mirrors every set onto the rows and swaps the Submit pair. submit passes the sets through
 * answerLists and hands the result to m_send only when each question has a pick.
 */
#include "UI/QuestionForm.h"

#include "Core/DisplayText.h"
#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/OptionRowButton.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/PrimaryCapsule.h"
#include "UI/Kit/SecondaryCapsule.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velquist {

namespace {

// Caps handed to DisplayText::clean for option labels, option details and section labels.
constexpr std::size_t kLabelCharacters = 300;
constexpr std::size_t kDetailCharacters = 600;
constexpr std::size_t kSectionCharacters = 200;

} // namespace

// For example, 1 gives "1 more option in the terminal: Jump to see it", and 3 gives "3 more
// options … see them".
QString QuestionForm::moreOptionsText(std::size_t hidden)
{
    return QStringLiteral("%1 more %2 in the terminal: Jump to see %3")
        .arg(hidden)
        .arg(hidden == 1 ? QStringLiteral("option") : QStringLiteral("options"))
        .arg(hidden == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

// The note is parented to the form, so Qt deletes it with the form; plain text keeps the count
// from being read as markup.
QLabel* QuestionForm::moreOptionsNote(std::size_t hidden)
{
    auto* note = new QLabel(moreOptionsText(hidden), this);
    note->setTextFormat(Qt::PlainText);
    note->setFont(AuroraStyle::font(10.5));
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, Palette::secondary());
    note->setPalette(palette);
    note->setContentsMargins(3, 4, 3, 0);
    return note;
}

QuestionForm::QuestionForm(const AgentInquiry& inquiry, const QColor& signal, Send send, Jump jump,
                           QWidget* parent)
    : QWidget(parent), m_inquiry(inquiry), m_send(std::move(send)), m_selections(inquiry.questions.size())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (std::size_t q = 0; q < m_inquiry.questions.size(); ++q) {
        const AgentQuestion& question = m_inquiry.questions[q];
        auto* block = new QVBoxLayout;
        block->setSpacing(0); // option rows keep the 5 pt between them as room for their glow
        if (const auto label = sectionLabel(m_inquiry, q)) {
            auto* section = new QLabel(this);
            section->setTextFormat(Qt::PlainText);
            section->setText(DisplayText::clean(*label, kSectionCharacters).toUpper());
            QFont font = AuroraStyle::font(9, QFont::DemiBold);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
            section->setFont(font);
            section->setWordWrap(true);
            QPalette palette = section->palette();
            palette.setColor(QPalette::WindowText, Palette::sectionLabel());
            section->setPalette(palette);
            section->setContentsMargins(3, 0, 3, 3);
            block->addWidget(section);
        }
        std::vector<OptionRowButton*> buttons;
        // Only the first kMaxOptions options get rows; o is both the row's index and the option's
        // index, and the row shows o + 1. With 6 options there are 4 rows and a note for 2.
        const int count = std::min<int>(kMaxOptions, int(question.options.size()));
        for (int o = 0; o < count; ++o) {
            const QuestionOption& option = question.options[std::size_t(o)];
            auto* button = new OptionRowButton(
                o + 1, DisplayText::clean(option.label, kLabelCharacters),
                option.detail ? DisplayText::clean(*option.detail, kDetailCharacters) : QString(),
                option.detail.has_value(), question.multiSelect, this);
            button->setSignal(signal);
            const bool multi = question.multiSelect;
            // q, o and multi are captured by value, so each row reports its own question and
            // option.
            connect(button, &QAbstractButton::clicked, this,
                    [this, q, o, multi] { select(int(q), o, multi); });
            block->addWidget(button);
            buttons.push_back(button);
        }
        // Pushed even for a question without options, so m_options stays aligned by question index
        // with m_selections.
        m_options.push_back(std::move(buttons));
        if (question.options.size() > std::size_t(count))
            block->addWidget(moreOptionsNote(question.options.size() - std::size_t(count)));
        layout->addLayout(block);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(7);
    buttons->setContentsMargins(0, 0, 0, 0);
    // A lone single-choice question gets no Submit: m_submit stays null, which setSignal, refresh
    // and submitButton each test.
    if (!answersAtOnce()) {
        m_submit =
            new PrimaryCapsule(QStringLiteral("Submit"), QStringLiteral("paperplane.fill"), signal, this);
        // Two Submit widgets, of which refresh shows exactly one: the primary one once every
        // question has a pick, this one otherwise. Only the primary is connected to submit.
        m_submitDisabled =
            new SecondaryCapsule(QStringLiteral("Submit"), QStringLiteral("paperplane.fill"), false, this);
        connect(m_submit, &QAbstractButton::clicked, this, &QuestionForm::submit);
        buttons->addWidget(m_submit);
        buttons->addWidget(m_submitDisabled);
    }
    m_jump =
        new SecondaryCapsule(QStringLiteral("Jump"), QStringLiteral("arrow.right.circle.fill"), true, this);
    // Unlike the card's own Jump, this one leaves the session unread.
    connect(m_jump, &QAbstractButton::clicked, this, [jump = std::move(jump)] {
        // An empty Jump callback makes the button do nothing.
        if (jump)
            jump();
    });
    buttons->addWidget(m_jump);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // Sets the first state: with no picks, every row unselected and the disabled Submit shown.
    refresh();
}

void QuestionForm::setSignal(const QColor& signal)
{
    for (const auto& row : m_options)
        for (OptionRowButton* button : row)
            button->setSignal(signal);
    if (m_submit)
        m_submit->setSignal(signal);
}

bool QuestionForm::answersAtOnce() const
{
    return m_inquiry.questions.size() == 1 && !m_inquiry.questions.front().multiSelect;
}

std::optional<std::string> QuestionForm::sectionLabel(const AgentInquiry& inquiry, std::size_t questionIndex)
{
    if (questionIndex >= inquiry.questions.size())
        return std::nullopt;
    const AgentQuestion& question = inquiry.questions[questionIndex];
    // An empty header counts as none and falls through to the question text.
    if (question.header && !question.header->empty())
        return question.header;
    // A lone question without a header gets no label, since the card already shows its text.
    if (inquiry.questions.size() >= 2)
        return question.question;
    return std::nullopt;
}

std::optional<std::vector<std::vector<int>>>
QuestionForm::answerLists(const std::vector<std::set<int>>& selections)
{
    std::vector<std::vector<int>> lists;
    // With no questions the result is an empty list rather than none.
    for (const std::set<int>& picks : selections) {
        if (picks.empty())
            return std::nullopt;
        // std::set is ordered, so each list comes out ascending, e.g. picks {3, 0} give [0, 3].
        lists.emplace_back(picks.begin(), picks.end());
    }
    return lists;
}

void QuestionForm::select(int questionIndex, int optionIndex, bool multiSelect)
{
    // The option index is not range-checked here; refresh only lights rows that exist.
    if (questionIndex < 0 || std::size_t(questionIndex) >= m_selections.size())
        return;
    std::set<int>& picks = m_selections[std::size_t(questionIndex)];
    if (multiSelect) {
        // erase returns how many it removed; 0 means the option was not picked, so the click adds
        // it.
        if (!picks.erase(optionIndex))
            picks.insert(optionIndex);
    } else {
        picks = {optionIndex};
    }
    refresh();
    // Refresh comes first, so the clicked row shows as picked even though the answer goes out at
    // once.
    if (answersAtOnce())
        submit();
}

void QuestionForm::submit()
{
    const auto lists = answerLists(m_selections);
    // Nothing is sent while any question lacks a pick, or when no send callback was given.
    if (!lists || !m_send)
        return;
    m_send(ControlAction::answer(*lists));
}

void QuestionForm::refresh()
{
    for (std::size_t q = 0; q < m_options.size(); ++q)
        for (std::size_t o = 0; o < m_options[q].size(); ++o)
            m_options[q][o]->setSelected(m_selections[q].contains(int(o)));
    if (m_submit) {
        const bool ready = answerLists(m_selections).has_value();
        m_submit->setVisible(ready);
        m_submitDisabled->setVisible(!ready);
    }
}

OptionRowButton* QuestionForm::optionButton(int questionIndex, int optionIndex) const
{
    if (questionIndex < 0 || std::size_t(questionIndex) >= m_options.size())
        return nullptr;
    const auto& row = m_options[std::size_t(questionIndex)];
    if (optionIndex < 0 || std::size_t(optionIndex) >= row.size())
        return nullptr;
    return row[std::size_t(optionIndex)];
}

QAbstractButton* QuestionForm::submitButton() const
{
    if (!m_submit)
        return nullptr;
    // Same test as refresh, so this is the Submit widget refresh left visible.
    return answerLists(m_selections) ? static_cast<QAbstractButton*>(m_submit) : m_submitDisabled;
}

QAbstractButton* QuestionForm::jumpButton() const
{
    return m_jump;
}

} // namespace velquist
