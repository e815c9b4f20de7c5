#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** What a message (or a block that leaves as one) is to the send queue: which of the things
    the instrument holds it sets (its key), which channels it acts on, and its class, which the
    one rule of the queue reads (SendRule::blocks).

    Keys are what the instrument holds, not the plug-in's rows: a channel's controller (the
    mixer Pan row's block and the controller 10 row set one thing, the channel's pan), a
    channel's pitch bend, its channel pressure, its program with its bank, a parameter address
    of a channel (an address sequence: controllers 110-114 and the value on 118-119), an
    address of the whole instrument (the playing mode is one), the setup (multi select).
    A whole (N)RPN group (its two numbers and data entry 6, 38 or both) keys on its parameter,
    a data entry sent alone on its channel's lone data.
    Notes, the pedals' neighbours that act on notes, the (N)RPN numbers and steps and the bank
    controllers, the channel-mode controllers and system-exclusive dumps have no key: they are
    never replaced.
    A part of an address sent alone (controller 110-114, 118 or 119) keys on its controller but
    acts on every channel (a lone 119 commits again whatever address its channel's latches
    name, the playing mode on the first channel); the first after a sequence leaves with that
    channel's latched address sent again, and that one is never replaced. */
namespace SendRule
{
enum class Class : juce::uint8
{
    note,        // note on and off, key pressure
    hold,        // pedals and switches 64-69: act on the notes that sound
    program,     // a program change, the maker's channel program, bank select 0 and 32
    group,       // the (N)RPN numbers and data entries: mean something only together
    channelMode, // controllers 120-127: act on other controllers and on the notes
    continuous,  // every other controller, pitch bend, channel pressure
    address,     // a parameter address of a channel
    parameter,   // a whole (N)RPN group: both numbers and data entry 6, 38 or both, one parameter of a
                 // channel, which it leaves selected
    loneData,    // data entry 6, 38 or both sent alone: sets whatever parameter its channel last selected
    global,      // acts on every channel: maker messages, addresses of the whole instrument, a
                 // part of an address sent alone
    transport,   // start, continue, stop, song position: keep their order, change no value
    request,     // asks the instrument for something and changes nothing it holds
    timing       // clock ticks: leave at their own time, outside the queue's order
};

static constexpr juce::uint16 everyChannel = 0xFFFF;

struct Item
{
    juce::uint64 key = 0; // 0: none, never replaced
    juce::uint16 channels = 0;
    Class kind = Class::global;
};

/** One complete MIDI message. */
Item classify (const juce::uint8* data, int size) noexcept;
/** A block that leaves as one: a parameter address sequence (with the pan's controller 10
    before it), or a single message. Any other block has no key of its own and acts as its
    messages do together; the queue splits such blocks into their messages. */
Item classify (const juce::MidiBuffer& block) noexcept;
/** What leaves in place of a waiting value that gives way to a later one of its key: the later
    one, except for the data of one (N)RPN parameter (or a channel's lone data entries), where a
    data entry the waiting value set and the later does not (one half of a 14-bit value) goes
    along, data entry 6 ahead of 38: the instrument ends on both halves as the host set them,
    also one that clears the fine half at a new coarse half. */
std::vector<juce::uint8> valueInPlaceOf (const Item& item, const std::vector<juce::uint8>& waiting,
                                         const std::vector<juce::uint8>& later);
/** True when the block is one item (a single message or an address sequence). */
bool isOneItem (const juce::MidiBuffer& block) noexcept;

/** Bank select (0, 32) and the (N)RPN numbers and data entries (98-101, 6, 38, 96, 97). */
bool isGroupController (int controller) noexcept;
/** The controllers of a parameter address sequence: the address on 110-114, the value's
    halves on 118 and 119. */
bool isAddressPart (int controller) noexcept;

/** The rule, written once. A value waiting for the cable may give way to a later value of its
    key (the later one takes its place, the waiting one is never sent) only when every message
    between them commutes with it: when this returns false for each of them. A message between
    them that gives way itself (to a later value of its own key) no longer stands between them.

    A message of other channels commutes. On the waiting value's channels every other key
    commutes, except notes, pedals and switches, programs and bank select, (N)RPN groups, the
    channel-mode controllers and messages for every channel: those never let a value pass.
    A message for every channel (the playing mode, a setup) sets what every channel holds, so
    no value of any channel lets one of those pass either; nor does a controller or a parameter
    address let its channel's program pass, which brings the channel's level, pan and addresses.
    A whole (N)RPN group carries its own numbers, so it commutes with values and with whole
    groups of other parameters of its channel: the one that gives way sets its parameter again
    in the later one's place, and the parameter left selected is still the last group's. A data
    entry sent alone sets whatever its channel last selected, which a group that gave way may
    have set: no lone data entry lets a group of its channel pass, and no group a lone data
    entry. The (N)RPN numbers sent alone and the steps (96, 97) let nothing of the channel pass.
    A pedal's or switch's lift has no key: it acts on every note released while the pedal was
    down, and no later value can stand in for it.
    Transport messages, requests and clock ticks commute with every value.

    While notes lag (they wait behind more than lagSeconds of cable), a continuous value, a
    whole (N)RPN group or a lone data entry may also give way across the notes of its channel,
    so that the notes catch up: the instrument still ends on the last value, but a note may meet
    a later value than the host gave it. */
bool blocks (const Item& between, const Item& waiting, bool notesLag) noexcept;

/** The same rule for a class against a class, for a queue that keeps per channel where the
    last message of each class waits. */
bool classBlocks (Class between, Class waiting, bool notesLag) noexcept;

/** Seconds of cable that notes may wait behind before continuous values give way across them. */
static constexpr double lagSeconds = 0.15;

/** A pedal or switch that is down after this message, for a close to release. */
bool isHoldController (int controller) noexcept;

/** Whether a later item sets again what a held one (held back, never queued) set: its key, or,
    for a channel's program held back, a program of that channel by either road (the maker's
    channel program or the host's program change, which wait apart in the queue). */
bool setsAgainWhatIsHeld (const Item& later, const Item& held) noexcept;
} // namespace SendRule
