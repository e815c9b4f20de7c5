// The footer and the MIDI window follow the instrument's link: unplugged, plugged in again,
// and answering while a restored session switches its playing mode.

#include "editor/EditorRig.h"
#include "editor/MIDI_Setup.h"
#include "support/PumpUntil.h"

#include <thread>

namespace
{
struct InstrumentLink : EditorRig
{
    const juce::String onLine = juce::String (SimulatedT4816::portName) + ": ON-LINE";

    bool footerReads (const juce::String& text)
    {
        return PumpUntil::messagesUntil ([&] { return main().getStatusText() == text; });
    }

    /** The port name a row of the MIDI window shows ("" for NONE). */
    static juce::String shownPort (const MIDI_Setup& window, bool input)
    {
        const int row = input ? window.selectedInput : window.selectedOutput;
        const auto& names = input ? window.inputNames : window.outputNames;
        return row > 0 ? names[row] : juce::String();
    }
};
} // namespace

TEST_F (InstrumentLink, TheFooterAndTheMidiWindowFollowTheCable)
{
    open();
    rig.instrument.deliverReplies();
    ASSERT_TRUE (footerReads (onLine));

    rig.instrument.unplug();
    rig.instrument.devices().checkDeviceList();
    EXPECT_TRUE (footerReads ("OFF-LINE"));

    main().showMidiSetup (true);
    auto& window = *main().midiSetup;
    pump (5);
    EXPECT_EQ (shownPort (window, true), "");
    EXPECT_FALSE (window.inputOpen);

    // Plugged in again with the window open: the ports are the instrument's again, the
    // instrument is asked who it is, and its answer puts the footer on-line.
    rig.instrument.clearReceived();
    rig.instrument.plugIn ("-again");
    rig.instrument.devices().checkDeviceList();
    pump (5);
    EXPECT_EQ (shownPort (window, true), SimulatedT4816::portName);
    EXPECT_EQ (shownPort (window, false), SimulatedT4816::portName);
    EXPECT_TRUE (window.inputOpen);
    EXPECT_TRUE (window.outputOpen);
    EXPECT_EQ (rig.instrument.deliverReplies(), 1);
    EXPECT_TRUE (footerReads (onLine));

    // The port file still names the instrument after the window closes.
    main().showMidiSetup (false);
    pump (5);
    EXPECT_EQ (engine().savedPortNames()[0], SimulatedT4816::portName);
    EXPECT_EQ (engine().savedPortNames()[1], SimulatedT4816::portName);
}

TEST_F (InstrumentLink, TheAnswerToTheFirstPollIsHeardWhileARestoredSessionSwitchesTheMode)
{
    // The order that left the footer OFF-LINE at one start in eighteen: the editor polls, the
    // host restores a session from its own thread, the session's playing mode reaches the
    // instrument on the message thread, and the instrument's answer to the poll arrives
    // inside the mute that follows a mode change.
    engine().programChangeAutomation = true;
    engine().storeValue (AutomationParamTable::RowPlayingMode, 2);
    juce::MemoryBlock session;
    rig.processor->getStateInformation (session);
    engine().storeValue (AutomationParamTable::RowPlayingMode, 1);
    engine().playingMode = 1;

    open();
    ASSERT_TRUE (footerReads ("OFF-LINE"));
    std::thread host ([&] { rig.processor->setStateInformation (session.getData(), (int) session.getSize()); });
    host.join();
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return engine().modeChangePending.load(); }));

    EXPECT_EQ (rig.instrument.deliverReplies(), 1);
    EXPECT_TRUE (footerReads (onLine));
}
