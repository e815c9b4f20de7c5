// Data entry through the built bundles: a host that moves the (N)RPN data rows of every channel
// in every block, with 14-bit values (data entry 6 and 38), with a pair selected or none, while
// it plays notes and changes a program; and the numbers a data value leaves with when the
// plug-in's sender thread hands the rows over long after the host set them.

#include "host/HostedInstrument.h"

#include <algorithm>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;

constexpr int rowOf (int channel, int controller)
{
    return 256 + channel * 128 + controller;
}

void setRow (juce::AudioPluginInstance& plugin, int row, int value)
{
    if (auto* parameter = HostedInstrument::row (plugin, row))
        parameter->setValueNotifyingHost ((float) value / 127.0f);
    else
        HostScenario::check (false, "row " + juce::String (row) + " is listed");
}

juce::String number (double value)
{
    return juce::String (value, 3);
}

/** The host moves data entry 6 and 38 of all 16 channels in every block (on each channel the
    NRPN 1/channel selected, or no pair at all), strikes a note on channel 1 every 9 blocks and
    sends channel 1 a program change half way. The cable carries a fraction of what the host
    sets, so the queue has to let each channel's older data give way to its newer: each note
    reaches the instrument within half a second of its block (on the held clock), the program
    too, and every channel ends on the host's last 14-bit value. */
void fourteenBitDataKeepsNotesNearTheirTime (HostedInstrument& rig, bool pairSelected)
{
    auto plugin = rig.createInstance();
    HostScenario::check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    auto editor = rig.startWithEditor (*plugin);
    HostScenario::check (editor != nullptr, "the editor opens");
    rig.processBlock (*plugin);
    rig.advance (50.0);

    if (pairSelected)
    {
        for (int channel = 0; channel < 16; ++channel)
        {
            setRow (*plugin, rowOf (channel, 99), 1);
            setRow (*plugin, rowOf (channel, 98), channel + 1);
        }
        rig.processBlock (*plugin);
        rig.advance (20.0);
    }

    const double blockMs = 512.0 / 48000.0 * 1000.0;
    const int blocks = 280, programBlock = 140;
    struct Struck
    {
        int key;
        double madeMs;
    };
    std::vector<Struck> struck;
    double programMadeMs = 0.0;
    int last6[16] {}, last38[16] {};
    for (int block = 0; block < blocks; ++block)
    {
        for (int channel = 0; channel < 16; ++channel)
        {
            last6[channel] = (block * 3 + channel * 11 + 1) % 128;
            last38[channel] = (block * 7 + channel * 5 + 2) % 128;
            setRow (*plugin, rowOf (channel, 6), last6[channel]);
            setRow (*plugin, rowOf (channel, 38), last38[channel]);
        }
        juce::MidiBuffer midi;
        if (block % 9 == 0)
        {
            const int key = 48 + (block / 9) % 24;
            const Bytes on { 0x90, (juce::uint8) key, 100 }, off { 0x80, (juce::uint8) key, 0 };
            midi.addEvent (on.data(), 3, 0);
            midi.addEvent (off.data(), 3, 400);
            struck.push_back ({ key, rig.now() });
        }
        if (block == programBlock)
        {
            const Bytes bankHigh { 0xB0, 0, 0 }, bankLow { 0xB0, 32, 0 }, program { 0xC0, 5 };
            midi.addEvent (bankHigh.data(), 3, 100);
            midi.addEvent (bankLow.data(), 3, 100);
            midi.addEvent (program.data(), 2, 100);
            programMadeMs = rig.now();
        }
        rig.processBlock (*plugin, midi);
        rig.advance (blockMs, blockMs / 4.0);
    }
    HostScenario::check (rig.settle (plugin.get()), "the plug-in comes to rest with nothing more to send");

    // Each note-on as it arrived, in order, against the block that struck it.
    const auto received = rig.instrument().received();
    std::vector<double> arrivals;
    double programArrivedMs = -1.0;
    for (const auto& message : received)
    {
        if (message.bytes.size() == 3 && message.bytes[0] == 0x90 && message.bytes[2] != 0)
            arrivals.push_back (message.dueMs);
        if (message.bytes.size() == 2 && message.bytes[0] == 0xC0 && message.bytes[1] == 5 && programArrivedMs < 0.0)
            programArrivedMs = message.dueMs;
    }
    HostScenario::check (arrivals.size() == struck.size(),
                         "every note reaches the instrument: " + juce::String ((int) arrivals.size()) + " of " +
                             juce::String ((int) struck.size()));
    double latest = 0.0;
    int lateOnes = 0;
    for (size_t i = 0; i < juce::jmin (arrivals.size(), struck.size()); ++i)
    {
        const double late = arrivals[i] - struck[i].madeMs;
        latest = juce::jmax (latest, late);
        lateOnes += late > 500.0 ? 1 : 0;
    }
    HostScenario::check (lateOnes == 0, juce::String (lateOnes) + " notes arrive more than 0.5 s after their block, " +
                                            "the latest " + number (latest / 1000.0) + " s");
    HostScenario::check (programArrivedMs >= 0.0 && programArrivedMs - programMadeMs <= 500.0,
                         "the program change leaves within 0.5 s of its block: after " +
                             number ((programArrivedMs - programMadeMs) / 1000.0) + " s");

    const auto model = rig.model();
    juce::StringArray wrong;
    for (int channel = 0; channel < 16; ++channel)
    {
        const std::string parameter = pairSelected ? "nrpn 1/" + std::to_string (channel + 1) : "unselected";
        const auto& held = model.channel (channel);
        const auto msb = held.find (parameter + " msb"), lsb = held.find (parameter + " lsb");
        const juce::String got = juce::String (msb == held.end() ? "none" : msb->second) + "/" +
                                 juce::String (lsb == held.end() ? "none" : lsb->second);
        const juce::String said = juce::String (last6[channel]) + "/" + juce::String (last38[channel]);
        if (got != said)
            wrong.add ("channel " + juce::String (channel + 1) + " holds " + got + ", the host left " + said);
    }
    HostScenario::check (wrong.isEmpty(),
                         "every channel ends on the host's last value: " + wrong.joinIntoString ("; "));

    HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin->releaseResources();
    plugin.reset();
}

