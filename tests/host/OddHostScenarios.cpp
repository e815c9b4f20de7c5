// The built bundles driven as less tidy hosts drive them: blocks of any length down to one
// sample at 44.1 kHz with a tempo change while a backlog of rows waits, four tracks on one
// output taken away in different orders while they share keys and hold pedals, and the host's
// system exclusive at the largest size a block can carry with a note-off behind it. The
// instrument must count the host's beats, keep a key sounding while a track still holds it,
// and end with nothing ringing that the host ended.

#include "host/HostedInstrument.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::check;

void setController (juce::AudioPluginInstance& plugin, int channel, int controller, int value)
{
    if (auto* parameter = HostedInstrument::row (plugin, 256 + channel * 128 + controller))
        parameter->setValueNotifyingHost ((float) value / 127.0f);
    else
        check (false, "the row of controller " + juce::String (controller) + " is listed");
}

/** The host plays 44.1 kHz in blocks of 1 to 1023 samples (prepared for 1024), at 133 bpm and
    then 97 bpm, while a backlog of controller rows waits on the cable. One run from beat 0 to
    the Stop: the instrument counts one tick per 24th of a beat the host played, within one. */
void theClockKeepsTheHostsBeatsInOddBlocks (HostedInstrument& rig)
{
    check (HostedInstrument::writeSettingsWithClockOn(), "the settings file written");
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    constexpr double rate = 44100.0;
    HostedInstrument::MovingHead head;
    head.info.setBpm (133.0);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    head.info.setPpqPosition (0.0);
    head.info.setTimeInSamples (0);
    head.info.setIsPlaying (false);
    plugin->setPlayHead (&head);
    rig.prepare (*plugin, rate, 1024);
    rig.processBlock (*plugin, {}, 441);
    rig.advance (10.0);

    const int sizes[] = { 1, 37, 441, 1023, 7, 600, 2, 999, 128, 3 };
    double pos = 0.0;
    juce::int64 samples = 0;
    head.info.setIsPlaying (true);
    int block = 0;
    for (; pos < 24.0; ++block)
    {
        if (block % 40 == 0)
            for (int channel = 8; channel < 16; ++channel)
                setController (*plugin, channel, 74, (block / 40 * 13 + channel) % 128);
        if (pos >= 12.0 && *head.info.getBpm() > 100.0)
            head.info.setBpm (97.0);
        const int n = sizes[block % (int) std::size (sizes)];
        rig.processBlock (*plugin, {}, n);
        rig.advance (n * 1000.0 / rate, 0.5);
        pos += n * *head.info.getBpm() / 60.0 / rate;
        samples += n;
        head.info.setPpqPosition (pos);
        head.info.setTimeInSamples (samples);
    }
    head.info.setIsPlaying (false);
    rig.processBlock (*plugin, {}, 441);
    check (rig.settle (plugin.get()), "the plug-in comes to rest with nothing more to send");

    int starts = 0, stops = 0, ticks = 0, positions = 0;
    for (auto& m : rig.instrument().receivedBytes())
    {
        if (m.size() == 3 && m[0] == 0xF2)
            ++positions;
        else if (m.size() == 1 && (m[0] == 0xFA || m[0] == 0xFB))
            ++starts;
        else if (m.size() == 1 && m[0] == 0xF8 && starts > 0 && stops == 0)
            ++ticks;
        else if (m.size() == 1 && m[0] == 0xFC && starts > 0)
            ++stops;
    }
    const double wanted = std::ceil (pos * 24.0);
    const auto text = juce::String (starts) + " starts, " + juce::String (stops) + " stops, " +
                      juce::String (positions) + " song positions, " + juce::String (ticks) + " ticks for " +
                      juce::String (pos, 4) + " beats in " + juce::String (block) + " blocks";
    check (starts == 1 && stops == 1, "one run from the start to the Stop: " + text);
    check (std::abs (ticks - wanted) <= 1.0, "a tick for each 24th of a beat played: " + text);

    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    plugin.reset();
}

