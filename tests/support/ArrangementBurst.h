#pragma once

#include "engine/ToviraAudioProcessor.h"

#include <array>
#include <atomic>
#include <vector>

/** For a burst of arrangements that a host selects one after another: what the instrument
    plays, followed message by message as it receives them, and a bank whose arrangements
    differ on every channel. */
namespace ArrangementBurst
{
/** What the instrument plays, followed message by message as it receives them. */
struct HeldArrangement
{
    std::array<std::atomic<int>, 16> programs {};
    std::atomic<int> mode { 0 };
    std::atomic<double> lastChangeMs { 0.0 };
    std::atomic<int> programMessages { 0 }, modeMessages { 0 };
    int address[5] {}; // the controller sequence under way on the first channel (receiver only)
    int high = 0;

    void follow (const std::vector<juce::uint8>& m)
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (m.size() == 10 && m[0] == 0xF0 && m[1] == 0x07 && m[2] == 0x46 && m[5] == 0x20 && m[6] < 16)
        {
            programs[m[6]].store (m[7] * 128 + m[8]);
            lastChangeMs.store (now);
            ++programMessages;
        }
        else if (m.size() == 3 && m[0] == 0xB0)
        {
            if (m[1] >= 110 && m[1] <= 114)
                address[m[1] - 110] = m[2];
            else if (m[1] == 118)
                high = m[2];
            else if (m[1] == 119 && address[0] == 12 && address[4] == 11)
            {
                mode.store (high * 128 + m[2] - 8192);
                lastChangeMs.store (now);
                ++modeMessages;
            }
        }
    }

    bool holds (ToviraAudioProcessor& processor) const
    {
        if (mode.load() != processor.engine.currentValue (AutomationParamTable::RowPlayingMode))
            return false;
        for (int ch = 0; ch < 16; ++ch)
        {
            const int wanted = processor.engine.currentValue (AutomationParamTable::programRow (ch));
            if (wanted >= 1 && programs[(size_t) ch].load() != wanted)
                return false;
        }
        return true;
    }
};

/** The program that arrangement index of the bank below holds on channel ch (0-15). */
inline int programOfArrangement (int index, int ch)
{
    return 1 + (index * 16 + ch) % 1000;
}

/** Sixty-four arrangements that differ on every channel, all in program mode. */
inline void fillBankWithDistinctArrangements (ToviraAudioProcessor& processor)
{
    auto& engine = processor.engine;
    juce::Array<int> values;
    for (int row = 0; row < engine.paramValue.size(); ++row)
        values.add (engine.currentValue (row));
    for (int index = 0; index < PlugBank::numRecords; ++index)
    {
        values.set (AutomationParamTable::RowPlayingMode, 1);
        for (int ch = 0; ch < 16; ++ch)
            values.set (AutomationParamTable::programRow (ch), programOfArrangement (index, ch));
        juce::MemoryBlock record;
        engine.plugBank.captureArrangement (record, values, "Burst " + juce::String (index), index);
        engine.plugBank.setRecord (index, record);
    }
}

} // namespace ArrangementBurst
