// One audio block: the instrument's clock from the host transport, the host's MIDI through to
// the instrument, the host's notes and controllers into the engine, and the plug-in's own MIDI
// back to the host. Audio passes through unchanged.
//
// Real-time rules kept here: once prepared, the audio thread allocates nothing, takes no lock
// that another thread holds for long, and calls no device or listener. Messages for the
// instrument and words for the editor go into the pre-allocated rings of MidiOutSender, whose
// own thread hands them to the output port and the engine; a block's are handed over together
// at its end.

#include "engine/ToviraAudioProcessor.h"

#include <cmath>

namespace
{
/** Timing clocks run on the grid of 24 per quarter note. This slack keeps a clock that lies
    exactly on a sample from being missed through rounding of the host's position. */
constexpr double tickSlack = 1.0e-6;

/** The sixteenth-note boundary at or after beats, as a count of sixteenths. A position a
    rounding error past a boundary (a host that adds each block's beats, or folds a loop back
    to its start, reports beat 8 as 8.0000000000000036) is on that boundary: the instrument
    resumes there, not a sixteenth later. */
double sixteenthsAtOrAfter (double beats) noexcept
{
    return std::ceil (4.0 * beats - 4.0 * tickSlack / 24.0);
}

/** The Song Position Pointer counts sixteenth notes from the song's start, in 14 bits. A
    count-in (a position before beat 0) points at the start; the far end is held at 16383. */
int songPositionFor (double beats) noexcept
{
    const double sixteenths = sixteenthsAtOrAfter (beats);
    if (! (sixteenths > 0.0))
        return 0;
    return (int) juce::jmin (sixteenths, 16383.0);
}

/** The sixteenth-note boundary at or after beats, where the pending Continue goes out; never
    before beat 0, where a count-in's Song Position Pointer points. */
double continuePositionFor (double beats) noexcept
{
    const double sixteenths = sixteenthsAtOrAfter (beats);
    return sixteenths > 0.0 ? sixteenths / 4.0 : 0.0;
}

/** Bytes of the host's MIDI buffer that the plug-in's MIDI may fill without the buffer growing. */
constexpr int hostMidiRoom = 2048;

juce::int64 clockTickAt (double beats) noexcept
{
    return (juce::int64) std::floor (beats * 24.0 + tickSlack);
}

/** Whether bytes are one whole MIDI message: a status byte, as many data bytes as it takes
    (none below 0x80), a system-exclusive message from F0 to F7. */
bool isWholeMessage (const juce::uint8* data, int size) noexcept
{
    const int status = data[0];
    const auto dataBytes = [data] (int from, int to)
    {
        for (int i = from; i < to; ++i)
            if (data[i] >= 0x80)
                return false;
        return true;
    };
    if (status < 0x80)
        return false;
    if (status < 0xF0)
        return size == ((status & 0xE0) == 0xC0 ? 2 : 3) && dataBytes (1, size);
    if (status == 0xF0)
        return size >= 2 && data[size - 1] == 0xF7 && dataBytes (1, size - 1);
    if (status == 0xF1 || status == 0xF3)
        return size == 2 && dataBytes (1, 2);
    if (status == 0xF2)
        return size == 3 && dataBytes (1, 3);
    return size == 1 && status != 0xF7;
}

bool passesThruFilter (const juce::uint8* data, int size) noexcept
{
    // Of the controllers only bank select (0 and 32) and the modulation wheel (1) reach the
    // instrument from the host; the rest, the channel-mode messages 120-127 among them, would
    // change the instrument's set-up behind the editor's back.
    if (size >= 2 && (data[0] & 0xF0) == 0xB0)
        return data[1] == 0 || data[1] == 1 || data[1] == 32;
    return size > 0;
}
} // namespace

void ToviraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    if (hostParameters != nullptr)
    {
        hostParameters->noteAudioThread();
        hostParameters->blockHandedOver();
        hostParameters->sendChangedGroups();
    }

    // The host's rate cut to a whole number. A block before the host has given a rate keeps
    // the rate the engine had.
    if (const double rate = std::floor (getSampleRate()); rate > 0.0 && rate != engine.sampleRate)
    {
        engine.sampleRate = rate;
        engine.sampleRateCode = sampleRateCodeFor (rate);
    }
    engine.blockSize = numSamples;

    // The host's position at the start of this block drives this block's clock pass.
    readPlayHead();
    if (hostParameters != nullptr)
        hostParameters->noteBlockTransport (positionInfo.isPlaying);

    // The time base of this block's messages: the ports' high-resolution millisecond counter
    // now, plus the configured MIDI latency.
    const bool outputOpen = engine.ports != nullptr && engine.ports->outputOpen.load();
    const double nowMs = engine.ports != nullptr ? engine.ports->nowHiRes() : juce::Time::getMillisecondCounterHiRes();
    const double latencyMs = (double) engine.parameterLatencyMs();

    // The clock state belongs to this thread; the lock only marks the two passes that use it
    // (it is never contended, so taking it costs the audio thread nothing).
    {
        const juce::ScopedLock sl (clockLock);
        if (outputOpen)
            runClockPass (numSamples, nowMs + latencyMs);
    }
    {
        const juce::ScopedLock sl (clockLock);
        runHostMidiPass (midi, numSamples, nowMs, latencyMs);
    }
    // The block's messages and engine words go to the sender in one hand-over.
    midiSender.publish();

    const int outputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int channel = getTotalNumInputChannels(); channel < outputs; ++channel)
        buffer.clear (channel, 0, numSamples);
}

void ToviraAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The plug-in makes no sound to leave out: its block passes the audio through as a bypass
    // does, and what it sends goes to the instrument, not to the host's track. Skipping it would
    // leave the instrument behind the rows and the host's MIDI: the wrappers still hand the rows
    // over, whose (N)RPN groups and steps the block sends, and a note struck before the bypass
    // would never hear the release the host plays during it. So a bypassed block runs as any
    // other.
    processBlock (buffer, midi);
}

void ToviraAudioProcessor::readPlayHead()
{
    positionInfo.resetToDefault();
    if (auto* head = getPlayHead())
    {
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        if (! head->getCurrentPosition (positionInfo))
            positionInfo.resetToDefault();
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }
}

// -- clock -----------------------------------------------------------------------------------

void ToviraAudioProcessor::addClockMessage (const juce::MidiMessage& message, int offset)
{
    // The buffer's reserve is all the clock pass may use: a block that would need more (an
    // absurd tempo) loses its surplus clocks instead of allocating on the audio thread.
    const int needed =
        clockBuffer.data.size() + message.getRawDataSize() + (int) (sizeof (int32_t) + sizeof (uint16_t));
    if (needed <= clockBufferReserve)
        clockBuffer.addEvent (message, offset);
}

void ToviraAudioProcessor::runClockPass (int numSamples, double startMs)
{
    const double rate = engine.sampleRate;
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return; // no rate yet: no clock quantities, and the transport state waits

    const auto& position = positionInfo;
    const double bpm = position.bpm;
    const double samplesPerClock = 60.0 * rate / (bpm * 24.0);

    // A tempo of 0, one that is not finite, or one so fast that a clock would fall on every
    // sample gives no clocks; the transport messages still follow the position.
    const bool tempoUsable =
        std::isfinite (bpm) && bpm > 0.0 && std::isfinite (samplesPerClock) && samplesPerClock >= 1.0;
    const double beatsPerSample = tempoUsable ? bpm / 60.0 / rate : 0.0;
    const double pos = std::isfinite (position.ppqPosition) ? position.ppqPosition : 0.0;

    // Where this block starts when the transport ran on without a jump: one sample after the
    // last sample the previous pass handled (or where it stood, when stopped).
    const double tolerance = jumpTolerance * rate * beatsPerSample;
    const double expected = wasPlaying ? lastClockPosition + lastBeatsPerSample : lastClockPosition;
    const bool moved = pos < expected - tolerance || pos > expected + tolerance;
    const bool playing = position.isPlaying || position.isRecording;

    if (playing)
    {
        if (! wasPlaying || moved)
        {
            continuePosition = continuePositionFor (pos);
            if (wasPlaying && clockFlags == 0)
                addClockMessage (stopMessage, 0);
            if (wasPlaying || moved)
            {
                const int sixteenths = songPositionFor (pos);
                songPositionMessage = juce::MidiMessage::songPositionPointer (sixteenths);
                addClockMessage (songPositionMessage, 0);
            }
            // Every start and every jump ends in a Continue at the next sixteenth, also the
            // first start of a fresh instance.
            clockFlags = 2;
            lastClockTick = (juce::int64) std::ceil (pos * 24.0 - tickSlack) - 1;
        }

        const bool loopActive =
            position.isLooping && position.ppqLoopStart != position.ppqLoopEnd && beatsPerSample > 0.0;

        // Where in the block something happens is worked out from the block's start and its
        // beats per sample rather than sample by sample. Each event's sample is the first one at
        // which the same per-sample test that places it holds; those tests only change once
        // within the block (from false to true), so a bisection finds that sample exactly.
        const auto posAt = [pos, beatsPerSample] (int i) { return pos + i * beatsPerSample; };
        const auto firstWhere = [numSamples] (int from, int to, auto&& holds)
        {
            // The first i in [from, to) for which holds (i), holds being false then true;
            // numSamples when there is none.
            if (from >= to || ! holds (to - 1))
                return numSamples;
            while (from < to - 1)
            {
                const int middle = from + (to - 1 - from) / 2;
                if (holds (middle))
                    to = middle + 1;
                else
                    from = middle + 1;
            }
            return from;
        };

        // From the Continue point on, the Continue goes out once, and inside an active loop the
        // instrument is stopped at the first sample where the loop end is no more than a clock
        // away.
        const int continueFrom =
            firstWhere (0, numSamples, [&] (int i) { return posAt (i) + tickSlack / 24.0 >= continuePosition; });
        int continueAt = (clockFlags & 2) != 0 ? continueFrom : numSamples;
        int loopStopAt = numSamples;
        if (loopActive && (clockFlags & 1) == 0 && continueFrom < numSamples)
        {
            const double loopEnd = position.ppqLoopEnd;
            const auto stopsHere = [&] (int i)
            { return samplesPerClock >= std::floor (std::abs (loopEnd - posAt (i)) / beatsPerSample + 0.5); };
            // Before the loop end the distance shrinks sample by sample, after it it grows: the
            // first stop lies before the end, or on the first sample past it, or nowhere.
            const int pastEnd = firstWhere (continueFrom, numSamples, [&] (int i) { return posAt (i) > loopEnd; });
            loopStopAt = firstWhere (continueFrom, pastEnd, stopsHere);
            if (loopStopAt == numSamples && pastEnd < numSamples && stopsHere (pastEnd))
                loopStopAt = pastEnd;
        }

        const auto nextClockFrom = [&] (int from)
        {
            if (! (beatsPerSample > 0.0))
                return numSamples;
            const auto last = lastClockTick;
            return firstWhere (from, numSamples, [&] (int i) { return clockTickAt (posAt (i)) > last; });
        };
        int clockAt = nextClockFrom (0);

        // The events in sample order; on one sample the Continue, then the Stop, then the clock.
        for (;;)
        {
            const int i = juce::jmin (continueAt, loopStopAt, clockAt);
            if (i >= numSamples)
                break;
            if (i == continueAt)
            {
                addClockMessage (continueMessage, i);
                clockFlags &= (juce::uint8) ~2;
                continueAt = numSamples;
            }
            if (i == loopStopAt)
            {
                addClockMessage (stopMessage, i);
                clockFlags |= 1;
                loopStopAt = numSamples;
            }
            if (i == clockAt)
            {
                if (clockOn)
                    addClockMessage (timingClockMessage, i);
                lastClockTick = clockTickAt (posAt (i));
                clockAt = nextClockFrom (i + 1);
            }
        }

        lastClockPosition = pos + (numSamples - 1) * beatsPerSample;
        lastBeatsPerSample = beatsPerSample;
        wasPlaying = true;
    }
    else
    {
        if (wasPlaying || moved)
        {
            addClockMessage (stopMessage, 0);
            songPositionMessage = juce::MidiMessage::songPositionPointer (songPositionFor (pos));
            addClockMessage (songPositionMessage, 0);
        }
        lastClockPosition = pos;
        lastBeatsPerSample = 0.0;
        clockFlags = 2;
        wasPlaying = false;
    }

    startClockSends (startMs, rate);
}

