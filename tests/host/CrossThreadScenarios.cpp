// A host whose threads cross: its automation thread moves rows while the audio thread plays
// notes, and programs are chosen and the session restored meanwhile on the message thread. Whatever the interleaving,
// once the host has said its last word the instrument ends on it: the rows' last values, no note ringing that the host
// ended.

#include "host/HostedInstrument.h"

#include <atomic>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;

juce::String heldWrong (const InstrumentModel& model, const std::vector<std::pair<int, std::pair<int, int>>>& wanted)
{
    juce::StringArray wrong;
    for (auto [channel, key] : model.sounding())
        wrong.add ("sounding " + juce::String (channel + 1) + "/" + juce::String (key));
    for (auto& [channel, cv] : wanted)
    {
        const auto& held = model.channel (channel);
        const auto found = held.find ("cc " + std::to_string (cv.first));
        // A pedal the instrument was never told of is up.
        const juce::String got =
            found == held.end() ? juce::String (cv.first == 64 ? "0" : "nothing") : juce::String (found->second);
        if (got != juce::String (cv.second))
            wrong.add ("channel " + juce::String (channel + 1) + " cc " + juce::String (cv.first) + " holds " + got +
                       ", the host said " + juce::String (cv.second));
    }
    return wrong.joinIntoString ("; ");
}

void threadsCrossRowsProgramsAndSessions (HostedInstrument& rig)
{
    auto plugin = rig.createInstance();
    HostScenario::check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    auto editor = rig.startWithEditor (*plugin);
    HostScenario::check (editor != nullptr, "the editor opens");
    rig.processBlock (*plugin);
    rig.advance (50.0);

    juce::MemoryBlock session;
    plugin->getStateInformation (session);

    const auto row = [&] (int channel, int controller)
    { return HostedInstrument::row (*plugin, 256 + channel * 128 + controller); };
    auto* volume = row (0, 7);
    auto* cutoff = row (1, 74);
    auto* sustain = row (2, 64);
    HostScenario::check (volume != nullptr && cutoff != nullptr && sustain != nullptr, "the rows are listed");
    if (volume == nullptr || cutoff == nullptr || sustain == nullptr)
        return;

    std::atomic<bool> stop { false };
    std::thread automation (
        [&]
        {
            for (int n = 0; ! stop.load(); ++n)
            {
                volume->setValueNotifyingHost ((float) (n * 7 % 128) / 127.0f);
                cutoff->setValueNotifyingHost ((float) (n * 11 % 128) / 127.0f);
                sustain->setValueNotifyingHost (n % 2 == 0 ? 1.0f : 0.0f);
                std::this_thread::yield();
            }
        });
    const bool vst3 = rig.format() == "VST3";
    const int programs = juce::jmax (1, plugin->getNumPrograms());
    for (int block = 0; block < 60; ++block)
    {
        juce::MidiBuffer midi;
        const int key = 48 + block % 24;
        const Bytes on { 0x90, (juce::uint8) key, 100 }, onOther { 0x91, (juce::uint8) key, 90 },
            onPedal { 0x92, (juce::uint8) key, 80 };
        const Bytes off { 0x80, (juce::uint8) key, 0 }, offOther { 0x81, (juce::uint8) key, 0 },
            offPedal { 0x82, (juce::uint8) key, 0 };
        midi.addEvent (on.data(), 3, 0);
        midi.addEvent (onOther.data(), 3, 1);
        midi.addEvent (onPedal.data(), 3, 2);
        midi.addEvent (off.data(), 3, 400);
        midi.addEvent (offOther.data(), 3, 401);
        midi.addEvent (offPedal.data(), 3, 402);
        rig.processBlock (*plugin, midi);
        if (vst3 && block % 10 == 3)
            plugin->setCurrentProgram ((block / 10 * 5 + 1) % programs);
        // VST3 wants state calls on the message thread (JUCE's hosting asserts and takes the
        // message lock otherwise); the automation thread keeps running meanwhile.
        if (block % 10 == 7)
            plugin->setStateInformation (session.getData(), (int) session.getSize());
        rig.advance (10.0);
    }
    stop = true;
    automation.join();

    // The host's last word, on its message thread: the rows' final values, a last note struck
    // and ended, the pedal up. JUCE's VST3 hosting tells the edit controller of a value set off
    // the message thread later, from a 60 Hz timer (the automation thread's last values wait
    // there), and of one set on it at once. A host running its blocks on its message thread
    // turns its message loop between them, so the automation's values reach the controller
    // before the host speaks again; the automation's older values must not come back over the
    // host's word after that. (Within one turn of that timer the hosting itself tells the
    // controller the older value after the newer one: that is its last word to the plug-in.)
    HostScenario::check (rig.settle (plugin.get()), "the automation comes to rest");
    volume->setValueNotifyingHost (33.0f / 127.0f);
    cutoff->setValueNotifyingHost (91.0f / 127.0f);
    sustain->setValueNotifyingHost (0.0f);
    {
        juce::MidiBuffer midi;
        const Bytes on { 0x92, 70, 100 }, off { 0x82, 70, 0 };
        midi.addEvent (on.data(), 3, 0);
        midi.addEvent (off.data(), 3, 300);
        rig.processBlock (*plugin, midi);
    }
    HostScenario::check (rig.settle (plugin.get()), "the plug-in comes to rest with nothing more to send");
    rig.advance (3000.0, 10.0);
    HostScenario::check (rig.settle (plugin.get()), "the plug-in comes to rest again");

    const auto wrong = heldWrong (rig.model(), { { 0, { 7, 33 } }, { 1, { 74, 91 } }, { 2, { 64, 0 } } });
    HostScenario::check (wrong.isEmpty(), "the instrument ends on the host's last word: " + wrong);

    HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin->releaseResources();
    plugin.reset();
}

const HostScenario::Registration crossing ("threads_cross_rows_programs_and_sessions",
                                           threadsCrossRowsProgramsAndSessions);
} // namespace
