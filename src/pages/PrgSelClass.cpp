#include "pages/PrgSelClass.h"

#include "bridge/EditorBridge.h"
#include "engine/EngineTypes.h"
#include "pages/ControlsRules.h"
#include "pages/ProgramPageRules.h"
#include "parameters/AutomationParamTable.h"
#include "selectors/KeypadEntry.h"
#include "selectors/ProgPanel.h"
#include "widgets/DialogFit.h"
#include "widgets/LCD_Comp.h"
#include "widgets/SkinImages.h"
#include "widgets/StsGrid.h"
#include "widgets/StsLabel.h"

#include <utility>

namespace Rules = ProgramPageRules;

namespace
{
constexpr int refreshDelayMs = 50;
const juce::Point<int> displayHome { 10, 10 };
const juce::Point<int> displayOverChooser { 360, 22 };
const juce::Rectangle<int> chooserParked { -2000, -100, 50, 50 };
// The parameter-table button, clear of either layout's controls: on a synth panel inside the
// band under the picture (its box, 20 high, centred in the band), on an organ panel beside
// the display.
const juce::Rectangle<int> tableButtonSynth { 10, PrgSelClass::synthPictureHeight, 96, PrgSelClass::synthBandHeight };
const juce::Rectangle<int> tableButtonOrgan { 254, 170, 96, 28 };

bool isFxChainRow (int kind) noexcept
{
    return kind == ParamKind::InsertChain || kind == ParamKind::Aux1Chain || kind == ParamKind::Aux2Chain;
}
} // namespace

PrgSelClass::PrgSelClass (EditorBridge& b) : bridge (b)
{
    setOpaque (true);

    chooser = std::make_unique<ProgPanel> (bridge);
    addChildComponent (*chooser);
    chooser->setBounds (chooserParked);
    for (auto* group : { &chooser->bankButtons, &chooser->categoryButtons, &chooser->keypadButtons })
        for (auto* b : *group)
            b->addListener (this);
    chooser->closeButton->addListener (this);
    chooser->list->addChangeListener (this);

    display = std::make_unique<LCD_Comp> (0, displayWidth, displayHeight);
    display->setBounds (50, 34, displayWidth, displayHeight);
    addAndMakeVisible (*display);
    display->addChangeListener (this);

    for (int i = 0; i < Rules::maxControls; ++i)
    {
        auto* c = controls.add (new StsCont());
        addChildComponent (c);
        c->addListener (this);
        // The mixer controls keep the line under the display; the rest name their rows.
        c->reportsPointer = i >= Rules::numMixerControls;
    }

    hoverLabel = std::make_unique<StsLabel>();
    hoverLabel->fontName = "Arial";
    hoverLabel->fontHeight = 12.0f;
    hoverLabel->textColour = 0xffe6c86c;
    hoverLabel->justification = juce::Justification::centred;
    hoverLabel->setBounds (50, 176, 200, 14);
    hoverLabel->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*hoverLabel);

    parameterTableButton = std::make_unique<StsBut> ("PARAMETERS", parameterTableButtonId, false, 20, 11.0f);
    parameterTableButton->setButtonBounds (tableButtonSynth.getX(), tableButtonSynth.getY(),
                                           tableButtonSynth.getWidth(), tableButtonSynth.getHeight());
    parameterTableButton->addListener (this);
    addAndMakeVisible (*parameterTableButton);
}

PrgSelClass::~PrgSelClass()
{
    stopTimer();
    chooser->list->removeChangeListener (this);
    display->removeChangeListener (this);
    for (auto* c : controls)
        c->removeListener (this);
}

