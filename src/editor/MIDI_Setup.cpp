/*
 * Turns the buttons, check boxes, port boxes and Escape key of a settings panel into a code and a
 * value for the listeners. fillPortNames supplies the rows, showPortMenu stores and reports the
 * chosen one, and paint shows the current input and output. This code opens no port: inputOpen and
 * outputOpen are only read, for the lamps. A listener may delete the window during a report, so
 * the methods that call notifyListeners touch no member afterwards.
 */
#include "editor/MIDI_Setup.h"
#include "widgets/FeelAndLook.h"

// One presenter is shared by all windows and can be replaced. When it is empty, showPortMenu takes
// the result as 0, as for a menu closed without a choice.
std::function<int (const juce::PopupMenu&)> MIDI_Setup::presentMenu = showMenuModally;

MIDI_Setup::MIDI_Setup()
{
    setWantsKeyboardFocus (true);
    for (auto* b : { &okButton, &pollButton, &receiveButton, &transmitButton })
    {
        // Added hidden: the constructor then shows only the OK and receive buttons, though all
        // four report their clicks.
        addChildComponent (b);
        b->addListener (this);
    }
    okButton.setVisible (true);
    receiveButton.setVisible (true);

    statusLabel.text = "------";
    statusLabel.fontHeight = 13.0f;
    statusLabel.textColour = 0xffffffff;
    statusLabel.justification = juce::Justification::centred;
    statusLabel.boxMode = 0;
    addAndMakeVisible (statusLabel);

    struct Box
    {
        Check_But* box;
        const char* text;
        float font;
    };
    const Box boxes[] = { { &programChangeBox, "Control Program Change with Automation", 13.0f },
                          { &thruInToHostBox, "THRU: MIDI In Port -> Host", 13.0f },
                          { &thruHostToOutBox, "THRU: Host -> MIDI Out Port", 13.0f },
                          { &clockBox, "Clock ON/OFF", 14.0f } };
    for (const auto& b : boxes)
    {
        b.box->text = b.text;
        b.box->textColour = juce::Colour (0xffffffff);
        b.box->fontHeight = b.font;
        b.box->drawsOwnLabel = false;
        addAndMakeVisible (b.box);
        b.box->addChangeListener (this);
    }

    addAndMakeVisible (latencyPanel);
    // resized returns early while the panel's position is unchanged, so the children get their
    // first places here.
    placePanelChildren();
}

void MIDI_Setup::resized()
{
    // The panel keeps its place under the top bar where the window has room for it, and moves
    // up and left, never past its margin, where it has not.
    const int x = juce::jlimit (0, panelX, getWidth() - panelArea.getWidth() - panelX);
    // The value being limited is the room left under the panel: plenty gives panelY, less gives a
    // smaller y, and too little stops at panelMargin.
    const int y = juce::jlimit (panelMargin, panelY, getHeight() - panelArea.getHeight() - panelMargin);
    if (panelArea.getPosition() == juce::Point<int> (x, y))
        return;
    panelArea.setPosition (x, y);
    placePanelChildren();
    repaint();
}

void MIDI_Setup::placePanelChildren()
{
    // Offsets are taken from the panel's corner, so the children move with it. The port boxes are
    // no children: paint and mouseDown work out their places from the same corner.
    const int x0 = panelArea.getX(), y0 = panelArea.getY(), h = panelArea.getHeight();
    // Each button's 20-pixel box sits centred in a 26-pixel row, so none of it is cut off.
    okButton.setButtonBounds (x0 + 646, y0 + h - 34, 50, 26);
    receiveButton.setButtonBounds (x0 + 400, y0 + h - 34, 120, 26);
    pollButton.setButtonBounds (x0 + 646, y0 + h - 64, 50, 26);
    transmitButton.setButtonBounds (x0 + 646, y0 + h + 166, 120, 26);
    statusLabel.setBounds (x0, y0 + 6, 400, 14);
    programChangeBox.setBounds (x0 + 354, y0 + 40, 300, 18);
    thruInToHostBox.setBounds (x0 + 354, y0 + 70, 300, 18);
    thruHostToOutBox.setBounds (x0 + 354, y0 + 100, 300, 18);
    clockBox.setBounds (x0 + 20, y0 + 150, 300, 18);
    latencyPanel.setBounds (x0, y0 + 170, 310, 80);
}

bool MIDI_Setup::keyPressed (const juce::KeyPress& key)
{
    // Escape leaves the window as OK does.
    if (key == juce::KeyPress::escapeKey)
    {
        notifyListeners (203, 0);
        return true;
    }
    return false;
}

