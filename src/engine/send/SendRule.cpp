#include "engine/send/SendRule.h"

#include "objects/SysexPacking.h"

namespace SendRule
{
namespace
{
    // Keys: the kind of thing held in the top byte, where it is held below it.
    enum KeyKind : juce::uint64
    {
        controllerKey = 1,
        bendKey = 2,
        programKey = 3,
        pressureKey = 4,
        channelAddressKey = 5,
        instrumentAddressKey = 6,
        setupKey = 7,
        parameterGroupKey = 8,
        loneDataKey = 9,
        // The host's own program changes: its MIDI passes through as it was played, so a program
        // of the plug-in's own (which a choice on the panel may withdraw) never takes its place.
        hostProgramKey = 10
    };

    constexpr juce::uint64 keyOf (KeyKind kind, juce::uint64 where) noexcept
    {
        return (kind << 56) | (where & 0x00FFFFFFFFFFFFFFull);
    }

    constexpr juce::uint16 channelBit (int channel) noexcept
    {
        return (juce::uint16) (1u << (channel & 15));
    }

    Item controllerItem (int channel, int controller, int value) noexcept
    {
        const auto bit = channelBit (channel);
        if (controller == 0 || controller == 32)
            return { 0, bit, Class::program };
        // A data entry sent alone sets whatever parameter its channel last selected: a value of
        // that one thing, which a later lone data entry of the channel sets again unless a
        // selection (a group, a number, a reset) comes between. A step (96, 97) is no value.
        if (controller == 6 || controller == 38)
            return { keyOf (loneDataKey, (juce::uint64) channel), bit, Class::loneData };
        if (isGroupController (controller))
            return { 0, bit, Class::group };
        if (controller >= 120)
            return { 0, bit, Class::channelMode };
        // A part of a parameter address sent alone (a host's row of controller 110-114, 118 or
        // 119): the instrument latches it, and a 119 commits again whatever address the
        // channel's latches name, the playing mode among them (the whole instrument's addresses
        // go out on the first channel), which sets every channel afresh. What it acts on
        // depends on what went before: nothing of any channel passes it, and it gives way only
        // to a later value of its own controller with nothing at all between them.
        if (isAddressPart (controller))
            return { keyOf (controllerKey, ((juce::uint64) channel << 8) | (juce::uint64) controller), everyChannel,
                     Class::global };
        // A pedal's or switch's lift acts on every note released while it was down: no later
        // value, a press least of all, can stand in for it, so a lift has no key and never
        // gives way. (A press may give way to a later value: nothing but the lift could tell.)
        if (isHoldController (controller) && value < 64)
            return { 0, bit, Class::hold };
        const auto key = keyOf (controllerKey, ((juce::uint64) channel << 8) | (juce::uint64) controller);
        return { key, bit, isHoldController (controller) ? Class::hold : Class::continuous };
    }

    bool isMaker (const juce::uint8* d, int n) noexcept
    {
        return n >= 7 && d[0] == 0xF0 && d[1] == MakerSysex::makerId && d[2] == MakerSysex::familyCode &&
               d[3] == MakerSysex::memberCode && d[n - 1] == 0xF7;
    }

    Item sysexItem (const juce::uint8* d, int n) noexcept
    {
        // The universal identity request: F0 7E <device> 06 01 F7.
        if (n == 6 && d[1] == 0x7E && d[3] == 0x06 && d[4] == 0x01)
            return { 0, everyChannel, Class::request };
        if (! isMaker (d, n))
            return { 0, everyChannel, Class::global };
        switch (d[5])
        {
        case MakerSysex::ChannelProgram:
            if (n == 10)
                return { keyOf (programKey, d[6] & 15), channelBit (d[6]), Class::program };
            break;
        case MakerSysex::MultiSelect:
            return { keyOf (setupKey, 0), everyChannel, Class::global };
        case MakerSysex::ObjectTransfer:
        case MakerSysex::ObjectTransferB:
            // Reading an object, asking what one holds and the hand-shake of a transfer from the
            // instrument change nothing the instrument holds.
            if (d[6] == MakerSysex::ReadData || d[6] == MakerSysex::InfoRequest || d[6] == MakerSysex::Ack ||
                d[6] == MakerSysex::Nack)
                return { 0, everyChannel, Class::request };
            break;
        default:
            break;
        }
        return { 0, everyChannel, Class::global };
    }

