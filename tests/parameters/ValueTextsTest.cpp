/*
 * Pins the exact text that formatParameterValue gives for a format number and a value, along with
 * the scale and name functions and the shared text table. Most tests are lists of cases that go
 * through expectTexts or expectScale, which start from a dirty string and compare the whole
 * result. Object names come from one constant fake store, while tests that count reads or need
 * other records build their own. The cases sit at the joints of each scale and just past the ends
 * of each name list, where a changed bound first shows. The last test sweeps the formats with
 * general rules instead of expected texts.
 */
#include "FakeObjectNames.h"

#include "parameters/ValueTexts.h"

#include <gtest/gtest.h>

namespace
{
// One row of a format table. It is an aggregate filled by position, so swapping the two ints still
// compiles and silently tests another format.
struct TextCase
{
    // Selects the formatting rule. Numbers without a rule of their own are valid input too: -5 and
    // 99 print the plain value.
    int format;
    // The raw parameter value. The whole int range is allowed, and the tables use both of its
    // ends.
    int value;
    // The complete expected text, read as UTF-8. An empty literal means the formatter must clear
    // the string, and trailing blanks count, as in "6 ".
    const char* expected;
};

// Gives every table test the same named records. The reference is const, but reading still raises
// the fake's mutable read counter, so no test can rely on that counter here.
const FakeObjectNames& stores()
{
    // Built on the first call by a lambda that runs at once, which lets the object be const
    // although it is filled by several calls. It then lives until the program ends, so the
    // returned reference stays valid.
    static const FakeObjectNames names = []
    {
        // The lambda needs a local that can change, because with() writes to the object it is
        // called on.
        FakeObjectNames n;
        // Each with() returns the same object, so the chain fills n itself. Keymap 9 is stored
        // with an empty name on purpose: it must read just like keymap 3, which is not stored at
        // all.
        n.with (ObjectList::programs, 5, "Grand Piano")
            .with (ObjectList::programs, 300, "Pad Wash")
            .with (ObjectList::fxChains, 39, "Hall Chain")
            .with (ObjectList::setups, 1, "Split Bass")
            .with (ObjectList::arpeggiators, 2, "Up Arp")
            .with (ObjectList::songs, 4, "Song Four")
            .with (ObjectList::keymaps, 9, "");
        return n;
    }();
    return names;
}

// Runs one table of cases against the shared store. A mismatch doesn't stop the loop, so one run
// reports every wrong row. The list's elements live until the end of the calling statement, which
// is long enough because nothing here keeps them.
void expectTexts (const char* family, std::initializer_list<TextCase> cases)
{
    for (const auto& c : cases)
    {
        // Starting from a non-empty string catches a formatter that appends instead of replacing,
        // or that returns early without writing. With an empty start, the rows that expect ""
        // would pass even if nothing had been done.
        juce::String text ("stale");
        formatParameterValue (text, stores(), c.format, c.value);
        // Format and value go into the message because every row fails on this same source line,
        // and they are what identifies the row.
        EXPECT_EQ (text, juce::String::fromUTF8 (c.expected))
            << family << ": format " << c.format << ", value " << c.value;
    }
}

// Does for the single scale and name functions what expectTexts does for whole formats. The
// function is a template argument, so it must have exactly this signature, and the name is passed
// separately because the message can't derive it from the pointer.
template <void (*textFunction) (juce::String&, int)>
void expectScale (const char* name, std::initializer_list<std::pair<int, const char*>> cases)
{
    for (const auto& [value, expected] : cases)
    {
        // The same dirty start as in expectTexts, so that an out-of-range value such as 256 in
        // timeText has to clear the text.
        juce::String text ("stale");
        textFunction (text, value);
        EXPECT_EQ (text, juce::String (expected)) << name << " of " << value;
    }
}
} // namespace

// Covers the fallback to the plain number and the formats from 100 up that add a unit, a side or
// an offset, including the ends of int where a sign change or an added one would overflow.
TEST (ValueFormatter, PlainNumbersAndTheHostTableFormats)
{
    // Format 118 counts from 96: 1 gives 1 - 96 = -95 dB, 120 gives 24 dB, and 0 is OFF instead of
    // -96 dB. Format 744 shows the value plus one, so 2147483647 must become 2147483648, which
    // needs more than 32 signed bits. Format 107 has the same need for the magnitude of the lowest
    // int. That int is written as -2147483647 - 1 because the literal 2147483648 doesn't fit an
    // int.
    expectTexts ("numbers and host formats", {
                                                 { 0, 0, "0" },
                                                 { 0, -5, "-5" },
                                                 { -5, 12, "12" },
                                                 { 99, -300, "-300" },
                                                 { 100, -7, "-7" },
                                                 { -1, 2147483647, "2147483647" },
                                                 { 0, -2147483647 - 1, "-2147483648" },
                                                 { 107, -64, "L: 64" },
                                                 { 107, -10, "L: 10" },
                                                 { 107, 0, "< 0 >" },
                                                 { 107, 64, "R: 64" },
                                                 { 107, -2147483647 - 1, "L: 2147483648" },
                                                 { 108, -96, "-96 dB" },
                                                 { 108, 24, "24 dB" },
                                                 { 118, 0, "OFF" },
                                                 { 118, 1, "-95 dB" },
                                                 { 118, 96, "0 dB" },
                                                 { 118, 100, "4 dB" },
                                                 { 118, 120, "24 dB" },
                                                 { 119, 0, "OFF" },
                                                 { 400, 0, "NONE" },
                                                 { 400, 1, "PROGRAM" },
                                                 { 400, 2, "MULTI" },
                                                 { 400, 3, "3" },
                                                 { 401, 2, "2" },
                                                 { 499, -1, "-1" },
                                                 { 744, -1, "Bank 0" },
                                                 { 744, 0, "Bank 1" },
                                                 { 744, 31, "Bank 32" },
                                                 { 744, 2147483647, "Bank 2147483648" },
                                                 { 778, 0, "OFF" },
                                                 { 778, 1, "ON" },
                                                 { 778, -1, "ON" },
                                                 { 782, 0, "0%" },
                                                 { 782, 100, "100%" },
                                             });
}

