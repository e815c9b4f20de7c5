#include "host/ScenarioHelpers.h"

#include <chrono>

namespace HostScenario
{
namespace
{
    using Bytes = std::vector<juce::uint8>;

    Bytes floodMessage (FloodMessage kind, int n, int noteOffShift, juce::uint8 ch, juce::uint8 v, juce::Random& random)
    {
        switch (kind)
        {
        case FloodMessage::noteOn:
            return { (juce::uint8) (0x90 | ch), (juce::uint8) (36 + n % 48), 100 };
        case FloodMessage::noteOff:
            return { (juce::uint8) (0x80 | ch), (juce::uint8) (36 + (n + noteOffShift) % 48), 0 };
        case FloodMessage::controller:
            return { (juce::uint8) (0xB0 | ch), (juce::uint8) random.nextInt (120), v };
        case FloodMessage::bankLsb:
            return { (juce::uint8) (0xB0 | ch), 32, (juce::uint8) random.nextInt (3) };
        case FloodMessage::program:
            return { (juce::uint8) (0xC0 | ch), v };
        case FloodMessage::bend:
            return { (juce::uint8) (0xE0 | ch), v, v };
        case FloodMessage::pressure:
            return { (juce::uint8) (0xD0 | ch), v };
        case FloodMessage::nrpnLsb:
            return { (juce::uint8) (0xB0 | ch), 98, v };
        case FloodMessage::nrpnMsbOne:
            return { (juce::uint8) (0xB0 | ch), 99, 1 };
        case FloodMessage::dataEntry:
            return { (juce::uint8) (0xB0 | ch), 6, v };
        case FloodMessage::instrumentSysex:
            return { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x20, ch, 0x00, v, 0xF7 };
        case FloodMessage::clock:
            return { 0xF8 };
        case FloodMessage::foreignSysex:
            break;
        }
        return { 0xF0, 0x7D, 0x01, 0x02, 0x03, v, 0xF7 };
    }
} // namespace

void setRow (juce::AudioPluginInstance& plugin, int row, int value)
{
    if (auto* parameter = HostedInstrument::row (plugin, row))
        parameter->setValueNotifyingHost ((float) value / 127.0f);
    else
        check (false, "row " + juce::String (row) + " is listed");
}

juce::String channelTraffic (HostedInstrument& rig, int channel, size_t from)
{
    juce::StringArray text;
    const auto received = rig.instrument().receivedBytes();
    for (size_t i = from; i < received.size(); ++i)
        if (const auto& m = received[i]; ! m.empty() && m[0] < 0xF0 && (m[0] & 15) == channel)
            text.add (juce::String::toHexString (m.data(), (int) m.size()));
    return text.joinIntoString (", ");
}

InstrumentFlood::InstrumentFlood (HostedInstrument& rig, int seed, std::vector<FloodMessage> mix, int noteOffShift)
    : thread (
          [this, &rig, seed, mix = std::move (mix), noteOffShift]
          {
              juce::Random random (seed);
              for (int n = 0; ! stopping.load(); ++n)
              {
                  const auto ch = (juce::uint8) random.nextInt (16);
                  const auto v = (juce::uint8) random.nextInt (128);
                  const auto m = floodMessage (mix[(size_t) n % mix.size()], n, noteOffShift, ch, v, random);
                  if (rig.instrument().inject (m))
                      count.fetch_add (1);
                  if (n % 16 == 15)
                      std::this_thread::sleep_for (std::chrono::milliseconds (1));
                  // A cable carries no more than the far end reads: while the plug-in's input
                  // lags a few hundred messages behind, the flood waits. Otherwise a busy
                  // machine, on which the plug-in takes the flood slower than it comes, lets
                  // the backlog, and each pass of the host's loop that hands it over, grow
                  // without end, and the scenario never finishes.
                  while (! stopping.load() && rig.instrumentBacklog() > maxBacklog)
                      std::this_thread::sleep_for (std::chrono::milliseconds (1));
              }
          })
{
}

InstrumentFlood::~InstrumentFlood()
{
    stop();
}

void InstrumentFlood::stop()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
}

std::vector<juce::MemoryBlock> sessionsOfArrangements (HostedInstrument& rig, std::initializer_list<int> arrangements,
                                                       double playMs)
{
    std::vector<juce::MemoryBlock> sessions;
    auto author = rig.createInstance();
    check (author != nullptr, "instance created: " + rig.error());
    if (author == nullptr)
        return sessions;
    rig.prepare (*author);
    for (const int arrangement : arrangements)
    {
        author->setCurrentProgram (arrangement);
        rig.play (*author, playMs);
        rig.settle (author.get());
        sessions.emplace_back();
        author->getStateInformation (sessions.back());
    }
    author->releaseResources();
    return sessions;
}
} // namespace HostScenario
