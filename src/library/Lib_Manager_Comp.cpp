/*
 * Holds the content and the window of the library manager. The content swaps between the bank view
 * and the library view, destroying one before it makes the other. Leaving the library view by
 * button or by closing goes through its requestLeave, so the swap or the close may happen later or
 * not at all. Closing ends in a change message with lastCommand set, on which the owner acts. The
 * window passes unused keys on to the note player and routes Escape into the same close path.
 */
#include "library/Lib_Manager_Comp.h"

#include "bridge/EditorBridge.h"
#include "files/DataFolder.h"
#include "library/LibClass.h"
#include "library/Plugin_Bank.h"
#include "widgets/KeyPlayClass.h"

Lib_Manager_Comp::Lib_Manager_Comp (EditorBridge& editorBridge) : bridge (editorBridge)
{
    const std::pair<const char*, int> made[] = { { "DONE", doneId },
                                                 { "PRESET BANK", presetBankId },
                                                 { "LIBRARY", libraryId } };
    for (const auto& [caption, id] : made)
    {
        auto* b = buttons.add (new LibBut (caption, id));
        addAndMakeVisible (b);
        b->addListener (this);
    }
    titleBar = std::make_unique<WinMovCan> (false, false, false);
    addAndMakeVisible (*titleBar);
    titleBar->addListener (this);
    // setSize runs resized at once, and that uses titleBar without a null check, so the title bar
    // has to exist by now. The views are still null here, which resized does check.
    setSize (500, 620);

    // Opens as a press on PRESET BANK would.
    libButClicked (button (presetBankId), presetBankId);

    keyPlayer = std::make_unique<KeyPlayClass> (bridge);
    keyPlayer->backgroundColour = juce::Colours::transparentBlack;
    keyPlayer->textColour = juce::Colour (0xffffffff);
    keyPlayer->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*keyPlayer);
    keyPlayer->setBounds (100, 4, 200, 20);
}

Lib_Manager_Comp::~Lib_Manager_Comp()
{
    // The LIBRARY view writes its list back as it goes; the views go before the buttons.
    libraryView.reset();
    bankView.reset();
    // Its destructor stops whatever it still sounds.
    keyPlayer.reset();
    // The title bar and the buttons are members and outlive this body, so they can still be
    // reached to unregister.
    titleBar->removeListener (this);
    for (auto* b : buttons)
        b->removeListener (this);
}

juce::File Lib_Manager_Comp::defaultLibraryFile()
{
    return DataFolder::file ("Lib.t4816arrlib");
}

LibBut* Lib_Manager_Comp::button (int id) const
{
    return LibBut::withId (buttons, id);
}

void Lib_Manager_Comp::showPresetBankView()
{
    // Destroying the library view writes back a changed list, so the button handler asks
    // requestLeave first. If the bank view is already up it is kept, with its selection.
    libraryView.reset();
    if (bankView == nullptr)
    {
        bankView = std::make_unique<Plugin_Bank> (bridge);
        addAndMakeVisible (*bankView);
        viewTitle = "PRESET BANK";
        repaint();
    }
    // A view made just now has no bounds yet, and the component's own size did not change, so the
    // layout has to be run by hand.
    resized();
}

void Lib_Manager_Comp::showLibraryView()
{
    // The bank view goes without a leave request: its renames and stored slots were handed to the
    // bridge as they were made.
    bankView.reset();
    if (libraryView == nullptr)
    {
        libraryView = std::make_unique<LibClass> (bridge, defaultLibraryFile().getFullPathName());
        addAndMakeVisible (*libraryView);
        viewTitle = "LIBRARY";
        repaint();
    }
    resized();
}

juce::String Lib_Manager_Comp::titleText() const
{
    return "T4816 CHANNELS ARRANGEMENTS: " + viewTitle;
}

void Lib_Manager_Comp::askToClose()
{
    // The LIBRARY view first writes its list back (or asks, when that fails); the window
    // closes once it may.
    if (libraryView != nullptr)
    {
        // The callback runs later from the message loop, possibly after a question to the user. If
        // this component is gone by then, the pointer is null and nothing happens.
        juce::Component::SafePointer<Lib_Manager_Comp> self (this);
        libraryView->requestLeave (
            [self]
            {
                if (self != nullptr)
                {
                    // Set before the message is sent, because the listener reads it from the
                    // sender. The message is delivered asynchronously, so an owner that reacts to
                    // it does so outside this call.
                    self->lastCommand = closeCommand;
                    self->sendChangeMessage();
                }
            });
        return;
    }
    lastCommand = closeCommand;
    sendChangeMessage();
}

void Lib_Manager_Comp::winToolClicked (int code)
{
    if (code == WinMovCan::closeCode)
        askToClose();
}

void Lib_Manager_Comp::libButClicked (LibBut* pressed, int id)
{
    if (! buttons.contains (pressed))
        return;
    switch (id)
    {
    case presetBankId:
        // showPresetBankView destroys the library view, so it must wait until that view agrees. If
        // the user cancels, the callback never comes and the library view stays.
        if (libraryView != nullptr)
        {
            juce::Component::SafePointer<Lib_Manager_Comp> self (this);
            libraryView->requestLeave (
                [self]
                {
                    if (self != nullptr)
                        self->showPresetBankView();
                });
        }
        else
            showPresetBankView();
        break;
    case libraryId:
        showLibraryView();
        break;
    case doneId:
        askToClose();
        break;
    default:
        break;
    }
}