void ToviraAudioProcessor::startClockSends (double startMs, double rate)
{
    clockSentFrom = 0;
    clockStartMs = startMs;
    clockRate = rate;
    if (clockBuffer.isEmpty())
        return;

    // Switching the clock off in the set-up drops the next block with messages whole, and
    // from then on no block carries clocks.
    clockOn = engine.clockEnabled.load();
    if (! clockOn)
        clockBuffer.clear();
}

void ToviraAudioProcessor::sendClockUpTo (int sample)
{
    // The block's clock messages go out interleaved with the host's MIDI of the same block,
    // each at its sample: a Continue or a tick in the middle of a block never takes the place
    // of a host note played before it (the one time line below would otherwise hold the note
    // behind the block's last clock message). On one sample the clock's message comes first.
    if (clockBuffer.isEmpty() || sample < clockSentFrom)
        return;
    for (auto it = clockBuffer.findNextSamplePosition (clockSentFrom); it != clockBuffer.cend(); ++it)
    {
        const auto metadata = *it;
        if (metadata.samplePosition > sample)
            break;
        queueForInstrument (metadata.data, metadata.numBytes,
                            clockStartMs + metadata.samplePosition * 1000.0 / clockRate);
    }
    clockSentFrom = sample + 1;
}

void ToviraAudioProcessor::queueForInstrument (const juce::uint8* data, int size, double dueMs)
{
    // One time line for everything the audio thread sends: a message is never due before one
    // handed over earlier, so a note-off cannot overtake its note-on, nor a clock its Stop.
    dueMs = juce::jmax (dueMs, lastDueMs);
    if (midiSender.stageMessage (data, size, dueMs))
        lastDueMs = dueMs;
}

