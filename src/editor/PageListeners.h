#pragma once

#include <cstdint>

// The interfaces through which the channel program page, the setup page and the MIDI setup
// window call the main component directly instead of broadcasting. The pages keep their
// listeners in a locked list and call them on the message thread.

/** Hears the program chooser's words of a channel program page (UiEventWord). */
class PrgSelListener
{
public:
    virtual ~PrgSelListener() = default;
    virtual void prgSelEvent (uint64_t word) = 0;
};

/** Hears the setup list's words of the setup page (UiEventWord). */
class StpSelListener
{
public:
    virtual ~StpSelListener() = default;
    virtual void stpSelEvent (uint64_t word) = 0;
};

/** Hears the MIDI setup window's switches, port choices and buttons: a code and a value
    (the switch state, or the chosen row of a port list). */
class MIDI_SetupListener
{
public:
    virtual ~MIDI_SetupListener() = default;
    virtual void midiSetupChanged (int code, int value) = 0;
};