void PrgSelClass::addListener (PrgSelListener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void PrgSelClass::notifyListeners (juce::uint64 word)
{
    // Last registered first; a copy, so a listener may register another on the way.
    const auto copy = listeners;
    for (int i = copy.size(); --i >= 0;)
        copy.getUnchecked (i)->prgSelEvent (word);
}

// -- opening, refreshing -------------------------------------------------------------------

void PrgSelClass::openForChannel (int newChannel, int x, int y, int width, int height)
{
    channel = juce::jlimit (0, 15, newChannel);
    shown = true;
    toFront (false);
    setVisible (true);
    panelWidth = width;
    panelHeight = height;
    setBounds (x, y, width, height);
    if (chooserOpen)
    {
        placeChooser();
        display->toFront (false);
    }
}

void PrgSelClass::refreshProgram (int refreshChannel, int newProgram)
{
    if (refreshChannel != channel)
        return;

    const auto d = Rules::describeProgram (bridge.programStore(), refreshChannel, newProgram);
    display->setContent (newProgram, d.category, d.subCategory, d.name, d.categoryName, d.channelText, d.architecture);
    program = newProgram;

    // The chooser's list follows the program shown, wherever it was chosen (the instrument's
    // panel, the host, the list itself): its "+" and "-" step from it. A program the list's
    // filter leaves out has every program listed again, as a typed number does.
    auto& list = *chooser->list;
    if (! list.followSelection (newProgram) && list.holdsObject (newProgram))
    {
        chooser->filterMode = GridNonEmpty;
        chooser->filterArg = 0;
        list.setFilter (GridNonEmpty, 0);
        list.followSelection (newProgram);
    }

    panelKind = d.organ ? Rules::organPanelKind : d.category;
    buildPanel (d.organ);

    for (int i = 0; i < controlCount; ++i)
    {
        auto* c = controls.getUnchecked (i);
        const int row = c->controlId;
        const int value = bridge.rowValue (row);
        c->setValue (value, valueText (row, value));
    }

    if (! chooserOpen)
        restoreLayout();
    repaint();
}

void PrgSelClass::scheduleRefresh (int refreshChannel, int refreshProgram)
{
    pendingChannel = refreshChannel;
    pendingProgram = refreshProgram;
    if (refreshPending)
        stopTimer();
    refreshPending = true;
    startTimer (refreshDelayMs);
}

void PrgSelClass::timerCallback()
{
    stopTimer();
    refreshPending = false;
    refreshProgram (pendingChannel, pendingProgram);
}

juce::String PrgSelClass::valueText (int row, int value) const
{
    // A parameter the program gives no value shows none, as its parameter table does, until
    // the knob is moved or a value arrives: the row still holds an earlier program's value.
    if (bridge.controllerValueLeftOver (row))
        return noValueText;
    return bridge.rowValueText (row, value);
}

// -- the quick-control panel ---------------------------------------------------------------

void PrgSelClass::buildPanel (bool organ)
{
    const auto panel =
        Rules::buildQuickControls (bridge.parameters(), bridge.assignedControls (Channel::fromIndex (channel)), organ);

    panelImage = skinImage (organ ? "organ_panel.png" : "synth_panel.png");
    renderPanelBackground();

    for (auto* c : controls)
        c->setVisible (false);
    controlCount = 0;

    for (const auto& q : panel.controls)
    {
        auto* c = controls.getUnchecked (controlCount);
        c->configure (controlCount, q.label, q.x, q.y, q.width, q.height, q.minValue, q.maxValue, q.style);
        c->controlId = q.row;
        c->subKind = q.nameKind;
        c->channel = channel;
        c->knobLit = q.knobLit;
        c->switchColourMode = q.switchColourMode;
        c->firstImage = q.handleImage != nullptr ? skinImage (q.handleImage) : juce::Image();
        c->captureBackground (panelCache);
        c->setVisible (true);
        ++controlCount;
    }
    firstSwitchControl = panel.firstSwitchControl;

    const auto buttonArea = organ ? tableButtonOrgan : tableButtonSynth;
    parameterTableButton->setButtonBounds (buttonArea.getX(), buttonArea.getY(), buttonArea.getWidth(),
                                           buttonArea.getHeight());
}

void PrgSelClass::renderPanelBackground()
{
    // A page without a size has nothing to draw yet; it renders once it has one.
    if (panelKind == renderedKind || getWidth() <= 0 || getHeight() <= 0)
        return;
    renderedKind = panelKind;
    ++backgroundRenders;

    const int w = getWidth();
    juce::Image image (juce::Image::ARGB, w, getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff131313));
    g.setColour (juce::Colours::black);

    if (panelKind != Rules::organPanelKind)
    {
        g.drawImage (panelImage, 0, 0, 960, synthPictureHeight, 0, 0, 960, 142);
        if (w > 960)
            g.drawImage (panelImage, 960, 0, w - 960, synthPictureHeight, 960, 0, 10, 142);
        g.drawImage (panelImage, 0, synthPictureHeight, w, synthBandHeight, 0, 142, 100, 24);
    }
    else
    {
        g.drawImage (panelImage, 0, 12, 100, 221, 0, 0, 100, 221);
        g.drawImage (panelImage, 100, 12, 976, 221, 0, 0, 976, 221);
        if (w >= 977)
            g.drawImage (panelImage, 1076, 12, w - 976, 221, 956, 0, 10, 221);

        // Footage under the drawbars and brackets over the vibrato and percussion switches.
        g.setColour (juce::Colour (0xff2cadd3));
        g.setFont (juce::Font ("Arial", 13.0f, juce::Font::plain));
        constexpr int y = 212;
        const char* const footage[] = { "16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'", "1 1/3'", "1'" };
        for (int i = 0; i < 9; ++i)
            g.drawText (footage[i], 360 + 66 * i - 2, y + 178, 35, 12, juce::Justification::centred, false);

        auto switchCentre = [] (int i) { return (float) (350 + 66 * i + 26); };
        auto bracket = [&g] (float a, float b, float top, float arm, const char* title)
        {
            constexpr float bottom = (float) y - 16.0f;
            g.drawLine (a, top, a, bottom);
            g.drawLine (b, top, b, bottom);
            g.drawLine (a, bottom, a + arm, bottom);
            g.drawLine (b - arm, bottom, b, bottom);
            g.drawText (title, juce::Rectangle<float> (a, (float) y - 24.0f, b - a, 12.0f),
                        juce::Justification::centred, false);
        };
        bracket (switchCentre (1), switchCentre (3), (float) y - 30.0f, 16.0f, "Chorus / Vibrato");
        bracket (switchCentre (4), switchCentre (7), (float) y - 26.0f, 54.0f, "Percussion");

        // Each switch's name in the free band at the top of the switch, as wide as the
        // switches' pitch so that the longer names fit.
        g.setFont (juce::Font ("Arial", 11.0f, juce::Font::bold));
        g.setColour (juce::Colour (0xffe8e8e8));
        for (int i = 0; i < ControlsRules::numPositions; ++i)
            g.drawText (ControlsRules::organSwitchNames[i], organSwitchCaption (i), juce::Justification::centred, true);
    }
    panelCache = image;
}