/** Behind a backlog the plug-in's sender thread hands the rows of several blocks over at once:
    one block selects an NRPN and sets its data, the next selects another and sets its data. Each
    data value leaves with the numbers the host had set when it set it, so both parameters get
    their values, however late the sender thread runs. Rounds on several channels, as a host
    whose blocks come faster than the sender thread wakes would make them. */
void numbersAreThoseSetWithTheData (HostedInstrument& rig)
{
    auto plugin = rig.createInstance();
    HostScenario::check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    auto editor = rig.startWithEditor (*plugin);
    HostScenario::check (editor != nullptr, "the editor opens");
    rig.processBlock (*plugin);
    rig.advance (50.0);

    constexpr int rounds = 6;
    for (int round = 0; round < rounds; ++round)
    {
        const int channel = 1 + round;
        // The backlog: a device slow to take the first of a block's messages keeps the sender
        // thread there while the host's next block comes.
        rig.holdNextSend();
        for (int other = 8; other < 16; ++other)
            setRow (*plugin, rowOf (other, 74), (round * 13 + other) % 128);
        setRow (*plugin, rowOf (channel, 99), 1);
        setRow (*plugin, rowOf (channel, 98), 2);
        setRow (*plugin, rowOf (channel, 6), 10 + round);
        rig.processBlock (*plugin);
        setRow (*plugin, rowOf (channel, 99), 3);
        setRow (*plugin, rowOf (channel, 98), 4);
        setRow (*plugin, rowOf (channel, 6), 20 + round);
        rig.processBlock (*plugin);
        rig.releaseSend();
        rig.advance (10.0);
        HostScenario::check (rig.settle (plugin.get()), "the round comes to rest");
    }
    HostScenario::check (rig.settle (plugin.get()), "the plug-in comes to rest with nothing more to send");
    rig.advance (3000.0, 10.0);

    const auto model = rig.model();
    juce::StringArray wrong;
    for (int round = 0; round < rounds; ++round)
    {
        const auto& held = model.channel (1 + round);
        for (auto [parameter, value] : { std::pair { "nrpn 1/2 msb", 10 }, std::pair { "nrpn 3/4 msb", 20 } })
        {
            const auto found = held.find (parameter);
            const juce::String got = found == held.end() ? juce::String ("nothing") : juce::String (found->second);
            if (got != juce::String (value + round))
                wrong.add ("channel " + juce::String (round + 2) + " " + parameter + " holds " + got +
                           ", the host set " + juce::String (value + round));
        }
    }
    HostScenario::check (wrong.isEmpty(),
                         "each parameter gets the value set with its numbers: " + wrong.joinIntoString ("; "));

    HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin->releaseResources();
    plugin.reset();
}

