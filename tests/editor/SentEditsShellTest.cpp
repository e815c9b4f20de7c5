// What the editor shows after it sent the instrument something the instrument does not echo
// back, driven through the editor's native window like the user's mouse: a program SENT into a
// channel's edit slot becomes the channel's program on every page, and a zone edited on the
// MULT page is still there when the page comes back; a program or setup the user chooses
// reaches the instrument once.

#include "editor/AppBar.h"
#include "engine/HostParameters.h"
#include "engine/MIDI_PORTS_Control.h"
#include "objects/ObjectStore.h"
#include "pages/ChMixerComp.h"
#include "pages/MixButt.h"
#include "pages/PrgSelClass.h"
#include "pages/VinfoPclass.h"
#include "pages/VptTable.h"
#include "pages/WriteRules.h"
#include "pages/WriteSnd.h"
#include "pages/vptGrid.h"
#include "selectors/KeypadEntry.h"
#include "selectors/ProgPanel.h"
#include "selectors/SetupPageFixture.h"
#include "selectors/StpSelClass.h"
#include "selectors/ZonesArray.h"
#include "support/MakerMessages.h"
#include "support/OnScreenEditor.h"
#include "support/PumpUntil.h"
#include "support/Screenshots.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsGrid.h"
#include "widgets/VelCont.h"
#include "widgets/ZoneKeyClass.h"

#include <algorithm>

namespace
{
using Bytes = std::vector<juce::uint8>;

struct SentEdits : OnScreenEditor
{
    MainComp& show()
    {
        showOnDesktop();
        rig.instrument.deliverReplies(); // on line
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return main().getStatusText().endsWith ("ON-LINE"); }));
        return main();
    }

    /** A wheel step up over a component, through the native window. */
    static void wheelUp (juce::Component& target)
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = 0.2f;
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, juce::Time::currentTimeMillis(),
                                wheel);
    }

    /** A click (or a double click) on the row of a list that shows object n (the list
        scrolled to it first). */
    static void clickListRow (StsGrid& list, int n, bool twice = false)
    {
        const int index = list.visibleIds.indexOf (n);
        ASSERT_GE (index, 0) << n;
        if (index < list.topRow || index >= list.topRow + list.rowsShown())
            list.scrollTo (index);
        const int row = index - list.topRow;
        ASSERT_TRUE (juce::isPositiveAndBelow (row, list.rowsShown())) << n;
        const juce::Point<int> at { 40, row * list.rowHeight + list.rowHeight / 2 };
        if (twice)
            doubleClick (list, at);
        else
            click (list, at);
    }

    /** The instrument announces a program selected by message as it announces one chosen on
        its panel: bank select and program change on the channel. */
    void instrumentAnnouncesSelectedPrograms()
    {
        rig.instrument.replyInline = true;
        rig.instrument.addResponder (
            [] (const SimulatedT4816::Received& r, SimulatedT4816& instrument)
            {
                const auto& b = r.bytes;
                if (b.size() != 10 || b[0] != 0xF0 || b[5] != 0x20 || b[6] > 15)
                    return;
                instrument.queueReply ({ (juce::uint8) (0xB0 | b[6]), 32, b[7] });
                instrument.queueReply ({ (juce::uint8) (0xC0 | b[6]), b[8] });
            });
    }

    /** How many of the messages the instrument received are these bytes. */
    size_t countReceived (const Bytes& bytes) const
    {
        const auto got = rig.instrument.receivedBytes();
        return (size_t) std::count (got.begin(), got.end(), bytes);
    }

    /** The maker messages of one command the instrument received, in order. */
    std::vector<Bytes> receivedWithCommand (int command) const
    {
        std::vector<Bytes> out;
        for (auto& m : rig.instrument.receivedBytes())
            if (m.size() > 5 && m[0] == 0xF0 && m[5] == command)
                out.push_back (m);
        return out;
    }

    /** The system-exclusive messages the instrument received since the last call. */
    std::vector<Bytes> takeSysex()
    {
        std::vector<Bytes> out;
        for (auto& m : rig.instrument.receivedBytes())
            if (! m.empty() && m[0] == 0xF0)
                out.push_back (m);
        rig.instrument.clearReceived();
        return out;
    }
};
} // namespace

