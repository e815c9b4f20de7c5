#pragma once

#include "parameters/DisplayFormat.h"
#include "parameters/ObjectNameSource.h"

#include <juce_core/juce_core.h>

/* The value-to-text functions of the host parameters, the pages and the value menus. Each one
   replaces `out` with the text of one raw value, keeps no state, never fails and gives every
   input a text (a number, a name or an empty text). None of them reads outside a table,
   whatever value it is given. */

/** The display text of value under the DisplayFormat code format. */
void formatParameterValue (juce::String& out, const ObjectNameSource& names, int format, int value);

/** The typed texts of the instrument's object parameters (display types 300..399). */
void formatTypedValue (juce::String& out, int type, int value);

// Value scales: the instrument stores these quantities as small integers on non-linear scales.
/** Note letter and octave, middle C (60) being "C4". */
void noteName (juce::String& out, int note);
/** Key rate with one decimal and " Key/s". */
void keyRateText (juce::String& out, int code);
/** Pitch offset in whole cents and " ct". */
void centsText (juce::String& out, int code);
/** Time in milliseconds and " mS". */
void timeText (juce::String& out, int code);

// Name lists.
/** Control destinations: MIDI controllers 0..127, then the instrument's own functions 128..181. */
void controllerName (juce::String& out, int number);
/** Control sources of the instrument's synthesis programs. */
void controlSourceName (juce::String& out, int source);
/** Per-channel mixer parameter names by code 200..217. */
void mixerParamName (juce::String& out, int code);

/** The shared table of fixed texts: note letters, zone names, curve, arpeggiator and
    local-control enumerations, and the names of the global host parameters (128..138). */
constexpr int paramTextTableSize = 189;
extern const char* const paramTextTable[paramTextTableSize];

/** Entry index of paramTextTable, or an empty text outside the table. */
juce::String paramText (int index);