// Goes through two blocks in which neighbouring formats differ in their fallback: some print the
// number, others give an empty text. A format moved into the wrong group shows up here.
TEST (ValueFormatter, UnitsAndEnumerations100To299)
{
    // Several formats name their first values and then pass to a scale. Format 106 has names for 0
    // and 1, then 2 gives 1.0 + 2 × 0.2 = 1.4 Key/s. Format 126 has units for 0 and 1, then 100
    // gives 100 - 96 = 4 dB. The switches differ as well: 121 gives B for -1, so it tests for zero
    // and not for one.
    expectTexts ("100..199", {
                                 { 101, 3, "3" },
                                 { 103, 21, "5.3 Key/s" },
                                 { 104, 20, "22 ct" },
                                 { 105, 7, "Volume" },
                                 { 106, 0, "Fixed" },
                                 { 106, 1, "+MIDI" },
                                 { 106, 2, "1.4 Key/s" },
                                 { 109, 0, "OFF" },
                                 { 109, 1, "Velt 1" },
                                 { 109, 2, "Velt 2" },
                                 { 109, 3, "3 dB" },
                                 { 110, 5, "5" },
                                 { 112, 5, "" },
                                 { 117, 0, "" },
                                 { 120, 0, "Pre" },
                                 { 120, 3, "Post" },
                                 { 121, 0, "A" },
                                 { 121, -1, "B" },
                                 { 122, 0, "OFF" },
                                 { 122, 9, "ON" },
                                 { 123, 1, "" },
                                 { 125, 1, "" },
                                 { 126, 0, "dB" },
                                 { 126, 1, "%" },
                                 { 126, 100, "4 dB" },
                                 { 127, 3, "" },
                                 { 128, 3, "3" },
                                 { 130, -1, "Current" },
                                 { 130, 0, "Auto" },
                                 { 130, 3, "Channel 3" },
                                 { 131, -1, "Switch" },
                                 { 131, 0, "Arp" },
                                 { 131, 1, "CC Sequencer" },
                                 { 131, 2, "Note/Chords" },
                                 { 131, 3, "2" },
                                 { 132, -1, "None" },
                                 { 132, 0, "C -1" },
                                 { 132, 1, "C# -1" },
                                 { 132, 60, "C 4" },
                                 { 132, 61, "C# 4" },
                                 { 132, 127, "G 9" },
                                 { 133, -4, "-4" },
                                 { 134, 0, "Off" },
                                 { 134, 2, "On" },
                                 { 135, -1, "Per Note" },
                                 { 135, 0, "Auto" },
                                 { 135, 8, "8" },
                                 { 199, 8, "8" },
                             });
    // Plain cents and scaled cents must stay apart: 256 shows 50 as 50 ct, while 254 shows 119 as
    // 5500 ct, the same text centsText gives. Controller lists differ in the same way, with 209
    // giving Mod Wheel for 1 and 252 giving ChIntKey for 181. The neighbours 215 and 216 show both
    // fallbacks, the number and the empty text.
    expectTexts ("200..299",
                 {
                     { 200, -3, "-3" },    { 202, 4, "" },          { 203, 4, "" },           { 204, -45, "-100 ct" },
                     { 205, 1, "" },       { 206, 0, "OFF" },       { 206, 1, "ON" },         { 207, -12, "-12 ST" },
                     { 208, 1, "" },       { 209, 1, "Mod Wheel" }, { 214, -1, "NONE" },      { 215, 9, "9" },
                     { 216, 9, "" },       { 219, 9, "" },          { 220, 9, "9" },          { 221, 9, "" },
                     { 240, 9, "" },       { 241, 9, "9" },         { 242, 9, "" },           { 243, 64, "Sustain" },
                     { 245, -6, "-6 dB" }, { 249, 3, "MIDI 3" },    { 252, 181, "ChIntKey" }, { 254, 119, "5500 ct" },
                     { 255, 7, "7 ST" },   { 256, 50, "50 ct" },    { 257, 1, "" },           { 259, 0, "0 ct" },
                     { 260, 0, "OFF" },    { 261, 0, "Pre" },       { 261, 1, "Post" },       { 262, 4, "4" },
                     { 263, 4, "" },       { 264, 4, "4" },         { 299, 4, "4" },
                 });
}

