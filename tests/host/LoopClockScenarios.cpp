// The instrument's clock through the built bundles while the host loops: a host that adds each
// block's beats and folds back to the loop's start reports that start a rounding error past it,
// and the instrument must still resume there (song position 0) and count the loop's ticks.

#include "host/HostedInstrument.h"

namespace
{
void aLoopResumesTheInstrumentAtItsStart (HostedInstrument& rig)
{
    HostScenario::check (HostedInstrument::writeSettingsWithClockOn(), "the settings file written");
    auto plugin = rig.createInstance();
    HostScenario::check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    HostedInstrument::MovingHead head;
    head.info.setBpm (120.0);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    head.info.setPpqPosition (0.0);
    head.info.setTimeInSamples (0);
    head.info.setIsPlaying (true);
    head.info.setIsLooping (true);
    head.info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 0.0, 2.0 });
    plugin->setPlayHead (&head);
    // Prepared for blocks of up to 512 samples; the host hands over 480 at a time.
    rig.prepare (*plugin, 48000.0, 512);

    // Three passes of the loop, 100 blocks of 480 samples (0.02 beats) each.
    double pos = 0.0;
    for (int block = 0; block < 300; ++block)
    {
        rig.processBlock (*plugin, {}, 480);
        rig.advance (10.0);
        pos += 0.02;
        if (pos >= 2.0)
            pos = 0.0 + (pos - 2.0);
        head.info.setPpqPosition (pos);
        head.info.setTimeInSamples ((block + 1) * 480);
    }
    head.info.setIsPlaying (false);
    rig.processBlock (*plugin, {}, 480);
    HostScenario::check (rig.settle (plugin.get()), "the plug-in comes to rest with nothing more to send");

    juce::StringArray heard;
    int continues = 0, ticks = 0, wrongPositions = 0;
    juce::Array<int> ticksPerRun;
    for (auto& m : rig.instrument().receivedBytes())
    {
        if (m.size() == 3 && m[0] == 0xF2)
        {
            heard.add ("position " + juce::String ((m[2] << 7) | m[1]));
            wrongPositions += ((m[2] << 7) | m[1]) != 0 ? 1 : 0;
        }
        else if (m.size() == 1 && (m[0] == 0xFA || m[0] == 0xFB))
        {
            ++continues;
            ticks = 0;
        }
        else if (m.size() == 1 && m[0] == 0xF8)
            ++ticks;
        else if (m.size() == 1 && m[0] == 0xFC && continues > 0)
        {
            ticksPerRun.add (ticks);
            heard.add (juce::String (ticks) + " ticks, stop");
            ticks = -100000;
        }
    }
    const auto text = heard.joinIntoString ("; ");
    HostScenario::check (continues >= 3, "three passes of the loop heard: " + text);
    HostScenario::check (wrongPositions == 0, "every pass resumes the instrument at beat 0: " + text);
    for (int i = 0; i < juce::jmin (3, ticksPerRun.size()); ++i)
        HostScenario::check (ticksPerRun[i] >= 47 && ticksPerRun[i] <= 48,
                             "pass " + juce::String (i + 1) + " counts the loop's ticks: " + text);

    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    plugin.reset();
}

const HostScenario::Registration loop ("a_loop_resumes_the_instrument_at_its_start",
                                       aLoopResumesTheInstrumentAtItsStart);
} // namespace
