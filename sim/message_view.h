// The message view of a reception window as the user moves it: scrolled a
// page at a time or to a scroll-bar value, left where it is when a message
// arrives while it is scrolled up, and older messages loaded a page at a time
// once it reaches the top. docs/scene.md, "Long conversations".
#pragma once

#include <cstdint>

#include "world.h"

namespace dunlin::sim {

// Moves the open conversation's view by whole pages: up (towards older
// messages) for positive `pages`, clamped at both ends.
void scrollByPages(World& w, std::uint32_t windowId, int pages);

// Moves it to a scroll-bar value: 0 the top of what is loaded, 1 the bottom.
void scrollToValue(World& w, std::uint32_t windowId, double value);

// Adds a message to a conversation of the window. A view scrolled up stays
// where it is (its offset from the bottom grows by the new row); at the
// bottom it follows. A full conversation drops its oldest message.
void appendMessage(World& w, std::uint32_t windowId, Conversation& c, Message m);

// Starts loading older messages wherever an open conversation's view is at
// the top with messages still to load, and marks the conversations whose
// page is on its way. Called after every change the app handles.
void followHistory(World& w);

}  // namespace dunlin::sim
