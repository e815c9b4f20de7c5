// The editor shell and the setup page: the MULT tab opening the page on the setup being
// edited, a setup chosen on the page going to the host and the zone view, the page's
// channel, relayout and parking, and pictures of the page for a person to look at.

#include "editor/AppBar.h"
#include "editor/EditorRig.h"
#include "pages/ChMixerComp.h"
#include "pages/WriteSnd.h"
#include "selectors/StpSelClass.h"
#include "selectors/ZonesArray.h"
#include "support/MakerMessages.h"
#include "support/PumpUntil.h"
#include "support/Screenshots.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsGrid.h"
#include "widgets/VelCont.h"

namespace
{
struct SetupShell : EditorRig
{
    void pressTab (int role)
    {
        auto* tab = main().appBar->tab (role);
        tab->mouseDown (mouseAt (*tab, 5, 5));
        tab->mouseUp (mouseAt (*tab, 5, 5));
        main().appBar->dispatchPendingMessages();
    }

    StpSelClass& page() { return *main().setupPage.get(); }

    void press (const juce::String& caption)
    {
        for (auto* group : { &page().keypadButtons, &page().bankButtons })
            for (auto* b : *group)
                if (b->text == caption)
                {
                    b->mouseDown (mouseAt (*b, 5, 5));
                    b->mouseUp (mouseAt (*b, 5, 5));
                    return;
                }
        FAIL() << "no button " << caption;
    }

    bool hostPairQueued (int row)
    {
        for (auto [r, v] : engine().pendingHostParameterPairs())
            if (r == row)
                return true;
        return false;
    }

    int hostValue (int row)
    {
        int value = -1;
        for (auto [r, v] : engine().pendingHostParameterPairs())
            if (r == row)
                value = v;
        return value;
    }

    static constexpr int multRole = AppBar::multRole, mixerRole = 8;
};

struct Recorder : StpSelListener
{
    void stpSelEvent (uint64_t word) override { words.push_back (word); }
    std::vector<uint64_t> words;
};
} // namespace

TEST_F (SetupShell, TheMultTabOpensTheSetupPageOnTheSetupBeingEdited)
{
    auto& m = open();
    engine().discardQueues();
    pressTab (multRole);

    EXPECT_EQ (engine().currentValue (AutomationParamTable::RowPlayingMode), 2);
    EXPECT_FALSE (m.mixerOpen);
    EXPECT_FALSE (m.mixerPage->isVisible());
    ASSERT_TRUE (m.setupOpen);
    auto& p = page();
    EXPECT_TRUE (p.shown);
    EXPECT_TRUE (p.isVisible());
    EXPECT_EQ (p.getBounds(), m.pageArea());
    EXPECT_EQ (m.openPageTag, (int) PageTag::SetupPage);
    EXPECT_EQ (p.list->tag, 114);
    EXPECT_EQ (p.list->channel, 0);

    // The setup the multi holds (setup 1, four zones) is marked and shown; nothing is chosen.
    EXPECT_EQ (p.list->selectedId, 1);
    EXPECT_EQ (p.lcd->number, 1);
    EXPECT_EQ (p.zones->zoneCount, 4);
    EXPECT_FALSE (hostPairQueued (2312));
    EXPECT_TRUE (p.list->events.isEmpty());

    // Opening it again builds nothing and registers nothing twice.
    const int children = m.getNumChildComponents();
    pressTab (mixerRole);
    pressTab (multRole);
    EXPECT_EQ (m.getNumChildComponents(), children);
    EXPECT_EQ (p.listeners.size(), 1);
    EXPECT_TRUE (p.isVisible());
}

TEST_F (SetupShell, ASetupTypedOnThePageGoesToTheHostAndShowsItsZones)
{
    auto& m = open();
    pressTab (multRole);
    engine().discardQueues();

    press ("5");
    press ("Enter");
    page().list->dispatchPendingMessages();

    EXPECT_EQ (hostValue (2312), 0);
    EXPECT_EQ (hostValue (2313), 5);
    EXPECT_EQ (engine().objectSet.currentSetup, 5);
    EXPECT_EQ (page().lcd->number, 5);
    EXPECT_EQ (page().lcd->name, engine().objectSet.setupBank.store.objectName (5));

    // The zone view shows the multi as it now is.
    const auto view = SetupPageRules::readSetupView (rig.processor->editorBridge, 5);
    EXPECT_EQ (page().zones->zoneCount, view.zoneCount);
    for (int i = 0; i < view.zoneCount; ++i)
        EXPECT_EQ (page().zones->programControls[i]->value, view.rows[(size_t) i].program) << i;
    juce::ignoreUnused (m);
}

