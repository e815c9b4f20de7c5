// Two instances of the built plug-in on one output, as two tracks of a DAW drive the
// instrument: notes and pedals around a backlog of rows, one instance taken away while the
// other still plays the same key, then the other. Nothing rings on that a host ended and no
// pedal stays down.

#include "host/HostedInstrument.h"

#include <algorithm>

namespace
{
bool nothingRingsNorHolds (const InstrumentModel& model)
{
    return HostedInstrument::heldText (model).isEmpty();
}

void twoTracksLetGoOfTheInstrument (HostedInstrument& rig)
{
    auto first = rig.createInstance();
    auto second = rig.createInstance();
    HostScenario::check (first != nullptr && second != nullptr, "two instances created: " + rig.error());
    if (first == nullptr || second == nullptr)
        return;
    rig.prepare (*first);
    rig.prepare (*second);
    rig.processBlock (*first);
    rig.processBlock (*second);
    rig.advance (50.0);

    const auto setRow = [&] (juce::AudioPluginInstance& plugin, int channel, int controller, int value)
    {
        if (auto* parameter = HostedInstrument::row (plugin, 256 + channel * 128 + controller))
            parameter->setValueNotifyingHost ((float) value / 127.0f);
        else
            HostScenario::check (false, "the row of controller " + juce::String (controller) + " is listed");
    };
    const auto play = [&] (juce::AudioPluginInstance& plugin, std::vector<std::vector<juce::uint8>> messages)
    {
        juce::MidiBuffer midi;
        int offset = 0;
        for (auto& m : messages)
            midi.addEvent (m.data(), (int) m.size(), offset += 16);
        rig.processBlock (plugin, midi);
        rig.advance (5.0);
    };

    // A backlog of controller rows on channels 9-16 from both tracks (about 1.5 s of cable).
    for (int round = 0; round < 6; ++round)
        for (int channel = 8; channel < 16; ++channel)
        {
            setRow (*first, channel, 74, (round * 17 + channel) % 128);
            setRow (*second, channel, 71, (round * 23 + channel) % 128);
        }
    rig.processBlock (*first);
    rig.processBlock (*second);

    // Both tracks hold the sustain and the soft pedal and notes, one key struck by both.
    setRow (*first, 0, 64, 127);
    setRow (*second, 1, 67, 100);
    rig.processBlock (*first);
    rig.processBlock (*second);
    play (*first, { { 0x90, 60, 100 }, { 0x90, 64, 90 }, { 0x80, 64, 0 } });
    play (*second, { { 0x90, 60, 80 }, { 0x91, 62, 70 } });
    rig.advance (200.0);

    // The first track goes while the backlog waits: key 60 still belongs to the second.
    first->releaseResources();
    first.reset();
    rig.advance (100.0);

    // The second track ends its notes and lifts its pedal, then goes too.
    play (*second, { { 0x80, 60, 0 }, { 0x81, 62, 0 } });
    setRow (*second, 1, 67, 0);
    rig.processBlock (*second);
    HostScenario::check (rig.settle (second.get()), "the plug-in comes to rest with nothing more to send");
    // What was played reached the instrument at all: the four notes and both pedals down.
    const auto heard = rig.instrument().receivedBytes();
    const auto count = [&heard] (std::vector<juce::uint8> m) { return std::count (heard.begin(), heard.end(), m); };
    HostScenario::check (rig.model().notes().size() >= 4 && count ({ 0xB0, 64, 127 }) == 1 &&
                             count ({ 0xB1, 67, 100 }) == 1,
                         "the notes and pedals reached the instrument (" + juce::String ((int) heard.size()) +
                             " messages, " + juce::String ((int) rig.model().notes().size()) + " notes)");
    HostScenario::check (nothingRingsNorHolds (rig.model()),
                         "after both tracks ended their notes: " + HostedInstrument::heldText (rig.model()));
    second->releaseResources();
    second.reset();
    rig.advance (1200.0);
    HostScenario::check (nothingRingsNorHolds (rig.model()),
                         "after both tracks went: " + HostedInstrument::heldText (rig.model()));
}

const HostScenario::Registration twoTracks ("two_tracks_let_go_of_the_instrument", twoTracksLetGoOfTheInstrument);
} // namespace
