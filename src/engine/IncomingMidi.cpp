// What the instrument sends on the MIDI input port: notes for the editor's keyboard,
// controllers for the host's controller rows, program changes for the channel programs and
// system-exclusive messages for the dispatcher. Everything here runs on the MIDI input thread
// and arrives from outside: every byte is checked before it is used.

#include "engine/MidiCntrState.h"
#include "objects/SysexPacking.h"

namespace
{
bool isController (int status, int size, int controller, const juce::uint8* data) noexcept
{
    return (status & 0xF0) == 0xB0 && size >= 3 && data[1] == controller;
}

/** F0 7E <device> 06 02 ...: the universal identity reply. */
bool isIdentityReply (const juce::MidiMessage& message) noexcept
{
    const auto* d = message.getRawData();
    return message.getRawDataSize() >= 6 && d[0] == 0xF0 && d[1] == 0x7E && d[3] == 0x06 && d[4] == 0x02;
}

/** A maker message with an object-transfer command (5A or 5B at byte 5): the instrument's
    answer to a transfer request, as the dispatcher tells it. */
bool isObjectTransferMessage (const juce::MidiMessage& message) noexcept
{
    const auto* d = message.getRawData();
    const auto size = (size_t) message.getRawDataSize();
    return MakerSysex::isMakerMessage (d, size) && size > 5 &&
           (d[5] == MakerSysex::ObjectTransfer || d[5] == MakerSysex::ObjectTransferB);
}

/** The messages the instrument's player means for the host: notes, program changes and the
    bank select and modulation wheel controllers. */
bool passesThruToHost (const juce::uint8* data, int size) noexcept
{
    const int status = data[0];
    switch (status & 0xF0)
    {
    case 0x80:
    case 0x90:
        return size >= 3;
    case 0xC0:
        return size >= 2;
    case 0xB0:
        return size >= 3 && (data[1] == 0 || data[1] == 1 || data[1] == 32);
    default:
        return false;
    }
}
} // namespace

void MidiCntrState::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // The object transfer's time-out counts from the instrument's last system-exclusive byte
    // (active sensing or clock would otherwise keep a lost request waiting).
    if (message.isSysEx())
    {
        objectSet.fifo.noteLinkActivity();
        objectSet.fifo.noteWholeMessage();
    }

    // For 2000 ms after a playing-mode change the instrument re-sends its state; none of it
    // is the player's. An identity reply is no part of that state but the answer to our own
    // request: at start the session's playing mode often goes out just after the editor's
    // request, and dropping the answer left the footer OFF-LINE until the next request. So are
    // the answers to a running object transfer: a receive started just after a change of mode
    // would otherwise lose them and run out of attempts while the window lasts.
    // The window runs from the change, and from when a change left for the instrument, this
    // instance's or another's on the output: one that waited behind other traffic, or that
    // another instance sent, brings the same burst.
    if ((modeChangePending || (ports != nullptr && ports->instrumentAnswersModeChange())) &&
        ! isIdentityReply (message) && ! (transferActive && isObjectTransferMessage (message)))
        return;

    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    if (data == nullptr || size <= 0)
        return;
    const int status = data[0];
    const int channel = status & 0x0F;

    if (thruMidiInToHost)
    {
        if (passesThruToHost (data, size))
            addToHostMidi (message);
        else if (status == 0xF8)
            return;
    }

    const int kind = status & 0xF0;
    if (kind == 0x80 || kind == 0x90 || isController (status, size, 123, data))
    {
        handleChannelMessage (message);
        return;
    }
    if (kind == 0xB0)
    {
        if (size < 3)
            return;
        const int controller = data[1] & 0x7F;
        const int value = data[2] & 0x7F;
        if (controller == 0)
            return;
        if (controller == 32)
        {
            bankSelectLsb.set (channel, (juce::uint8) value);
            return;
        }
        // Just after a restored session the instrument's controllers are its programs' own
        // values, reported with programs the session superseded or set again after them.
        if (! answersHeldForSession())
            storeChannelParameter (channel, controller, value);
        if (controller == 1)
            postEngineEvent (EngineEvent::make (0xB0, channel, (1 << 8) | value));
        return;
    }
    if (kind == 0xC0)
    {
        if (size < 2)
            return;
        programChangeNumbers.set (channel, (juce::uint8) (data[1] & 0x7F));
        const int program = bankSelectLsb[channel] * 128 + programChangeNumbers[channel];
        if (program < 1)
            return; // the stores count from 1: bank 0, number 0 selects nothing here
        // Nor does a program beyond the last bank the rows hold (bank 64 and up): no row, no
        // store and no session can name it, so the rows keep the program they show rather than
        // one the player never chose.
        if (program > entryOf (paramMax, programRow (channel)))
            return;
        // Just after a restored session a program change answers a program chosen before it
        // (the session's own programs are selected already): the rows keep the session.
        if (answersHeldForSession())
            return;
        // The instrument's answer to a program this instance sent: the rows have that program
        // already, or a newer one chosen while the older was on the cable, which they keep.
        if (const auto answer = ports != nullptr ? ports->answerToProgramSent (channel, program)
                                                 : MIDI_PORTS_Control::ProgramAnswer::none;
            answer != MIDI_PORTS_Control::ProgramAnswer::none)
        {
            if (answer == MIDI_PORTS_Control::ProgramAnswer::latest)
            {
                const juce::ScopedLock sl (lock);
                incomingPrograms.set (channel, (juce::uint16) program);
            }
            return;
        }
        {
            // The instrument repeats a program change when its program is selected again
            // (also when the engine sends it back); the channel already has it. Not once the
            // rows have moved on (the host chose another since, still on its way): the player
            // chose this one again, over that.
            const juce::ScopedLock sl (lock);
            if (program == incomingPrograms[channel] && currentValue (programRow (channel)) == program)
                return;
            incomingPrograms.set (channel, (juce::uint16) program);
        }
        // The player's choice is the last program asked for on the channel: one this instance set
        // before it and still waiting for the cable gives way to it, so the instrument goes on
        // playing what the rows are about to show.
        if (ports != nullptr)
            ports->programChosenOnPanel (channel);
        const int row = programRow (channel);
        if (programChangeAutomation)
        {
            // The host hears the bank and number rows; the instrument plays the program already,
            // so their report sends it nothing (the instrument would answer it again).
            selectChannelProgram (program, channel);
            queueParameterEvent (row, program); // the host's own view of the Program row
            queueProgramHalves (channel, program, true);
            // The editor's pages (the mixer strip, the program page and its header) show the
            // player's program at once; the word only shows, it sends nothing.
            postParameterPair (row, program);
            return;
        }
        int current = 0;
        int rowChannel = channel;
        {
            const juce::ScopedLock sl (lock);
            current = currentValue (row);
            if (juce::isPositiveAndBelow (row, paramChannel.size()))
                rowChannel = paramChannel.getUnchecked (row);
        }
        selectChannelProgram (program, rowChannel);
        // The editor shows the player's choice even where the row held it already: the pages
        // follow the words, not the rows.
        postParameterPair (row, program);
        if (current == program)
            return;
        queueParameterEvent (row, program);
        queueProgramHalves (channel, program, true);
        return;
    }
    if (kind == 0xE0)
    {
        if (size < 3)
            return;
        const int bend = (data[2] & 0x7F) * 128 + (data[1] & 0x7F);
        postEngineEvent (EngineEvent::make (0xE0, channel, bend));
        return;
    }

    // System-exclusive assembly. The device layer normally hands over a whole message
    // F0 ... F7 at once; a message that arrives in pieces continues in the following ones.
    if (status == 0xF0)
    {
        sysexBuffer.clearQuick();
        sysexBuffer.addArray (data, size);
    }
    else
    {
        // Real-time messages (clock, active sensing ...) may come between the pieces of a
        // system-exclusive message and are not part of it.
        if (sysexBuffer.isEmpty() || status >= 0xF8)
            return;
        if (sysexBuffer.size() + size > maxSysexAssembly)
        {
            sysexBuffer.clearQuick();
            return;
        }
        sysexBuffer.addArray (data, size);
    }
    if (! sysexBuffer.isEmpty() && sysexBuffer.getFirst() == 0xF0 && sysexBuffer.getLast() == 0xF7)
    {
        const auto complete = sysexBuffer;
        sysexBuffer.clearQuick();
        parseSysexMessage (complete);
    }
    else if (sysexBuffer.size() > maxSysexAssembly)
    {
        sysexBuffer.clearQuick();
    }
}

