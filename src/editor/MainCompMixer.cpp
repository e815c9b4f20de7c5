// The mixer page and the CONTROLS page: building, opening, closing and laying them out, the
// mixer routing of parameter rows, the note meters and the wheels of the CONTROLS page.
#include "editor/MainComp.h"

#include "pages/ChMixerComp.h"
#include "pages/ChannelCntrClass.h"
#include "pages/MixerRules.h"
#include "pages/kontrols.h"
#include "parameters/AutomationParamTable.h"
#include "widgets/WheelCnt.h"

namespace
{
// A hidden page is parked as a 50 by 50 box left of the editor's origin: the mixer's spans x -4000
// to -3950.
constexpr int mixerParkX = -4000, mixerParkY = 50;
constexpr int controlsParkX = -2000, controlsParkY = -2000;
constexpr int parkedSize = 50;
} // namespace

// Opens or hides the mixer page. The page is built by the first call, even one that hides it, and
// is then kept: elsewhere a set mixerPage means only that it was built, while mixerOpen tells
// whether it is shown.
void MainComp::showMixerPage (bool show)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    mixerOpen = show;
    if (! mixerPage)
    {
        mixerPage.create (&bridge);
        addChildComponent (*mixerPage.asComponent());
        mixerPage->addChangeListener (this);
    }

    auto& page = *mixerPage.get();
    if (show)
    {
        const auto area = pageArea();
        page.layoutStrips (area.getX(), area.getY(), area.getWidth(), area.getHeight());
        page.isOpen = true;
        page.setVisible (true);
        notePageOpened (PageTag::Mixer);
    }
    else
    {
        // The bounds are saved before the page is parked; in the other order savedBounds would
        // hold the parking box.
        page.savedBounds = page.getBounds();
        page.isOpen = false;
        page.setBounds (mixerParkX, mixerParkY, parkedSize, parkedSize);
        page.setVisible (false);
    }
    // Shown or hidden, the strips are brought up to date: the hidden page is current when
    // it comes back.
    page.refreshAllStrips();
    bringKeyboardToFront();
}

// Works as showMixerPage does, except that the strips are refreshed only on opening. A hidden
// CONTROLS page may therefore hold old values until it is shown again.
void MainComp::showControlsPage (bool show)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const auto area = pageArea();
    controlsOpen = show;
    if (! controlsPage)
    {
        controlsPage.create (&bridge);
        addChildComponent (*controlsPage.asComponent());
        controlsPage->addChangeListener (this);
    }

    auto& page = *controlsPage.get();
    if (show)
    {
        // It opens on the channel the keyboards play, so its lit channel button and wheels are
        // the ones the keys reach.
        page.selectChannel (juce::jlimit (0, kontrols::numChannels - 1, bridge.keyboardChannel().index()));
        page.layoutControls (area.getX(), area.getY(), area.getWidth(), area.getHeight());
        page.setVisible (true);
        page.refreshAllChannels();
        notePageOpened (PageTag::Controls);
    }
    else
    {
        page.savedBounds = page.getBounds();
        page.setBounds (controlsParkX, controlsParkY, parkedSize, parkedSize);
        page.setVisible (false);
    }
    bringKeyboardToFront();
}

// Needs only a built page, not an open one. A channel out of range is ignored, and the channel
// already selected is not selected again.
void MainComp::showControlsChannel (int channel)
{
    if (controlsPage && juce::isPositiveAndBelow (channel, kontrols::numChannels) &&
        controlsPage->selectedChannel != channel)
        controlsPage->selectChannel (channel);
}

// A hidden mixer page takes the value too; before the page is first built the value is dropped,
// and the refresh in showMixerPage covers it.
void MainComp::routeMixerRow (int row, int value)
{
    if (mixerPage)
        mixerPage->showRow (row, value);
}

void MainComp::controlsWheelMoved (int slot, int value)
{
    // A keyboard wheel moves on the current MIDI channel.
    const int channel = bridge.keyboardChannel().index();
    // The range test also guards the strip lookup at the end, which uses the channel as its index.
    if (! controlsOpen || ! controlsPage || ! juce::isPositiveAndBelow (channel, kontrols::numChannels))
        return;
    auto& page = *controlsPage.get();
    if (page.selectedChannel == channel)
    {
        // This falls back to the pitch wheel for every slot but modulation, so the test below is
        // what keeps other slots from moving it. Those reach the channel's strip alone.
        auto* wheel = slot == ChannelCntrClass::modulationSlot ? page.modWheel : page.pitchWheel;
        if (slot == ChannelCntrClass::modulationSlot || slot == ChannelCntrClass::pitchBendSlot)
            wheel->setWheelValue (value);
    }
    page.strips[(size_t) channel]->setControllerValue (slot, value);
}