TEST_F (SentEdits, AProgramSentToTheEditSlotIsTheChannelsProgramOnEveryPage)
{
    constexpr int channel = 2, first = 135, sent = 137;
    auto& programs = engine().objectSet.programBank.store;
    ASSERT_GT (programs.objectLength (first), 20);
    ASSERT_GT (programs.objectLength (sent), 20);
    // With program changes automated a report of the channel's number row would send one.
    engine().programChangeAutomation = true;
    engine().midiChannel = channel + 1;
    auto& m = show();

    // PROGRAM on channel 3, program 135 typed on the chooser's keypad.
    pressTab (AppBar::programRole);
    auto& page = *m.programPage;
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return page.display->number >= 1 && ! page.refreshPending; }));
    ASSERT_EQ (page.channel, channel);
    clickCentre (*page.display);
    pump (20);
    ASSERT_TRUE (page.chooserOpen);
    for (int id : { 1, 3, 5, (int) KeypadId::Enter })
        for (auto* key : page.chooser->keypadButtons)
            if (key->buttonId == id)
                clickCentre (*key);
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return page.display->number == first && ! page.refreshPending; }));
    clickCentre (*page.display); // the chooser closes: the knobs show
    pump (20);

    // PARAMETERS, then SEND, 0137 picked in the list, SEND.
    clickCentre (*page.parameterTableButton);
    pump (20);
    ASSERT_TRUE (m.vptPopupOpen);
    auto* popup = m.vptPopup.get();
    ASSERT_EQ (popup->buttons[0]->text, "SEND");
    clickCentre (*popup->buttons[0]);
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return m.writeDialog.get() != nullptr; }));
    auto* dialog = m.writeDialog.get();
    EXPECT_EQ (dialog->listHeading(), "Source:") << "the list is where SEND takes the program from";
    EXPECT_EQ (dialog->shownNumber(), first);
    clickListRow (*dialog->destinationList, sent);
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return dialog->shownNumber() == sent; }));
    pump (50);
    EXPECT_TRUE (Screenshots::save (*editor, "22-send-dialog").existsAsFile());
    takeSysex();
    rig.instrument.clearReceived();
    clickCentre (*dialog->button (WriteRules::WriteButton));

    // The three edit-data messages of 0137 for the channel's slot, and nothing else: no
    // program change loads the instrument's own stored program over them.
    std::vector<Bytes> expected;
    for (const auto& body : WriteRules::sendProgramMessages (engine().objectSet.programBank.store, sent, channel))
    {
        Bytes message { 0xF0, 0x07, 0x46, 0x02, (juce::uint8) engine().ports->deviceId };
        auto* b = static_cast<const juce::uint8*> (body.getData());
        message.insert (message.end(), b + 4, b + body.getSize());
        expected.push_back (message);
    }
    ASSERT_EQ (expected.size(), 3u);
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return rig.instrument.receivedBytes().size() >= 3; }));
    pump (300); // anything the host's reports would send has had its time
    EXPECT_EQ (takeSysex(), expected);
    EXPECT_TRUE (takeChannelMessages().empty());

    // The engine plays 0137 on the channel, as if the instrument had selected it.
    EXPECT_EQ (engine().currentValue (AutomationParamTable::programRow (channel)), sent);
    EXPECT_EQ (engine().currentValue (AutomationParamTable::programBankRow (channel)), sent / 128);
    EXPECT_EQ (engine().currentValue (AutomationParamTable::programNumberRow (channel)), sent % 128);
    EXPECT_EQ (m.bridge.channelProgram (Channel::fromIndex (channel), EditorBridge::ProgramParts::bytesAndStructure)
                   .programBytes,
               programs.objectBytesAt (sent));

    // CANCEL: the page shows 0137 with its knobs, the mixer header names it.
    clickCentre (*dialog->button (WriteRules::CancelButton));
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return m.writeDialog.get() == nullptr; }));
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return page.display->number == sent && ! page.refreshPending; }));
    EXPECT_EQ (page.display->name, programs.objectName (sent));
    EXPECT_EQ (page.program, sent);
    for (auto* knob : page.controls)
        if (knob->isVisible())
            EXPECT_EQ (knob->value, m.bridge.rowValue (knob->controlId)) << knob->getName();
    auto& header = *m.mixerPage->header->buttons[channel];
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return header.numberText == "0137"; })) << header.numberText;
    EXPECT_TRUE (Screenshots::save (*editor, "22-send-result").existsAsFile());

    // PARAMETERS again: the table is 0137's, as the channel shows it once the instrument has
    // selected 0137 (channel 5 here).
    engine().selectChannelProgram (sent, 4);
    clickCentre (*page.parameterTableButton);
    pump (20);
    ASSERT_TRUE (m.vptPopupOpen);
    const auto reference = VptTable::take (
        m.bridge.channelProgram (Channel::fromIndex (4), EditorBridge::ProgramParts::bytesAndStructure));
    const auto& table = popup->table->table();
    ASSERT_EQ (table.count, reference.count);
    ASSERT_GT (table.count, 0);
    for (int row = 0; row < table.count; ++row)
        for (int column = VptTable::UniqueId; column <= VptTable::EntryValue; ++column)
            EXPECT_EQ (VptTable::cellText (table, row, column), VptTable::cellText (reference, row, column))
                << "entry " << row << " column " << column;
    EXPECT_TRUE (Screenshots::save (*editor, "22-send-result-table").existsAsFile());
}