void MidiCntrState::handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int numBytesSoFar, double)
{
    // A long reply is still arriving: the link is not silent. The transfer also learns of
    // pieces that never end in a whole message, so it can tell the user its replies arrived
    // but could not be read.
    objectSet.fifo.noteLinkActivity();
    objectSet.fifo.notePiece (numBytesSoFar);

    // No reply is this long: a message that never ends (a lost F7, a device that streams
    // data bytes) would grow the device's assembler without bound. It is dropped, and the
    // input reopened on the message thread, which empties the assembler.
    if (numBytesSoFar > maxSysexAssembly)
    {
        sysexBuffer.clearQuick();
        requestInputResync();
        return;
    }

    // A partial report hands over whatever was being assembled, finished or not; the
    // dispatcher checks every field it reads.
    if (sysexBuffer.isEmpty())
        return;
    const auto pending = sysexBuffer;
    sysexBuffer.clearQuick();
    parseSysexMessage (pending);
}

void MidiCntrState::storeChannelParameter (int channel, int controller, int value)
{
    if (controller == 0 || controller == 32 || ! juce::isPositiveAndBelow (channel, 16) ||
        ! juce::isPositiveAndBelow (controller, 128))
        return;
    const int row = firstControllerRow + 128 * channel + controller;
    {
        const juce::ScopedLock sl (lock);
        if (currentValue (row) == value)
            return;
    }
    {
        const juce::ScopedLock sl (lock);
        setParameterCurrentValue (row, value);
    }
    queueParameterEvent (row, value); // after the store: the host is told what the row holds
    postParameterPair (row, value);
}

void MidiCntrState::handleChannelMessage (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    if (data == nullptr || message.getRawDataSize() < 3)
        return;
    const int status = data[0];
    const int channel = status & 0x0F;
    const int key = data[1] & 0x7F;
    const int velocity = data[2] & 0x7F;
    if ((status & 0xF0) == 0x90 && velocity > 0)
        postEngineEvent (EngineEvent::make (0x90, channel, (key << 8) | velocity));
    else if ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90)
        postEngineEvent (EngineEvent::make (0x80, channel, key << 8));
}
