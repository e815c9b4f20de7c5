// The model of what the T4816 holds, which the send path's randomized test trusts: each case
// feeds two streams and says whether the model tells them apart, and how.

#include "support/InstrumentModel.h"

#include <gtest/gtest.h>

namespace
{
using Stream = std::vector<std::vector<std::uint8_t>>;

// Each call starts from a fresh model, so the two sides of a case share no state. An empty stream
// gives the untouched power-up model, which the cases with nothing on one side are compared
// against.
InstrumentModel modelOf (const Stream& stream)
{
    InstrumentModel model;
    model.feedAll (stream);
    return model;
}

// Puts each difference on a line of its own, in order. The result serves both as the failure text
// and as the text searched for a case's expected piece. No differences give an empty string.
std::string joined (const std::vector<std::string>& lines)
{
    std::string s;
    for (auto& l : lines)
        s += l + "\n";
    return s;
}

// The first five controllers carry the address 1.0.1.0.22 on channel 9, and the last two the
// value, high seven bits first: 63 * 128 + 98 = 8162, which is -30 once the centre 8192 is taken
// off.
const Stream panAddressMinus30 = { { 0xB8, 110, 1 },  { 0xB8, 111, 0 },  { 0xB8, 112, 1 }, { 0xB8, 113, 0 },
                                   { 0xB8, 114, 22 }, { 0xB8, 118, 63 }, { 0xB8, 119, 98 } }; // 8162 - 8192

// Plays the left stream first and then the right one; that order is what several cases test. The
// left operand is a copy, so the shared pan constant stays as it is. In the table each operand is
// spelled Stream { ... } because a bare braced list cannot stand beside a plus.
Stream operator+ (Stream a, const Stream& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Filled by position in the table, so the order of the fields matters.
struct Case
{
    const char* what;
    // What the host meant first, what reached the instrument second. Swapping them turns the texts
    // round: the first case reports 5 as what the channel ends with and -30 as expected.
    Stream expected, got;
    InstrumentModel::Options options;
    /** A piece of the first difference, or empty when the streams must agree. */
    const char* differs;
};

// Channels count from zero in the status bytes and in the option keys, but from one in the
// reported texts: 0xB8 shows up as channel 9.
std::vector<Case> cases()
{
    // Each starts from the defaults and loosens one rule. The cases also pin where it stops: lag
    // excuses the wheel a note met but not the pedal, and drops excuses a missing note but not
    // what a kept note met.
    InstrumentModel::Options lag, drops;
    lag.continuousMayDifferInWhatNotesMet = true;
    drops.notesMayBeDropped = true;
    // The allowances per key: one note of channel 1 key 60 reported dropped; the wheel excused
    // for what notes met; channel 2's expression excused at the end (a close cut it).
    InstrumentModel::Options oneDropOn60, wheelMayDiffer, expressionCut;
    // The pair is the zero-based channel and the key; the number is a ceiling, not a switch. With
    // two notes of key 60 missing, a difference is still reported, and so is one missing on key
    // 61.
    oneDropOn60.notesMayBeMissing[{ 0, 60 }] = 1;
    // Looks at the name of the value alone, whichever notes are compared. The bend in the same
    // case therefore still counts: 70 * 128 = 8960 against 20 * 128 = 2560.
    wheelMayDiffer.metMayDiffer = [] (const InstrumentModel::Note&, const InstrumentModel::Note&,
                                      const std::string& key) { return key == "cc 1"; };
    // Channel 1 here is status 0xB1, reported as channel 2. The same controller lost on 0xB2 must
    // still be reported, as channel 3.
    expressionCut.endMayDiffer = [] (int channel, const std::string& key) { return channel == 1 && key == "cc 11"; };
    // A side that never receives a controller shows its starting value, such as 0 for the wheel
    // and the pedal or 127 for expression. Those numbers in the expected texts come from the
    // model, not from the streams.
    return {
        { "controller 10 after the pan's address is the pan",
          Stream { { 0xB8, 10, 33 } } + panAddressMinus30,
          panAddressMinus30 + Stream { { 0xB8, 10, 5 } },
          {},
          "channel 9 ends with pan cc10 5 (expected addr -30)" },
        { "the same pan by either order of two channels' messages",
          Stream { { 0xB0, 7, 1 } } + panAddressMinus30,
          panAddressMinus30 + Stream { { 0xB0, 7, 1 } },
          {},
          "" },
        { "a reset of all controllers between two wheel values",
          { { 0xB0, 1, 10 }, { 0xB0, 121, 0 }, { 0xB0, 1, 90 } },
          { { 0xB0, 1, 90 }, { 0xB0, 121, 0 } },
          {},
          "channel 1 ends with cc 1 0 (expected 90)" },
        { "a note after the reset meets the pedal the host set after it",
          { { 0xB3, 64, 127 }, { 0xB3, 121, 0 }, { 0xB3, 64, 100 }, { 0x93, 62, 100 } },
          { { 0xB3, 64, 100 }, { 0xB3, 121, 0 }, { 0x93, 62, 100 } },
          {},
          "met cc 64 0 (expected 100)" },
        { "data entry lands on the parameter selected before it",
          { { 0xB2, 99, 5 }, { 0xB2, 98, 7 }, { 0xB2, 6, 40 }, { 0xB2, 101, 0 }, { 0xB2, 100, 0 }, { 0xB2, 6, 12 } },
          { { 0xB2, 99, 5 }, { 0xB2, 98, 7 }, { 0xB2, 6, 40 }, { 0xB2, 6, 12 } },
          {},
          "channel 3 ends with nrpn 5/7 msb 12 (expected 40)" },
        { "an address cut after its second controller commits to the wrong address",
          { { 0xB0, 110, 1 },
            { 0xB0, 111, 0 },
            { 0xB0, 112, 1 },
            { 0xB0, 113, 0 },
            { 0xB0, 114, 20 },
            { 0xB0, 118, 64 },
            { 0xB0, 119, 1 } },
          { { 0xB0, 110, 1 },
            { 0xB0, 111, 0 },
            { 0xB0, 112, 5 },
            { 0xB0, 113, 0 },
            { 0xB0, 114, 20 },
            { 0xB0, 118, 64 },
            { 0xB0, 119, 1 } },
          {},
          "addr 1.0.1.0.20" },
        { "a note released under the pedal sounds until the pedal comes up",
          { { 0xB0, 64, 127 }, { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0xB0, 64, 0 } },
          { { 0xB0, 64, 127 }, { 0x90, 60, 100 }, { 0x80, 60, 0 } },
          {},
          "channel 1 key 60 still sounds" },
        { "All Notes Off leaves a note the pedal holds sounding",
          { { 0x90, 60, 100 }, { 0xB0, 123, 0 } },
          { { 0xB0, 64, 127 }, { 0x90, 60, 100 }, { 0xB0, 123, 0 }, { 0xB0, 64, 127 } },
          {},
          "channel 1 key 60 still sounds" },
        { "a program the host changed after a note is not met by it",
          { { 0xC3, 5 }, { 0x93, 60, 100 }, { 0xC3, 7 } },
          { { 0xC3, 7 }, { 0x93, 60, 100 } },
          {},
          "met program bank -/- number 7 (expected bank -/- number 5)" },
        { "the bank in force when the program came is part of it",
          { { 0xB5, 0, 1 }, { 0xC5, 5 }, { 0xB5, 0, 2 } },
          { { 0xB5, 0, 2 }, { 0xC5, 5 } },
          {},
          "program bank 2/- number 5 (expected bank 1/- number 5)" },
        { "a mode change after a program sets the channel up afresh",
          Stream { { 0xF0, 0x07, 0x46, 0x02, 0, 0x20, 3, 0, 7, 0xF7 } } + Stream { { 0xB0, 110, 12 },
                                                                                   { 0xB0, 111, 0 },
                                                                                   { 0xB0, 112, 0 },
                                                                                   { 0xB0, 113, 0 },
                                                                                   { 0xB0, 114, 11 },
                                                                                   { 0xB0, 118, 64 },
                                                                                   { 0xB0, 119, 2 } },
          Stream { { 0xB0, 110, 12 },
                   { 0xB0, 111, 0 },
                   { 0xB0, 112, 0 },
                   { 0xB0, 113, 0 },
                   { 0xB0, 114, 11 },
                   { 0xB0, 118, 64 },
                   { 0xB0, 119, 2 } } +
              Stream { { 0xF0, 0x07, 0x46, 0x02, 0, 0x20, 3, 0, 7, 0xF7 } },
          {},
          "channel 4 ends with program sysex 7 (expected by playing mode 2)" },
        { "a wheel a note met differs: a fault without the lag rule",
          { { 0xB0, 1, 10 }, { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0xB0, 1, 20 } },
          { { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0xB0, 1, 20 } },
          {},
          "met cc 1 0 (expected 10)" },
        { "a wheel a note met may differ under the lag rule",
          { { 0xB0, 1, 10 }, { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0xB0, 1, 20 } },
          { { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0xB0, 1, 20 } },
          lag,
          "" },
        { "a pedal a note met never differs, lag rule or not",
          { { 0xB0, 64, 127 }, { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0xB0, 64, 0 } },
          { { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0xB0, 64, 0 } },
          lag,
          "met cc 64 0 (expected 127)" },
        { "a dropped note that never started is allowed where drops are",
          { { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0xB0, 64, 127 }, { 0x90, 60, 90 }, { 0x80, 60, 0 } },
          { { 0xB0, 64, 127 }, { 0x90, 60, 90 }, { 0x80, 60, 0 } },
          drops,
          "" },
        { "a dropped note is a fault where none may be dropped",
          { { 0x90, 60, 100 }, { 0x80, 60, 0 } },
          {},
          {},
          "channel 1 key 60 note-on #1 never reached the instrument" },
        { "a note that was kept must still meet what it met, drops or not",
          { { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0xB0, 64, 127 }, { 0x90, 60, 90 } },
          { { 0x90, 60, 90 }, { 0xB0, 64, 127 } },
          drops,
          "met cc 64 0 (expected 127)" },
        { "a note reported dropped may be missing, and its key may end released",
          { { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0x90, 60, 90 } },
          { { 0x90, 60, 90 } },
          oneDropOn60,
          "" },
        { "two notes missing where one was reported dropped",
          { { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0x90, 60, 90 }, { 0x80, 60, 0 }, { 0x90, 60, 80 } },
          { { 0x90, 60, 80 } },
          oneDropOn60,
          "never reached the instrument" },
        { "a drop reported on one key excuses no other",
          { { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0x90, 61, 100 } },
          { { 0x90, 60, 100 }, { 0x80, 60, 0 } },
          oneDropOn60,
          "channel 1 key 61 note-on #1 never reached the instrument" },
        { "the excused wheel may differ in what a note met, the bend beside it may not",
          { { 0xB0, 1, 10 }, { 0xE0, 0, 20 }, { 0x90, 60, 100 }, { 0xB0, 1, 90 }, { 0xE0, 0, 70 } },
          { { 0xB0, 1, 90 }, { 0xE0, 0, 70 }, { 0x90, 60, 100 } },
          wheelMayDiffer,
          "met bend 8960 (expected 2560)" },
        { "a value a close cut may end otherwise on its channel only",
          { { 0xB1, 11, 30 }, { 0xB2, 11, 30 } },
          {},
          expressionCut,
          "channel 3 ends with cc 11 127 (expected 30)" },
        { "a note the host never played",
          {},
          { { 0x90, 60, 100 }, { 0x80, 60, 0 } },
          drops,
          "was never played by the host" },
    };
}
} // namespace

// Uses non-fatal checks, so one failing case does not hide those after it; the trace names the
// case in each failure.
TEST (InstrumentModel, TellsStreamsApartByWhatTheInstrumentHolds)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.what);
        const auto differences = InstrumentModel::diff (modelOf (c.expected), modelOf (c.got), c.options);
        // The empty text needs its own branch: searching for an empty string succeeds at position
        // 0 in anything, so the check below would pass however many differences there were. For
        // the rest, one matching piece is enough and further differences may stand beside it.
        if (std::string (c.differs).empty())
            EXPECT_TRUE (differences.empty()) << joined (differences);
        else
            EXPECT_NE (joined (differences).find (c.differs), std::string::npos) << joined (differences);
    }
}