void PrgSelClass::resized()
{
    renderedKind = -1;
    renderPanelBackground();
    for (int i = 0; i < controlCount; ++i)
        controls.getUnchecked (i)->captureBackground (panelCache);
}

void PrgSelClass::paint (juce::Graphics& g)
{
    if (shown && ! chooserOpen && panelCache.isValid() && ! g.getClipBounds().isEmpty())
        g.drawImageAt (panelCache, 0, 0);
    else
        g.fillAll (juce::Colour (0xff131313));
}

void PrgSelClass::updateControlValue (int row, int value)
{
    const auto& table = bridge.parameters();
    if (AutomationParamTable::entryOf (table.paramChannel, row) != channel)
        return;
    if (AutomationParamTable::entryOf (table.paramKind, row) == ParamKind::Program)
        scheduleRefresh (channel, value);
    for (int i = 0; i < controlCount; ++i)
        if (auto* c = controls.getUnchecked (i); c->controlId == row)
            c->setValue (value, valueText (row, value));
}

void PrgSelClass::handleControlEvent (juce::uint64 word)
{
    const int row = UiEventWord::index (word);
    if (! juce::isPositiveAndBelow (row, AutomationParamTable::numRows))
        return;

    // The FX slots show their chain; a press asks the shell for the chain selector of the
    // slot. Their rows are recognised by kind: controllers that happen to share a slot's
    // number stay editable.
    if (isFxChainRow (AutomationParamTable::entryOf (bridge.parameters().paramKind, row)))
    {
        if (UiEventWord::kind (word) == UiEventKind::ValueMenuRequested)
            notifyListeners (UiEventWord::make (UiEventKind::ValueMenuRequested, row,
                                                row % AutomationParamTable::mixerRowsPerChannel, channel,
                                                bridge.rowValue (row)));
        return;
    }

    switch (UiEventWord::kind (word))
    {
    case UiEventKind::ValueChanged:
    case UiEventKind::SwitchToggled:
    case UiEventKind::ValueCommitted:
    {
        const int value = UiEventWord::value (word);
        if (UiEventWord::channel (word) == channel)
            updateControlValue (row, value);
        bridge.editRow (row, value);
        break;
    }
    case UiEventKind::PointerEntered:
        hoverLabel->text = bridge.parameterBaseName (row);
        hoverLabel->repaint();
        break;
    case UiEventKind::PointerLeft:
        hoverLabel->text = {};
        hoverLabel->repaint();
        break;
    default:
        break;
    }
}