void Lib_Manager_Comp::mouseMove (const juce::MouseEvent& event)
{
    setMouseCursor (event.y <= dragStripBottom ? juce::MouseCursor::DraggingHandCursor
                                               : juce::MouseCursor::NormalCursor);
}

void Lib_Manager_Comp::mouseDown (const juce::MouseEvent& event)
{
    // Decided once at the press: a drag that starts below the strip never moves the window, even
    // if the pointer later enters the strip.
    dragging = event.y <= dragStripBottom;
    if (dragging)
    {
        pressX = event.x;
        pressY = event.y;
    }
}

void Lib_Manager_Comp::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragging)
        return;
    // Without a window set, the top-level parent is moved instead. If that is this component
    // itself, there is no surrounding window to move.
    auto* top = window != nullptr ? static_cast<juce::Component*> (window) : getTopLevelComponent();
    if (top == nullptr || top == this)
        return;
    // Event positions are relative to this component, which moves along with the window, so the
    // distance from the press point is the step still to make. Pressed at x 40 and now at 47, the
    // window moves 7 to the right and the pointer is at 40 again.
    top->setTopLeftPosition (top->getX() + event.x - pressX, top->getY() + event.y - pressY);
}

void Lib_Manager_Comp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff373535));
    g.setColour (juce::Colour (0xff0a0a0a));
    g.fillRect (0, 4, getWidth(), 20);
    g.setColour (juce::Colour (0xffede9e9));
    g.setFont (juce::Font (15.0f, juce::Font::plain));
    g.drawText (titleText(), 0, 4, getWidth(), 20, juce::Justification::centred, true);
}

void Lib_Manager_Comp::resized()
{
    const int w = getWidth(), h = getHeight();
    titleBar->setBounds (2, 3, 54, 22);
    // In a content 620 high the view runs from y 50 to 578, just above DONE at 580.
    if (bankView != nullptr)
        bankView->setBounds (0, 50, w, h - 92);
    if (libraryView != nullptr)
        libraryView->setBounds (0, 50, w, h - 92);
    if (auto* b = button (presetBankId))
        b->setBounds (20, 22, 100, 34);
    if (auto* b = button (libraryId))
        b->setBounds (130, 22, 100, 34);
    if (auto* b = button (doneId))
        b->setBounds (w - 120, h - 40, 100, 34);
}

// -- the window -----------------------------------------------------------------------------

Lib_Manager_Win::Lib_Manager_Win (EditorBridge& bridge, juce::ChangeListener* listener)
    : juce::DocumentWindow ({}, juce::Colours::black, 0, true), closeListener (listener)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    setTitleBarHeight (0);
    setUsingNativeTitleBar (false);
    setResizable (false, false);

    content = new Lib_Manager_Comp (bridge);
    content->window = this;
    // The window now owns the content and deletes it; the content member is a plain pointer for
    // access.
    setContentOwned (content, true);
    content->setSize (900, 620);
    centreWithSize (900, 620);
    if (closeListener != nullptr)
        content->addChangeListener (closeListener);
    setAlwaysOnTop (true);
    setVisible (true);
    // A component can take the keyboard only while it is showing, so this comes after setVisible.
    if (content->keyPlayer != nullptr)
        content->keyPlayer->grabKeyboardFocus();
}

Lib_Manager_Win::~Lib_Manager_Win()
{
    if (content != nullptr && closeListener != nullptr)
        content->removeChangeListener (closeListener);
    // Cleared before the content is deleted, so that a focus or key callback arriving during the
    // deletion finds null and does nothing.
    content = nullptr;
    clearContentComponent();
}

void Lib_Manager_Win::raise()
{
    if (! isVisible())
        setVisible (true);
    toFront (true);
    // If something inside the content already has the keyboard, such as the text field of an open
    // prompt, it keeps it.
    if (content != nullptr && content->keyPlayer != nullptr && ! content->hasKeyboardFocus (true))
        content->keyPlayer->grabKeyboardFocus();
}

void Lib_Manager_Win::closeButtonPressed()
{
    if (content != nullptr)
        content->winToolClicked (WinMovCan::closeCode);
}

void Lib_Manager_Win::focusGained (FocusChangeType)
{
    // A window manager maps a new window in its own time, so the grab in the constructor may
    // find it not yet viewable and fail; when the window system then activates the window,
    // the framework gives the keyboard to the window component.
    if (content != nullptr && content->keyPlayer != nullptr && content->keyPlayer->isShowing())
        content->keyPlayer->grabKeyboardFocus();
}

bool Lib_Manager_Win::keyPressed (const juce::KeyPress& key)
{
    // Escape leaves the window as DONE does (the LIBRARY view writes its list back first).
    if (key == juce::KeyPress::escapeKey)
    {
        closeButtonPressed();
        return true;
    }
    return content != nullptr && content->keyPlayer != nullptr && content->keyPlayer->keyPressed (key);
}

// Releases are reported here and not through keyPressed, so the note player needs both calls.
bool Lib_Manager_Win::keyStateChanged (bool isKeyDown)
{
    return content != nullptr && content->keyPlayer != nullptr && content->keyPlayer->keyStateChanged (isKeyDown);
}