/** A host selects an NRPN and sets its 14-bit data on a few channels before the first block of
    a new instance, then, after a second prepare, selects other NRPNs and sets theirs before the
    first block again. JUCE's LV2 hosting makes a new instance at every prepare and hands the
    rows over in the block in row order (data entry 6 and 38 before the numbers 98 and 99), before
    the instance has seen a block on that thread: each data entry still reaches the instrument
    behind the numbers the host set with it, never alone or behind the pair set before, so every
    parameter ends on its own value. */
void firstBlockDataLeavesWithItsNumbers (HostedInstrument& rig, bool fromAudioThread)
{
    auto plugin = rig.createInstance();
    HostScenario::check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    auto editor = rig.startWithEditor (*plugin);
    HostScenario::check (editor != nullptr, "the editor opens");
    HostScenario::check (rig.settle(), "the new instance comes to rest");

    const int channels[] = { 1, 4, 8, 13 };
    struct Set
    {
        int msbNumber, lsbNumber, msb, lsb;
    };
    auto setFor = [] (int round, int channel)
    {
        return Set { 1 + round * 40 + channel, 10 + round * 40 + channel, 20 + round * 40 + channel,
                     30 + round * 40 + channel };
    };
    juce::StringArray wrong;
    for (int round = 0; round < 2; ++round)
    {
        // The second round's first block is that of the instance the second prepare makes.
        if (round > 0)
            rig.prepare (*plugin);
        const auto before = rig.instrument().receivedCount();
        const auto firstBlock = [&]
        {
            for (int channel : channels)
            {
                const auto set = setFor (round, channel);
                setRow (*plugin, rowOf (channel, 99), set.msbNumber);
                setRow (*plugin, rowOf (channel, 98), set.lsbNumber);
                setRow (*plugin, rowOf (channel, 6), set.msb);
                setRow (*plugin, rowOf (channel, 38), set.lsb);
            }
            rig.processBlock (*plugin);
        };
        if (fromAudioThread)
            std::thread (firstBlock).join();
        else
            firstBlock();
        rig.advance (20.0);
        HostScenario::check (rig.settle (plugin.get()), "the plug-in comes to rest with nothing more to send");

        // Each data entry since the round began, against the numbers its channel last received
        // (the instrument's own view, from the first message on): the parameter it lands on is
        // the one the host set that value for (a new instance's restored session may send a
        // value of an earlier round again).
        const auto received = rig.instrument().received();
        int numbers[16][2];
        for (auto& channel : numbers)
            channel[0] = channel[1] = -1;
        int dataSeen[16] {};
        for (size_t i = 0; i < received.size(); ++i)
        {
            const auto& bytes = received[i].bytes;
            if (bytes.size() != 3 || (bytes[0] & 0xF0) != 0xB0)
                continue;
            const int channel = bytes[0] & 0x0F;
            if (bytes[1] == 99 || bytes[1] == 98)
                numbers[channel][bytes[1] == 99 ? 0 : 1] = bytes[2];
            if ((bytes[1] != 6 && bytes[1] != 38) || i < before)
                continue;
            auto setWith = setFor (round, channel);
            for (int earlier = 0; earlier < round; ++earlier)
                if (const auto set = setFor (earlier, channel); (bytes[1] == 6 ? set.msb : set.lsb) == bytes[2])
                    setWith = set;
            dataSeen[channel] += (bytes[1] == 6 ? setWith.msb : setWith.lsb) == (bytes[2]) ? 1 : 0;
            if (numbers[channel][0] != setWith.msbNumber || numbers[channel][1] != setWith.lsbNumber)
                wrong.add ("round " + juce::String (round + 1) + ": channel " + juce::String (channel + 1) +
                           "'s data entry " + juce::String (bytes[1]) + " = " + juce::String (bytes[2]) +
                           " landed on NRPN " + juce::String (numbers[channel][0]) + "/" +
                           juce::String (numbers[channel][1]) + ", set with " + juce::String (setWith.msbNumber) + "/" +
                           juce::String (setWith.lsbNumber));
        }
        for (int channel : channels)
            if (dataSeen[channel] == 0)
                wrong.add ("round " + juce::String (round + 1) + ": channel " + juce::String (channel + 1) +
                           " got no data entry");
    }

    // Every parameter the two rounds selected holds its own value; none went to another.
    const auto model = rig.model();
    for (int channel : channels)
    {
        const auto& held = model.channel (channel);
        for (int round = 0; round < 2; ++round)
        {
            const auto set = setFor (round, channel);
            const auto parameter = "nrpn " + std::to_string (set.msbNumber) + "/" + std::to_string (set.lsbNumber);
            const auto msb = held.find (parameter + " msb"), lsb = held.find (parameter + " lsb");
            const juce::String got = juce::String (msb == held.end() ? "none" : msb->second) + "/" +
                                     juce::String (lsb == held.end() ? "none" : lsb->second);
            if (got != juce::String (set.msb) + "/" + juce::String (set.lsb))
                wrong.add ("channel " + juce::String (channel + 1) + " " + parameter + " holds " + got +
                           ", the host set " + juce::String (set.msb) + "/" + juce::String (set.lsb));
        }
        if (held.count ("unselected msb") != 0 || held.count ("unselected lsb") != 0)
            wrong.add ("channel " + juce::String (channel + 1) + " got a data entry with no parameter selected");
    }
    HostScenario::check (wrong.isEmpty(), "each first block's data entry leaves behind the numbers set with it: " +
                                              wrong.joinIntoString ("; "));

    HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin->releaseResources();
    plugin.reset();
}

const HostScenario::Registration withPair ("fourteen_bit_data_keeps_notes_near_their_time", [] (HostedInstrument& rig)
                                           { fourteenBitDataKeepsNotesNearTheirTime (rig, true); });
const HostScenario::Registration withoutPair ("data_with_no_pair_keeps_notes_near_their_time",
                                              [] (HostedInstrument& rig)
                                              { fourteenBitDataKeepsNotesNearTheirTime (rig, false); });
const HostScenario::Registration numbersWithData ("nrpn_numbers_are_those_set_with_the_data",
                                                  numbersAreThoseSetWithTheData);
const HostScenario::Registration firstBlock ("a_first_blocks_data_leaves_with_its_numbers", [] (HostedInstrument& rig)
                                             { firstBlockDataLeavesWithItsNumbers (rig, false); });
const HostScenario::Registration firstBlockAutomated ("a_first_blocks_automation_leaves_with_its_numbers",
                                                      [] (HostedInstrument& rig)
                                                      { firstBlockDataLeavesWithItsNumbers (rig, true); });
} // namespace