// Checks name lists at their first and last entry and one step beyond, then the long stretches up
// to 2000 where a few formats stand between empty ones.
TEST (ValueFormatter, ArpeggiatorAndUnitFormats500To2000)
{
    // Format 501 has ten names, 0 to 9, and 10 must be empty. In the shared table those names fill
    // entries 139 to 148, so an unchecked lookup of 139 + 10 would give "Played", the first name
    // of the next list. Format 515 switches at 20: 19 is System, 20 is 20 bpm. Format 516 puts a
    // zero before any value below 10, so 5 gives .05, -1 gives .0-1 and 100 stays .100.
    expectTexts ("500..599", {
                                 { 500, 0, "OFF" },
                                 { 500, 2, "ON" },
                                 { 501, -1, "" },
                                 { 501, 0, "Keys" },
                                 { 501, 9, "1NoteAutoHi" },
                                 { 501, 10, "" },
                                 { 502, 0, "Played" },
                                 { 502, 8, "Simultaneous" },
                                 { 502, 9, "" },
                                 { 503, 7, "7" },
                                 { 504, 16, "1/16" },
                                 { 505, -2, "" },
                                 { 505, -1, "Off" },
                                 { 505, 0, "Classic" },
                                 { 505, 1, "Step Sequencer" },
                                 { 505, 2, "" },
                                 { 506, 0, "Stop" },
                                 { 506, 6, "Float Bipolar" },
                                 { 506, 7, "" },
                                 { 507, 0, "Fixed" },
                                 { 507, 5, "Pattern" },
                                 { 508, 0, "Alg" },
                                 { 508, 1, "Pattern" },
                                 { 508, 2, "" },
                                 { 509, 50, "50%" },
                                 { 510, 1, "1" },
                                 { 511, -1, "" },
                                 { 511, 0, "First" },
                                 { 511, 23, "MissNotes9" },
                                 { 511, 24, "" },
                                 { 512, -3, "-3 ST" },
                                 { 513, -2, "-2" },
                                 { 513, -1, "NONE" },
                                 { 513, 0, "NONE" },
                                 { 513, 1, "Long-Short" },
                                 { 513, 7, "16 Short" },
                                 { 513, 8, "8" },
                                 { 515, -5, "System" },
                                 { 515, 19, "System" },
                                 { 515, 20, "20 bpm" },
                                 { 516, -1, ".0-1" },
                                 { 516, 0, ".00" },
                                 { 516, 5, ".05" },
                                 { 516, 9, ".09" },
                                 { 516, 10, ".10" },
                                 { 516, 100, ".100" },
                                 { 518, -1, "NONE" },
                                 { 518, 61, "C#4" },
                                 { 519, 0, "NONE" },
                                 { 519, 1, "NONE" },
                                 { 519, 2, "Any Beat" },
                                 { 519, 3, "3" },
                                 { 599, -9, "-9" },
                             });
    // Format 744 has a text of its own, while 743 and 745 on either side are empty, which pins it
    // as a single case and not part of a range. Format 2000 is the last empty one: from 2001 on,
    // an unknown format shows the number and a blank.
    expectTexts ("600..2000", {
                                  { 600, 5, "" },
                                  { 743, 5, "" },
                                  { 745, 5, "" },
                                  { 776, 5, "" },
                                  { 777, 60, "C4" },
                                  { 777, 61, "C#4" },
                                  { 779, -1, "OFF" },
                                  { 779, 0, "0" },
                                  { 780, 2, "2 ST" },
                                  { 781, -7, "-7 ct" },
                                  { 783, -1, "NONE" },
                                  { 783, 4, "4" },
                                  { 784, 3, "3 dB" },
                                  { 785, 3, "" },
                                  { 2000, 3, "" },
                                  { 2000, 0, "" },
                              });
}

// Checks how the object formats join number and name, which values are answered by a fixed text,
// and what remains when the store has no name to give.
TEST (ValueFormatter, ObjectNamesFromTheStores)
{
    // Format 2100 gives NONE for 0 and below, otherwise number, blank and name, so a missing
    // record 6 leaves "6 " with its blank. Format 2101 gives the name alone, which is then empty.
    // Value 1 of 2900 is the fixed text Edited Arp, but 2901 has no such text and stays empty.
    // Unknown formats such as 2150, 3000 and the largest int behave like a number format whose
    // name is missing.
    expectTexts ("object names", {
                                     { 2100, 0, "NONE" },
                                     { 2100, -3, "NONE" },
                                     { 2100, 5, "5 Grand Piano" },
                                     { 2100, 6, "6 " }, // no object: the number and a trailing blank
                                     { 2101, 5, "Grand Piano" },
                                     { 2101, 6, "" },
                                     { 2102, 300, "300 Pad Wash" },
                                     { 2103, 0, "Current Program" },
                                     { 2104, -1, "Current Program" },
                                     { 2104, 5, "5 Grand Piano" },
                                     { 2105, 5, "5 " },
                                     { 2200, 0, "NONE" },
                                     { 2200, 39, "39 Hall Chain" },
                                     { 2201, 39, "Hall Chain" },
                                     { 2202, 39, "39 " },
                                     { 2300, 4, "4 Song Four" },
                                     { 2301, 4, "Song Four" },
                                     { 2700, 3, "3 " },
                                     { 2701, 3, "" },
                                     { 2701, 9, "" },
                                     { 2800, 1, "1 Split Bass" },
                                     { 2801, 1, "Split Bass" },
                                     { 2900, 1, "Edited Arp" },
                                     { 2900, 2, "2 Up Arp" },
                                     { 2901, 1, "" },
                                     { 2901, 2, "Up Arp" },
                                     { 2001, 7, "7 " },
                                     { 2001, 0, "NONE" },
                                     { 2150, 7, "7 " },
                                     { 2150, 0, "NONE" },
                                     { 3000, 7, "7 " },
                                     { 2147483647, 7, "7 " },
                                 });
}

