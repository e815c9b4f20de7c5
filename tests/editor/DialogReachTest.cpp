// Every dialog, popup and selector at every editor size, with the keyboard panel shown or not:
// each of its buttons lies inside the editor and takes a click at its centre, and the user
// gets out through a visible close button or a tab.

#include "editor/AboutPanel.h"
#include "editor/AppBar.h"
#include "editor/AppFoot.h"
#include "editor/EditorRig.h"
#include "editor/KeyBrd.h"
#include "editor/MIDI_Setup.h"
#include "editor/RecTrn.h"
#include "pages/VinfoPclass.h"
#include "pages/WriteRules.h"
#include "pages/WriteSnd.h"
#include "selectors/FxcSelClass.h"
#include "widgets/ProgBar.h"

#include <functional>

namespace
{
enum class Dialog
{
    MidiSetup,
    ReceivePanel,
    TransferProgress,
    ParameterTable,
    WriteDialog,
    FxChainSelector,
    About
};

const char* nameOf (Dialog d)
{
    switch (d)
    {
    case Dialog::MidiSetup:
        return "MIDI window";
    case Dialog::ReceivePanel:
        return "receive panel";
    case Dialog::TransferProgress:
        return "transfer progress";
    case Dialog::ParameterTable:
        return "parameter table popup";
    case Dialog::WriteDialog:
        return "write dialog";
    case Dialog::FxChainSelector:
        return "FX-chain selector";
    case Dialog::About:
        return "about overlay";
    }
    return "";
}

struct Reach : EditorRig
{
    void SetUp() override
    {
        EditorRig::open();
        // As a host shows it: clicks find components only in a visible editor.
        editor->setVisible (true);
        main().showPage (PageCommand::AboutOverlay, false);
        pump (5);
    }

    /** The component the editor gives a click at p (editor pixels) to. */
    juce::Component* hitAt (juce::Point<int> p) { return editor->getComponentAt (p); }

    /** A press and release at p, delivered to the component found there, as the mouse does. */
    juce::Component* clickAt (juce::Point<int> p)
    {
        auto* hit = hitAt (p);
        if (hit == nullptr)
            return nullptr;
        const auto local = hit->getLocalPoint (editor.get(), p).toFloat();
        juce::Component::SafePointer<juce::Component> alive (hit);
        hit->mouseDown (mouseAt (*hit, local.x, local.y));
        if (alive != nullptr)
            hit->mouseUp (mouseAt (*hit, local.x, local.y));
        return hit;
    }

    /** A button's area in editor pixels, its scaling on the way included. */
    juce::Rectangle<int> areaOf (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()); }

    juce::Point<int> centreOf (juce::Component& c) { return areaOf (c).getCentre(); }

    static void collectButtons (juce::Component& root, juce::Array<StsBut*>& into)
    {
        for (auto* child : root.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (auto* b = dynamic_cast<StsBut*> (child))
                into.add (b);
            collectButtons (*child, into);
        }
    }

    /** The editor at size on the mixer page, the keyboard shown or not, with dialog d open. */
    juce::Component* openAt (juce::Point<int> size, bool keys, Dialog d)
    {
        editor->setSize (size.x, size.y);
        main().showPage (PageCommand::MixerPage, true);
        main().showPage (PageCommand::Keyboard, keys);
        return openDialog (d);
    }

    juce::Component* openDialog (Dialog d)
    {
        auto& m = main();
        switch (d)
        {
        case Dialog::MidiSetup:
            m.showMidiSetup (true);
            return m.midiSetup.asComponent();
        case Dialog::ReceivePanel:
            m.showTransferPanel (true, 2012);
            return m.transferPanel.asComponent();
        case Dialog::TransferProgress:
        {
            m.showTransferPanel (true, 2012);
            auto& panel = *m.transferPanel;
            panel.stsbutClicked (panel.buttons[1], 138);
            return &*panel.dialog;
        }
        case Dialog::ParameterTable:
            m.showVptPopup (true, 2);
            return m.vptPopup.asComponent();
        case Dialog::WriteDialog:
            m.showWriteDialog (true, WriteRules::programKind, 0, 1, WriteRules::writeNameMode);
            return m.writeDialog.asComponent();
        case Dialog::FxChainSelector:
            m.showFxChainSelector (true, FxcSelClass::slotInsert, 0, 0);
            return m.fxChainSelector.asComponent();
        case Dialog::About:
            m.openAboutOverlay (0);
            return m.aboutPanel.asComponent();
        }
        return nullptr;
    }