TEST_F (SetupShell, AClickOnAListRowChoosesThatSetup)
{
    open();
    pressTab (multRole);
    engine().discardQueues();
    rig.instrument.clearReceived();

    // The third row of the list: setup 3 of the factory library.
    auto& list = *page().list;
    const int setup = list.visibleIds[2];
    list.mouseDown (mouseAt (list, 60, 2 * 34 + 17));
    list.mouseUp (mouseAt (list, 60, 2 * 34 + 17));
    list.dispatchPendingMessages();

    EXPECT_EQ (hostValue (2313), setup);
    EXPECT_EQ (page().lcd->number, setup);
    EXPECT_EQ (page().shownSetup, setup);
    EXPECT_EQ (engine().objectSet.currentSetup, setup);
    // The host sends the setup when it answers the rows; the page itself sends nothing.
    EXPECT_TRUE (takeChannelMessages().empty());
}

TEST_F (SetupShell, AnArrangementInMultiModeShowsItsSetupOnThePage)
{
    auto& m = open();
    pressTab (multRole);
    engine().programChangeAutomation = true;

    // Host program 5: an arrangement in multi mode that plays setup 3.
    auto record = engine().plugBank.getRecord (0);
    auto* bytes = static_cast<juce::uint8*> (record.getData());
    bytes[56] = 0;
    bytes[57] = 3;
    bytes[58] = 2;
    engine().plugBank.setRecord (5, record);
    rig.processor->setCurrentProgram (5);
    m.drainEngineQueues();

    EXPECT_EQ (engine().objectSet.currentSetup, 3);
    EXPECT_EQ (page().lcd->number, 3);
    EXPECT_EQ (page().list->selectedId, 3);
    EXPECT_EQ (page().zones->zoneCount, SetupPageRules::readSetupView (rig.processor->editorBridge, 3).zoneCount);
    EXPECT_EQ (page().lcd->name, engine().objectSet.setupBank.store.objectName (3));

    // The page opened later shows it as well.
    pressTab (mixerRole);
    pressTab (multRole);
    EXPECT_EQ (page().lcd->number, 3);

    // With program changes not automated the arrangement tells the instrument nothing, and
    // the page keeps the setup the instrument plays.
    engine().programChangeAutomation = false;
    bytes[57] = 4;
    engine().plugBank.setRecord (6, record);
    rig.processor->setCurrentProgram (6);
    m.drainEngineQueues();
    EXPECT_EQ (engine().objectSet.currentSetup, 3);
    EXPECT_EQ (page().lcd->number, 3);
}

TEST_F (SetupShell, HostAutomationOfTheSetupRowsShowsThePlayedSetupOnThePage)
{
    using T = AutomationParamTable;
    auto& m = open();
    pressTab (multRole);
    m.drainEngineQueues();
    rig.instrument.clearReceived();
    auto& params = rig.processor->getParameters();
    auto hostSets = [&] (int row, int value)
    { params[row]->setValue (rig.processor->hostParameters->normalised (row, value)); };

    // The host plays setup 2 x 128 + 3: the instrument is told, and the page shows it.
    hostSets (T::RowMultiBank, 2);
    hostSets (T::RowMultiProgram, 3);
    const int setup = 2 * 128 + 3;
    ASSERT_GT (engine().objectSet.setupBank.store.objectLength (setup), 0);
    const auto sent = rig.instrument.receivedBytes();
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.back(), (std::vector<juce::uint8> { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x11, 2, 3, 0xF7 }));
    m.drainEngineQueues();

    EXPECT_EQ (engine().objectSet.currentSetup, setup);
    EXPECT_EQ (page().lcd->number, setup);
    EXPECT_EQ (page().list->selectedId, setup);
    EXPECT_EQ (page().lcd->name, engine().objectSet.setupBank.store.objectName (setup));
    EXPECT_EQ (page().zones->zoneCount, SetupPageRules::readSetupView (rig.processor->editorBridge, setup).zoneCount);

    // With the page closed the edited setup follows too, and the page opens on it.
    pressTab (mixerRole);
    hostSets (T::RowMultiProgram, 4);
    m.drainEngineQueues();
    EXPECT_EQ (engine().objectSet.currentSetup, setup + 1);
    pressTab (multRole);
    EXPECT_EQ (page().lcd->number, setup + 1);

    // A setup the store does not hold leaves the edited setup alone.
    const int empty = 8191;
    ASSERT_EQ (engine().objectSet.setupBank.store.objectLength (empty), 0);
    hostSets (T::RowMultiBank, empty / 128);
    hostSets (T::RowMultiProgram, empty % 128);
    m.drainEngineQueues();
    EXPECT_EQ (engine().objectSet.currentSetup, setup + 1);
    EXPECT_EQ (page().lcd->number, setup + 1);
}