/** Four tracks on one output, each with its own notes, a key struck by all four and a pedal
    held, a backlog of rows behind them; the tracks go in the order given. A key stays sounding
    while a remaining track holds it; after the last, nothing sounds and no pedal is down. */
void fourTracksGoInAnyOrder (HostedInstrument& rig)
{
    const int orders[][4] = { { 3, 0, 2, 1 }, { 1, 2, 3, 0 }, { 0, 3, 1, 2 } };
    for (const auto& order : orders)
    {
        const auto orderText =
            juce::String (order[0]) + juce::String (order[1]) + juce::String (order[2]) + juce::String (order[3]);
        std::unique_ptr<juce::AudioPluginInstance> tracks[4];
        for (auto& track : tracks)
        {
            track = rig.createInstance();
            check (track != nullptr, "instance created: " + rig.error());
            if (track == nullptr)
                return;
            rig.prepare (*track);
            rig.processBlock (*track);
        }
        rig.advance (50.0);
        for (int t = 0; t < 4; ++t)
        {
            for (int round = 0; round < 3; ++round)
                for (int channel = 8; channel < 16; ++channel)
                    setController (*tracks[t], channel, 71 + t, (round * 19 + channel + t) % 128);
            rig.processBlock (*tracks[t]);
            setController (*tracks[t], t, 64 + t, 127);
            rig.processBlock (*tracks[t]);
            juce::MidiBuffer midi;
            midi.addEvent (Bytes { (juce::uint8) (0x90 | t), 60, 100 }.data(), 3, 4);
            midi.addEvent (Bytes { 0x9F, 48, (juce::uint8) (70 + t) }.data(), 3, 8);
            rig.processBlock (*tracks[t], midi);
            rig.advance (3.0);
        }
        rig.advance (100.0);

        bool present[4] = { true, true, true, true };
        for (int step = 0; step < 4; ++step)
        {
            const int gone = order[step];
            tracks[gone]->releaseResources();
            tracks[gone].reset();
            present[gone] = false;
            rig.advance (200.0);
            for (int t = 0; t < 4; ++t)
                if (tracks[t] != nullptr)
                    rig.processBlock (*tracks[t]);
            check (rig.settle(), "order " + orderText + ": the plug-in comes to rest");
            const auto model = rig.model();
            const auto sounding = model.sounding();
            const auto sounds = [&sounding] (int channel, int key) { return sounding.count ({ channel, key }) > 0; };
            const bool anyLeft = step < 3;
            check (sounds (15, 48) == anyLeft,
                   "order " + orderText + ", after " + juce::String (step + 1) +
                       " went: the key all four hold sounds while one holds it: " + HostedInstrument::heldText (model));
            for (int t = 0; t < 4; ++t)
                check (sounds (t, 60) == present[t], "order " + orderText + ", after " + juce::String (step + 1) +
                                                         " went: track " + juce::String (t) +
                                                         "'s note: " + HostedInstrument::heldText (model));
        }
        rig.advance (1200.0);
        const auto left = HostedInstrument::heldText (rig.model());
        check (left.isEmpty(), "order " + orderText + ": after all four went: " + left);
        rig.instrument().clearReceived();
    }
}

Bytes dump (int size)
{
    Bytes sysex { 0xF0, 0x7D };
    for (int i = 2; i < size - 1; ++i)
        sysex.push_back ((juce::uint8) ((i * 7 + size) & 0x7F));
    sysex.push_back (0xF7);
    return sysex;
}

/** The host's system exclusive at the largest a block's buffer steps over soundly (65,529
    bytes) with a note-off after it in the same block, then four such dumps ahead of the
    note-offs of ten notes (together all but filling the ring that carries a block's messages
    from the audio thread): every note ends. */
