/*
 * Builds a card's right-click menu whose items each add a prefix hide rule through `actions`. The
 * folder item is always there; the prompt item only when a seed can be taken from the first
 * prompt.
 */
#include "UI/SilenceMenu.h"

#include "Actions/CardActions.h"
#include "Core/SessionCardText.h"
#include "UI/Kit/MenuStyle.h"

#include <QMenu>

namespace velquist::SilenceMenu {

QMenu* make(const Session& session, CardActions& actions, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    MenuStyle::apply(*menu);
    const auto hideStartingWith = [&actions](SilenceRule::Field field, std::string pattern) {
        // The pattern is moved into each item's closure, so every item holds its own copy;
        // `actions` is held by reference.
        return [&actions, field, pattern = std::move(pattern)] { actions.hideStartingWith(field, pattern); };
    };
    // Passing the menu as context ties each item's connection to the menu's lifetime.
    menu->addAction(QStringLiteral("Hide sessions in this folder"), menu,
                    hideStartingWith(SilenceRule::Field::directory, session.cwd));
    if (const auto seed = SessionCardText::promptSeed(session.firstPrompt))
        menu->addAction(SessionCardText::promptMenuTitle(*seed), menu,
                        hideStartingWith(SilenceRule::Field::prompt, *seed));
    return menu;
}

} // namespace velquist::SilenceMenu