    bool isOpen (Dialog d)
    {
        auto& m = main();
        switch (d)
        {
        case Dialog::MidiSetup:
            return m.midiSetupOpen;
        case Dialog::ReceivePanel:
            return m.transferPanelOpen;
        case Dialog::TransferProgress:
            return m.transferPanel && m.transferPanel->dialog != nullptr;
        case Dialog::ParameterTable:
            return m.vptPopupOpen;
        case Dialog::WriteDialog:
            return static_cast<bool> (m.writeDialog);
        case Dialog::FxChainSelector:
            return static_cast<bool> (m.fxChainSelector);
        case Dialog::About:
            return static_cast<bool> (m.aboutPanel);
        }
        return false;
    }

    /** The way out the user sees: the dialog's own close button, or for the overlay a click on it. */
    juce::Component* exitOf (Dialog d)
    {
        auto& m = main();
        switch (d)
        {
        case Dialog::MidiSetup:
            return &m.midiSetup->okButton;
        case Dialog::ReceivePanel:
            return &m.transferPanel->closeButton();
        case Dialog::TransferProgress:
            return &m.transferPanel->dialog->cancelButton();
        case Dialog::ParameterTable:
            return m.vptPopup->buttons[2];
        case Dialog::WriteDialog:
            return m.writeDialog->button (WriteRules::CancelButton);
        case Dialog::FxChainSelector:
            return m.fxChainSelector->closeButton();
        case Dialog::About:
            return m.aboutPanel.asComponent();
        }
        return nullptr;
    }

    void settle()
    {
        auto& m = main();
        // Change messages the clicks sent, the receive panel's closing delay.
        for (int i = 0; i < 3; ++i)
        {
            if (m.transferPanel && m.transferPanel->isTimerRunning())
                m.transferPanel->timerCallback();
            for (auto* b : std::initializer_list<juce::ChangeBroadcaster*> {
                     m.appBar.get(), m.transferPanel.get(), m.vptPopup.get(), m.writeDialog.get(),
                     m.fxChainSelector.get(), m.aboutPanel.get() })
                if (b != nullptr)
                    b->dispatchPendingMessages();
            pump (2);
        }
    }

    void closeAll()
    {
        auto& m = main();
        m.showPage (PageCommand::AboutOverlay, false);
        if (m.transferPanel && m.transferPanel->dialog != nullptr)
            m.transferPanel->timerCallback();
        m.showTransferPanel (false, 0);
        m.showMidiSetup (false);
        m.showWriteDialog (false, 0, 0, 0, 0);
        m.showVptPopup (false, 0);
        m.showFxChainSelector (false, 0, 0, 0);
        pump (5);
    }
};

const juce::Point<int> sizes[] = {
    { 452, 150 }, { 460, 214 }, { 560, 300 }, { 786, 594 }, { 1028, 730 }, { 1233, 1092 }
};
const Dialog dialogs[] = { Dialog::MidiSetup,      Dialog::ReceivePanel, Dialog::TransferProgress,
                           Dialog::ParameterTable, Dialog::WriteDialog,  Dialog::FxChainSelector,
                           Dialog::About };
} // namespace

