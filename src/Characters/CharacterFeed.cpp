#include "Characters/CharacterFeed.h"

#include "Characters/CharacterLayer.h"
#include "Core/SessionStore.h"

namespace velquist::CharacterFeed {

void follow(SessionStore& store, CharacterLayer& layer)
{
    // The store announces a change before it raises the alert the change called for, so the
    // layer holds the counts the alert was raised on.
    QObject::connect(&store, &SessionStore::sessionsChanged, &layer,
                     [&store, &layer] { layer.showSessions(store.displaySummary()); });
    QObject::connect(&store, &SessionStore::alertRaised, &layer,
                     [&store, &layer] { layer.handleAlert(store.alertRevision(), store.alertSignal()); });
}

} // namespace velquist::CharacterFeed
