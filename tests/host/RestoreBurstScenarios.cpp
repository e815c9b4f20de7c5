// A burst of session restores through the built bundles, as a host makes one when the user
// scrolls through presets (a host applies a preset as a state restore): the instrument is sent
// the first session and, once the burst is over, the last one, never the sessions between, so
// what waits for the cable stays within an arrangement or two however long the burst, and the
// instrument, the rows and the host end on the last session.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

namespace
{
using HostScenario::bytesFrom;
using HostScenario::check;
using HostScenario::restore;

/** Two sessions of one instance: different arrangements, and on top of them controller and
    level edits of the host's own that differ from session to session. */
struct TwoSessions
{
    juce::MemoryBlock first, second;
};

juce::Array<int> editedRows()
{
    juce::Array<int> rows;
    for (int channel = 0; channel < 16; channel += 3)
        for (int controller : { 7, 71, 74 })
            rows.add (256 + channel * 128 + controller);
    return rows;
}

juce::Array<int> rowsCompared()
{
    auto rows = HostedInstrument::arrangementRows();
    rows.addArray (editedRows());
    return rows;
}

TwoSessions makeSessions (HostedInstrument& rig)
{
    TwoSessions sessions;
    auto author = rig.createInstance();
    check (author != nullptr, "instance created: " + rig.error());
    if (author == nullptr)
        return sessions;
    auto editor = rig.startWithEditor (*author);
    const auto edit = [&] (int shift)
    {
        for (int row : editedRows())
            if (auto* p = HostedInstrument::row (*author, row))
                p->setValueNotifyingHost ((float) ((row * 7 + shift) % 120 + 4) / 127.0f);
    };
    author->setCurrentProgram (2);
    rig.play (*author, 400.0);
    edit (0);
    rig.play (*author, 400.0);
    author->getStateInformation (sessions.first);
    author->setCurrentProgram (5);
    rig.play (*author, 400.0);
    edit (37);
    rig.play (*author, 400.0);
    author->getStateInformation (sessions.second);
    HostedInstrument::closeEditor (*author, std::move (editor));
    author->releaseResources();
    return sessions;
}

/** Restores the first session and then, 1 to 20 ms of the instrument's clock apart, the second
    and the first by turns, ending on the second. What the instrument
    still receives once the burst is over is the last session at most twice, not the backlog of
    every session between; it ends on what a single restore of the second session leaves, and
    the rows and the host show that session. */
void aBurstOfRestoresEndsOnTheLast (HostedInstrument& rig)
{
    const auto sessions = makeSessions (rig);
    if (sessions.first.isEmpty() || sessions.second.isEmpty())
        return;
    const auto rows = rowsCompared();

    // What one restore of the second session over the first sends, and what it ends on.
    rig.instrument().clearReceived();
    InstrumentModel reference;
    std::vector<float> referenceRows;
    size_t oneRestoreBytes = 0;
    {
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return;
        auto editor = rig.startWithEditor (*plugin);
        restore (*plugin, sessions.first);
        check (rig.settle (plugin.get()), "the first session reaches the instrument");
        const auto before = rig.instrument().receivedCount();
        restore (*plugin, sessions.second);
        check (rig.settle (plugin.get()), "the second session reaches the instrument");
        oneRestoreBytes = bytesFrom (rig, before);
        reference = rig.model();
        referenceRows = HostedInstrument::readRows (*plugin, rows);
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin->releaseResources();
    }
    check (oneRestoreBytes > 0, "a restore of another session sends something");

    // JUCE's hosting takes a state only on its message thread (its VST3 hosting asserts
    // otherwise, its LV2 hosting requires it): the host restores from there.
    constexpr int restores = 150;
    rig.instrument().clearReceived();
    auto plugin = rig.createInstance();
    if (plugin == nullptr)
        return;
    auto editor = rig.startWithEditor (*plugin);
    restore (*plugin, sessions.first);
    check (rig.settle (plugin.get()), "the first session reaches the instrument");

    juce::Random gaps (54);
    for (int n = 0; n < restores; ++n)
    {
        restore (*plugin, (restores - 1 - n) % 2 == 0 ? sessions.second : sessions.first);
        rig.processBlock (*plugin);
        HostedInstrument::runMessages (1);
        rig.advance ((double) gaps.nextInt ({ 1, 21 }));
    }
    const auto atTheEnd = rig.instrument().receivedCount();
    check (rig.settle (plugin.get()), "the plug-in comes to rest after the burst");
    const auto owed = bytesFrom (rig, atTheEnd);
    check (owed <= 3 * oneRestoreBytes + 64, "after the burst the instrument still receives " +
                                                 juce::String ((int) owed) + " bytes, where one restore sends " +
                                                 juce::String ((int) oneRestoreBytes));

    const auto differences = InstrumentModel::diff (reference, rig.model(), {});
    juce::StringArray lines;
    for (size_t i = 0; i < differences.size() && i < 6; ++i)
        lines.add (differences[i]);
    check (differences.empty(), "the instrument ends elsewhere than one restore of the last session leaves it: " +
                                    lines.joinIntoString ("; "));
    const auto rowsDiffer =
        HostedInstrument::differing (HostedInstrument::readRows (*plugin, rows), referenceRows, rows);
    check (rowsDiffer.isEmpty(), "the host's rows show the last session; " + rowsDiffer);
    HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin->releaseResources();
}

const HostScenario::Registration burst ("a_burst_of_restores_ends_on_the_last", aBurstOfRestoresEndsOnTheLast);
} // namespace