// -- host MIDI ---------------------------------------------------------------------------------

void ToviraAudioProcessor::runHostMidiPass (juce::MidiBuffer& midi, int numSamples, double nowMs, double latencyMs)
{
    // The host's buffer holds at least what it brought; hosts reserve 2048 bytes or more.
    const int room = juce::jmax (midi.data.size(), hostMidiRoom);

    const bool thru = engine.thruHostToMidiOut.load() && engine.ports != nullptr && engine.ports->outputOpen.load();
    const double rate = engine.sampleRate;

    // The host's buffer is walked within its own bytes. A wrapper's buffer can be damaged:
    // JUCE's steps over a stored event of more than 65,529 bytes by its length cut to 16 bits
    // when it inserts a later event, and puts that event inside the dump. The audio thread must
    // not read past the buffer then, nor hand the instrument what is no MIDI message: an event
    // that runs past the end ends the walk, one that is not a whole message is passed over, and
    // a position outside the block is held to it (a far one would hold everything after it).
    constexpr int eventHeader = (int) (sizeof (int32_t) + sizeof (uint16_t));
    const auto* cursor = midi.data.begin();
    const auto* const end = midi.data.end();
    while (end - cursor >= eventHeader)
    {
        const int position = juce::readUnaligned<int32_t> (cursor);
        const int size = juce::readUnaligned<uint16_t> (cursor + sizeof (int32_t));
        const auto* data = cursor + eventHeader;
        if (size <= 0 || size > end - data)
            break;
        cursor = data + size;
        if (! isWholeMessage (data, size))
            continue;
        const int samplePosition = juce::jlimit (0, juce::jmax (0, numSamples - 1), position);

        // Thru. Every event is delayed by the same latency, the one at offset 0 included, so
        // that the instrument hears the host's events in the order the host played them.
        if (thru && passesThruFilter (data, size))
        {
            sendClockUpTo (samplePosition);
            const double offsetMs = rate > 0.0 ? samplePosition * 1000.0 / rate : 0.0;
            queueForInstrument (data, size, nowMs + latencyMs + offsetMs);
        }

        // The host's playing as the editor shows it: the keyboard and the wheels follow.
        const int status = data[0];
        if (status < 0x80 || status >= 0xF0 || size < 2)
            continue;
        const int channel = status & 0x0F;
        const int d1 = data[1];
        const int d2 = size >= 3 ? data[2] : 0;
        const auto post = [this] (int code, int eventChannel, int value)
        { midiSender.stageEngineWord (EngineEvent::make (code, eventChannel, value)); };
        switch (status & 0xF0)
        {
        case 0x90:
            if (size >= 3 && d2 > 0)
                post (0x90, channel, (d1 << 8) | d2);
            else
                post (0x80, channel, d1 << 8);
            break;
        case 0x80:
            post (0x80, channel, d1 << 8);
            break;
        case 0xB0:
            if (d1 == 0)
                break;
            // Controller 1 carries the channel as 0-15 like the notes; the others as 1-16.
            // The note-offs that follow an "All Notes Off" are posted by the sender.
            post (0xB0, d1 == 1 ? channel : channel + 1, (d1 << 8) | d2);
            break;
        case 0xE0:
            post (0xE0, channel, d2 * 128 + d1);
            break;
        case 0xC0:
            post (0xC0, channel + 1, d1);
            break;
        default:
            break;
        }
    }

    // What is left of the block's clock after its last host message.
    sendClockUpTo (juce::jmax (numSamples, clockSentFrom));
    clockBuffer.clear();

    // The plug-in's own MIDI for the host replaces the host's, spread over the block in its
    // own time proportions. The engine lock is only tried: when another thread holds it, the
    // events wait for the next block. Only the room the host's buffer already has is used;
    // what does not fit waits for the next block.
    midi.clear();
    engine.collectHostMidi (
        [&] (const juce::MidiBuffer& events)
        {
            const int first = events.getFirstEventTime();
            const int last = events.getLastEventTime();
            const double scale = (double) numSamples / ((double) last - (double) first + 1.0);
            int taken = 0;
            for (const auto metadata : events)
            {
                if (midi.data.size() + metadata.numBytes + (int) (sizeof (int32_t) + sizeof (uint16_t)) > room)
                {
                    // An event larger than a whole block's room would wait for ever: it goes.
                    if (taken == 0 && midi.data.isEmpty())
                    {
                        ++taken;
                        continue;
                    }
                    break;
                }
                const int offset = juce::jlimit (0, juce::jmax (0, numSamples - 1),
                                                 juce::roundToInt ((metadata.samplePosition - first) * scale));
                midi.addEvent (metadata.data, metadata.numBytes, offset);
                ++taken;
            }
            return taken;
        });
}
