/*
 * Holds the fixed texts of the parameter display and turns numbers into names. One table is read
 * by position through paramText, where the index alone picks the text. Three sparse lists of
 * number and name pairs serve controllers, modulation sources and mixer parameters; their
 * functions search them with lookUp and fall back to a text made from the number, or to an empty
 * one. The name functions write their result into the caller's string, replacing what it held.
 * Nothing here changes at run time, so the functions share no mutable state.
 */
#include "parameters/ValueTexts.h"

// Entries 85..127 are parameter names of the host naming that no reader in the plug-in uses;
// they hold plain placeholders so that every index of the table has a text.
const char* const paramTextTable[paramTextTableSize] = {
    // 0..11: note letters, each with one trailing blank
    "C ", "C# ", "D ", "D# ", "E ", "F ", "F# ", "G ", "G# ", "A ", "A# ", "B ",
    // 12..44: arpeggiator switch, arpeggiator zones, CC sequencer zones
    "Switches",
    "Arp Zone 1", "Arp Zone 2", "Arp Zone 3", "Arp Zone 4", "Arp Zone 5", "Arp Zone 6", "Arp Zone 7", "Arp Zone 8",
    "Arp Zone 9", "Arp Zone 10", "Arp Zone 11", "Arp Zone 12", "Arp Zone 13", "Arp Zone 14", "Arp Zone 15",
    "Arp Zone 16",
    "CC Seq Zone 1", "CC Seq Zone 2", "CC Seq Zone 3", "CC Seq Zone 4", "CC Seq Zone 5", "CC Seq Zone 6",
    "CC Seq Zone 7", "CC Seq Zone 8", "CC Seq Zone 9", "CC Seq Zone 10", "CC Seq Zone 11", "CC Seq Zone 12",
    "CC Seq Zone 13", "CC Seq Zone 14", "CC Seq Zone 15", "CC Seq Zone 16",
    // 45..55: riff trigger modes
    "-----", "Down Beat", "Any Beat", "DownBeat Wait", "Any Beat Wait", "Start", "Loop", "Stop", "Start Wait",
    "Loop Wait", "Stop Wait",
    // 56..64: controller curves
    "Linear", "Compress", "Expand", "Crossfade", "Bump", "Rvrs Linear", "Rvrs Expand", "Rvrs Compress",
    "Rvrs Crossfade",
    // 65..77: velocity switching
    "OFF", "Linear", "1 of 2", "2 of 2", "1 of 3", "2 of 3", "3 of 3", "1 of 4", "2 of 4", "3 of 4", "4 of 4",
    "Inverse", "Constant",
    // 78..84: local control routing
    "LOCAL", "MIDI", "MIDI+LOCAL", "USB_MIDI", "USB_MIDI+LOCAL", "USB_MIDI MIDI", "USB_MIDI+MIDI+LOCAL",
    // 85..127: placeholders (see above)
    "Param 85", "Param 86", "Param 87", "Param 88", "Param 89", "Param 90", "Param 91", "Param 92", "Param 93",
    "Param 94", "Param 95", "Param 96", "Param 97", "Param 98", "Param 99", "Param 100", "Param 101",
    "Param 102", "Param 103", "Param 104", "Param 105", "Param 106", "Param 107", "Param 108", "Param 109",
    "Param 110", "Param 111", "Param 112", "Param 113", "Param 114", "Param 115", "Param 116", "Param 117",
    "Param 118", "Param 119", "Param 120", "Param 121", "Param 122", "Param 123", "Param 124", "Param 125",
    "Param 126", "Param 127",
    // 128..138: global parameter codes 400..410
    "Playing Mode", "Multi", "AUX 1 Override", "AUX 1 Ovr On/Off", "AUX 1 Ovr Mod", "AUX 2 Override",
    "AUX 2 Ovr On/Off", "AUX 2 Ovr Mod", "Multi Prog No", "Multi Bank No", "RFU Multi",
    // 139..148: arpeggiator key modes
    "Keys", "Overplay", "Arpeg", "Add", "Auto", "Pedals", "AutoHold", "1NoteAuto", "1NoteAutoLow", "1NoteAutoHi",
    // 149..157: arpeggiator note orders
    "Played", "Upwards", "Downwards", "UpDown", "UpDown Repeat", "Random", "Shuffle", "Walking", "Simultaneous",
    // 158..164: pattern end modes
    "Stop", "Reset", "Unipolar", "Bipolar", "Float Reset", "Float Unipolar", "Float Bipolar",
    // 165..188: arpeggiator velocity and humanise modes
    "First", "Played", "Last", "Aftertouch", "MIDI 109", "Fixed", "Pattern", "Human1", "Human2", "Human3",
    "Human4", "Chimp1", "Chimp2", "Chimp3", "Chimp4", "MissNotes1", "MissNotes2", "MissNotes3", "MissNotes4",
    "MissNotes5", "MissNotes6", "MissNotes7", "MissNotes8", "MissNotes9",
};