TEST_F (Reach, EveryButtonOfEveryDialogInsideTheEditorAndHitAtItsCentre)
{
    for (const auto size : sizes)
        for (const bool keys : { false, true })
            for (const auto d : dialogs)
            {
                SCOPED_TRACE (juce::String (nameOf (d)) + " at " + size.toString() + (keys ? ", keys shown" : ""));
                auto* root = openAt (size, keys, d);
                ASSERT_NE (root, nullptr);
                ASSERT_TRUE (root->isVisible());
                // A resize while it is open changes nothing of it (the keyboard comes to the front
                // at every layout, and must stay behind the dialog).
                editor->setSize (size.x + 1, size.y);
                editor->setSize (size.x, size.y);

                juce::Array<StsBut*> buttons;
                collectButtons (*root, buttons);
                if (d != Dialog::About)
                    EXPECT_FALSE (buttons.isEmpty());
                const auto inside = editor->getLocalBounds();
                for (auto* b : buttons)
                {
                    const auto area = areaOf (*b);
                    EXPECT_TRUE (inside.contains (area)) << b->text << " " << area.toString();
                    auto* hit = hitAt (area.getCentre());
                    EXPECT_TRUE (hit == b || b->isParentOf (hit))
                        << b->text << " at " << area.getCentre().toString() << " is under "
                        << (hit != nullptr ? hit->getName() + " " + typeid (*hit).name() : juce::String ("nothing"));
                }
                closeAll();
            }
}

TEST_F (Reach, TheVisibleCloseButtonGetsTheUserOutAtEverySize)
{
    for (const auto size : sizes)
        for (const bool keys : { false, true })
            for (const auto d : dialogs)
            {
                SCOPED_TRACE (juce::String (nameOf (d)) + " at " + size.toString() + (keys ? ", keys shown" : ""));
                openAt (size, keys, d);
                auto* exit = exitOf (d);
                ASSERT_NE (exit, nullptr);
                const auto where = centreOf (*exit);
                EXPECT_TRUE (editor->getLocalBounds().contains (where));
                clickAt (where);
                settle();
                EXPECT_FALSE (isOpen (d));
                closeAll();
            }
}

TEST_F (Reach, ATabClosesTheMidiWindowThePopupAndTheSelectorAndTheyStayClosed)
{
    for (const auto size : sizes)
        for (const auto d : { Dialog::MidiSetup, Dialog::ParameterTable, Dialog::FxChainSelector })
        {
            SCOPED_TRACE (juce::String (nameOf (d)) + " at " + size.toString());
            editor->setSize (size.x, size.y);
            main().showPage (PageCommand::Keyboard, true);
            main().showPage (PageCommand::ControlsPage, true);
            openDialog (d);
            // MIXER, as the user clicks it.
            auto* mixerTab = main().appBar->tab (8);
            clickAt (centreOf (*mixerTab));
            settle();
            EXPECT_FALSE (isOpen (d));
            // Nothing comes back over the page at the next layouts.
            editor->setSize (size.x + 3, size.y + 3);
            editor->setSize (size.x, size.y);
            EXPECT_FALSE (isOpen (d));
            if (d == Dialog::ParameterTable)
                EXPECT_FALSE (main().vptPopup->isVisible());
            closeAll();
        }
}

TEST_F (Reach, EscapeClosesTheMidiWindow)
{
    auto& window = *static_cast<MIDI_Setup*> (openDialog (Dialog::MidiSetup));
    EXPECT_TRUE (window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (main().midiSetupOpen);
    EXPECT_FALSE (window.keyPressed (juce::KeyPress ('z')));
    pump (5);
}

TEST_F (Reach, TabsKeysAndTheFooterStayReachableWithTheKeyboardShown)
{
    for (const auto size : sizes)
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);
        main().showPage (PageCommand::Keyboard, true);
        auto& m = main();
        // The panel starts under the top bar and ends above the footer.
        const auto panel = m.keyboard->getBounds();
        EXPECT_GE (panel.getY(), 64);
        EXPECT_LE (panel.getBottom(), m.appFoot->getY());
        EXPECT_TRUE (m.getLocalBounds().contains (panel));
        // Every tab inside the editor, left of the side panel, and hit at its centre.
        for (auto* tab : m.appBar->tabs)
        {
            const auto area = areaOf (*tab);
            EXPECT_LE (area.getRight(), size.x - 16) << tab->text;
            EXPECT_EQ (hitAt (area.getCentre()), tab) << tab->text;
        }
        // The footer's status line shows.
        EXPECT_EQ (hitAt (m.appFoot->getBounds().getTopLeft() + juce::Point<int> (30, 10)), m.appFoot.get());
        // KEYS hides the panel again.
        clickAt (centreOf (*m.appBar->tab (7)));
        m.appBar->dispatchPendingMessages();
        EXPECT_FALSE (rig.processor->editorSettings.keyboardVisible);
    }
}