TEST_F (SentEdits, AZoneEditTheInstrumentDoesNotEchoIsKeptWhenTheMultPageComesBack)
{
    using namespace SetupPageFixture;
    auto& m = show();
    pressTab (AppBar::multRole);
    ASSERT_TRUE (m.setupOpen);
    auto& page = *m.setupPage;

    // Setup 5 typed on the page's keypad.
    for (const char* caption : { "5", "Enter" })
        for (auto* b : page.keypadButtons)
            if (b->text == caption)
                clickCentre (*b);
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return page.lcd->number == 5; }));
    auto& zones = *page.zones;
    ASSERT_GE (zones.zoneCount, 1);
    const int program = zones.programControls[0]->value;
    const int low = zones.lowControls[0]->value;
    ASSERT_LT (program, SetupPageRules::maxProgram);
    ASSERT_LT (low, zones.highControls[0]->value);
    pump (50);
    rig.instrument.clearReceived();

    // A wheel step up on zone 1's program and on its low key: each edit goes out, and the
    // instrument echoes neither.
    wheelUp (*zones.programControls[0]);
    wheelUp (*zones.lowControls[0]);
    const auto edits = join (zoneEdit (0, SetupPageRules::modeProgram, program + 1),
                             zoneEdit (0, SetupPageRules::modeLowKey, low + 1));
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return rig.instrument.receivedBytes().size() >= edits.size(); }));
    EXPECT_EQ (rig.instrument.receivedBytes(), edits);

    // MIXER, then MULT again: zone 1 shows what was sent.
    pressTab (AppBar::mixerRole);
    ASSERT_FALSE (m.setupOpen);
    pressTab (AppBar::multRole);
    ASSERT_TRUE (m.setupOpen);
    EXPECT_EQ (page.lcd->number, 5);
    EXPECT_EQ (zones.programControls[0]->value, program + 1);
    EXPECT_EQ (zones.lowControls[0]->value, low + 1);
    EXPECT_EQ (zones.keyStrips[0]->lowKey, low + 1);
    const auto view = SetupPageRules::readSetupView (m.bridge, 5);
    EXPECT_EQ (view.rows[0].program, program + 1);
    EXPECT_EQ (view.rows[0].lowKey, low + 1);
    EXPECT_TRUE (Screenshots::save (*editor, "22-zone-edit-kept").existsAsFile());

    // The library's setup 5 is what it was: the edit lives in the edited multi until a WRITE,
    // and choosing setup 5 again loads it as stored, as the instrument does.
    for (const char* caption : { "5", "Enter" })
        for (auto* b : page.keypadButtons)
            if (b->text == caption)
                clickCentre (*b);
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return zones.programControls[0]->value == program; }));
}