// The index is a contract with the callers. The typed texts add fixed bases such as 12, 45, 55, 65
// and 77 to a value, and globalNameEntry maps code 400 to entry 128. Inserting or removing a text
// in the middle of the table therefore shifts every later group, and the callers would show a
// neighbour's text. For example, code 409 gives 128 + 9 = 137, "Multi Bank No".
juce::String paramText (int index)
{
    // Guards only the ends of the whole table. A caller that wants one group of entries has to
    // check the group's own limits first, as tableEntry does.
    if (index < 0 || index >= paramTextTableSize)
        return {};
    return paramTextTable[index];
}

namespace
{
/** Name for number from a sparse list of (number, name) pairs, or nullptr. */
struct NumberedName
{
    // The search key. Each list has its own number space: 32 is "Bank MSB" as a controller but
    // "Chan St" as a modulation source.
    int number;
    // Points at a string literal, which lives as long as the program, so lookUp can hand the
    // pointer back without a copy.
    const char* name;
};

// Takes the list by reference to an array so that the compiler deduces its length; a list can grow
// without a count to maintain. The scan is linear and does not rely on the entries being sorted,
// but with a duplicate number the first entry wins.
template <size_t N>
const char* lookUp (const NumberedName (&list)[N], int number)
{
    for (const auto& entry : list)
        if (entry.number == number)
            return entry.name;
    // Null means "no name here" and leaves the fallback to the caller, since each name function
    // words it differently. The callers test the pointer before they assign it to a string.
    return nullptr;
}

// Destinations the instrument names; every other number up to 181 shows as "MIDI n".
const NumberedName controllerNames[] = {
    { 0, "Bank" }, { 1, "Mod Wheel" }, { 2, "Breath" }, { 4, "Foot" }, { 5, "Port Time" }, { 6, "Data" },
    { 7, "Volume" }, { 8, "Balance" }, { 10, "Pan" }, { 11, "Expression" }, { 16, "Control A" },
    { 17, "Control B" }, { 18, "Control C" }, { 19, "Control D" }, { 32, "Bank MSB" }, { 64, "Sustain" },
    { 66, "Sostenut" }, { 67, "Soft Ped" }, { 68, "Legato Sw" }, { 69, "Freeze" }, { 84, "Portamento" },
    { 91, "GM Reverb" }, { 93, "GM Chorus" }, { 96, "Data Incr" }, { 97, "Data Decr" }, { 98, "NRegParL" },
    { 99, "NRegParM" }, { 100, "RegParL" }, { 101, "RegParM" }, { 120, "Sound OFF" }, { 121, "Rst Cntrs" },
    { 122, "Local" }, { 123, "Notes OFF" }, { 124, "Poly" }, { 125, "Omni" }, { 126, "Mono ON" },
    { 127, "Mono OFF" },
    // the instrument's internal control functions
    { 128, "Pitch" }, { 129, "Pitch Rev" }, { 130, "Pitch Up" }, { 131, "Pitch Down" }, { 132, "Pressure" },
    { 133, "Tempo" }, { 134, "Key Num" }, { 135, "Key Vel" }, { 136, "Prog Incr" }, { 137, "Prog Decr" },
    { 138, "Prog Goto" }, { 139, "Multi Incr" }, { 140, "Multi Decr" }, { 141, "Multi GoTo" }, { 142, "Start" },
    { 143, "Stop" }, { 144, "Continue" }, { 145, "Transp Up" }, { 146, "Transp Down" }, { 147, "Arp ON" },
    { 148, "Unused" }, { 149, "Mute Zn" }, { 150, "Arp Order" }, { 151, "Arp Beats" }, { 152, "Arp Shift" },
    { 153, "Arp Limit" }, { 154, "Arp Lmt Op" }, { 155, "Arp Vel" }, { 156, "Arp Dur" }, { 157, "Latch" },
    { 158, "Latch 2" }, { 159, "Arp Gliss" }, { 160, "Sus Latch" }, { 161, "Panic" }, { 162, "Solo Zone" },
    { 163, "Unused" }, { 164, "Unused" }, { 165, "Unused" }, { 166, "Unused" }, { 167, "Unused" },
    { 168, "Tap Tempo" }, { 169, "TW5 Mutes" }, { 170, "-Arp Shift" }, { 171, "Shift Patt" },
    { 172, "Shift Bank" }, { 173, "Vel Patt" }, { 174, "Vel Bank" }, { 175, "Vel Fixed" },
    { 176, "Shift Key Num" }, { 177, "Shift Key" }, { 178, "Shift Key Num+Vel" }, { 179, "Favorites" },
    { 180, "ChInt" }, { 181, "ChIntKey" },
};

// Modulation sources of the synthesis programs; unnamed numbers up to 132 show as "MIDI n".
const NumberedName controlSourceNames[] = {
    { 1, "Mod Wheel" }, { 2, "Breath" }, { 4, "Foot" }, { 5, "Port Time" }, { 6, "Data" }, { 7, "Volume" },
    { 8, "Balance" }, { 10, "Pan" }, { 11, "Expression" }, { 16, "Control A" }, { 17, "Control B" },
    { 18, "Control C" }, { 19, "Control D" }, { 32, "Chan St" }, { 33, "MPress" }, { 34, "BMPRESS" },
    { 35, "PWheel" }, { 36, "Bi-Mw1" }, { 37, "AbsPw1" }, { 43, "Vol Ctl" }, { 44, "Bal Ctl" },
    { 45, "Pan Ctl" }, { 46, "Chan Cnt" }, { 47, "A Clk4" }, { 48, "~AClk4" }, { 49, "BClk4" },
    { 50, "~BCkl4" }, { 51, "A CLk2" }, { 52, "~A Ckl2" }, { 53, "BCkl2" }, { 54, "~BCkl2" }, { 55, "Tempo" },
    { 56, "AClock" }, { 57, "~A Clk" }, { 58, "BClock" }, { 59, "~ Bckl" }, { 60, "GPhase1" },
    { 61, "GPhase2" }, { 62, "GRand1" }, { 63, "GRand2" }, { 64, "Sustain" }, { 65, "Port Sw" },
    { 66, "Sos Ped" }, { 67, "Soft Ped" }, { 68, "Legato Sw" }, { 69, "Frez Pd" }, { 80, "Control E" },
    { 81, "Control F" }, { 82, "Control G" }, { 83, "Control H" }, { 91, "FX Depth" }, { 96, "Note St" },
    { 97, "Key St" }, { 98, "Key Num" }, { 99, "BKeyNum" }, { 100, "Attvel" }, { 101, "InvAVel" },
    { 102, "PPress" }, { 103, "BPPress" }, { 104, "RelVel" }, { 105, "B-AVel" }, { 106, "VTrig1" },
    { 107, "VTrig2" }, { 108, "RandV1" }, { 109, "RandV2" }, { 110, "ASR1" }, { 111, "ASR2" }, { 112, "FUN1" },
    { 113, "FUN2" }, { 114, "LFO1" }, { 115, "LFO1PH" }, { 116, "LFO2" }, { 117, "Data+MP" }, { 118, "FUN 3" },
    { 119, "FUN 4" }, { 120, "AMPENV" }, { 121, "ENV2" }, { 122, "ENV3" }, { 123, "Loop St" },
    { 124, "PB Rate" }, { 125, "Atk State" }, { 126, "Rel Stat" }, { 127, "ON" }, { 128, "-ON" },
    { 129, "GKeyNum" }, { 130, "GAttVel" }, { 131, "GLowKey" }, { 132, "GHiKey" }, { 252, "Roll Off" },
    { 253, "MPrs+MW" }, { 254, "Slider 9 + Sw 9" }, { 255, "Soft Pd+ MW" },
};

// Keyed by the mixer codes, which the host parameter table stores as text. Code 216 is shared
// there by the three FX-chain rows, so looking it up gives "RFU" for all of them, while 200, 203
// and 206 carry the separate chain names. 214 has no entry and reads "Index 214".
const NumberedName mixerParamNames[] = {
    { 200, "Insert" }, { 201, "Insert Out" }, { 202, "FX Alloc" }, { 203, "AUX 1 FXC" },
    { 204, "Aux 1 Level" }, { 205, "AUX 1 Out" }, { 206, "AUX 2 FXC" }, { 207, "Aux 2 Level" },
    { 208, "AUX 2 Out" }, { 209, "Pan" }, { 210, "Level" }, { 211, "Program" }, { 212, "Solo" },
    { 213, "Mute" }, { 215, "Program Bank" }, { 216, "RFU" }, { 217, "Program No." },
};
} // namespace

