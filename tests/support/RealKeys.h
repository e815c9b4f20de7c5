#pragma once

// Keys pressed on the X server itself (the XTest extension), so that they travel the whole
// road a user's key does: the server's auto-repeat, the window system layer, the focused
// component. The libraries are loaded at run time; without them nothing is pressed.

namespace RealKeys
{
/** True when the X server can be given key presses. */
bool available();

/** Presses (down true) or lets go of the key of a keysym name such as "z". False when it
    could not be sent. */
bool key (const char* keysymName, bool down);

/** Waits until the server has carried out every key sent so far, so the events they cause are
    on their way to the windows. */
bool settle();

/** Reads what the server has sent the framework's own connection into the X library's queue
    without handing it to the framework, as the framework's paint bookkeeping does between two
    turns of its loop: the connection then looks idle though events wait. Message thread. */
void readTheFrameworksConnection();
} // namespace RealKeys