// Makes sure that fixed texts and formats without a name don't touch the store. The texts alone
// can't show this, since a needless read of a missing record would give the same result.
TEST (ValueFormatter, ObjectNamesReadTheStoreOnlyForNameFormats)
{
    // A fresh store starts with its counter at 0. The shared one may already have been read by
    // tests that ran before.
    FakeObjectNames names;
    juce::String text;
    // Format 2150 belongs to no object list, so its text "7 " must come from the value alone.
    formatParameterValue (text, names, 2150, 7);
    // Value 0 means NONE and must be settled before any lookup.
    formatParameterValue (text, names, 2100, 0);
    // Edited Arp is a fixed text for value 1, so the arpeggiator list isn't asked.
    formatParameterValue (text, names, 2900, 1);
    // Checked before the next call, so that a read made by one of the three calls above can't be
    // mistaken for the expected one.
    EXPECT_EQ (names.reads, 0);
    formatParameterValue (text, names, 2100, 7);
    // Record 7 doesn't exist, but the fake counts a read before it searches, so a failed lookup
    // counts too. Exactly one is expected, which also rules out asking once for presence and again
    // for the text.
    EXPECT_EQ (names.reads, 1);
}

// Covers formats 300 to 399 that turn a value into a quantity. Most rows sit in pairs on both
// sides of a change of step, decimals or sign.
TEST (TypedValueTexts, UnitAndScaleTypes)
{
    // Format 308 steps by 0.002 up to 25, which is 0.050, then by 0.005, and drops to two decimals
    // at 35. Format 310 steps by 0.1 up to 40, then by 0.2: 64 gives 5 + 24 × 0.2 = 9.8:1. Format
    // 309 takes 57 as 440 Hz with twelve steps to the octave, so 60 gives 440 × 2^(3/12), about
    // 523 Hz. Format 311 halves the value, except that -127 to -96 move in whole dB and -128 is
    // OFF.
    expectTexts ("typed units", {
                                    { 300, -3, "-3" },
                                    { 316, 3, "3" },
                                    { 374, 2, "2" },
                                    { 387, 2, "2" },
                                    { 399, 2, "2" },
                                    { 338, 2, "" },
                                    { 341, 0, "" },
                                    { 367, 0, "" },
                                    { 369, 0, "" },
                                    { 303, 0, "MASTER" },
                                    { 303, 1, "MULTI" },
                                    { 303, 5, "0.5 mS" },
                                    { 303, -1, "" },
                                    { 304, 0, "EQ=>Compressor" },
                                    { 304, 1, "Compressor=>EQ" },
                                    { 304, 255, "230 mS" },
                                    { 305, 0, "Master FX Enabled" },
                                    { 305, 1, "Master FX Bypassed" },
                                    { 305, 256, "" },
                                    { 306, 15, "1.5 mS" },
                                    { 307, -1, "" },
                                    { 307, 59, "59 mS" },
                                    { 307, 60, "60 mS" },
                                    { 307, 61, "62 mS" },
                                    { 307, 102, "144 mS" },
                                    { 307, 103, "140 mS" },
                                    { 307, 174, "495 mS" },
                                    { 307, 175, "500 mS" },
                                    { 307, 224, "990 mS" },
                                    { 307, 225, "1000 mS" },
                                    { 307, 244, "1950 mS" },
                                    { 307, 245, "2000 mS" },
                                    { 307, 255, "3000 mS" },
                                    { 307, 256, "" },
                                    { 308, -1, "" },
                                    { 308, 0, "0.010" },
                                    { 308, 3, "0.013" },
                                    { 308, 24, "0.048" },
                                    { 308, 25, "0.050" },
                                    { 308, 26, "0.055" },
                                    { 308, 34, "0.095" },
                                    { 308, 35, "0.10" },
                                    { 308, 44, "0.19" },
                                    { 308, 45, "0.20" },
                                    { 308, 59, "0.48" },
                                    { 308, 60, "0.50" },
                                    { 308, 151, "5.05" },
                                    { 308, 152, "" },
                                    { 309, -21, "0 Hz" },
                                    { 309, -20, "8 Hz" },
                                    { 309, -3, "8 Hz" },
                                    { 309, -2, "14 Hz" },
                                    { 309, -1, "15 Hz" },
                                    { 309, 0, "16 Hz" },
                                    { 309, 57, "440 Hz" },
                                    { 309, 60, "523 Hz" },
                                    { 309, 127, "25088 Hz" },
                                    { 309, 128, "0 Hz" },
                                    { 310, -1, "" },
                                    { 310, 0, "1:1" },
                                    { 310, 1, "1.1:1" },
                                    { 310, 10, "2:1" },
                                    { 310, 39, "4.9:1" },
                                    { 310, 40, "5:1" },
                                    { 310, 41, "5.2:1" },
                                    { 310, 64, "9.8:1" },
                                    { 310, 65, "10:1" },
                                    { 310, 66, "10.5:1" },
                                    { 310, 84, "19.5:1" },
                                    { 310, 85, "20.0:1" },
                                    { 310, 86, "30.0:1" },
                                    { 310, 87, "50.0:1" },
                                    { 310, 88, "100.0:1" },
                                    { 310, 89, "INF" },
                                    { 310, 90, "" },
                                    { 311, -130, "-65.0 dB" },
                                    { 311, -129, "-64.5 dB" },
                                    { 311, -128, "OFF" },
                                    { 311, -127, "-79.0 dB" },
                                    { 311, -96, "-48.0 dB" },
                                    { 311, -95, "-47.5 dB" },
                                    { 311, -1, "-0.5 dB" },
                                    { 311, 0, "0.0 dB" },
                                    { 311, 1, "0.5 dB" },
                                    { 324, 0, "Channel 1" },
                                    { 331, -2, "-2 ST" },
                                    { 333, 5, "5%" },
                                    { 366, 5, "5%" },
                                    { 344, 0, "OFF" },
                                    { 344, 2, "Arp 2" },
                                    { 352, -1, "PROG" },
                                    { 352, 3, "3 ST" },
                                    { 353, -1, "PROG" },
                                    { 353, 3, "3 ct" },
                                    { 356, 8, "1/8" },
                                    { 358, -2, "-1" },
                                    { 358, -1, "ALL" },
                                    { 358, 0, "1" },
                                    { 359, 120, "120 bpm" },
                                });
}