    /** The key of a whole (N)RPN group on one channel (its two numbers, then data entry 6, 38
        or both), or of data entries sent alone (6, 38 or both, no numbers); 0 when the block is
        neither. The data entries of one parameter are one key with it: a value of 14 bits
        (6 and 38) is one value. */
    juce::uint64 parameterGroupOf (const juce::MidiBuffer& block, int& status) noexcept
    {
        const int count = block.getNumEvents();
        if (count < 1 || count > 4)
            return 0;
        int cc[4] {}, v[4] {}, n = 0;
        status = -1;
        for (const auto event : block)
        {
            const auto* d = event.data;
            if (event.numBytes != 3 || (d[0] & 0xF0) != 0xB0 || (status >= 0 && d[0] != status))
                return 0;
            status = d[0];
            cc[n] = d[1] & 0x7F;
            v[n++] = d[2] & 0x7F;
        }
        const bool nrpn = count >= 3 && cc[0] == 99 && cc[1] == 98;
        const bool rpn = count >= 3 && cc[0] == 101 && cc[1] == 100;
        const int first = nrpn || rpn ? 2 : 0;
        if (count - first < 1 || count - first > 2)
            return 0;
        for (int i = first; i < count; ++i)
            if ((cc[i] != 6 && cc[i] != 38) || (i > first && cc[i] == cc[first]))
                return 0;
        if (first == 0)
            return keyOf (loneDataKey, (juce::uint64) (status & 15));
        return keyOf (parameterGroupKey, ((juce::uint64) (status & 15) << 24) | ((juce::uint64) (rpn ? 1 : 0) << 23) |
                                             ((juce::uint64) v[0] << 16) | ((juce::uint64) v[1] << 8));
    }

