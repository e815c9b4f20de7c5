/*
 * Scrolls a processor through six saved states on a clock moved by hand, then works out how late
 * the notes and the last state reached the instrument. Making the states leaves the processor's
 * own rows changed, so the run settles on the first one and clears the received list before it
 * counts anything. Its loops get further only because serve advances the clock. figuresOf then
 * sets the times kept in Run against those on the received messages.
 */
#include "support/ScrolledPresets.h"

namespace ScrolledPresets
{
using Rows = AutomationParamTable;

juce::MemoryBlock preset (ToviraAudioProcessor& processor, int kind, int k)
{
    const auto set = [&] (int row, int value)
    { processor.getParameters()[row]->setValue (processor.hostParameters->normalised (row, value)); };
    // Gives 20, 33, 46, 59, 72 and 85 for k from 0 to 5, so the two presets of a pair still differ
    // where their data entries agree. The last branch sets this row again.
    set (Rows::controllerRow (0, 74), 20 + k * 13);
    const int pair = k / 2;
    if (kind == programs)
    {
        processor.setCurrentProgram (3 + k);
        for (int ch = 0; ch < 16; ++ch)
        {
            set (Rows::programNumberRow (ch), (10 + k * 7 + ch) % 100);
            set (Rows::controllerRow (ch, 71), (k * 11 + ch) % 128);
        }
    }
    else if (kind == nrpnRows)
        for (int ch = 0; ch < 16; ++ch)
        {
            const bool rpn = ch >= 12;
            // The number rows go before 6 and 38, whose data belongs to the pair selected last.
            // Channel index 3 selects NRPN 1/11, index 13 selects RPN 0/1.
            set (Rows::controllerRow (ch, rpn ? 101 : 99), rpn ? 0 : 1);
            set (Rows::controllerRow (ch, rpn ? 100 : 98), rpn ? ch - 12 : 8 + ch);
            set (Rows::controllerRow (ch, 6), (10 + pair * 23 + ch) % 128);
            set (Rows::controllerRow (ch, 38), (pair * 9 + ch * 3) % 128);
        }
    else
        for (int ch = 0; ch < 16; ++ch)
        {
            for (int cc : { 99, 98 })
                set (Rows::controllerRow (ch, cc), (cc + ch) % 16);
            for (int cc = 0; cc < 128; ++cc)
            {
                // Steps change a value instead of setting one, and writing 100 or 101 would move
                // the selection from the NRPN chosen above to an RPN.
                if (cc == 96 || cc == 97 || (cc >= 98 && cc <= 101))
                    continue;
                // For k = 2 and k = 3 on channel index 0, controller 6 is 23 both times, while
                // controller 7 goes from 75 to 88.
                int value = cc == 6 || cc == 38 ? (cc + pair * 17 + ch) % 128 : (cc * 7 + k * 13 + ch * 5) % 128;
                // Folds the value into 64 to 127, so none of these is ever released: 5 becomes 69.
                if (cc >= 64 && cc <= 69)
                    value = 64 + value % 64;
                set (Rows::controllerRow (ch, cc), value);
            }
        }
    juce::MemoryBlock image;
    processor.getStateInformation (image);
    return image;
}

void prepare (HeadlessProcessor& plugin)
{
    auto& processor = *plugin.processor;
    processor.engine.programChangeAutomation = true;
    // The output as a system port: the queue paces what it is handed onto the cable.
    plugin.instrument.devices().playOutputsInTime (true);
    processor.engine.openMidiPort (false, processor.engine.ports->selectedOutput.load());
    processor.setRateAndBufferSizeDetails (48000.0, 480);
    processor.prepareToPlay (48000.0, 480);
    plugin.pumpMessages (20);
}

void serve (HeadlessProcessor& plugin, double ms)
{
    auto& ports = *plugin.processor->engine.ports;
    for (double done = 0.0; done < ms; done += 1.0)
    {
        plugin.instrument.devices().advanceClock (1.0);
        // The flush goes before the pump, so that programs let go now can leave in the same
        // millisecond.
        if (ports.isFlushScheduled() && ports.flushDueMs() <= ports.now())
            ports.flushPendingPrograms();
        ports.pumpSends();
    }
}

namespace
{
    // Output can be held by the throttle, in the queue or on the cable, so an empty queue alone
    // does not mean that the instrument has everything.
    bool waits (HeadlessProcessor& plugin)
    {
        auto& ports = *plugin.processor->engine.ports;
        return ports.isFlushScheduled() || ports.blocksWaiting() > 0 || ports.bytesOwed (ports.nowHiRes()) > 0.0;
    }
} // namespace

void restoreAndSettle (HeadlessProcessor& plugin, const juce::MemoryBlock& image)
{
    plugin.processor->setStateInformation (image.getData(), (int) image.getSize());
    for (int step = 0; step < 6000 && waits (plugin); ++step)
    {
        serve (plugin, 10.0);
        if (step % 5 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }
}

Run scroll (HeadlessProcessor& plugin, int kind, bool everyMillisecond, bool caughtUp)
{
    auto& processor = *plugin.processor;
    auto& ports = *processor.engine.ports;
    Run run;
    for (int k = 0; k < 6; ++k)
        run.presets.push_back (preset (processor, kind, k));
    prepare (plugin);
    // The rows set to make the presets, and the first preset, reach the instrument first.
    restoreAndSettle (plugin, run.presets[0]);
    plugin.instrument.clearReceived();

    const double burstMs = everyMillisecond ? 10000.0 : 3000.0;
    juce::AudioBuffer<float> audio (2, 480);
    juce::Random gaps (3);
    run.startMs = run.lastRestoreMs = ports.nowHiRes();
    double nextRestore = run.startMs, nextBlock = run.startMs;
    int notes = 0, n = 0, block = 0;
    for (double now = run.startMs; now - run.startMs < burstMs; now = ports.nowHiRes())
    {
        if (now >= nextRestore)
        {
            // The longest gap is 40 ms, so a restore before this point has another after it inside
            // the burst. With 3000 ms, one at 2959 is followed by 2999 at the latest, and one at
            // 2960 is the last.
            const bool last = now + 40.0 - run.startMs >= burstMs;
            const auto& image = run.presets[(size_t) (last ? 5 : ++n % 6)];
            processor.setStateInformation (image.getData(), (int) image.getSize());
            run.lastRestoreMs = now;
            ++run.restores;
            nextRestore = last ? run.startMs + burstMs + 1.0
                               : now + (everyMillisecond ? gaps.nextInt ({ 1, 21 }) : gaps.nextInt ({ 30, 41 }));
        }
        if (now >= nextBlock)
        {
            juce::MidiBuffer midi;
            if (block++ % 10 == 0)
            {
                // A burst plays 30 or 100 notes, fewer than 128, so no key comes twice and the key
                // alone can identify its note in playedAt and figuresOf.
                const int key = notes++ % 128;
                midi.addEvent (juce::MidiMessage::noteOn (16, key, (juce::uint8) 90), 0);
                midi.addEvent (juce::MidiMessage::noteOff (16, key), 240);
                run.playedAt[key] = now;
            }
            processor.processBlock (audio, midi);
            nextBlock += 10.0;
        }
        serve (plugin, 1.0);
        run.mostOwedBytes = juce::jmax (run.mostOwedBytes, ports.bytesOwed (ports.nowHiRes()));
        if (((int) (now - run.startMs) % 50) == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }
    // The host plays on (no notes) while the instrument catches up, up to a minute.
    for (int step = 0; caughtUp && step < 6000 && waits (plugin); ++step)
    {
        juce::MidiBuffer none;
        processor.processBlock (audio, none);
        serve (plugin, 10.0);
        run.mostOwedBytes = juce::jmax (run.mostOwedBytes, ports.bytesOwed (ports.nowHiRes()));
        if (step % 5 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }
    return run;
}

Figures figuresOf (const Run& run, const std::vector<SimulatedT4816::Received>& received)
{
    Figures figures;
    std::map<int, double> heardAt;
    // Starting from the restore keeps the figure at 0 when nothing but notes follows it.
    double lastMessage = run.lastRestoreMs;
    for (const auto& m : received)
    {
        if (m.bytes.size() == 3 && m.bytes[0] == 0x9F && m.bytes[2] != 0)
            heardAt.emplace (m.bytes[1], m.dueMs);
        else if (m.bytes.empty() || (m.bytes[0] != 0x8F && m.bytes[0] != 0x9F))
            lastMessage = juce::jmax (lastMessage, m.dueMs);
    }
    // A note still waiting when the list was taken counts as lost and adds nothing to the latest
    // time.
    for (const auto& [key, at] : run.playedAt)
        if (const auto found = heardAt.find (key); found != heardAt.end())
            figures.mostLateMs = juce::jmax (figures.mostLateMs, found->second - at);
        else
            ++figures.notesLost;
    figures.lastRestoreToInstrumentMs = lastMessage - run.lastRestoreMs;
    return figures;
}
} // namespace ScrolledPresets