// Names a controller destination: 7 gives "Volume", while 3 is not in the list and gives "MIDI 3".
// Numbers from 128 to 181 are all listed, so the "MIDI" form does not appear for the internal
// functions.
void controllerName (juce::String& out, int number)
{
    // -1 stands for no assignment and has to be caught before the fallback, which would turn it
    // into "MIDI -1". The limit of 181 is tested before the list is searched, so a name added
    // above it would stay hidden until this limit is raised as well.
    if (number == -1)
        out = "NONE";
    else if (number > 181)
        out = {};
    else if (const char* name = lookUp (controllerNames, number))
        out = name;
    else
        out = "MIDI " + juce::String (number);
}

// Names a modulation source. It follows the same pattern as controllerName but with its own list
// and another word for "unassigned", so the two are not interchangeable: 96 is "Note St" here and
// "Data Incr" there.
void controlSourceName (juce::String& out, int source)
{
    // Both -1 and 0 read "OFF", so 0 needs no list entry. The list is searched before the limit of
    // 132 is applied, because named sources also exist at 252 to 255; testing the limit first
    // would leave those four without a name.
    if (source == -1 || source == 0)
        out = "OFF";
    else if (const char* name = lookUp (controlSourceNames, source))
        out = name;
    else if (source <= 132) // -1 and 0 were taken above: this is every other unnamed source up to 132
        out = "MIDI " + juce::String (source);
    else
        out = {}; // 133..251 and 256 on
}

// Unlike the two functions above, an unknown code does not give an empty text: it shows as "Index"
// and the code, whatever its size.
void mixerParamName (juce::String& out, int code)
{
    // The pointer exists only within this if and its else, so a null result cannot be used further
    // down.
    if (const char* name = lookUp (mixerParamNames, code))
        out = name;
    else
        out = "Index " + juce::String (code);
}
