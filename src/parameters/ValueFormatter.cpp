/*
 * Turns a raw parameter value into display text, picking the wording by a numeric format code.
 * formatParameterValue is the entry point: it sends the code by its range to a family function, to
 * formatTypedValue or to the object list lookup. The families add units, name enumeration values,
 * or borrow the scale functions and the shared text table. No state is kept between calls; object
 * names are the one thing asked of the caller's source.
 */
#include "parameters/ValueTexts.h"

#include "parameters/NumberText.h"

using namespace NumberText;

namespace
{
// Adapts a function that writes to an out parameter into one that returns its text, so the scale
// functions can stand directly in the return expressions below.
template <void (*textFunction) (juce::String&, int)> juce::String textOf (int value)
{
    juce::String text;
    textFunction (text, value);
    return text;
}

juce::String onOff (int value)
{
    return value == 0 ? "OFF" : "ON";
}

/** Offset of 96: the instrument's send levels, with 96 meaning 0 dB and 0 meaning off. */
juce::String offset96Decibels (juce::int64 value)
{
    // For example 90 gives "-6 dB" and 100 gives "4 dB"; 0 is taken out first, or it would read
    // "-96 dB".
    return value == 0 ? juce::String ("OFF") : number (value - 96) + " dB";
}

// Formats 100..199: small units and few-state enumerations.
juce::String family100 (int format, int value)
{
    // Widened so that negating or shifting the value below cannot overflow at the limits of int.
    const juce::int64 v = value;
    switch (format)
    {
    case 103:
        return textOf<keyRateText> (value);
    case 104:
        return textOf<centsText> (value);
    case 105:
        return textOf<controllerName> (value);
    case 106:
        // Codes 0 and 1 are words here and never reach the key rate scale; code 2 gives "1.4
        // Key/s", the same as under format 103.
        return value == 0 ? "Fixed" : value == 1 ? "+MIDI" : textOf<keyRateText> (value);
    case 107:
        // The side is carried by the letter, so the number is shown without a sign: -10 gives "L:
        // 10" and 10 gives "R: 10".
        if (value == 0)
            return "< 0 >";
        return value < 0 ? "L: " + number (-v) : "R: " + number (v);
    case 108:
        return number (v) + " dB";
    case 109:
        if (value == 0)
            return "OFF";
        if (value == 1)
            return "Velt 1";
        if (value == 2)
            return "Velt 2";
        return number (v) + " dB";
    // These codes show an empty text for every value, unlike the unlisted codes, which fall to the
    // plain number at the end.
    case 112:
    case 117:
    case 123:
    case 124:
    case 125:
    case 127:
        return {};
    case 118:
    case 119:
        return offset96Decibels (v);
    case 120:
        return value == 0 ? "Pre" : "Post";
    case 121:
        return value == 0 ? "A" : "B";
    case 122:
        return onOff (value);
    case 126:
        // 0 and 1 are unit names; other values are levels offset by 96, so 2 gives "-94 dB" and 96
        // gives "0 dB".
        if (value == 0)
            return "dB";
        if (value == 1)
            return "%";
        return number (v - 96) + " dB";
    case 130:
        if (value < 0)
            return "Current";
        if (value == 0)
            return "Auto";
        return "Channel " + number (v);
    case 131:
        if (value < 0)
            return "Switch";
        if (value == 0)
            return "Arp";
        if (value == 1)
            return "CC Sequencer";
        if (value == 2)
            return "Note/Chords";
        // The named entries use up the values to 2, so the numbering restarts behind them: 3 shows
        // "2".
        return number (v - 1);
    case 132:
        // note letter with its blank, then the octave: 60 gives "C 4"
        if (value < 0)
            return "None";
        // Negative values have returned above, which keeps the remainder within 0..11, the table's
        // note letters.
        return paramText (value % 12) + number (v / 12 - 1);
    case 134:
        return value == 0 ? "Off" : "On";
    case 135:
        if (value < 0)
            return "Per Note";
        if (value == 0)
            return "Auto";
        return number (v);
    default: // 100..102, 110, 111, 113..116, 128, 129, 133, 136..199
        return number (v);
    }
}

// Formats 200..299: a second set of units and enumerations.
juce::String family200 (int format, int value)
{
    const juce::int64 v = value;
    switch (format)
    {
    case 202:
    case 203:
    case 205:
    case 208:
    case 216:
    case 217:
    case 218:
    case 219:
    case 221:
    case 222:
    case 223:
    case 224:
    case 225:
    case 226:
    case 227:
    case 228:
    case 229:
    case 230:
    case 231:
    case 232:
    case 233:
    case 234:
    case 235:
    case 236:
    case 237:
    case 238:
    case 239:
    case 240:
    case 242:
    case 244:
    case 246:
    case 247:
    case 248:
    case 250:
    case 251:
    case 253:
    case 257:
    case 258:
    case 263:
        return {};
    case 204:
    case 254:
    case 259:
        return textOf<centsText> (value);
    case 206:
    case 260:
        return onOff (value);
    case 207:
    case 255:
        return number (v) + " ST";
    case 209:
    case 210:
    case 211:
    case 212:
    case 213:
    case 214:
    case 243:
    case 249:
    case 252:
        return textOf<controllerName> (value);
    case 245:
        return number (v) + " dB";
    case 256:
        return number (v) + " ct";
    case 261:
        return value == 0 ? "Pre" : "Post";
    default: // 200, 201, 215, 220, 241, 262, 264..299
        return number (v);
    }
}

// Formats 500..599: arpeggiator, pattern and tempo enumerations.
juce::String family500 (int format, int value)
{
    const juce::int64 v = value;
    // Picks one enumeration out of the shared table: last is its highest value, base the index of
    // its first text. The range is checked before base is added, because the blocks used here
    // adjoin: 139..148, 149..157, 158..164 and 165..188. Without the check, value 10 of format 501
    // would show the first text of format 502. Inserting a text in the table means moving the
    // bases behind it.
    auto entry = [value] (int last, int base) -> juce::String
    { return value >= 0 && value <= last ? paramText (base + value) : juce::String(); };

    switch (format)
    {
    case 500:
        return onOff (value);
    case 501:
        return entry (9, 139);
    case 502:
        return entry (8, 149);
    case 504:
        return "1/" + number (v);
    case 505:
        if (value == -1)
            return "Off";
        if (value == 0)
            return "Classic";
        if (value == 1)
            return "Step Sequencer";
        return {};
    case 506:
        return entry (6, 158);
    case 507:
        return value == 0 ? "Fixed" : "Pattern";
    case 508:
        if (value == 0)
            return "Alg";
        if (value == 1)
            return "Pattern";
        return {};
    case 509:
        return number (v) + "%";
    case 511:
        return entry (23, 165);
    case 512:
        return number (v) + " ST";
    case 513:
    {
        static const char* const rhythms[] = { "NONE",    "Long-Short", "Long-2Short", "Long-3Short",
                                               "6 Short", "8 Short",    "12 Short",    "16 Short" };
        // -1 and 0 both read "NONE"; the check that follows keeps the index within the eight
        // texts, and anything else shows as a number.
        if (value == -1)
            return "NONE";
        if (value >= 0 && value <= 7)
            return rhythms[value];
        return number (v);
    }
    case 515:
        // Everything up to 19, negative values included, reads "System"; 20 is the lowest tempo
        // shown.
        return value <= 19 ? juce::String ("System") : number (v) + " bpm";
    // A single digit needs its leading zero: 5 gives ".05", while 25 gives ".25".
    case 516:
        // the fraction part of a tempo: tens of hundredths and hundredths as one number
        return (value <= 9 ? ".0" : ".") + number (v);
    case 518:
        // Tested before the call because noteName gives negative notes a text too.
        if (value < 0)
            return "NONE";
        return textOf<noteName> (value);
    case 519:
        if (value == 0 || value == 1)
            return "NONE";
        if (value == 2)
            return "Any Beat";
        return number (v);
    default: // 503, 510, 514, 517, 520..599
        return number (v);
    }
}

// Formats 600..2000: a few unit formats; every other code shows nothing.
juce::String family600 (int format, int value)
{
    const juce::int64 v = value;
    switch (format)
    {
    case 744:
        // Banks are stored from 0 and shown from 1; the 64-bit sum holds even for the largest int.
        return "Bank " + number (v + 1);
    case 777:
        return textOf<noteName> (value);
    case 778:
        return onOff (value);
    case 779:
        // Only negative values mean off; 0 is an ordinary number here, as it is under format 783.
        return value < 0 ? juce::String ("OFF") : number (v);
    case 780:
        return number (v) + " ST";
    case 781:
        return number (v) + " ct";
    case 782:
        return number (v) + "%";
    case 783:
        return value < 0 ? juce::String ("NONE") : number (v);
    case 784:
        return number (v) + " dB";
    default:
        return {};
    }
}

// Formats 2001 and above: the hundreds pick an object list, the last two digits the layout.
juce::String objectNameText (const ObjectNameSource& names, int format, int value)
{
    // Zero and below stand for no object, so the name source is not asked for them.
    if (value <= 0)
        return format == 2103 || format == 2104 ? "Current Program" : "NONE";
    // Must come before the list lookup, which would otherwise show value 1 as a number with a
    // name.
    if (format == 2900 && value == 1)
        return "Edited Arp";

    // Format 2103 splits into list 21 and layout 3, which shows number and name; 2201 splits into
    // list 22 and layout 1, name only.
    const int hundreds = format / 100;
    const int layout = format % 100;
    // The hundreds are cast unchanged to ObjectList further down, so this range check decides
    // which codes may reach the name source. A list numbered outside 21..29 needs it widened.
    const bool listed = hundreds >= 21 && hundreds <= 29;
    const bool numberAndName = listed && (layout == 0 || (hundreds == 21 && layout >= 2 && layout <= 4));
    const bool nameOnly = listed && layout == 1;

    if (numberAndName)
        return number (value) + " " + names.objectName (static_cast<ObjectList> (hundreds), value);
    if (nameOnly)
        return names.objectName (static_cast<ObjectList> (hundreds), value);
    // Other layouts and hundreds outside the lists show the number and a blank, with no name
    // lookup: format 2001 and value 7 give "7 ".
    return number (value) + " ";
}
} // namespace

void formatParameterValue (juce::String& out, const ObjectNameSource& names, int format, int value)
{
    // The bounds are tested in ascending order and each branch relies on the earlier ones having
    // failed, so a new range must go in at its place. Negative format codes also land in this
    // first branch and show the plain number.
    if (format <= 99)
        out = number (value);
    else if (format <= 199)
        out = family100 (format, value);
    else if (format <= 299)
        out = family200 (format, value);
    else if (format <= 399)
        formatTypedValue (out, format, value);
    else if (format <= 499)
        out = format == 400 ? (value == 0   ? "NONE"
                               : value == 1 ? "PROGRAM"
                               : value == 2 ? "MULTI"
                                            : number (value))
                            : number (value);
    else if (format <= 599)
        out = family500 (format, value);
    else if (format <= 2000)
        out = family600 (format, value);
    else
        out = objectNameText (names, format, value);
}