    /** The address a sequence of controllers 110-114, 118, 119 on one channel sets, with the pan's
        controller 10 before it; -1 when the block is not such a sequence. */
    juce::int64 addressOf (const juce::MidiBuffer& block, int& status) noexcept
    {
        const int count = block.getNumEvents();
        if (count != 7 && count != 8)
            return -1;
        static constexpr int sequence[] = { 110, 111, 112, 113, 114, 118, 119 };
        int index = 0;
        status = -1;
        juce::int64 address = 0;
        for (const auto event : block)
        {
            const auto* d = event.data;
            if (event.numBytes != 3 || (d[0] & 0xF0) != 0xB0 || (status >= 0 && d[0] != status))
                return -1;
            status = d[0];
            const int inSequence = index - (count - 7);
            if (inSequence < 0 ? d[1] != 10 : d[1] != sequence[inSequence])
                return -1;
            if (inSequence >= 0 && inSequence < 5)
                address = (address << 7) | (d[2] & 0x7F);
            ++index;
        }
        return address;
    }
} // namespace

bool isGroupController (int controller) noexcept
{
    switch (controller)
    {
    case 0:
    case 32:
    case 6:
    case 38:
    case 96:
    case 97:
    case 98:
    case 99:
    case 100:
    case 101:
        return true;
    default:
        return false;
    }
}

bool isAddressPart (int controller) noexcept
{
    return (controller >= 110 && controller <= 114) || controller == 118 || controller == 119;
}

bool isHoldController (int controller) noexcept
{
    return controller >= 64 && controller <= 69;
}

Item classify (const juce::uint8* d, int n) noexcept
{
    if (d == nullptr || n <= 0)
        return { 0, 0, Class::request };
    const int status = d[0];
    if (status >= 0xF0)
    {
        switch (status)
        {
        case 0xF0:
            return sysexItem (d, n);
        case 0xF2: // song position
        case 0xFA: // start
        case 0xFB: // continue
        case 0xFC: // stop
            return { 0, everyChannel, Class::transport };
        case 0xF1: // time code
        case 0xF8: // clock
        case 0xFE: // active sensing
            return { 0, 0, Class::timing };
        default: // song select, tune request, system reset and the undefined ones
            return { 0, everyChannel, Class::global };
        }
    }
    const int channel = status & 15;
    switch (status & 0xF0)
    {
    case 0x80:
    case 0x90:
    case 0xA0:
        return { 0, channelBit (channel), Class::note };
    case 0xB0:
        return n >= 3 ? controllerItem (channel, d[1] & 0x7F, d[2] & 0x7F)
                      : Item { 0, channelBit (channel), Class::global };
    case 0xC0:
        return { keyOf (hostProgramKey, (juce::uint64) channel), channelBit (channel), Class::program };
    case 0xD0:
        return { keyOf (pressureKey, (juce::uint64) channel), channelBit (channel), Class::continuous };
    case 0xE0:
        return { keyOf (bendKey, (juce::uint64) channel), channelBit (channel), Class::continuous };
    default: // a running-status data byte alone: never replaced, never passed
        return { 0, everyChannel, Class::global };
    }
}

Item classify (const juce::MidiBuffer& block) noexcept
{
    if (block.getNumEvents() == 1)
    {
        const auto event = *block.begin();
        return classify (event.data, event.numBytes);
    }
    int status = -1;
    // A whole (N)RPN group sets one parameter of its channel, as an address sequence does.
    if (const auto group = parameterGroupOf (block, status); group != 0)
        return { group, channelBit (status & 15), (group >> 56) == loneDataKey ? Class::loneData : Class::parameter };
    const auto address = addressOf (block, status);
    if (address < 0)
        return { 0, everyChannel, Class::global };
    const int channel = status & 15;
    // The mixer's pan (1 0 1 0 22) is what controller 10 of the channel sets.
    if (address == ((((((1ll << 7) | 0) << 7 | 1) << 7) | 0) << 7 | 22))
        return controllerItem (channel, 10, 0);
    // A program's or the mixer's address (first byte 1) belongs to its channel; the master's
    // and the system's (the playing mode is 12 0 0 0 11) to the whole instrument.
    if ((address >> 28) == 1)
        return { keyOf (channelAddressKey, ((juce::uint64) channel << 40) | (juce::uint64) address),
                 channelBit (channel), Class::address };
    return { keyOf (instrumentAddressKey, (juce::uint64) address), everyChannel, Class::global };
}

std::vector<juce::uint8> valueInPlaceOf (const Item& item, const std::vector<juce::uint8>& waiting,
                                         const std::vector<juce::uint8>& later)
{
    if ((item.kind != Class::parameter && item.kind != Class::loneData) || waiting.size() % 3 != 0 ||
        later.size() % 3 != 0)
        return later;
    // The data entries of one parameter: the later value's numbers, then its data with whatever
    // data entry the waiting one set and the later one does not (a 14-bit value set half by
    // half), each as the host last set it. The coarse half (6) leaves ahead of the fine half
    // (38), as a group sends them: an instrument takes a 6 as a new coarse value and clears the
    // fine half with it, so a fine half in front of it would be lost.
    const auto isData = [] (const juce::uint8* m) { return m[1] == 6 || m[1] == 38; };
    std::vector<juce::uint8> merged;
    const juce::uint8* half[2] {}; // the data entry 6 and 38 that leave
    for (size_t i = 0; i < waiting.size(); i += 3)
        if (isData (waiting.data() + i))
            half[waiting[i + 1] == 6 ? 0 : 1] = waiting.data() + i;
    for (size_t i = 0; i < later.size(); i += 3)
    {
        const auto* m = later.data() + i;
        if (isData (m))
            half[m[1] == 6 ? 0 : 1] = m;
        else
            merged.insert (merged.end(), m, m + 3);
    }
    for (const auto* m : half)
        if (m != nullptr)
            merged.insert (merged.end(), m, m + 3);
    return merged;
}

bool setsAgainWhatIsHeld (const Item& later, const Item& held) noexcept
{
    if (later.key == 0 || held.key == 0)
        return false;
    return later.key == held.key ||
           (later.kind == Class::program && held.kind == Class::program && later.channels == held.channels);
}

bool isOneItem (const juce::MidiBuffer& block) noexcept
{
    int status = -1;
    return block.getNumEvents() == 1 || addressOf (block, status) >= 0 || parameterGroupOf (block, status) != 0;
}

bool classBlocks (Class between, Class waiting, bool notesLag) noexcept
{
    switch (between)
    {
    case Class::note:
        // While notes lag, continuous values and (N)RPN data (a value of a parameter) give way
        // across them, so that the notes catch up.
        return ! (notesLag &&
                  (waiting == Class::continuous || waiting == Class::parameter || waiting == Class::loneData));
    case Class::hold:
    case Class::program:
    case Class::group:
    case Class::channelMode:
    case Class::global:
        return true;
    case Class::continuous:
    case Class::address:
        // A message for every channel (the playing mode, a setup) sets what every channel
        // holds, its mixer among it, and a program brings its channel's level, pan and
        // addresses: a value set after one of them must stay after it.
        return waiting == Class::global || waiting == Class::program;
    case Class::parameter:
        // A whole group carries its own numbers: a group of another parameter passes it, and
        // the parameter left selected is the last group's either way. A lone data entry sets
        // whatever the channel last selected, which this group did: it stays behind it.
        return waiting == Class::global || waiting == Class::program || waiting == Class::loneData;
    case Class::loneData:
        // It set whatever the channel had selected before it: a group that passed it and gave
        // way to a later one would have selected another parameter for it.
        return waiting == Class::global || waiting == Class::program || waiting == Class::parameter ||
               waiting == Class::loneData;
    case Class::transport:
    case Class::request:
    case Class::timing:
        return false;
    }
    return true;
}

bool blocks (const Item& between, const Item& waiting, bool notesLag) noexcept
{
    if ((between.channels & waiting.channels) == 0)
        return false;
    return classBlocks (between.kind, waiting.kind, notesLag);
}
} // namespace SendRule
