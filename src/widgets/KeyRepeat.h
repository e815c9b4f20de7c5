#pragma once

namespace juce
{
class Component;
}

namespace KeyRepeat
{
/** Asks the window system to report a held key's auto-repeat as further presses only, with
    no release between them, so a held letter key stays one note. On X11 the server otherwise
    sends a release and a press for every repeat, which the framework tells apart from a real
    release only when both arrive together. Once per process; elsewhere it does nothing.
    Message thread. True when the window system agreed. */
bool reportRepeatsAsPressesOnly();

/** The framework's loop wakes when its connection to the X server has something to read. Its
    paint bookkeeping reads that connection as well, and an event it reads ahead (a key's
    release) then waits in the X library's queue while the connection looks idle, until the
    server happens to send something else: the note of that key would sound on. When events
    wait there, this has the server send the component's window one empty message of its own,
    so the loop wakes and takes them all in order. Cheap: it looks at a count and sends
    nothing while the queue is empty. Message thread. True when events were waiting;
    elsewhere it does nothing. */
bool wakeForWaitingEvents (juce::Component& shown);
} // namespace KeyRepeat
