/*
 * Writes the text of a raw value for the typed display formats 300 to 399. formatTypedValue passes
 * type and value to typedText, whose switch either builds the text on the spot or hands the value
 * to a helper for one scale or enumeration. Fixed words come from literals or, through tableEntry
 * and curveModeText, from the shared text table by position. What an out-of-range value yields
 * depends on the type: an empty text, the plain number or a fixed word. Apart from a frequency
 * table built once, each call works from its arguments alone.
 */
#include "parameters/ValueTexts.h"

#include "parameters/NumberText.h"

#include <cmath>
#include <initializer_list>

using namespace NumberText;

namespace
{
/** Text i of a short enumeration starting at 0, or empty for any other value. */
juce::String pick (int value, std::initializer_list<const char*> texts)
{
    // The size is unsigned, so it is cast before the comparison; otherwise a negative value would
    // be converted to a huge unsigned one.
    if (value < 0 || value >= (int) texts.size())
        return {};
    // An initializer_list has no index operator, hence the pointer from begin(). The list itself
    // ends with the caller's expression, but the returned string has its own copy of the text by
    // then.
    return texts.begin()[value];
}

/** Entry base + value of the shared text table when value lies in first..last, else empty. */
juce::String tableEntry (int value, int first, int last, int base)
{
    // paramText checks only the ends of the whole table, so the group's limits are enforced here.
    // For type 357, value 10 gives entry 55, "Stop Wait"; 11 would run into the curve names and
    // show "Linear".
    if (value < first || value > last)
        return {};
    // For groups that count from 1, base is one less than the first entry: type 336 passes 55, so
    // value 1 reads entry 56.
    return paramText (base + value);
}

/** A number of hundredths or thousandths written with exactly that many decimals. */
juce::String decimalText (int scaled, int decimals)
{
    // Any count of decimals other than 3 is taken as hundredths.
    const int unit = decimals == 3 ? 1000 : 100;
    // Integer arithmetic keeps the digits exact, and the padding restores leading zeros: 50 with
    // three decimals gives "0" and "050", so "0.050". scaled must not be negative, since the
    // remainder would then carry a minus sign into the decimals.
    return juce::String (scaled / unit) + "." + juce::String (scaled % unit).paddedLeft ('0', decimals);
}

// Turns the out-parameter of timeText into a return value, so that typedText can use it inside
// conditional expressions.
juce::String timeOf (int value)
{
    juce::String text;
    timeText (text, value);
    return text;
}

// The same adapter for controllerName, whose rules apply unchanged: -1 reads "NONE" and a number
// above 181 is empty.
juce::String controllerOf (int value)
{
    juce::String text;
    controllerName (text, value);
    return text;
}

/** Curve selections of controller assignments: PER KEY, NONE, two mode texts, then curves. */
juce::String curveModeText (int value, const char* zeroText, const char* oneText)
{
    if (value <= -2)
        return "PER KEY";
    if (value == -1)
        return "NONE";
    if (value == 0)
        return zeroText;
    if (value == 1)
        return oneText;
    // Values 2 to 9 read entries 57 to 64, "Compress" to "Rvrs Crossfade". Entry 56, "Linear", is
    // out of reach because 1 was answered above; type 377 passes that word as its oneText instead.
    if (value <= 9)
        return paramText (55 + value);
    return number (value);
}

/** Three-state switches that a zone can also take per key. */
juce::String perKeyText (int value, const char* noneText, const char* zeroText, const char* oneText)
{
    // -2 and everything below it mean "per key"; only -1 takes noneText, which is "OFF" for type
    // 382 and "NONE" for types 378 and 379.
    if (value <= -2)
        return "PER KEY";
    if (value == -1)
        return noneText;
    if (value == 0)
        return zeroText;
    if (value == 1)
        return oneText;
    return number (value);
}

// Compressor attack times below 25 do not follow a formula on the instrument.
const char* const attackList[25] = { "0.010", "0.010", "0.011", "0.013", "0.014", "0.015", "0.015", "0.016", "0.018",
                                     "0.019", "0.020", "0.021", "0.024", "0.025", "0.028", "0.030", "0.031", "0.034",
                                     "0.035", "0.038", "0.040", "0.041", "0.044", "0.045", "0.048" };

// Values 0 to 24 come from the list, the rest from three linear segments. The number of decimals
// drops from three to two at 35: 34 gives 95 thousandths, "0.095", and 35 gives 10 hundredths,
// "0.10". The last value, 151, gives 50 + 5 * 91 = 505, "5.05".
juce::String type308 (int value)
{
    if (value >= 0 && value <= 24)
        return attackList[value];
    if (value >= 25 && value <= 34)
        return decimalText (50 + 5 * (value - 25), 3);
    if (value >= 35 && value <= 44)
        return decimalText (10 + (value - 35), 2);
    if (value >= 45 && value <= 59)
        return decimalText (20 + 2 * (value - 45), 2);
    if (value >= 60 && value <= 151)
        return decimalText (50 + 5 * (value - 60), 2);
    return {};
}

/** EQ frequencies: an equal-tempered scale with value 57 at 440 Hz, in whole hertz, for
    values -2..127; the lowest entry is the instrument's own 14 Hz. */
int frequencyOf (int value)
{
    // A local static is built on the first call only, and the language makes that construction
    // thread-safe, so the powers are computed once.
    struct Table
    {
        // One entry for each value from -2 to 127, stored at value + 2.
        int hz[130];
        Table()
        {
            for (int i = 0; i < 130; ++i)
                hz[i] = (int) std::lround (440.0 * std::pow (2.0, ((i - 2) - 57) / 12.0));
            // The formula gives about 14.57 here, which would round to 15, the same as the next
            // entry.
            hz[0] = 14;
        }
    };
    static const Table table;
    // There is no range check at this point: the caller must have limited value to -2..127, as
    // type309 does.
    return table.hz[value + 2];
}

juce::String type309 (int value)
{
    if (value >= -20 && value <= -3)
        return "8 Hz";
    if (value >= -2 && value <= 127)
        return juce::String (frequencyOf (value)) + " Hz";
    // Out-of-range values still read as a frequency, not as an empty text.
    return "0 Hz";
}

juce::String type310 (int value)
{
    // The steps widen with the ratio: 0.1 up to 39 (4.9), 0.2 up to 64 (9.8) and 0.5 up to 84
    // (19.5). shortestText drops a zero decimal, so 0 reads "1:1" and 65 reads "10:1", whereas the
    // fixed texts from 85 on spell it out.
    if (value >= 0 && value <= 39)
        return shortestText (1.0 + 0.1 * value) + ":1";
    if (value >= 40 && value <= 64)
        return shortestText (5.0 + 0.2 * (value - 40)) + ":1";
    if (value >= 65 && value <= 84)
        return shortestText (10.0 + 0.5 * (value - 65)) + ":1";
    switch (value)
    {
    case 85:
        return "20.0:1";
    case 86:
        return "30.0:1";
    case 87:
        return "50.0:1";
    case 88:
        return "100.0:1";
    case 89:
        return "INF";
    default:
        return {};
    }
}

juce::String type311 (int value)
{
    if (value == -128)
        return "OFF";
    // Steps of 1 dB at the bottom: -127 gives -79.0 dB and -96 gives -48.0 dB. Above that the
    // steps are 0.5 dB, and the two formulas meet, as -96 * 0.5 is also -48; -95 gives -47.5 dB.
    if (value >= -127 && value <= -96)
        return fixedText (value + 48.0, 1) + " dB";
    return fixedText (value * 0.5, 1) + " dB";
}

juce::String type307 (int value)
{
    // Delay and release times in milliseconds; the segments do not join smoothly at 102/103.
    juce::int64 ms;
    // Each segment has its own slope and offset. 102 gives 144 and 103 gives 140, so the time
    // falls there, while the other joins keep rising: 174 gives 495 and 175 gives 500, 244 gives
    // 1950 and 245 gives 2000.
    if (value >= 0 && value <= 59)
        ms = value;
    else if (value >= 60 && value <= 102)
        ms = 2 * value - 60;
    else if (value >= 103 && value <= 174)
        ms = 5 * value - 375;
    else if (value >= 175 && value <= 224)
        ms = 10 * value - 1250;
    else if (value >= 225 && value <= 244)
        ms = 50 * value - 10250;
    else if (value >= 245 && value <= 255)
        ms = 100 * value - 22500;
    else
        return {};
    return number (ms) + " mS";
}

juce::String riffText (int value)
{
    if (value == 0)
        return "First Available";
    if (value >= 1 && value <= 16)
        return "Riff " + number (value);
    if (value == 17)
        return "Main Seq.";
    // The arpeggiators follow the 16 riffs and the main sequence, so 18 reads "Arp 1" and 33 reads
    // "Arp 16".
    if (value >= 18 && value <= 33)
        return "Arp " + number (value - 17);
    if (value == 34)
        return "First Riff Avl";
    if (value == 35)
        return "First Arp Avl";
    return {};
}

juce::String localMidiText (int value)
{
    if (value <= 0)
        return "None";
    if (value <= 16)
        return number (value) + " Local + MIDI";
    // The second block of 16 repeats the channel numbers without the local part: 17 reads "1 MIDI"
    // and 32 reads "16 MIDI".
    if (value <= 32)
        return number (value - 16) + " MIDI";
    if (value == 33)
        return "Any Local + MIDI";
    if (value == 34)
        return "Any MIDI";
    return {};
}

juce::String typedText (int type, int value)
{
    // Widened to 64 bits so that the types showing v + 1 do not overflow at the largest int.
    const juce::int64 v = value;
    switch (type)
    {
    case 300:
    case 301:
    case 302:
    case 316:
    case 322:
    case 323:
    case 325:
    case 326:
    case 334:
    case 335:
    case 345:
    case 346:
    case 347:
    case 348:
    case 349:
    case 350:
    case 351:
    case 360:
    case 361:
    case 362:
    case 374:
        return number (v);

    case 338:
    case 341:
    case 342:
    case 343:
    case 367:
    case 369:
        return {};

    case 303:
        // 0 and 1 are taken by words, so timeOf sees only the remaining values; the next two types
        // work the same way.
        return value == 0 ? "MASTER" : value == 1 ? "MULTI" : timeOf (value);
    case 304:
        return value == 0 ? "EQ=>Compressor" : value == 1 ? "Compressor=>EQ" : timeOf (value);
    case 305:
        return value == 0 ? "Master FX Enabled" : value == 1 ? "Master FX Bypassed" : timeOf (value);
    case 306:
        return timeOf (value);
    case 307:
        return type307 (value);
    case 308:
        return type308 (value);
    case 309:
        return type309 (value);
    case 310:
        return type310 (value);
    case 311:
        return type311 (value);
    case 324:
        return "Channel " + number (v + 1);
    case 331:
        return number (v) + " ST";
    case 333:
    case 366:
        return number (v) + "%";
    case 344:
        return value == 0 ? juce::String ("OFF") : "Arp " + number (v);
    case 352:
        return value < 0 ? juce::String ("PROG") : number (v) + " ST";
    case 353:
        return value < 0 ? juce::String ("PROG") : number (v) + " ct";
    case 356:
        return "1/" + number (v);
    case 358:
        // Stored from 0 but shown from 1: 0 reads "1", and -1 is kept for "ALL".
        return value == -1 ? juce::String ("ALL") : number (v + 1);
    case 359:
        return number (v) + " bpm";

    case 312:
        return pick (value, { "OUT", "IN", "RIGHT" });
    case 313:
        return pick (value, { "L+R", "LEFT", "RIGHT" });
    case 314:
        return pick (value, { "(L + R) / 2", "LEFT", "RIGHT" });
    case 315:
        return pick (value, { "N", "(Y)", "Y" });
    case 317:
        return pick (value, { "Auto", "A", "B" });
    case 318:
        // 0 and 1 are answered as a switch, so the controller names "Bank" and "Mod Wheel" cannot
        // appear for this type.
        return value == 0 ? "NO" : value == 1 ? "YES" : controllerOf (value);
    case 319:
    case 337:
        return controllerOf (value);
    case 320:
        return pick (value, { "Zone Mutes ", "TW5 Control", "Once" });
    case 321:
        return pick (value, { "None", "Forever", "Once" });
    case 327:
        // The position in the list is the value, so the fillers at 0, 3 and 4 must stay to keep
        // "Solo + Muted" at 5 and "Solo" at 6.
        return pick (value, { "", "Muted", "Active", "", "", "Solo + Muted", "Solo" });
    case 328:
        return tableEntry (value, 1, 7, 77);
    case 329:
        return pick (value, { "---", "Ctl 0", "Ctl 32", "Ctl 0/32", "T3705" });
    case 330:
        return value == -1 ? juce::String ("NONE") : number (v);
    case 332:
        return tableEntry (value, 0, 12, 65);
    case 336:
        return tableEntry (value, 1, 9, 55);
    case 339:
        return curveModeText (value, "Absolute", "Relative");
    case 340:
        return curveModeText (value, "One Section", "Three Sections");
    case 377:
        return curveModeText (value, "Momentary", "Linear");
    case 354:
        // Every negative value reads "NONE" here, while type 330 gives that word to -1 alone.
        return value < 0 ? juce::String ("NONE") : number (v);
    case 355:
        return riffText (value);
    case 357:
        return tableEntry (value, 0, 10, 45);
    case 363:
    {
        if (value < 0)
            return "NONE";
        juce::String text;
        noteName (text, value);
        return text;
    }
    case 364:
        return value == -1 ? juce::String ("PRG") : number (v);
    case 365:
        return value == 0 ? "OFF" : "ON";
    case 368:
        return pick (value, { "Internal", "External" });
    case 370:
        return value == 0 ? juce::String ("AUTO") : number (v);
    case 371:
        return pick (value, { "This Zone", "All Zones", "PRE" });
    case 372:
        return pick (value, { "Start/Stop", "One Shot", "PRE" });
    case 373:
        return pick (value, { "Parameter", "Controller", "PRE" });
    case 375:
        return pick (value, { "PRG", "POST", "PRE" });
    case 376:
        return localMidiText (value);
    case 378:
        return perKeyText (value, "NONE", "Momentary", "Toggled");
    case 379:
        return perKeyText (value, "NONE", "OFF", "ON");
    case 380:
        if (value == -2)
            return "SEQUENCE";
        if (value == -1)
            return "MULTI";
        if (value == 0)
            return "EXTERNAL";
        // The catch-all for this type: any value other than -2, -1 and 0 ends here, and the value
        // itself is not shown.
        return "BPM";
    case 381:
    {
        juce::String text;
        controlSourceName (text, value);
        return text;
    }
    case 382:
        return perKeyText (value, "OFF", "MIDI CC", "Notes/Chord");
    case 383:
        if (value < 0)
            return "PER KEY";
        if (value == 0)
            return "Both";
        if (value == 1)
            return "Only SW";
        return number (v);
    case 384:
        if (value < 0)
            return "PER KEY";
        if (value == 0)
            return "AUTO";
        return number (v);
    case 385:
        return value == 0 ? "Traditional" : "Fixed";
    // 0 the switches, 1..16 the arpeggiator zones, 17..32 the CC sequencer zones
    case 386:
        // Value 0 reads entry 12, 1 reads 13 ("Arp Zone 1") and 17 reads 29 ("CC Seq Zone 1"), up
        // to entry 44.
        return tableEntry (value, 0, 32, 12);

    default: // 387..399 and anything handed in outside 300..399
        return number (v);
    }
}
} // namespace

// The entry point for the other units. out is always overwritten, with an empty text when the type
// has none for the value, so the caller need not clear it.
void formatTypedValue (juce::String& out, int type, int value)
{
    out = typedText (type, value);
}