// Covers formats 300 to 399 that pick a name. What lies outside the names differs by format: empty
// for 312, the number for 339, a clamped first name for negative values in 376.
TEST (TypedValueTexts, EnumerationTypes)
{
    // Long lists are made of numbered runs, so the offset of each run matters. In 355, 1 to 16 are
    // riffs, 17 is the main sequence and 18 to 33 are arps, so 33 gives Arp 33 - 17 = 16. In 376
    // the second run starts at 17, so 32 gives 32 - 16 = 16 MIDI. Format 327 has holes inside its
    // range: 3 is empty although 2 and 5 have names. Format 339 treats everything from -2 down as
    // PER KEY, while -1 is NONE.
    expectTexts ("typed enumerations", {
                                           { 312, 0, "OUT" },
                                           { 312, 2, "RIGHT" },
                                           { 312, 3, "" },
                                           { 312, -1, "" },
                                           { 313, 0, "L+R" },
                                           { 314, 0, "(L + R) / 2" },
                                           { 315, 1, "(Y)" },
                                           { 317, 0, "Auto" },
                                           { 318, 0, "NO" },
                                           { 318, 1, "YES" },
                                           { 318, 2, "Breath" },
                                           { 318, -1, "NONE" },
                                           { 319, 64, "Sustain" },
                                           { 337, 182, "" },
                                           { 320, 0, "Zone Mutes " },
                                           { 320, 3, "" },
                                           { 321, 1, "Forever" },
                                           { 327, 0, "" },
                                           { 327, 1, "Muted" },
                                           { 327, 2, "Active" },
                                           { 327, 3, "" },
                                           { 327, 5, "Solo + Muted" },
                                           { 327, 6, "Solo" },
                                           { 327, 7, "" },
                                           { 328, 0, "" },
                                           { 328, 1, "LOCAL" },
                                           { 328, 7, "USB_MIDI+MIDI+LOCAL" },
                                           { 328, 8, "" },
                                           { 329, 4, "T3705" },
                                           { 329, 5, "" },
                                           { 330, -1, "NONE" },
                                           { 330, -2, "-2" },
                                           { 332, -1, "" },
                                           { 332, 0, "OFF" },
                                           { 332, 2, "1 of 2" },
                                           { 332, 12, "Constant" },
                                           { 332, 13, "" },
                                           { 336, 0, "" },
                                           { 336, 1, "Linear" },
                                           { 336, 9, "Rvrs Crossfade" },
                                           { 336, 10, "" },
                                           { 339, -5, "PER KEY" },
                                           { 339, -2, "PER KEY" },
                                           { 339, -1, "NONE" },
                                           { 339, 0, "Absolute" },
                                           { 339, 1, "Relative" },
                                           { 339, 2, "Compress" },
                                           { 339, 9, "Rvrs Crossfade" },
                                           { 339, 10, "10" },
                                           { 340, 0, "One Section" },
                                           { 340, 1, "Three Sections" },
                                           { 377, 0, "Momentary" },
                                           { 377, 1, "Linear" },
                                           { 377, 2, "Compress" },
                                           { 354, -1, "NONE" },
                                           { 354, 0, "0" },
                                           { 355, -1, "" },
                                           { 355, 0, "First Available" },
                                           { 355, 16, "Riff 16" },
                                           { 355, 17, "Main Seq." },
                                           { 355, 18, "Arp 1" },
                                           { 355, 33, "Arp 16" },
                                           { 355, 34, "First Riff Avl" },
                                           { 355, 35, "First Arp Avl" },
                                           { 355, 36, "" },
                                           { 357, 0, "-----" },
                                           { 357, 10, "Stop Wait" },
                                           { 357, 11, "" },
                                           { 363, -1, "NONE" },
                                           { 363, 0, "C-1" },
                                           { 364, -1, "PRG" },
                                           { 364, 3, "3" },
                                           { 365, 0, "OFF" },
                                           { 365, 1, "ON" },
                                           { 368, 1, "External" },
                                           { 368, 2, "" },
                                           { 370, 0, "AUTO" },
                                           { 370, 7, "7" },
                                           { 371, 2, "PRE" },
                                           { 372, 1, "One Shot" },
                                           { 373, 1, "Controller" },
                                           { 375, 0, "PRG" },
                                           { 375, 3, "" },
                                           { 376, -4, "None" },
                                           { 376, 0, "None" },
                                           { 376, 1, "1 Local + MIDI" },
                                           { 376, 16, "16 Local + MIDI" },
                                           { 376, 17, "1 MIDI" },
                                           { 376, 32, "16 MIDI" },
                                           { 376, 33, "Any Local + MIDI" },
                                           { 376, 34, "Any MIDI" },
                                           { 376, 35, "" },
                                           { 378, -2, "PER KEY" },
                                           { 378, -1, "NONE" },
                                           { 378, 0, "Momentary" },
                                           { 378, 1, "Toggled" },
                                           { 378, 2, "2" },
                                           { 379, 0, "OFF" },
                                           { 379, 1, "ON" },
                                           { 380, -3, "BPM" },
                                           { 380, -2, "SEQUENCE" },
                                           { 380, -1, "MULTI" },
                                           { 380, 0, "EXTERNAL" },
                                           { 380, 5, "BPM" },
                                           { 381, 0, "OFF" },
                                           { 381, 252, "Roll Off" },
                                           { 382, -2, "PER KEY" },
                                           { 382, -1, "OFF" },
                                           { 382, 0, "MIDI CC" },
                                           { 382, 1, "Notes/Chord" },
                                           { 382, 2, "2" },
                                           { 383, -1, "PER KEY" },
                                           { 383, 1, "Only SW" },
                                           { 383, 2, "2" },
                                           { 384, -1, "PER KEY" },
                                           { 384, 0, "AUTO" },
                                           { 384, 5, "5" },
                                           { 385, 0, "Traditional" },
                                           { 385, 1, "Fixed" },
                                           { 386, -1, "" },
                                           { 386, 0, "Switches" },
                                           { 386, 1, "Arp Zone 1" },
                                           { 386, 16, "Arp Zone 16" },
                                           { 386, 17, "CC Seq Zone 1" },
                                           { 386, 32, "CC Seq Zone 16" },
                                           { 386, 33, "" },
                                       });
}

