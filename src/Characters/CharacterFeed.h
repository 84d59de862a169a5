#pragma once

namespace velquist {

class CharacterLayer;
class SessionStore;

// Hands a character layer the counts of the displayed sessions at each change of the store, and
// the store's alerts; the layer itself knows nothing of the store, which must outlive it.
namespace CharacterFeed {

void follow(SessionStore& store, CharacterLayer& layer);

} // namespace CharacterFeed
} // namespace velquist