void PrgSelClass::stsContChanged (StsCont*, juce::uint64 word)
{
    handleControlEvent (word);
}

// -- the chooser -----------------------------------------------------------------------------

void PrgSelClass::restoreLayout()
{
    display->setTransform ({});
    if (display->getPosition() != displayHome)
        display->setTopLeftPosition (displayHome);
}

juce::Rectangle<int> PrgSelClass::chooserArea() const
{
    const int height = roomAboveKeyboard > 0 ? juce::jmin (getHeight(), roomAboveKeyboard) : getHeight();
    return { 0, 0, getWidth(), juce::jmax (1, height) };
}

void PrgSelClass::placeChooser()
{
    // As the dialogs do: laid out at its least size (or more where there is room) and drawn
    // smaller so that CLOSE and the list's last rows stay clear of the keyboard panel. The
    // display that lies over the chooser is drawn at the same scale, so it stays in its place.
    const auto area = chooserArea();
    const float scale = DialogFit::scaleFor (area, ProgPanel::leastWidth, ProgPanel::leastHeight);
    int width = area.getWidth(), height = area.getHeight();
    juce::AffineTransform transform;
    if (scale < 1.0f)
    {
        width = juce::jmax (ProgPanel::leastWidth, (int) ((float) width / scale));
        height = juce::jmax (ProgPanel::leastHeight, (int) ((float) height / scale));
        transform = juce::AffineTransform::scale (scale);
    }
    chooser->setTransform (transform);
    chooser->openPanel (channel, width, height);
    display->setTransform (transform);
}

void PrgSelClass::dropPointerCaption()
{
    hoverLabel->text = {};
    repaint();
}

void PrgSelClass::closeChooser()
{
    chooserOpen = false;
    chooser->shown = false;
    restoreLayout();
    chooser->setVisible (false);
    chooser->setTransform ({});
    chooser->setBounds (chooserParked);
    dropPointerCaption();
    if (onChooserOpenedOrClosed != nullptr)
        onChooserOpenedOrClosed();
}

void PrgSelClass::openChooser()
{
    chooserOpen = true;
    dropPointerCaption();
    chooser->message.clear();
    if (display->getPosition() != displayOverChooser)
        display->setTopLeftPosition (displayOverChooser);
    placeChooser();
    display->setAlwaysOnTop (false);
    display->setAlwaysOnTop (true);
    if (onChooserOpenedOrClosed != nullptr)
        onChooserOpenedOrClosed();
}

