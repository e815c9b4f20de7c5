#pragma once

#include "bridge/EditorBridge.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

class ObjectStore;

/** What the channel program page computes without drawing anything: how a program reads on
    the page's display, which quick controls its panel holds and where, and which list filter
    a chooser button asks for. The page applies these to its widgets. Message thread. */
namespace ProgramPageRules
{
/** The page code of the program page: the chooser list's tag and the subKind of its words. */
constexpr int pageCode = 11;
/** panelKind of an organ program; a synth program's panel kind is its category. */
constexpr int organPanelKind = 99;
constexpr int maxControls = 50;
constexpr int numMixerControls = 7;

/** What the display shows of channel c's program n. */
struct ProgramDisplay
{
    int number = 0;
    int category = 0;
    int subCategory = 0;
    juce::String name;
    juce::String categoryName;
    juce::String channelText;  // "Ch. 1" .. "Ch. 16"
    juce::String architecture; // "ZEMA" (synth) or "TW5" (tonewheel organ)
    bool organ = false;
};

/** Reads program n from the program store. A record under 50 bytes has no header to read:
    category and sub-category 0 and the synth architecture. An organ program carries 'x' in
    header byte 157. */
ProgramDisplay describeProgram (const ObjectStore& programs, int channel, int program);

/** Controllers that the organ panel's drawbars and switches play: an organ program's
    assigned controllers among these get no control of their own. */
bool isSwitchControl (int controller) noexcept;

/** The control style of an assigned controller: a toggle (13) for the sustain-like switch
    controllers, a knob (3) for every other. */
int controllerStyle (int controller) noexcept;

/** One control of the quick-control panel: what it edits and where it sits. */
struct QuickControl
{
    juce::String label;
    int row = 0;      // the parameter row it edits
    int nameKind = 0; // the row's name kind (15 mixer, 17 controller), carried in its words
    int x = 0, y = 0, width = 0, height = 0;
    int minValue = 0, maxValue = 0;
    int style = 0;
    bool knobLit = false;              // the pan knob's lit ring
    int switchColourMode = 0;          // 1: the organ switches' pink "on" colour
    const char* handleImage = nullptr; // a drawbar's handle picture
    bool reportsPointer = false;       // hovering names the row under the display
};

/** The panel of one program: the synth layout (seven mixer controls and up to 43 assigned
    controllers) or the organ layout (seven mixer controls, nine drawbars, nine switches and up
    to 25 further assigned controllers that are not drawbar or switch controllers). */
struct QuickControlPanel
{
    bool organ = false;
    int firstSwitchControl = 0; // position of the first organ switch (organ layout)
    std::vector<QuickControl> controls;
};

/** The controllers channel c's program assigns, in the order the panel takes them: the
    sub-system blocks 0, 3, 1 and 2, each in list order, from the bridge's copy of the tables
    (the MIDI input thread rewrites them when a program arrives). Empty outside 0-15. */
juce::Array<int> assignedControllers (const StructureTables& tables, int channel);

/** Builds the panel for the channel of assigned (0-15), the bridge's copy of the structure
    tables with the controller rows' parameter codes, which label the assigned controllers.
    The ranges and kinds of the rows come from table. */
QuickControlPanel buildQuickControls (const AutomationParamTable& table, const EditorBridge::AssignedControls& assigned,
                                      bool organ);

/** Geometry of a grid position (7..49) in each layout. */
juce::Rectangle<int> synthGridPosition (int position) noexcept;
juce::Rectangle<int> organGridPosition (int position) noexcept;

/** The list filter a chooser button asks for: bank buttons 0 (factory), 1 (user) and 200
    (every program); category buttons 100 + code. */
struct FilterChoice
{
    int mode = 0;
    int argument = 0;
};
bool filterForBankButton (int buttonId, FilterChoice& out) noexcept;
FilterChoice filterForCategoryButton (int buttonId) noexcept;
} // namespace ProgramPageRules