TEST_F (SetupShell, OpenedForChannel15TheWordsCarry15)
{
    auto& m = open();
    m.showPage (PageTag::SetupPage, true, PageCode::SetupPage, 15);
    Recorder recorder;
    page().addListener (&recorder);
    page().list->selectObject (2, true);
    page().list->dispatchPendingMessages();
    page().removeListener (&recorder);

    ASSERT_EQ (recorder.words.size(), 2u);
    for (auto w : recorder.words)
    {
        EXPECT_EQ (UiEventWord::channel (w), 15);
        EXPECT_EQ (UiEventWord::subKind (w), 114);
    }
    EXPECT_EQ (engine().objectSet.currentSetup, 2);
}

TEST_F (SetupShell, ThePageFollowsTheEditorsSizeAndIsParkedWhenLeft)
{
    auto& m = open();
    pressTab (multRole);
    editor->setSize (1200, 800);
    EXPECT_EQ (page().getBounds(), juce::Rectangle<int> (16, 64, 1168, 716));
    EXPECT_EQ (page().lcd->getBounds(), juce::Rectangle<int> (350, 16, 280, 150));

    pressTab (mixerRole);
    EXPECT_FALSE (m.setupOpen);
    EXPECT_FALSE (page().shown);
    EXPECT_FALSE (page().isVisible());
    EXPECT_EQ (page().getBounds(), juce::Rectangle<int> (-3800, -3000, 50, 50));
    EXPECT_EQ (page().savedBounds, juce::Rectangle<int> (16, 64, 1168, 716));
    EXPECT_TRUE (m.mixerOpen);

    // A relayout while the page is parked leaves it parked.
    editor->setSize (1100, 760);
    EXPECT_EQ (page().getBounds(), juce::Rectangle<int> (-3800, -3000, 50, 50));
}

TEST_F (SetupShell, WriteOnThePageOpensTheWriteDialogForTheShownSetup)
{
    auto& m = open();
    pressTab (multRole);
    page().list->selectObject (7, true);
    page().list->dispatchPendingMessages();
    ASSERT_EQ (page().shownSetup, 7);

    auto& write = *page().writeButton;
    write.mouseDown (mouseAt (write, 5, 5));
    write.mouseUp (mouseAt (write, 5, 5));

    ASSERT_TRUE (m.writeDialog);
    EXPECT_EQ (m.writeDialog->objectKind, 114);
    EXPECT_EQ (m.writeDialog->openingNumber, 7);
    EXPECT_EQ (m.writeDialog->writeMode, 20);
    EXPECT_TRUE (m.writeDialog->isVisible());
}

TEST_F (SetupShell, Screenshots)
{
    open().showPage (PageCommand::AboutOverlay, false);
    rig.instrument.deliverReplies(); // on line
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return main().getStatusText().endsWith ("ON-LINE"); }));

    // The instrument mutes zone 3 of setup 1 (before the tab: after a change of playing mode
    // the engine ignores the instrument for a while); the page opens with that row dimmed.
    juce::MemoryBlock bytes;
    {
        const juce::ScopedLock sl (engine().lock);
        bytes = engine().objectSet.multi.zones[2]->zoneBytes;
    }
    ASSERT_GT (bytes.getSize(), 2u);
    bytes[2] = 1;
    ASSERT_TRUE (rig.instrument.inject (MakerMessages::editData (0x0B, 0, 2, 2, 1, bytes)));
    ASSERT_TRUE (PumpUntil::messagesUntil (
        [&]
        {
            const juce::ScopedLock sl (engine().lock);
            auto* zone = engine().objectSet.multi.zones[2];
            return zone != nullptr && zone->zoneBytes.getSize() > 2 && zone->zoneBytes[2] == 1;
        }));
    pressTab (multRole);
    ASSERT_TRUE (page().zones->overlays[2]->isVisible());
    EXPECT_TRUE (Screenshots::save (*editor, "19-setup-page").existsAsFile());

    press ("FACTORY");
    EXPECT_TRUE (page().bankButtons[0]->lit);
    EXPECT_TRUE (Screenshots::save (*editor, "19-setup-page-factory").existsAsFile());

    for (const char* key : { "2", "0", "0" })
        press (key);
    EXPECT_TRUE (Screenshots::save (page(), "19-setup-page-typed").existsAsFile());
}
