#include "parameters/ValueTexts.h"

#include "parameters/NumberText.h"

using namespace NumberText;

void noteName (juce::String& out, int note)
{
    static const char* const letters[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // The remainder keeps the sign of the note: a negative note that is not a multiple of 12
    // shows its octave only (-1 gives "-1"), as the instrument does.
    const int remainder = note % 12;
    const juce::int64 octave = note / 12 - 1;
    out = (remainder >= 0 ? juce::String (letters[remainder]) : juce::String()) + juce::String (octave);
}

void keyRateText (juce::String& out, int code)
{
    // Key rates in keys per second, segment by segment; the steps grow with the rate. Every
    // rate is a whole number of tenths, so it is kept in tenths: no rounding, no "-0.0".
    const juce::int64 c = code;
    juce::int64 tenths;
    if (c <= 20)
        tenths = 10 + 2 * c;
    else if (c <= 22)
        tenths = 50 + 3 * (c - 20);
    else if (c <= 31)
        tenths = 60 + 5 * (c - 23);
    else if (c <= 47)
        tenths = 10 * (10 + (c - 31));
    else if (c <= 59)
        tenths = 10 * (26 + 2 * (c - 47));
    else if (c <= 61)
        tenths = 10 * (53 + 3 * (c - 60));
    else if (c <= 70)
        tenths = 10 * (60 + 5 * (c - 62));
    else if (c <= 86)
        tenths = 10 * (100 + 10 * (c - 70));
    else if (c <= 98)
        tenths = 10 * (280 + 20 * (c - 87));
    else if (c <= 100)
        tenths = 10 * (530 + 30 * (c - 99));
    else if (c <= 109)
        tenths = 10 * (600 + 50 * (c - 101));
    else if (c <= 125)
        tenths = 10 * (1100 + 100 * (c - 110));
    else if (c <= 127)
        tenths = 10 * (2800 + 200 * (c - 126));
    else
    {
        out = {};
        return;
    }
    const juce::int64 magnitude = tenths < 0 ? -tenths : tenths;
    out = (tenths < 0 ? "-" : "") + juce::String (magnitude / 10) + "." + juce::String (magnitude % 10) + " Key/s";
}

void centsText (juce::String& out, int code)
{
    // Pitch offsets: fine steps near zero, coarser further out. The two sides are separate
    // tables of the instrument and are not mirror images of each other.
    const juce::int64 c = code;
    juce::int64 cents;
    if (c < -118)
        cents = 500 * c + 54300; // no lower limit
    else if (c == -118)
        cents = -5300;
    else if (c <= -77)
        cents = 100 * c + 6700;
    else if (c <= -65)
        cents = 50 * c + 2850;
    else if (c <= -55)
        cents = 20 * c + 900;
    else if (c <= -45)
        cents = 10 * c + 350;
    else if (c <= -35)
        cents = 5 * c + 125;
    else if (c <= -20)
        cents = 2 * c + 20;
    else if (c <= 19)
        cents = c;
    else if (c <= 34)
        cents = 2 * c - 18;
    else if (c <= 45)
        cents = 5 * c - 120;
    else if (c <= 55)
        cents = 10 * c - 350;
    else if (c <= 65)
        cents = 20 * c - 900;
    else if (c <= 77)
        cents = 50 * c - 2850;
    else if (c <= 117)
        cents = 100 * c - 6700;
    else if (c == 118)
        cents = 5300;
    else if (c <= 121)
        cents = 500 * c - 54000;
    else if (c == 122)
        cents = 6700;
    else if (c == 123)
        cents = 7200;
    else
    {
        out = {};
        return;
    }
    out = juce::String (cents) + " ct";
}

void timeText (juce::String& out, int code)
{
    // Envelope-style times: tenths of a millisecond up to 9.9 mS, then whole and double
    // milliseconds. The stored byte is unsigned, so negative codes have no time.
    if (code >= 0 && code <= 99)
        out = shortestText (code / 10.0) + " mS";
    else if (code >= 100 && code <= 189)
        out = juce::String (code - 90) + " mS";
    else if (code >= 190 && code <= 255)
        out = juce::String (2 * code - 280) + " mS";
    else
        out = {};
}