TEST_F (SentEdits, AProgramPickedInTheChooserLeavesOnce)
{
    // Channel 16's page, the chooser opened on the program display and 0002 clicked in its
    // list, on the real clock so that the throttle's flush runs as it does for the user.
    constexpr int channel = 15, picked = 2;
    engine().programChangeAutomation = true;
    engine().midiChannel = channel + 1;
    rig.instrument.devices().useRealClock();
    instrumentAnnouncesSelectedPrograms();
    auto& m = show();
    pressTab (AppBar::programRole);
    auto& page = *m.programPage;
    ASSERT_EQ (page.channel, channel);
    ASSERT_NE (page.display->number, picked);
    clickCentre (*page.display);
    pump (20);
    ASSERT_TRUE (page.chooserOpen);
    ASSERT_TRUE (sendsSettled (engine().ports->now()));
    rig.instrument.clearReceived();

    clickListRow (*page.chooser->list, picked);
    ASSERT_TRUE (sendsSettled (engine().ports->now()));
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return page.display->number == picked && ! page.refreshPending; }));

    // One program message, the picked one: the flush and the host's answers repeat nothing.
    const auto expected = MakerMessages::channelProgram (channel, picked);
    EXPECT_EQ (receivedWithCommand (0x20), std::vector<Bytes> { expected });
    EXPECT_EQ (engine().currentValue (AutomationParamTable::programRow (channel)), picked);
}

TEST_F (SentEdits, ADoubleClickOnAChooserRowSendsItsProgramOnce)
{
    // Channel 16's chooser, 0002 double-clicked, then the program listed after it: each
    // choice reaches the instrument as one program message; the second press of a double
    // click chooses nothing new.
    constexpr int channel = 15;
    engine().programChangeAutomation = true;
    engine().midiChannel = channel + 1;
    rig.instrument.devices().useRealClock();
    instrumentAnnouncesSelectedPrograms();
    auto& m = show();
    pressTab (AppBar::programRole);
    auto& page = *m.programPage;
    ASSERT_EQ (page.channel, channel);
    clickCentre (*page.display);
    pump (20);
    ASSERT_TRUE (page.chooserOpen);
    ASSERT_TRUE (sendsSettled (engine().ports->now()));
    rig.instrument.clearReceived();

    auto& list = *page.chooser->list;
    const int second = list.visibleIds[list.visibleIds.indexOf (2) + 1];
    ASSERT_GT (second, 2);
    for (const int picked : { 2, second })
    {
        SCOPED_TRACE (picked);
        ASSERT_NE (page.display->number, picked);
        clickListRow (list, picked, true);
        ASSERT_TRUE (sendsSettled (engine().ports->now()));
        EXPECT_TRUE (
            PumpUntil::messagesUntil ([&] { return page.display->number == picked && ! page.refreshPending; }));
        EXPECT_EQ (receivedWithCommand (0x20), std::vector<Bytes> { MakerMessages::channelProgram (channel, picked) });
        EXPECT_EQ (engine().currentValue (AutomationParamTable::programRow (channel)), picked);
        rig.instrument.clearReceived();
    }
}

TEST_F (SentEdits, ASetupClickedOnTheMultPageIsTheOnlySetupTheInstrumentIsTold)
{
    // From the program page to MULT, then setup 0005 clicked in the list: the instrument
    // hears the switch to multi mode and setup 5 once, and no other setup before it.
    constexpr int clicked = 5;
    engine().programChangeAutomation = true;
    rig.instrument.devices().useRealClock();
    auto& m = show();
    pressTab (AppBar::programRole);
    ASSERT_TRUE (sendsSettled (engine().ports->now()));
    ASSERT_NE (m.bridge.currentSetup().id(), clicked);
    rig.instrument.clearReceived();

    pressTab (AppBar::multRole);
    ASSERT_TRUE (m.setupOpen);
    auto& page = *m.setupPage;
    clickListRow (*page.list, clicked);
    ASSERT_TRUE (sendsSettled (engine().ports->now()));
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return page.lcd->number == clicked; }));

    EXPECT_EQ (receivedWithCommand (0x11), std::vector<Bytes> { MakerMessages::multiSelect (clicked) });
    const int mode = 2 + 8192;
    const auto modeSwitch = controllerSequence (0xB0, { 12, 0, 0, 0, 11, (mode >> 7) & 0x7f, mode & 0x7f });
    const auto got = rig.instrument.receivedBytes();
    EXPECT_NE (std::search (got.begin(), got.end(), modeSwitch.begin(), modeSwitch.end()), got.end());
    EXPECT_EQ (engine().playingMode.load(), 2);
    EXPECT_EQ (engine().currentValue (AutomationParamTable::RowRfuMulti), clicked);
}
