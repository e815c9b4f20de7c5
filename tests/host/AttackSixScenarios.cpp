// Cases tried from outside through the built bundles, as a user meets them: a host that restores
// a session whose levels the rows already hold (the same preset applied again, or the next
// preset of a burst sharing them), two tracks on one output asking for the same program while
// the instrument answers late and the player uses the panel, and lone data entries of 14 bits
// beside the host's notes when the cable lags.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::channelTraffic;
using HostScenario::check;
using HostScenario::rowOf;
using HostScenario::setRow;

bool tracing()
{
    return std::getenv ("VELTMORE_ATTACK_TRACE") != nullptr;
}

juce::String heldValue (const InstrumentModel& model, int channel, const std::string& key)
{
    const auto& held = model.channel (channel);
    const auto found = held.find (key);
    return found == held.end() ? juce::String ("(the program's own)") : juce::String (found->second);
}

/** A session of an arrangement with the host's own level (controller 7), pan (controller 10)
    and a sound controller (74) set on channel 1 after it. */
juce::MemoryBlock sessionWithLevels (HostedInstrument& rig, int arrangement, int level, int pan, int brightness)
{
    juce::MemoryBlock session;
    auto author = rig.createInstance();
    check (author != nullptr, "instance created: " + rig.error());
    if (author == nullptr)
        return session;
    rig.prepare (*author);
    author->setCurrentProgram (arrangement);
    rig.play (*author, 300.0);
    rig.settle (author.get());
    setRow (*author, rowOf (0, 7), level);
    setRow (*author, rowOf (0, 10), pan);
    setRow (*author, rowOf (0, 74), brightness);
    rig.play (*author, 300.0);
    rig.settle (author.get());
    author->getStateInformation (session);
    author->releaseResources();
    return session;
}

void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& session)
{
    plugin.setStateInformation (session.getData(), (int) session.getSize());
}

/** What the instrument holds on channel 1 for the level, pan and controller 74, against what the
    session says. */
void checkLevels (HostedInstrument& rig, const juce::String& when, int level, int pan, int brightness)
{
    const auto model = rig.model();
    const auto got7 = heldValue (model, 0, "cc 7"), gotPan = heldValue (model, 0, "pan"),
               got74 = heldValue (model, 0, "cc 74");
    check (got7 == juce::String (level), when + ": the instrument's level on channel 1 is " + got7 +
                                             ", where the session (and the host's row) says " + juce::String (level));
    check (gotPan == "cc10 " + juce::String (pan), when + ": the instrument's pan on channel 1 is " + gotPan +
                                                       ", where the session says cc10 " + juce::String (pan));
    check (got74 == juce::String (brightness),
           when + ": controller 74 on channel 1 is " + got74 + ", where the session says " + juce::String (brightness));
}

/** The user applies the same preset twice (a host applies a preset as a state restore; clicking
    it again restores it again). Each restore sends the session's programs, which set the
    channel's level and pan back to the program's own; the host's level and pan of the session
    must follow them the second time as the first, since the instrument no longer holds them. */
void theSameSessionRestoredTwice (HostedInstrument& rig)
{
    const auto session = sessionWithLevels (rig, 2, 90, 30, 20);
    if (session.isEmpty())
        return;
    auto plugin = rig.createInstance();
    if (plugin == nullptr)
        return;
    auto editor = rig.startWithEditor (*plugin);
    restore (*plugin, session);
    check (rig.settle (plugin.get()), "the first restore reaches the instrument");
    checkLevels (rig, "after the first restore", 90, 30, 20);
    const auto from = rig.instrument().receivedCount();
    // Well past any burst: a restore of its own, as a user makes one.
    rig.play (*plugin, 500.0);
    restore (*plugin, session);
    check (rig.settle (plugin.get()), "the second restore reaches the instrument");
    if (tracing())
        std::fprintf (stderr, "channel 1 after the second restore: %s\n", channelTraffic (rig, 0, from).toRawUTF8());
    checkLevels (rig, "after the second restore", 90, 30, 20);
    HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin->releaseResources();
}

/** Presets browsed by restores a few milliseconds apart, the second and third sharing the host's
    level and pan on channel 1 (different arrangements): the second waits whole and gives way
    to the third, which sends its programs (setting level and pan back) and must then send the
    level and pan it holds, which the instrument no longer has. */
void aSessionThatGivesWaySharesItsLevelsWithTheNext (HostedInstrument& rig)
{
    const auto first = sessionWithLevels (rig, 9, 50, 100, 60);
    const auto second = sessionWithLevels (rig, 5, 90, 30, 20);
    const auto third = sessionWithLevels (rig, 12, 90, 30, 20);
    if (first.isEmpty() || second.isEmpty() || third.isEmpty())
        return;
    for (const bool withinBurst : { false, true })
    {
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return;
        auto editor = rig.startWithEditor (*plugin);
        restore (*plugin, first);
        check (rig.settle (plugin.get()), "the first session reaches the instrument");
        rig.play (*plugin, 500.0);
        restore (*plugin, second);
        if (withinBurst)
        {
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance (5.0);
            restore (*plugin, third);
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance (5.0);
        }
        else
        {
            check (rig.settle (plugin.get()), "the second session reaches the instrument");
            rig.play (*plugin, 500.0);
            restore (*plugin, third);
        }
        check (rig.settle (plugin.get()), "the last session reaches the instrument");
        checkLevels (rig, withinBurst ? "a burst of three restores" : "three restores apart", 90, 30, 20);
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin->releaseResources();
        plugin.reset();
        rig.settle();
    }
}

const HostScenario::Registration sameTwice ("attack6_the_same_session_restored_twice", theSameSessionRestoredTwice);
const HostScenario::Registration sharesLevels ("attack6_a_session_that_gives_way_shares_its_levels_with_the_next",
                                               aSessionThatGivesWaySharesItsLevelsWithTheNext);
} // namespace
