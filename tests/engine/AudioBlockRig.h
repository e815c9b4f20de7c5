#pragma once

// A processor driven the way a host drives it: a play head that the test moves, direct calls
// of processBlock, a millisecond counter that follows the samples processed, and an output
// device that records every message with the time it is due.

#include "engine/ToviraAudioProcessor.h"
#include "support/VirtualMidiDevices.h"

#include <ostream>

#include <mutex>
#include <vector>

namespace blockrig
{
/** One message as the output device received it. */
struct SentMessage
{
    std::vector<juce::uint8> bytes;
    double dueMs;
};

/** The virtual devices with one output, "Recording Out", that records what it receives. */
class RecordingDevices
{
public:
    RecordingDevices()
    {
        devices.addOutput ("Recording Out", "rec-out",
                           [log = log, mutex = mutex] (const juce::MidiMessage& m, double due)
                           {
                               const std::lock_guard<std::mutex> g (*mutex);
                               log->push_back ({ { m.getRawData(), m.getRawData() + m.getRawDataSize() }, due });
                           });
    }

    std::vector<SentMessage> take()
    {
        const std::lock_guard<std::mutex> g (*mutex);
        auto all = std::move (*log);
        log->clear();
        return all;
    }

    std::shared_ptr<std::vector<SentMessage>> log = std::make_shared<std::vector<SentMessage>>();
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    VirtualMidiDevices devices;
};

/** The host's transport as the play head reports it. */
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! available)
            return {};
        return info;
    }
    PositionInfo info;
    bool available = true;
};

/** A message on the absolute sample time line of a run. */
struct TimedMessage
{
    juce::int64 sample;
    std::vector<juce::uint8> bytes;
    bool operator== (const TimedMessage& o) const { return sample == o.sample && bytes == o.bytes; }
};

inline std::ostream& operator<< (std::ostream& os, const TimedMessage& m)
{
    os << "{" << m.sample << ":";
    for (auto b : m.bytes)
        os << " " << juce::String::toHexString ((int) b).paddedLeft ('0', 2);
    return os << "}";
}

/** A processor with an open recording output, a scripted play head and a fake clock. */
class Rig
{
public:
    explicit Rig (double rate = 48000.0, int maxBlock = 512)
    {
        MidiDeviceLayer::install (&recorder.devices);
        recorder.devices.setClock (startMs);
        processor = std::make_unique<ToviraAudioProcessor>();
        processor->setPlayHead (&head);
        processor->setRateAndBufferSizeDetails (rate, maxBlock);
        processor->engine.clockEnabled = true;
        processor->prepareToPlay (rate, maxBlock);
        processor->engine.ports->refreshDeviceList (false);
        processor->engine.openMidiPort (false, 0);
        // The time line of the clock pass, not the cable's: a transport message after another
        // would otherwise leave a third of a millisecond per byte later.
        if (processor->engine.ports != nullptr)
            processor->engine.ports->setCableRate (1.0e12);
        processor->engine.latencyMode = 0;
        processor->engine.userLatencies.clearQuick();
        audio.setSize (2, 8192);
        hostMidi.ensureSize (8192);
    }

    ~Rig()
    {
        processor.reset();
        MidiDeviceLayer::install (nullptr);
    }

    double rate() const { return processor->engine.sampleRate; }

    /** Sets the devices' millisecond counter. */
    void setNow (double ms) { recorder.devices.setClock (ms); }

    /** Runs one block of n samples at the play head's current position; the millisecond
        counter reads the block's start on the sample time line. */
    void block (int n, const juce::MidiBuffer* events = nullptr)
    {
        setNow (startMs + (double) samplesDone * 1000.0 / rate());
        juce::AudioBuffer<float> buffer (audio.getArrayOfWritePointers(), 2, n);
        hostMidi.clear();
        if (events != nullptr)
            hostMidi.addEvents (*events, 0, -1, 0);
        processor->processBlock (buffer, hostMidi);
        samplesDone += n;
        processor->midiSender.deliverPending();
    }

    /** Plays n samples from the play head's position at its tempo, then moves it on. */
    void play (int n)
    {
        head.info.setIsPlaying (true);
        block (n);
        const double bpm = head.info.getBpm().orFallback (120.0);
        head.info.setPpqPosition (*head.info.getPpqPosition() + n * bpm / 60.0 / rate());
    }

    void stopAt (double ppq, int n = 512)
    {
        head.info.setIsPlaying (false);
        head.info.setPpqPosition (ppq);
        block (n);
    }

    /** What the output received so far, on the sample time line (latency taken off). */
    std::vector<TimedMessage> sent (double latencyMs = 0.0)
    {
        std::vector<TimedMessage> result;
        for (auto& m : recorder.take())
            result.push_back (
                { (juce::int64) std::llround ((m.dueMs - startMs - latencyMs) * rate() / 1000.0), m.bytes });
        return result;
    }

    std::vector<SentMessage> sentRaw() { return recorder.take(); }

    static constexpr double startMs = 10000.0;
    RecordingDevices recorder;
    ScriptedPlayHead head;
    std::unique_ptr<ToviraAudioProcessor> processor;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer hostMidi;
    juce::int64 samplesDone = 0;
};

inline std::vector<juce::uint8> bytes (std::initializer_list<int> list)
{
    std::vector<juce::uint8> b;
    for (int v : list)
        b.push_back ((juce::uint8) v);
    return b;
}

inline const auto clockByte = bytes ({ 0xF8 });
inline const auto continueBytes = bytes ({ 0xFB });
inline const auto stopBytes = bytes ({ 0xFC });
inline std::vector<juce::uint8> spp (int q)
{
    return bytes ({ 0xF2, q & 0x7F, (q >> 7) & 0x7F });
}

/** Only the transport messages (everything but timing clocks). */
inline std::vector<TimedMessage> transportOnly (const std::vector<TimedMessage>& all)
{
    std::vector<TimedMessage> r;
    for (auto& m : all)
        if (m.bytes != clockByte)
            r.push_back (m);
    return r;
}

inline std::vector<juce::int64> clockSamples (const std::vector<TimedMessage>& all)
{
    std::vector<juce::int64> r;
    for (auto& m : all)
        if (m.bytes == clockByte)
            r.push_back (m.sample);
    return r;
}
} // namespace blockrig