void theHostsLargestDumpThenItsNoteOffs (HostedInstrument& rig)
{
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    rig.prepare (*plugin);
    rig.processBlock (*plugin);
    rig.advance (20.0);

    for (int size : { 65529, 60000 })
    {
        juce::MidiBuffer on, block;
        on.addEvent (Bytes { 0x90, 60, 100 }.data(), 3, 0);
        rig.processBlock (*plugin, on);
        const auto sysex = dump (size);
        block.addEvent (sysex.data(), (int) sysex.size(), 0);
        block.addEvent (Bytes { 0x80, 60, 0 }.data(), 3, 5);
        rig.processBlock (*plugin, block);
        rig.advance (50.0);
    }
    // The dumps gone (40 s of cable), ten notes sound before the next dumps come.
    rig.advance (45000.0, 10.0);
    juce::MidiBuffer ons, offs;
    for (int key = 60; key < 70; ++key)
        ons.addEvent (Bytes { 0x91, (juce::uint8) key, 100 }.data(), 3, key - 60);
    rig.processBlock (*plugin, ons);
    rig.advance (50.0);
    check (rig.model().sounding().size() == 10, "the ten notes sound: " + HostedInstrument::heldText (rig.model()));
    // An LV2 host gives the MIDI port the 174,800 bytes the plug-in asks for and drops what
    // does not fit (the note-offs too): two dumps there, four through VST3.
    const auto sysex = dump (65529);
    for (int n = 0; n < (rig.format() == "LV2" ? 2 : 4); ++n)
        offs.addEvent (sysex.data(), (int) sysex.size(), n);
    for (int key = 60; key < 70; ++key)
        offs.addEvent (Bytes { 0x81, (juce::uint8) key, 0 }.data(), 3, 100 + key);
    rig.processBlock (*plugin, offs);

    // Four dumps of 64 KB are about 84 s of cable.
    rig.advance (90000.0, 10.0);
    check (rig.settle (plugin.get(), 500.0), "the plug-in comes to rest with nothing more to send");
    const auto model = rig.model();
    check (model.notes().size() >= 11,
           "the notes reached the instrument: " + juce::String ((int) model.notes().size()));
    check (HostedInstrument::heldText (model).isEmpty(),
           "every note the host ended has ended: " + HostedInstrument::heldText (model));
    plugin->releaseResources();
    plugin.reset();
}

/** A dump of 65,531 to 65,535 bytes with a note-off behind it in the same block. The plug-in's
    wrapper builds the block's MIDI buffer by inserting each event behind those before it, and
    JUCE's buffer steps over an event of that size by its length cut to 16 bits: the note-off
    lands inside the dump's bytes, which the buffer then reads as events of any length. The
    plug-in must not read past the buffer nor hand the instrument what is not a MIDI message,
    and plays on in the next block. (At 65,530 bytes the cut length is 0 and the wrapper's
    insertion never ends: the plug-in gets no block at all; see the disabled ctest.) */