// Takes one burst from the engine in two passes: first the notices, for note meters and wheels,
// then the changed parameter rows. Each page is fed only while it is open, as opening it refreshes
// it as a whole.
void MainComp::mixerEngineUpdate (const EngineNews& news)
{
    using Kind = EngineNotice::Kind;
    for (const auto& notice : news.notices)
    {
        const int channel = notice.channel;
        if (notice.kind == Kind::NoteOn)
        {
            if (mixerOpen && mixerPage)
                mixerPage->showNoteOn (channel, notice.value);
        }
        else if (notice.kind == Kind::Controller || notice.kind == Kind::PitchBend)
        {
            // Of the controllers only modulation has a wheel here. A pitch bend skips this test,
            // its number being of no account.
            if (notice.kind == Kind::Controller && notice.number != 1)
                continue;
            if (! controlsOpen || ! controlsPage)
                continue;
            // Modulation (controller 1) or the bend's upper seven bits, 64 the centre.
            const bool modulation = notice.kind == Kind::Controller;
            // A 14-bit bend is cut to the wheel's range: 8192 gives 64, 16383 gives 127 and 0
            // stays 0.
            const int value = modulation ? notice.value : (notice.value >> 7);
            auto& page = *controlsPage.get();
            if (page.selectedChannel == channel)
                (modulation ? page.modWheel : page.pitchWheel)->setWheelValue (value);
            // The strip follows on whichever channel the notice names; the large wheels above
            // follow the selected channel only.
            page.strips[(size_t) channel]->setControllerValue (
                modulation ? ChannelCntrClass::modulationSlot : ChannelCntrClass::pitchBendSlot, value);
        }
    }

    for (const auto& change : news.rows)
    {
        const int row = change.row;
        const int value = change.value;
        // The row's kind picks the page; rows of other kinds are passed over here.
        const int nameKind = AutomationParamTable::entryOf (bridge.parameters().paramNameKind, row);
        if (nameKind == ParamNameKind::Controller && controlsOpen && controlsPage)
            controlsPage->showControllerValue (row, value);
        else if (nameKind == ParamNameKind::Mixer && mixerOpen)
            routeMixerRow (row, value);
    }
}

// Returns true when the source is one of these two pages, even if nothing was left to do, and
// false for any other broadcaster.
bool MainComp::mixerChangeMessage (juce::ChangeBroadcaster* source)
{
    if (controlsPage && source == controlsPage.get())
    {
        // A channel picked on the CONTROLS page is the one the keyboards play from now on.
        const auto picked = Channel::fromIndex (controlsPage->selectedChannel);
        if (controlsOpen && bridge.keyboardChannel() != picked)
        {
            bridge.setKeyboardChannel (picked);
            keyboardChannelChanged();
        }
        return true;
    }

    if (! mixerPage || source != mixerPage.get())
        return false;

    // Taken whole first: opening a page below may bring further words.
    auto words = mixerPage->events;
    mixerPage->events.clearQuick();
    // The words are already cleared at this point, so clicks that arrive with the page closed are
    // dropped and not replayed when it opens.
    if (! mixerOpen)
        return true;

    for (auto word : words)
    {
        const int channel = UiEventWord::channel (word);
        // Any word makes its channel the keyboards' channel, whatever its kind; only page requests
        // go further.
        if (bridge.keyboardChannel() != Channel::fromIndex (channel))
        {
            bridge.setKeyboardChannel (Channel::fromIndex (channel));
            keyboardChannelChanged();
        }
        if (UiEventWord::kind (word) != UiEventKind::ChannelPageRequested)
            continue;

        const int slot = UiEventWord::subKind (word);
        if (slot == AutomationParamTable::MixerProgram)
        {
            // A row value below 1 opens the page on program 1.
            const int program = juce::jmax (1, bridge.rowValue (AutomationParamTable::programRow (channel)));
            // In program mode the instrument is told first which channel is current.
            if (bridge.programMode())
                bridge.sendCurrentChannel (Channel::fromIndex (channel));
            showPage (0, true, PageCode::ProgramPage, channel, program);
        }
        else if (MixerRules::isFxChainRow (slot) && UiEventWord::value (word) == ChMixerComp::openChooserFlag)
        {
            // The chain now in the mixer row goes along so that the selector can highlight it.
            const int chain = bridge.rowValue (AutomationParamTable::mixerRow (channel, slot));
            showFxChainSelector (true, slot, channel, chain);
        }
    }
    return true;
}

// Places only the open pages; a hidden one stays parked. showProgramPage sets programOpen before
// it calls this, or the strips would not be cut to the header.
void MainComp::layoutMixerPages (juce::Rectangle<int> area)
{
    if (controlsOpen && controlsPage)
        controlsPage->layoutControls (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    if (mixerOpen && mixerPage)
    {
        // Only the header above the program page in program mode.
        const bool headerOnly = programOpen && bridge.programMode();
        mixerPage->layoutStrips (area.getX(), area.getY(), area.getWidth(),
                                 headerOnly ? MixerRules::headerHeight : area.getHeight());
    }
}

void MainComp::closeMixerPages()
{
    // The flags are tested first because hiding a page that was never opened would build it, and
    // hiding one twice would save the parking box as its bounds.
    if (controlsOpen)
        showControlsPage (false);
    if (mixerOpen)
        showMixerPage (false);
}

void MainComp::refreshMixerPages()
{
    // The mixer is refreshed even while hidden, the CONTROLS page only while open.
    if (mixerPage)
        mixerPage->refreshAllStrips();
    if (controlsOpen && controlsPage)
        controlsPage->refreshAllChannels();
}