// Tests the scales directly, on both sides of each point where the step size changes. Within a
// segment the values follow a straight line, so its two ends fix both its start and its step.
TEST (ValueScales, SegmentJoints)
{
    // The octave is value / 12 - 1, so 60 gives 5 - 1 = 4, hence C4. Below zero the division
    // rounds toward zero: -1 gives octave -1, and its remainder of -1 names no note, so only the
    // number is left. -12 has remainder 0 and keeps its C.
    expectScale<noteName> ("noteName", { { 0, "C-1" },
                                         { 11, "B-1" },
                                         { 12, "C0" },
                                         { 59, "B3" },
                                         { 60, "C4" },
                                         { 61, "C#4" },
                                         { 127, "G9" },
                                         { -12, "C-2" },
                                         { -1, "-1" },
                                         { -13, "-2" } });
    // Starts at 1.0 with steps of 0.2, so 20 gives 5.0 and -5 gives 0.0. The steps then grow, and
    // the pattern from 5 to 50 returns ten times larger from 50 and from 500: 5.3, 5.6, 6.0 match
    // 53, 56, 60 and 530, 560, 600. Values below zero extend the first line, while 128 is past the
    // end and empty.
    expectScale<keyRateText> ("keyRateText", { { -6, "-0.2 Key/s" },
                                               { -5, "0.0 Key/s" },
                                               { 0, "1.0 Key/s" },
                                               { 20, "5.0 Key/s" },
                                               { 21, "5.3 Key/s" },
                                               { 22, "5.6 Key/s" },
                                               { 23, "6.0 Key/s" },
                                               { 31, "10.0 Key/s" },
                                               { 32, "11.0 Key/s" },
                                               { 47, "26.0 Key/s" },
                                               { 48, "28.0 Key/s" },
                                               { 59, "50.0 Key/s" },
                                               { 60, "53.0 Key/s" },
                                               { 61, "56.0 Key/s" },
                                               { 62, "60.0 Key/s" },
                                               { 70, "100.0 Key/s" },
                                               { 71, "110.0 Key/s" },
                                               { 86, "260.0 Key/s" },
                                               { 87, "280.0 Key/s" },
                                               { 98, "500.0 Key/s" },
                                               { 99, "530.0 Key/s" },
                                               { 100, "560.0 Key/s" },
                                               { 101, "600.0 Key/s" },
                                               { 109, "1000.0 Key/s" },
                                               { 110, "1100.0 Key/s" },
                                               { 125, "2600.0 Key/s" },
                                               { 126, "2800.0 Key/s" },
                                               { 127, "3000.0 Key/s" },
                                               { 128, "" } });
    // The two sides are not mirror images: 45 gives 105 ct but -45 gives -100 ct, so one can't be
    // computed by negating the other. Above 123 the text is empty, but the negative side has no
    // end. There each step is 500 ct, so the lowest int gives -7200 - 2147483525 × 500 =
    // -1073741769700, which a 32-bit product would overflow.
    expectScale<centsText> ("centsText", { { -130, "-10700 ct" }, { -123, "-7200 ct" },
                                           { -119, "-5200 ct" },  { -118, "-5300 ct" },
                                           { -117, "-5000 ct" },  { -77, "-1000 ct" },
                                           { -76, "-950 ct" },    { -65, "-400 ct" },
                                           { -64, "-380 ct" },    { -55, "-200 ct" },
                                           { -54, "-190 ct" },    { -45, "-100 ct" },
                                           { -44, "-95 ct" },     { -35, "-50 ct" },
                                           { -34, "-48 ct" },     { -20, "-20 ct" },
                                           { -19, "-19 ct" },     { 0, "0 ct" },
                                           { 19, "19 ct" },       { 20, "22 ct" },
                                           { 34, "50 ct" },       { 35, "55 ct" },
                                           { 45, "105 ct" },      { 46, "110 ct" },
                                           { 55, "200 ct" },      { 56, "220 ct" },
                                           { 65, "400 ct" },      { 66, "450 ct" },
                                           { 77, "1000 ct" },     { 78, "1100 ct" },
                                           { 117, "5000 ct" },    { 118, "5300 ct" },
                                           { 119, "5500 ct" },    { 121, "6500 ct" },
                                           { 122, "6700 ct" },    { 123, "7200 ct" },
                                           { 124, "" },           { -2147483647 - 1, "-1073741769700 ct" } });
    // Three segments: 0.1 mS per step up to 100, 1 mS up to 190, then 2 mS, so 255 gives 100 + 65
    // × 2 = 230 mS. Whole results carry no decimal, as 10 gives 1 mS and 15 gives 1.5 mS. Both
    // sides outside 0 to 255 are empty.
    expectScale<timeText> ("timeText", { { -1, "" },
                                         { 0, "0 mS" },
                                         { 1, "0.1 mS" },
                                         { 10, "1 mS" },
                                         { 15, "1.5 mS" },
                                         { 99, "9.9 mS" },
                                         { 100, "10 mS" },
                                         { 189, "99 mS" },
                                         { 190, "100 mS" },
                                         { 255, "230 mS" },
                                         { 256, "" } });
}