void aDumpTheWrapperCannotStore (HostedInstrument& rig, std::initializer_list<int> sizes)
{
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    rig.prepare (*plugin);
    rig.processBlock (*plugin);
    rig.advance (20.0);

    for (int size : sizes)
    {
        juce::MidiBuffer on, block;
        on.addEvent (Bytes { 0x90, 60, 100 }.data(), 3, 0);
        rig.processBlock (*plugin, on);
        // The note-off added first: the host's own buffer (JUCE's too) inserts it soundly
        // ahead of nothing; the dump goes before it at sample 0.
        block.addEvent (Bytes { 0x80, 60, 0 }.data(), 3, 5);
        const auto sysex = dump (size);
        block.addEvent (sysex.data(), (int) sysex.size(), 0);
        rig.processBlock (*plugin, block);
        rig.advance (50.0);
    }
    juce::MidiBuffer after;
    after.addEvent (Bytes { 0x92, 64, 90 }.data(), 3, 0);
    after.addEvent (Bytes { 0x82, 64, 0 }.data(), 3, 200);
    rig.processBlock (*plugin, after);
    check (rig.settle (plugin.get(), 500.0), "the plug-in comes to rest with nothing more to send");

    int malformed = 0;
    juce::String first;
    for (auto& m : rig.instrument().receivedBytes())
    {
        const bool sysexWhole = m.size() >= 2 && m.front() == 0xF0 && m.back() == 0xF7 &&
                                std::none_of (m.begin() + 1, m.end() - 1, [] (juce::uint8 v) { return v >= 0x80; });
        const bool channel = ! m.empty() && m[0] >= 0x80 && m[0] < 0xF0 &&
                             (int) m.size() == ((m[0] & 0xE0) == 0xC0 ? 2 : 3) &&
                             std::none_of (m.begin() + 1, m.end(), [] (juce::uint8 v) { return v >= 0x80; });
        const bool system = ! m.empty() && m[0] > 0xF0 && m[0] != 0xF7;
        if (! (sysexWhole || channel || system))
        {
            if (malformed++ == 0)
                first = juce::String::toHexString (m.data(), juce::jmin (12, (int) m.size())) + " (" +
                        juce::String ((int) m.size()) + " bytes)";
        }
    }
    check (malformed == 0,
           "only MIDI messages reach the instrument; " + juce::String (malformed) + " others, the first " + first);
    const auto model = rig.model();
    const auto notes = model.notes();
    check (std::any_of (notes.begin(), notes.end(), [] (const auto& n) { return n.channel == 2 && n.key == 64; }),
           "the next block's note reached the instrument");
    check (model.sounding().count ({ 2, 64 }) == 0,
           "the next block's note ended: " + HostedInstrument::heldText (model));
    plugin->releaseResources();
    plugin.reset();
}

/** A session saved with some controller rows set, restored on the host's message thread while
    its audio thread plays held notes with the sustain down and automates another row with many points a
    block; the automation then sets its row once more and the host ends its notes. The
    instrument ends on the rows as the plug-in shows them (the session's, and the automated
    row's last point), and nothing rings. */