// Covers both ways a note can be held, since lifting only the keys or only the pedals would leave
// one of the two sounding.
TEST (InstrumentModel, ReleasingEverythingLeavesNothingSoundingAndThePedalsUp)
{
    // Key 60 on channel 5 is already released and sounds only through the pedal; key 61 on channel
    // 6 has no pedal and is still held down. Hence two sounding notes before the release.
    auto model = modelOf ({ { 0xB4, 64, 127 }, { 0x94, 60, 100 }, { 0x84, 60, 0 }, { 0x95, 61, 100 } });
    EXPECT_EQ (model.sounding().size(), 2u);
    model.releaseEverything();
    EXPECT_TRUE (model.sounding().empty());
    // Index 4 is the channel of status 0xB4, and the model hands values out as text, so the pedal
    // is compared with a string.
    EXPECT_EQ (model.channel (4).at ("cc 64"), "0");
}

// One model takes all the pieces in turn, so bytes wrongly kept from one piece could also show in
// a later one.
TEST (InstrumentModel, BytesThatAreNoMessageChangeNothing)
{
    InstrumentModel model;
    // The pieces overlap in this array: a data byte with no status, a lone note-on status, a
    // controller status followed by another status byte, and a system exclusive start with no 0xF7
    // to end it. The empty feed comes last.
    const std::uint8_t junk[] = { 0x40, 0x90, 0xB0, 0xF0, 0x07 };
    model.feed (junk, 1);
    model.feed (junk + 1, 1); // a note-on cut to its status byte
    model.feed (junk + 2, 2);
    model.feed (junk + 3, 2);
    model.feed (nullptr, 0);
    // The untouched model is the expected side, and the default options grant none of the
    // allowances the cases above switch on.
    EXPECT_TRUE (InstrumentModel::diff (InstrumentModel(), model, {}).empty());
    // Asked of the model directly, so that the absence of notes does not rest on the comparison
    // alone.
    EXPECT_TRUE (model.notes().empty());
}