void PrgSelClass::toggleChooser()
{
    if (chooserOpen)
        closeChooser();
    else
        openChooser();
}

void PrgSelClass::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto& list = *chooser->list;
    if (source == &list)
    {
        // Taken whole first: a listener's answer may make the list post again.
        const auto words = list.events;
        list.events.clearQuick();
        // A program picked in the list answers a refused number.
        if (! words.isEmpty())
            chooser->showMessage ({});
        for (auto word : words)
            notifyListeners (word);
        return;
    }
    // The press is taken from pressCode: a quick click's press and release can arrive as one
    // change message, by which time clickCode already says "released".
    if (source == display.get() && std::exchange (display->pressCode, 0) != 0)
        toggleChooser();
}

void PrgSelClass::setLitButton (StsBut* button)
{
    if (auto* lit = chooser->categoryButtons[chooser->litCategory])
        lit->setLit (false);
    if (auto* lit = chooser->bankButtons[chooser->litBank])
        lit->setLit (false);
    button->setLit (true);
}

void PrgSelClass::stsbutClicked (StsBut* button, int buttonId)
{
    if (button == parameterTableButton.get())
    {
        notifyListeners (
            UiEventWord::make (UiEventKind::ParameterTableRequested, 0, Rules::pageCode, channel, program));
        return;
    }
    handleChooserButton (button, buttonId);
}

void PrgSelClass::handleChooserButton (StsBut* button, int buttonId)
{
    auto& panel = *chooser;
    auto& list = *panel.list;

    if (button == panel.closeButton.get())
    {
        closeChooser();
        return;
    }
    if (const int bank = panel.bankButtons.indexOf (button); bank >= 0)
    {
        setLitButton (button);
        panel.litBank = bank;
        Rules::FilterChoice f;
        if (Rules::filterForBankButton (buttonId, f))
        {
            panel.filterMode = f.mode;
            panel.filterArg = f.argument;
            list.setFilter (f.mode, f.argument);
        }
        return;
    }
    if (const int category = panel.categoryButtons.indexOf (button); category >= 0)
    {
        setLitButton (button);
        panel.litCategory = category;
        const auto f = Rules::filterForCategoryButton (buttonId);
        panel.filterMode = f.mode;
        panel.filterArg = f.argument;
        list.setFilter (f.mode, f.argument);
        return;
    }
    if (panel.keypadButtons.indexOf (button) < 0)
        return;

    switch (KeypadEntry::press (buttonId, display->entryValue, display->entryShown, display->entryText))
    {
    case KeypadEntry::Action::EntryChanged:
        panel.showMessage ({});
        display->repaint();
        break;
    case KeypadEntry::Action::Enter:
        if (const int typed = display->entryValue; ! list.holdsObject (typed))
        {
            // Refused where the user looks: the display shows the program it showed before,
            // nothing is chosen and nothing goes to the instrument.
            const int highest = list.highestObjectNumber();
            if (typed <= 0)
                panel.showMessage ("Type a program number, then Enter");
            else if (typed <= highest)
                panel.showMessage ("Program " + juce::String (typed) + " is empty");
            else
                panel.showMessage ("No program " + juce::String (typed) + ": the numbers run 1 to " +
                                   juce::String (highest));
            KeypadEntry::clearEntry (display->entryValue, display->entryShown, display->entryText);
            display->repaint();
            break;
        }
        panel.showMessage ({});
        panel.filterMode = GridNonEmpty;
        panel.filterArg = 0;
        list.setFilter (GridNonEmpty, 0);
        list.selectObject (display->entryValue, true);
        break;
    case KeypadEntry::Action::StepPrevious:
        list.moveSelection (-1);
        break;
    case KeypadEntry::Action::StepNext:
        list.moveSelection (1);
        break;
    case KeypadEntry::Action::None:
        break;
    }
}