void aSessionRestoredWhileNotesSoundAndRowsMove (HostedInstrument& rig)
{
    struct Controller
    {
        int channel, number, saved;
    };
    const Controller saved[] = { { 0, 7, 100 }, { 2, 74, 10 }, { 4, 71, 90 }, { 1, 10, 20 }, { 0, 64, 0 } };
    const int automatedChannel = 2, automatedNumber = 71, finalValue = 77;
    juce::MemoryBlock session;
    {
        auto author = rig.createInstance();
        check (author != nullptr, "instance created: " + rig.error());
        if (author == nullptr)
            return;
        auto editor = rig.startWithEditor (*author);
        for (auto& c : saved)
            setController (*author, c.channel, c.number, c.saved);
        setController (*author, automatedChannel, automatedNumber, 5);
        for (int n = 0; n < 20; ++n)
        {
            rig.processBlock (*author);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        author->getStateInformation (session);
        author->releaseResources();
        HostedInstrument::closeEditor (*author, std::move (editor));
    }
    rig.settle();
    rig.instrument().clearReceived();

    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    auto editor = rig.startWithEditor (*plugin);
    for (auto& c : saved)
        setController (*plugin, c.channel, c.number, 127 - c.saved);
    setController (*plugin, 0, 64, 127);
    juce::MidiBuffer ons;
    ons.addEvent (Bytes { 0x90, 60, 100 }.data(), 3, 0);
    ons.addEvent (Bytes { 0x92, 62, 100 }.data(), 3, 10);
    rig.processBlock (*plugin, ons);
    rig.advance (10.0);

    // The audio thread plays on and automates the row, eight points a block, while the host
    // restores the session on its message thread (where both formats want it) in the middle.
    std::atomic<int> blocksPlayed { 0 };
    std::thread audio (
        [&]
        {
            for (int block = 0; block < 60; ++block)
            {
                for (int point = 0; point < 8; ++point)
                    setController (*plugin, automatedChannel, automatedNumber, (block * 8 + point) % 128);
                rig.processBlock (*plugin);
                ++blocksPlayed;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    while (blocksPlayed < 20)
        HostedInstrument::runMessages (1);
    plugin->setStateInformation (session.getData(), (int) session.getSize());
    while (blocksPlayed < 60)
    {
        HostedInstrument::runMessages (1);
        rig.advance (2.0);
    }
    audio.join();
    setController (*plugin, automatedChannel, automatedNumber, finalValue);
    juce::MidiBuffer offs;
    offs.addEvent (Bytes { 0x80, 60, 0 }.data(), 3, 0);
    offs.addEvent (Bytes { 0x82, 62, 0 }.data(), 3, 10);
    rig.processBlock (*plugin, offs);
    check (rig.settle (plugin.get()), "the plug-in comes to rest with nothing more to send");

    const auto model = rig.model();
    juce::StringArray wrong;
    const auto compare = [&] (int channel, int number, int wanted)
    {
        const int shown =
            juce::roundToInt (HostedInstrument::row (*plugin, 256 + channel * 128 + number)->getValue() * 127.0f);
        // The instrument keeps a channel's pan as one value, by controller 10 or by address.
        const auto key = number == 10 ? std::string ("pan") : "cc " + std::to_string (number);
        const auto as = number == 10 ? juce::String ("cc10 ") + juce::String (wanted) : juce::String (wanted);
        const auto found = model.channel (channel).find (key);
        const juce::String held = found == model.channel (channel).end() ? "nothing" : juce::String (found->second);
        if (shown != wanted || held != as)
            wrong.add ("channel " + juce::String (channel + 1) + " cc " + juce::String (number) + ": wanted " +
                       juce::String (wanted) + ", the row shows " + juce::String (shown) + ", the instrument holds " +
                       held);
    };
    for (auto& c : saved)
        compare (c.channel, c.number, c.saved);
    compare (automatedChannel, automatedNumber, finalValue);
    juce::StringArray lastHeard;
    for (auto& m : rig.instrument().receivedBytes())
        if (m.size() == 3 && m[0] == 0xB0 + automatedChannel && m[1] == automatedNumber)
            lastHeard.add (juce::String::toHexString (m.data(), 3));
    lastHeard.removeRange (0, lastHeard.size() - 4);
    check (wrong.isEmpty(), "the instrument ends on the session and the last point: " + wrong.joinIntoString ("; ") +
                                " (the automated row's last messages heard: " + lastHeard.joinIntoString (", ") + ")");
    check (HostedInstrument::heldText (model).isEmpty(),
           "nothing rings nor holds: " + HostedInstrument::heldText (model));
    plugin->releaseResources();
    HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin.reset();
}

const HostScenario::Registration oddBlocks ("the_clock_keeps_the_hosts_beats_in_odd_blocks",
                                            theClockKeepsTheHostsBeatsInOddBlocks);
const HostScenario::Registration fourTracks ("four_tracks_go_in_any_order", fourTracksGoInAnyOrder);
const HostScenario::Registration largestDump ("the_hosts_largest_dump_then_its_note_offs",
                                              theHostsLargestDumpThenItsNoteOffs);
const HostScenario::Registration unstorable ("a_dump_the_wrapper_cannot_store_leaves_the_plugin_playing",
                                             [] (HostedInstrument& rig) {
                                                 aDumpTheWrapperCannotStore (rig, { 65535, 65531 });
                                             });
const HostScenario::Registration lengthCutToNothing ("a_dump_whose_length_the_wrapper_cuts_to_nothing",
                                                     [] (HostedInstrument& rig)
                                                     { aDumpTheWrapperCannotStore (rig, { 65530 }); });
const HostScenario::Registration restoredWhilePlaying ("a_session_restored_while_notes_sound_and_rows_move",
                                                       aSessionRestoredWhileNotesSoundAndRowsMove);
} // namespace