MIDI_Setup::~MIDI_Setup()
{
    for (auto* box : { &clockBox, &programChangeBox, &thruHostToOutBox, &thruInToHostBox })
        box->removeChangeListener (this);
}

void MIDI_Setup::addListener (MIDI_SetupListener* listener)
{
    // Null and repeated listeners are ignored, so each listener gets one call per report.
    const juce::ScopedLock sl (listenerLock);
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void MIDI_Setup::removeListener (MIDI_SetupListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

void MIDI_Setup::notifyListeners (int code, int value)
{
    // A listener may close (and so delete) this window: walk a copy and stop when it went.
    juce::Array<MIDI_SetupListener*> copy;
    {
        // The lock covers only the copy, not the calls. A listener added or removed by a callback
        // changes the list from the next report on.
        const juce::ScopedLock sl (listenerLock);
        copy = listeners;
    }
    juce::Component::SafePointer<MIDI_Setup> self (this);
    for (int i = copy.size(); --i >= 0;)
    {
        copy.getUnchecked (i)->midiSetupChanged (code, value);
        // self and copy are locals, so they can still be read once the window is gone.
        if (self == nullptr)
            return;
    }
}

// NONE takes row 0, so the caller's entry 0 becomes row 1: with inputs A and B, B is row 2. Names
// and identifiers must come in the same order and number, as a row indexes both lists. The
// selected rows are not adjusted here.
void MIDI_Setup::fillPortNames (const juce::StringArray& inputs, const juce::StringArray& inIds,
                                const juce::StringArray& outputs, const juce::StringArray& outIds)
{
    inputNames = juce::StringArray ("NONE");
    inputNames.addArray (inputs);
    inputIds = juce::StringArray ("");
    inputIds.addArray (inIds);
    outputNames = juce::StringArray ("NONE");
    outputNames.addArray (outputs);
    outputIds = juce::StringArray ("");
    outputIds.addArray (outIds);
}

// Row 0, a negative row or one past the end gives an empty string. Only 302 reads the outputs; any
// other id reads the inputs.
juce::String MIDI_Setup::identifierOfRow (int menuId, int row) const
{
    const auto& ids = menuId == 302 ? outputIds : inputIds;
    return row > 0 && row < ids.size() ? ids[row] : juce::String();
}

void MIDI_Setup::showPortMenu (int menuId)
{
    if (menuId != 300 && menuId != 301 && menuId != 302)
        return;
    const auto& names = menuId == 302 ? outputNames : inputNames;

    juce::PopupMenu menu;
    // Row 0 is NONE, so fewer than two names means there is no device.
    if (names.size() < 2)
    {
        // Nothing to choose: the menu says why instead of not opening at all.
        menu.addItem (noDeviceItemId, noDeviceText, false, false);
        if (presentMenu)
            presentMenu (menu);
        return;
    }
    // Item ids are the row plus 1, because 0 is what a popup menu returns when nothing is chosen.
    // NONE is item 1, and a result of 3 means row 2.
    for (int row = 0; row < names.size(); ++row)
        menu.addItem (row + 1, names[row], true, false);
    const int result = presentMenu ? presentMenu (menu) : 0;
    if (result <= 0 || result > names.size())
        return;

    // The row is stored before the report, so a listener already finds the new choice in the
    // member. Choosing the current row again is reported too.
    const int row = result - 1;
    if (menuId == 300)
        selectedInput = row;
    else if (menuId == 301)
        selectedInput2 = row;
    else
        selectedOutput = row;
    notifyListeners (menuId, row);
}

void MIDI_Setup::mouseDown (const juce::MouseEvent& e)
{
    // The bands starting at 60 and 110 match the input and output boxes drawn in paint, so both
    // places must change together. The edges are excluded: with the panel's top at 100, the input
    // box answers to y from 161 to 183.
    const int x0 = panelArea.getX(), y0 = panelArea.getY();
    if (e.x <= x0 + 20 || e.x >= x0 + 310)
        return;
    if (e.y > y0 + 60 && e.y < y0 + 84)
        showPortMenu (300);
    else if (e.y > y0 + 160 && e.y < y0 + 184)
        showPortMenu (301);
    else if (e.y > y0 + 110 && e.y < y0 + 134)
        showPortMenu (302);
}

void MIDI_Setup::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The source's address picks the code and isOn gives the value: clockBox switched on reports
    // 206 with 1, switched off 206 with 0. Other sources are ignored.
    struct Route
    {
        Check_But* box;
        int code;
    };
    const Route routes[] = {
        { &clockBox, 206 }, { &programChangeBox, 212 }, { &thruHostToOutBox, 202 }, { &thruInToHostBox, 210 }
    };
    for (const auto& r : routes)
    {
        if (source == r.box)
        {
            notifyListeners (r.code, r.box->isOn ? 1 : 0);
            return;
        }
    }
}

void MIDI_Setup::stsbutClicked (StsBut* button, int)
{
    // Buttons are told apart by address, not by the id passed in.
    if (button == &okButton)
        notifyListeners (203, 0);
    else if (button == &pollButton)
        notifyListeners (201, 0);
    else if (button == &receiveButton)
        notifyListeners (2012, 0);
    else if (button == &transmitButton)
        notifyListeners (2013, 0);
}

// y is a position in the window, with the panel's top already added, while x is taken from
// panelArea here.
void MIDI_Setup::paintPortBox (juce::Graphics& g, int y, const juce::String& name, bool open, bool hasChoices)
{
    const int x0 = panelArea.getX();
    g.setColour (juce::Colour (0xff282626));
    g.fillRect (x0 + 20, y, 290, 24);
    g.setColour (juce::Colour (0xfffbffff));
    g.drawRect (x0 + 20, y, 290, 24, 1);
    g.setFont (juce::Font ("Arial", 14.0f, juce::Font::plain));
    g.setColour (juce::Colours::white);
    // The text ends at x0 + 268, 4 pixels before the arrow; a longer name is cut with an ellipsis.
    g.drawText (name, x0 + 24, y + 4, 244, 16, juce::Justification::centredLeft, true);

    // The box opens a menu of the ports: an arrow says so (dim while there is no port to
    // choose).
    juce::Path arrow;
    const auto a = portBoxArrowArea (y).toFloat();
    arrow.addTriangle (a.getX(), a.getY(), a.getRight(), a.getY(), a.getCentreX(), a.getBottom());
    g.setColour (hasChoices ? juce::Colours::white : juce::Colour (0xff6a6a6a));
    g.fillPath (arrow);

    const juce::Rectangle<float> lamp ((float) (x0 + 290), (float) (y + 8), 10.0f, 8.0f);
    // The lamp follows the open flag, not the choice: a chosen port that isn't open stays dark.
    g.setColour (juce::Colour (open ? 0xffff0000 : 0xff432d24));
    g.fillRoundedRectangle (lamp, 2.0f);
    g.setColour (juce::Colour (open ? 0xff432d24 : 0xff000000));
    g.drawRoundedRectangle (lamp, 2.0f, 1.0f);
}

juce::String MIDI_Setup::portBoxText (bool input) const
{
    const int row = input ? selectedInput : selectedOutput;
    // The name of a lost port shows only while no row is chosen; a row above 0 takes its place.
    const auto& gone = input ? goneInput : goneOutput;
    if (row <= 0 && gone.isNotEmpty())
        return gone + " (gone)";
    // StringArray gives an empty string for an index out of range, so a row left from a longer
    // list shows a blank box.
    return (input ? inputNames : outputNames)[row];
}

juce::Rectangle<int> MIDI_Setup::portBoxArrowArea (int boxY) const
{
    // 9 pixels above, 6 for the arrow and 9 below fill the box's 24.
    return { panelArea.getX() + 272, boxY + 9, 10, 6 };
}

void MIDI_Setup::paint (juce::Graphics& g)
{
    const int x0 = panelArea.getX(), y0 = panelArea.getY();
    g.fillAll (juce::Colour (0x66000000));
    g.setColour (juce::Colour (0xdd15222a));
    g.fillRoundedRectangle (panelArea.toFloat(), 10.0f);
    g.setColour (juce::Colour (0xdd457089));
    g.drawRoundedRectangle (panelArea.toFloat(), 10.0f, 3.0f);

    g.setFont (juce::Font ("Arial", 14.0f, juce::Font::plain));
    g.setColour (juce::Colour (0xfff3f3f3));
    g.drawSingleLineText ("MIDI In Port", x0 + 20, y0 + 54);
    g.drawSingleLineText ("MIDI Out Port", x0 + 20, y0 + 104);

    // The boxes have drawsOwnLabel off, so their captions are painted here; a hidden box must
    // leave no caption behind.
    for (auto* box : { &clockBox, &thruInToHostBox, &thruHostToOutBox, &programChangeBox })
        if (box->isVisible())
            box->paintLabel (g);

    // The count includes NONE, so more than one name means a real choice, the same limit
    // showPortMenu uses.
    paintPortBox (g, y0 + 60, portBoxText (true), inputOpen, inputNames.size() > 1);
    paintPortBox (g, y0 + 110, portBoxText (false), outputOpen, outputNames.size() > 1);
}
