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
} // namespace RealKeys