// Checks the three name functions, including their different answers for numbers without a name,
// and then counts how many controller names exist.
TEST (NameLists, ControllersSourcesAndMixerNames)
{
    // Inside the range a number without a name falls back to "MIDI n", and so does -2, but 182 and
    // above are empty. -1 is reserved for NONE.
    expectScale<controllerName> ("controllerName", { { -1, "NONE" },
                                                     { -2, "MIDI -2" },
                                                     { 0, "Bank" },
                                                     { 3, "MIDI 3" },
                                                     { 32, "Bank MSB" },
                                                     { 119, "MIDI 119" },
                                                     { 127, "Mono OFF" },
                                                     { 128, "Pitch" },
                                                     { 148, "Unused" },
                                                     { 165, "Unused" },
                                                     { 178, "Shift Key Num+Vel" },
                                                     { 181, "ChIntKey" },
                                                     { 182, "" } });
    // This list can't be swapped with the controller names: 32 is Chan St here and Bank MSB there,
    // and -1 is OFF instead of NONE. It also has a gap, since 133 to 251 are empty and names
    // return for 252 to 255.
    expectScale<controlSourceName> ("controlSourceName", { { -2, "MIDI -2" },
                                                           { -1, "OFF" },
                                                           { 0, "OFF" },
                                                           { 1, "Mod Wheel" },
                                                           { 3, "MIDI 3" },
                                                           { 32, "Chan St" },
                                                           { 42, "MIDI 42" },
                                                           { 132, "GHiKey" },
                                                           { 133, "" },
                                                           { 251, "" },
                                                           { 252, "Roll Off" },
                                                           { 254, "Slider 9 + Sw 9" },
                                                           { 255, "Soft Pd+ MW" },
                                                           { 256, "" } });
    // Names begin at 200, and the fallback is "Index n" instead of an empty text. It applies
    // below, above and also inside the named stretch, as 214 shows.
    expectScale<mixerParamName> ("mixerParamName", { { 200, "Insert" },
                                                     { 203, "AUX 1 FXC" },
                                                     { 206, "AUX 2 FXC" },
                                                     { 211, "Program" },
                                                     { 214, "Index 214" },
                                                     { 216, "RFU" },
                                                     { 217, "Program No." },
                                                     { 0, "Index 0" },
                                                     { -1, "Index -1" },
                                                     { 218, "Index 218" } });

    // The instrument names 91 of its destinations 0..181; the rest read "MIDI n".
    int named = 0;
    for (int number = 0; number <= 181; ++number)
    {
        juce::String text;
        controllerName (text, number);
        // A number counts as named when its text differs from the fallback. Entries that read
        // "Unused" therefore count as well.
        named += text == "MIDI " + juce::String (number) ? 0 : 1;
    }
    // Of the 182 numbers, 91 are named and 91 fall back. Since the rows above check only a few
    // numbers, the total catches a name that was dropped or added elsewhere in the list.
    EXPECT_EQ (named, 91);
}

// Pins the position of texts in the one table that several name lists share. Lists reach their
// part by a start index, so inserting or removing an entry would shift all the lists behind it.
TEST (NameLists, SharedTextTable)
{
    // Dividing the sizes gives the entry count only while paramTextTable is a real array whose
    // length is visible here; with a pointer the result would be meaningless. 189 entries make 188
    // the last valid index.
    EXPECT_EQ (sizeof (paramTextTable) / sizeof (paramTextTable[0]), 189u);
    // Holds first and last entries of the runs. For example, 12 to 44 are the texts of format 386:
    // value 32 lands on 12 + 32 = 44, CC Seq Zone 16. If both ends of a run are in place, its
    // length and start are right.
    const std::pair<int, const char*> entries[] = {
        { 0, "C " },
        { 11, "B " },
        { 12, "Switches" },
        { 13, "Arp Zone 1" },
        { 28, "Arp Zone 16" },
        { 29, "CC Seq Zone 1" },
        { 44, "CC Seq Zone 16" },
        { 45, "-----" },
        { 55, "Stop Wait" },
        { 56, "Linear" },
        { 64, "Rvrs Crossfade" },
        { 65, "OFF" },
        { 77, "Constant" },
        { 78, "LOCAL" },
        { 84, "USB_MIDI+MIDI+LOCAL" },
        { 128, "Playing Mode" },
        { 129, "Multi" },
        { 136, "Multi Prog No" },
        { 137, "Multi Bank No" },
        { 138, "RFU Multi" },
        { 139, "Keys" },
        { 148, "1NoteAutoHi" },
        { 149, "Played" },
        { 157, "Simultaneous" },
        { 158, "Stop" },
        { 164, "Float Bipolar" },
        { 165, "First" },
        { 188, "MissNotes9" },
    };
    // The index goes into the message because all entries fail on this one line.
    for (const auto& [index, expected] : entries)
        EXPECT_EQ (paramText (index), juce::String (expected)) << "entry " << index;

    // The stretch between the checked runs is tested only for being filled. An empty entry here
    // would be indistinguishable from the answer for an index out of range.
    for (int index = 85; index <= 127; ++index)
        EXPECT_FALSE (paramText (index).isEmpty()) << "entry " << index;
    // Both neighbours of the valid range must give an empty text instead of reading outside the
    // array. Index -1 can really occur, for instance as the remainder of a negative note number.
    EXPECT_TRUE (paramText (-1).isEmpty());
    EXPECT_TRUE (paramText (189).isEmpty());
}

// Every format over a wide range of values: no text may come from outside a table. Run under
// ASan/UBSan this catches an unchecked lookup or an overflowing sum without restating the tables.
TEST (ValueFormatter, EveryFormatGivesEveryValueAText)
{
    // A private store with a single short name keeps the result independent of the shared records,
    // so both the found and the missing case of the program formats are passed through.
    FakeObjectNames names;
    names.with (ObjectList::programs, 1, "P");
    // Both strings are kept across all calls on purpose, so each call starts with the text of an
    // earlier one and a leftover has a chance to show.
    juce::String text, again;
    // Each text is one line the host and the pages can show: printable characters only, no
    // longer than a display line, and the same text every time the same value is asked for
    // (no leftover of the value formatted before it).
    constexpr int longestText = 64;
    // Counts every bad text, also those that are no longer reported.
    int badTexts = 0;
    // Captures by reference, since it reuses the two strings and raises the counter. It checks one
    // pair of format and value per call.
    auto checkText = [&] (int format, int value)
    {
        formatParameterValue (text, names, format, value);
        bool printable = true;
        // Rejects control characters below 0x20, such as line breaks and tabs, and also 0x7F.
        // Characters above that pass, and so does an empty text.
        for (auto c : text)
            printable = printable && c >= 0x20 && c != 0x7F;
        // Stays true when the repeat below is skipped, so a skipped value can't be counted as bad.
        bool same = true;
        // The repeat costs two more calls, so it is limited to the values from -130 to 300, where
        // the tables and joints mostly lie, and to every seventh value elsewhere. The extreme
        // values, such as the two ends of int, are not multiples of 7 and get only the other
        // checks.
        if (value % 7 == 0 || (value >= -130 && value <= 300))
        {
            // Writes a different value's text into the string first. Without this step the string
            // would already hold the result of an earlier value, and text left standing could go
            // unnoticed.
            formatParameterValue (again, names, format, 0);
            formatParameterValue (again, names, format, value);
            same = again == text;
        }
        // The counter rises inside the condition, so all bad texts are counted but only the first
        // ten print a message. A single broken format could otherwise flood the log with thousands
        // of lines.
        if (! printable || text.length() > longestText || ! same)
            if (++badTexts <= 10)
                ADD_FAILURE() << "format " << format << ", value " << value << ": \"" << text.toStdString() << "\"";
    };
    // Starts at -1 to include a negative format and goes beyond the object formats to 3000. With
    // 3002 formats and 9307 values each, about 28 million texts are checked, so any work added to
    // checkText makes the test noticeably slower.
    for (int format = -1; format <= 3000; ++format)
    {
        // Runs well past both ends of the name lists and scales, and past the object numbers with
        // a name, so lookups meet values they have no entry for.
        for (int value = -300; value <= 9000; ++value)
            checkText (format, value);
        // Adds values far outside the sweep. The two ends of int are where negating, adding one or
        // multiplying by a step overflows, as with Bank 2147483648 in format 744.
        for (int value : { -2147483647 - 1, -1000, 8191, 8192, 9000, 2147483647 })
            checkText (format, value);
    }
    // Fails the test with the full number of bad texts, which shows how far a fault reaches when
    // more than the ten reported cases are affected.
    EXPECT_EQ (badTexts, 0);
}
