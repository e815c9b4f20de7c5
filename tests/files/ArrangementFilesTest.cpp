// Library, bank and program files as bytes: what the writers put down, and what the readers
// make of whole, short, cut and lying files.

#include "files/ArrangementFiles.h"
#include "files/PlugBank.h"

#include <gtest/gtest.h>

using namespace ArrangementFiles;

namespace
{
// Each value is narrowed to its low eight bits, so a table can write 0xff or 0x80 as a plain int
// and get the byte that the readers under test may take as negative.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (int v : values)
    {
        const auto b = (juce::uint8) v;
        block.append (&b, 1);
    }
    return block;
}

// A field on its own is always the ten bytes appendNumberField puts down, so the tests use it both
// to assemble images and as the expected value of a slice cut from one.
juce::MemoryBlock numberField (int value)
{
    juce::MemoryBlock block;
    appendNumberField (block, value);
    return block;
}

// There is no bounds check: the offset must lie inside the block, which is why the tests assert an
// image's size before they index into it. The pointer is good while the block lives and keeps its
// size.
const juce::uint8* at (const juce::MemoryBlock& block, size_t offset)
{
    return static_cast<const juce::uint8*> (block.getData()) + offset;
}

// The image is 329 bytes: 29 characters of tag and version text, then the 300-byte record. The
// offsets 29, 300 and 329 used below come from this layout.
juce::MemoryBlock arrangementImage (int index)
{
    juce::MemoryBlock image;
    PlugBank::appendArrangementImage (image, PlugBank::defaultRecord (index));
    return image;
}

juce::MemoryBlock defaultBankImage()
{
    PlugBank bank;
    bank.buildDefaultBank();
    juce::MemoryBlock image;
    bank.appendBankImage (image);
    return image;
}

// Reads four bytes most significant first, the opposite order to the number fields. 19379 is
// stored as 0, 0, 0x4b, 0xb3: 75 x 256 + 179. The top byte must stay below 0x80, since the result
// is a signed int.
int u32At (const juce::MemoryBlock& block, size_t offset)
{
    const auto* p = at (block, offset);
    return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// The length is a maximum: a zero byte ends the string early, so a text field padded with zeros
// compares unequal to a full-length text instead of hiding the padding.
juce::String textAt (const juce::MemoryBlock& block, size_t offset, size_t length)
{
    return juce::String (reinterpret_cast<const char*> (at (block, offset)), length);
}
} // namespace

// ---- number fields -----------------------------------------------------------------------

TEST (NumberField, WritesSevenBitGroupsLeastSignificantFirst)
{
    struct Case
    {
        const char* name;
        int value;
        std::initializer_list<int> expected;
    };
    // Each byte carries seven bits: 629 is 4 x 128 + 117, hence 117, 4. The largest int fills four
    // groups with 127 and leaves its top three bits, 7, for the fifth, so the last five bytes stay
    // zero for an int.
    const Case cases[] = {
        { "small count", 3, { 3, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "one entry's length", 629, { 117, 4, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "third group", 16384, { 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 } },
        { "largest int", 2147483647, { 127, 127, 127, 127, 7, 0, 0, 0, 0, 0 } },
        { "negative written as zero", -5, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto field = numberField (c.value);
        EXPECT_EQ (field, bytes (c.expected)) << c.name;
        // A negative value is written as zero and so cannot come back as itself; the round trip is
        // checked for the other values alone.
        if (c.value >= 0)
            EXPECT_EQ (readNumberField (field.getData(), field.getSize(), 0), c.value) << c.name;
    }
}

TEST (NumberField, ReadsSignedBytesAndNeverPastTheData)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> data;
        // Five groups of seven bits hold up to 2^35 - 1, more than an int can, so the result is 64
        // bits wide and a caller can see that a count or length is out of range.
        int64_t expected;
    };
    // The value is the sum of the first five bytes, each taken as signed and weighted 1, 128,
    // 16384 and so on. Bytes missing from a cut field count as zero: 117, 4 still gives 117 + 4 x
    // 128 = 629.
    const Case cases[] = {
        { "a negative low byte", { 0xff, 0, 0, 0, 0 }, -1 },
        { "garbage in every byte", { 0x80, 0x80, 0x80, 0x80, 0x80 }, -128LL * (1 + 128 + 16384 + 2097152 + 268435456) },
        { "above 2^31 - 1", { 127, 127, 127, 127, 127 }, 34359738367LL },
        { "bytes 5 to 9 are not read", { 1, 0, 0, 0, 0, 9, 9, 9, 9, 9 }, 1 },
        { "a field cut after two bytes", { 117, 4 }, 629 },
        { "no bytes at all", {}, 0 },
    };
    for (const auto& c : cases)
    {
        const auto data = bytes (c.data);
        EXPECT_EQ (readNumberField (data.getData(), data.getSize(), 0), c.expected) << c.name;
    }
}

// ---- findTag -----------------------------------------------------------------------------

TEST (FindTag, FindsOnlyWholeTagsInsideTheWindowAndTheData)
{
    // The length is given so that the block holds the eight characters without the literal's
    // terminating zero; the cases at the end of the data depend on that.
    const auto data = juce::MemoryBlock ("xxABCDyy", 8);
    struct Case
    {
        const char* name;
        const char* tag;
        juce::MemoryBlock data;
        // Counts start positions, not bytes the tag must fit in. With a window of 3, positions 0
        // to 2 are tried, so "ABCD" at 2 is found although it ends at 6; with a window of 2 it is
        // missed.
        unsigned window;
        int expected;
    };
    // Two results are easy to break: a tag of one character gives -1 even when it is there, and a
    // window of 0 still tries position 0. "Dyy" at 5 ends exactly with the data and must be found,
    // while "yyz" would need a byte beyond it.
    const Case cases[] = {
        { "one-character tag present", "A", data, 8, -1 },
        { "tag in the middle", "ABCD", data, 8, 2 },
        { "tag at position 0", "xxAB", data, 8, 0 },
        { "window of 0 tries position 0", "xxAB", data, 0, 0 },
        { "tag starting at the window's end", "ABCD", data, 2, -1 },
        { "tag starting at the window's last position", "ABCD", data, 3, 2 },
        { "tag running past the data", "yyz", data, 8, -1 },
        { "data shorter than the tag", "ABCDEFGHIJ", data, 200, -1 },
        { "empty data", "AB", juce::MemoryBlock(), 200, -1 },
        { "window larger than the data", "Dyy", data, 1000, 5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (findTag (c.tag, c.data, c.window), c.expected) << c.name;
}

// ---- library files -----------------------------------------------------------------------

TEST (LibraryFile, DefaultLibraryHoldsTheThreeNamedArrangementsWithDashedNames)
{
    const auto image = defaultLibraryImage();
    // The count field takes 10 bytes and each of the three entries a 10-byte length plus 629
    // bytes: 10 + 3 x 639 = 1927. The assertion also guards the unchecked offsets below.
    ASSERT_EQ (image.getSize(), 1927u);
    EXPECT_EQ (juce::MemoryBlock (image.getData(), 10), numberField (3));

    const char* names[] = { "EDM", "Hip Hop", "Rock" };
    for (size_t i = 0; i < 3; ++i)
    {
        // The offset of the entry's own bytes, past the count and its length field: 20, 659 and
        // 1298 for the three entries. The last one ends at 1298 + 629 = 1927, the end of the
        // image.
        const size_t entryStart = 10 + i * (10 + 629) + 10;
        EXPECT_EQ (juce::MemoryBlock (at (image, entryStart - 10), 10), numberField (629));
        const juce::MemoryBlock entry (at (image, entryStart), 629);
        EXPECT_EQ (libraryEntryName (entry), names[i]);
        // An entry starts with a 300-byte header whose first 256 bytes are the name; the 44 after
        // it must be zero. The 329-byte arrangement image follows, which makes 629.
        for (size_t b = 256; b < 300; ++b)
            EXPECT_EQ (*at (entry, b), 0) << "header byte " << b;

        auto expectedRecord = PlugBank::defaultRecord ((int) i);
        // The first 24 bytes of a record are its name. In the default library they are dashes, and
        // the readable name stands in the entry's header alone, so the expected record is changed
        // the same way before the comparison.
        std::memset (expectedRecord.getData(), '-', 24);
        juce::MemoryBlock expectedPayload;
        PlugBank::appendArrangementImage (expectedPayload, expectedRecord);
        EXPECT_EQ (libraryEntryPayload (entry), expectedPayload) << names[i];
    }

    Entries entries;
    ASSERT_TRUE (parseLibraryImage (image.getData(), image.getSize(), entries));
    ASSERT_EQ (entries.size(), 3u);
    // Channels count from 0, so these are the sixth channel of "EDM" and the last of "Rock". Both
    // programs are above 127, so a reader that took just one seven-bit part of the program would
    // fail here.
    EXPECT_EQ (payloadChannelPrograms (libraryEntryPayload (entries[0]))[5], 1373);
    EXPECT_EQ (payloadChannelPrograms (libraryEntryPayload (entries[2]))[15], 606);
}

TEST (LibraryFile, AThreeEntryLibraryIsWrittenFieldByFieldAndReadsBack)
{
    // The middle entry has no name and no payload but is still a 300-byte header, unlike the block
    // of zero bytes inserted next. The writer treats the two differently: the header gets a length
    // field, the empty block does not.
    Entries entries { makeLibraryEntry ("First", arrangementImage (0)), makeLibraryEntry ("", {}),
                      makeLibraryEntry ("Third", arrangementImage (2)) };
    entries.insert (entries.begin() + 1, juce::MemoryBlock()); // an empty entry among them

    const auto image = buildLibraryImage (entries);
    // count 4 (the empty entry counted); 629-byte entry; nothing for the empty one; a 300-byte
    // entry; a 629-byte one: the format every version writes and reads.
    ASSERT_EQ (image.getSize(), (size_t) (10 + (10 + 629) + (10 + 300) + (10 + 629)));
    EXPECT_EQ (juce::MemoryBlock (image.getData(), 10), numberField (4));
    EXPECT_EQ (juce::MemoryBlock (at (image, 10), 10), numberField (629));
    EXPECT_EQ (textAt (image, 20, 5), "First");
    // The field for the 300-byte entry stands at 649, directly behind the first entry, which shows
    // that the empty block left not even a zero length there.
    EXPECT_EQ (juce::MemoryBlock (at (image, 20 + 629), 10), numberField (300));
    // The third entry starts at 969. Its header of 300 bytes and the 29 characters of tag and
    // version bring the offset to 1298, the record's name field. A library entry made from an
    // arrangement keeps that name as it was.
    EXPECT_EQ (textAt (image, 20 + 629 + 10 + 300 + 10 + 300 + 29, 4), "Rock") << "the last record's name";

    // Read back, the empty entry is the one the count has beyond the entries present: every
    // entry keeps its bytes, the empty one moves to the end.
    Entries back;
    ASSERT_TRUE (parseLibraryImage (image.getData(), image.getSize(), back));
    const Entries expected { entries[0], entries[2], entries[3], juce::MemoryBlock() };
    ASSERT_EQ (back.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (back[i], expected[i]) << "entry " << i;

    // A library of no entries is its count alone, which every reader takes as an empty library.
    EXPECT_EQ (buildLibraryImage ({}), numberField (0));
}

TEST (LibraryFile, MergingKeepsWhatEachWriterAddedAndRemoved)
{
    // All entries share one payload, so two with the same name are equal byte for byte and the
    // name alone tells them apart. A rename therefore looks to the merge like one entry removed
    // and another added.
    auto entry = [] (const char* name) { return makeLibraryEntry (name, arrangementImage (0)); };
    auto names = [] (const Entries& list)
    {
        juce::StringArray result;
        for (const auto& e : list)
            result.add (libraryEntryName (e));
        return result;
    };
    // The list both writers started from. What is missing from a side compared with it counts as
    // removed there, and what is extra counts as added.
    const Entries base { entry ("A"), entry ("B"), entry ("C") };
    struct Case
    {
        const char* name;
        Entries ours, theirs;
        juce::StringArray merged;
    };
    // When theirs differs from the base, the result is their list in their order, without what we
    // removed, followed by what we added. In the rename case theirs is B, C; B goes and B2 is
    // appended, giving C, B2. Equal entries are counted, not collapsed: each side adds one A to
    // the base's one, so three remain.
    const Case cases[] = {
        { "nobody else wrote: ours as it stands (order too)",
          { entry ("C"), entry ("A"), entry ("D") },
          base,
          { "C", "A", "D" } },
        { "both added",
          { entry ("A"), entry ("B"), entry ("C"), entry ("Mine") },
          { entry ("A"), entry ("B"), entry ("C"), entry ("Theirs") },
          { "A", "B", "C", "Theirs", "Mine" } },
        { "we removed B, they added",
          { entry ("A"), entry ("C") },
          { entry ("A"), entry ("B"), entry ("C"), entry ("Theirs") },
          { "A", "C", "Theirs" } },
        { "we cleared, they added", {}, { entry ("A"), entry ("B"), entry ("C"), entry ("Theirs") }, { "Theirs" } },
        { "we renamed B, they removed A",
          { entry ("A"), entry ("B2"), entry ("C") },
          { entry ("B"), entry ("C") },
          { "C", "B2" } },
        { "the file went: our additions stay",
          { entry ("A"), entry ("B"), entry ("C"), entry ("Mine") },
          {},
          { "Mine" } },
        { "a twin of an entry is an entry of its own",
          { entry ("A"), entry ("A"), entry ("B"), entry ("C") },
          { entry ("A"), entry ("B"), entry ("C"), entry ("A") },
          { "A", "B", "C", "A", "A" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (names (mergeLibraryEntries (base, c.ours, c.theirs)), c.merged) << c.name;
}

TEST (LibraryFile, EntryNamesKeepPrintableLowBytesOnly)
{
    struct Case
    {
        const char* name;
        juce::String written;
        juce::String readBack;
    };
    const Case cases[] = {
        { "plain", "Hip Hop", "Hip Hop" },
        { "trailing spaces dropped", "Live   ", "Live" },
        { "a character above 127 dropped", juce::String::fromUTF8 ("Caf\xc3\xa9 Set"), "Caf Set" },
        { "longer than 256 cut to 256", juce::String::repeatedString ("n", 300),
          juce::String::repeatedString ("n", 256) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (libraryEntryName (makeLibraryEntry (c.written, arrangementImage (0))), c.readBack) << c.name;

    // One byte less than the header: the name reads as empty and a rename is refused. At exactly
    // 300 bytes the header is whole but nothing follows it, so the payload is empty.
    juce::MemoryBlock shortEntry (299, true);
    EXPECT_EQ (libraryEntryName (shortEntry), "");
    EXPECT_FALSE (renameLibraryEntry (shortEntry, "x"));
    EXPECT_TRUE (libraryEntryPayload (juce::MemoryBlock (300, true)).isEmpty());
}

namespace
{
struct ReaderCase
{
    const char* name;
    juce::MemoryBlock image;
    bool accepted;
    std::vector<size_t> entrySizes; // when accepted
    // Compared as the start of the message, so a case whose exact numbers depend on random bytes
    // can give just the opening words.
    const char* problem = "";       // when refused
};

juce::MemoryBlock concat (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock all;
    for (const auto& p : parts)
        all.append (p.getData(), p.getSize());
    return all;
}
} // namespace

TEST (LibraryFile, ReaderTableRefusesImagesWhoseCountOrLengthsCannotFitTheirBytes)
{
    const auto entry = makeLibraryEntry ("One", arrangementImage (0));
    const auto whole = concat ({ numberField (1), numberField (629), entry });
    // The fixed seed makes the same junk on every run, so a failure can be repeated. The noise
    // files further down draw on from the same generator, so an extra draw before them changes
    // their contents.
    juce::Random random (5000);
    juce::MemoryBlock junk (5000);
    for (size_t i = 0; i < junk.getSize(); ++i)
        junk[i] = (char) random.nextInt (256);
    // Junk that starts as a library would: a count of 300 and a first length of 16.
    auto junkWithCount = concat ({ numberField (300), numberField (16), junk });

    // The count is weighed against the size before any entry is read: 65 length fields of ten
    // bytes would need 650 bytes, one more than the 649 present. A count above the entries present
    // passes only if the image ends right behind an entry; three stray bytes there are a cut
    // length field. The byte 0xf8 in fifth place is -8 x 268435456 = -2147483648.
    const ReaderCase cases[] = {
        { "11 bytes",
          juce::MemoryBlock (whole.getData(), 11),
          false,
          {},
          "it is too short to be an arrangement library (11 bytes)" },
        { "count 0", concat ({ numberField (0), numberField (629), entry }), false, {}, "it holds no arrangements" },
        { "count -1",
          concat ({ bytes ({ 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0 }), numberField (629), entry }),
          false,
          {},
          "it is not an arrangement library (its entry count reads -1)" },
        { "one whole entry", whole, true, { 629 } },
        // The format's empty entries: the count holds them, no bytes follow the last entry.
        { "count 3 with one entry", concat ({ numberField (3), numberField (629), entry }), true, { 629, 0, 0 } },
        { "a length past the end",
          concat ({ numberField (1), numberField (1000), entry }),
          false,
          {},
          "it is damaged: entry 1 claims 1000 bytes where 629 are left" },
        { "a length of 2^31 - 1",
          concat ({ numberField (1), numberField (2147483647), entry }),
          false,
          {},
          "it is damaged: entry 1 claims 2147483647 bytes where 629 are left" },
        { "a negative length",
          concat ({ numberField (1), bytes ({ 0, 0, 0, 0, 0xf8, 0, 0, 0, 0, 0 }), entry }),
          false,
          {},
          "it is damaged: entry 1's length reads -2147483648" },
        { "a length of 0",
          concat ({ numberField (1), numberField (0), entry }),
          false,
          {},
          "it is damaged: entry 1's length reads 0" },
        { "a cut length field",
          concat ({ numberField (2), numberField (629), entry, bytes ({ 117, 4, 0 }) }),
          false,
          {},
          "it is damaged: the length of entry 2 is cut short" },
        { "bytes after the last entry",
          concat ({ whole, bytes ({ 1, 2, 3 }) }),
          false,
          {},
          "it is damaged: 3 bytes follow its last entry" },
        { "a count of 2^31 - 1 in a small file",
          concat ({ numberField (2147483647), numberField (5), bytes ({ 1 }) }),
          false,
          {},
          "it is not an arrangement library (its entry count 2147483647 cannot fit in its 21 bytes)" },
        { "a count one past what the bytes hold",
          concat ({ numberField (65), numberField (629), entry }),
          false,
          {},
          "it is not an arrangement library (its entry count 65 cannot fit in its 649 bytes)" },
        { "300 entries of junk", junkWithCount, false, {}, "it is damaged: entry" },
    };

    for (const auto& c : cases)
    {
        // The list starts with an entry of its own, so the test sees both outcomes: a refusal must
        // leave it alone, and an accepted image must replace it rather than add to it.
        Entries entries { juce::MemoryBlock ("before", 6) };
        juce::String problem;
        const bool accepted = parseLibraryImage (c.image.getData(), c.image.getSize(), entries, &problem);
        EXPECT_EQ (accepted, c.accepted) << c.name;
        if (! c.accepted)
        {
            ASSERT_EQ (entries.size(), 1u) << c.name << ": a refused image leaves the entries as they were";
            EXPECT_TRUE (problem.startsWith (c.problem)) << c.name << ": " << problem;
            continue;
        }
        EXPECT_TRUE (problem.isEmpty()) << c.name;
        ASSERT_EQ (entries.size(), c.entrySizes.size()) << c.name;
        for (size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ (entries[i].getSize(), c.entrySizes[i]) << c.name << ", entry " << i;
    }

    // Random bytes are no library, whatever they hold: a thousand files of 5,000 bytes.
    for (int round = 0; round < 1000; ++round)
    {
        juce::MemoryBlock noise (5000);
        for (size_t i = 0; i < noise.getSize(); ++i)
            noise[i] = (char) random.nextInt (256);
        Entries entries;
        juce::String problem;
        // The round number is printed on failure, which with the fixed seed is enough to find the
        // file that was wrongly accepted.
        EXPECT_FALSE (parseLibraryImage (noise.getData(), noise.getSize(), entries, &problem)) << round;
        EXPECT_TRUE (problem.isNotEmpty());
    }
}

TEST (LibraryFile, AHugeClaimedCountIsRefusedAndCostsNothing)
{
    // 2^31 entries of 2^31 bytes each, claimed by 30 bytes.
    const auto image = concat ({ numberField (2147483647), numberField (2147483647), numberField (2147483647) });
    Entries entries;
    // The count has to be refused before memory is set aside for it; reserving first would ask for
    // more than two billion entries on the word of 30 bytes.
    EXPECT_FALSE (parseLibraryImage (image.getData(), image.getSize(), entries));
    EXPECT_TRUE (entries.empty());
}

TEST (LibraryFile, ChannelProgramsOfAPayloadNeedTheWholeImage)
{
    const auto image = arrangementImage (1); // "Hip Hop"
    EXPECT_EQ (payloadChannelPrograms (image)[0], 54);
    EXPECT_EQ (payloadChannelPrograms (image)[12], 31);

    const std::array<int, 16> zeros {};
    // 328 of the 329 bytes still hold the tag and the greater part of the record, yet the result
    // is sixteen zeros and not a partly filled list.
    EXPECT_EQ (payloadChannelPrograms (juce::MemoryBlock (image.getData(), 328)), zeros) << "one byte short";
    auto untagged = image;
    // Spoils the tag and leaves the length at 329, so this case fails on the tag check alone.
    static_cast<char*> (untagged.getData())[0] = 'X';
    EXPECT_EQ (payloadChannelPrograms (untagged), zeros) << "no tag";
    EXPECT_EQ (payloadChannelPrograms ({}), zeros) << "empty";
}

// ---- bank and program files ------------------------------------------------------------

TEST (BankFile, HeaderAndChunkAreTheOpaqueVst2Bank)
{
    const auto image = defaultBankImage();
    const auto file = buildBankFile (image);
    // A header of 160 bytes and the 19227-byte image. The image in turn is 64 records of 300
    // bytes, 19200, behind 27 bytes that begin with the 17-character tag.
    ASSERT_EQ (file.getSize(), 19387u);
    EXPECT_EQ (textAt (file, 0, 4), "CcnK");
    // The size field leaves out the four bytes before it and its own four: 19387 - 8 = 19379. The
    // chunk length at 156 counts the image alone.
    EXPECT_EQ (u32At (file, 4), 19379);
    EXPECT_EQ (textAt (file, 8, 4), "FBCh");
    EXPECT_EQ (u32At (file, 12), 1);
    EXPECT_EQ (textAt (file, 16, 4), "T481");
    EXPECT_EQ (u32At (file, 20), 0x00010000);
    EXPECT_EQ (u32At (file, 24), 64);
    for (size_t i = 28; i < 156; ++i)
        ASSERT_EQ (*at (file, i), 0) << "reserved byte " << i;
    EXPECT_EQ (u32At (file, 156), 19227);
    EXPECT_EQ (juce::MemoryBlock (at (file, 160), 19227), image);
    EXPECT_EQ (textAt (file, 160, 17), "T4816_Plugin_Bank");
}

TEST (BankFile, SavedBankLoadsIntoASecondBankRecordForRecord)
{
    PlugBank first;
    first.buildDefaultBank();
    first.renameArrangement (10, "Moved Slot");
    auto record = first.getRecord (0);
    // Byte 250 lies well behind the 24-byte name, so the copy put into slot 63 differs in its data
    // and not just its name. A loader that restored names only, or stopped before the last slot,
    // would be caught.
    static_cast<juce::uint8*> (record.getData())[250] = 0x5a;
    first.setRecord (63, record);
    juce::MemoryBlock image;
    first.appendBankImage (image);

    juce::MemoryBlock found;
    ASSERT_TRUE (findBankImage (buildBankFile (image), found));
    PlugBank second;
    // The second bank starts from the defaults, so slots 10 and 63 differ from the first bank
    // until the load has really replaced them.
    second.buildDefaultBank();
    ASSERT_TRUE (second.loadBankImage (found.getData(), (int) found.getSize()));
    for (int i = 0; i < PlugBank::numRecords; ++i)
        EXPECT_EQ (second.getRecord (i), first.getRecord (i)) << "record " << i;
}

TEST (BankFile, ReaderNeedsTheTagInTheWindowAndTheWholeImage)
{
    const auto image = defaultBankImage();
    // Puts the given number of zero bytes in front of the image. The second argument is how many
    // image bytes to keep, tag included, with 0 meaning all of them: 17 leaves the tag and nothing
    // else.
    auto withTagAt = [&] (size_t position, size_t cutAfterTag = 0)
    {
        juce::MemoryBlock file (position, true);
        file.append (image.getData(), cutAfterTag > 0 ? cutAfterTag : image.getSize());
        return file;
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock file;
        bool found;
    };
    // The tag may start at positions 0 to 199, which covers a bare image and a bank file, where it
    // stands at 160. Finding it is not enough: all 19227 bytes must follow, and one fewer is
    // refused.
    const Case cases[] = {
        { "bare image, tag at 0", withTagAt (0), true },
        { "bank file, tag at 160", buildBankFile (image), true },
        { "tag at 199", withTagAt (199), true },
        { "tag at 200", withTagAt (200), false },
        { "cut right after the tag", withTagAt (160, 17), false },
        { "one byte short of the image", withTagAt (160, 19226), false },
        { "no tag", juce::MemoryBlock (20000, true), false },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock found;
        ASSERT_EQ (findBankImage (c.file, found), c.found) << c.name;
        if (c.found)
            EXPECT_EQ (found, image) << c.name;
    }
}

TEST (ProgramFile, HeaderNameFieldAndRecordAreTheOpaqueVst2Program)
{
    const auto record = PlugBank::defaultRecord (0);
    const auto file = buildProgramFile (record);
    // 60 bytes of header and the 329-byte image. As in the bank file, the size field at 4 leaves
    // out the first eight bytes: 389 - 8 = 381.
    ASSERT_EQ (file.getSize(), 389u);
    EXPECT_EQ (textAt (file, 0, 4), "CcnK");
    EXPECT_EQ (u32At (file, 4), 381);
    EXPECT_EQ (textAt (file, 8, 4), "FPCh");
    EXPECT_EQ (u32At (file, 12), 1);
    EXPECT_EQ (textAt (file, 16, 4), "T481");
    EXPECT_EQ (u32At (file, 20), 0x00010000);
    EXPECT_EQ (u32At (file, 24), 2314);
    EXPECT_EQ (textAt (file, 28, 24), juce::String::repeatedString ("-", 24)) << "whatever the arrangement's name";
    // The name field is 28 bytes long, from 28 to 55: 24 dashes and then these four zeros, which
    // end the text.
    EXPECT_EQ (u32At (file, 52), 0);
    EXPECT_EQ (u32At (file, 56), 329);
    EXPECT_EQ (textAt (file, 60, 19), "T4816PluginSettings");
    EXPECT_EQ (textAt (file, 79, 10), "Version100");
    // The record begins after the 60-byte header and 29 characters of tag and version, and runs to
    // the end of the file. It is unchanged, so the arrangement's real name survives here although
    // the header shows dashes.
    EXPECT_EQ (juce::MemoryBlock (at (file, 89), 300), record);
}

TEST (ProgramFile, ReaderNeedsThreeHundredBytesTheTagAndTheWholeRecord)
{
    const auto record = PlugBank::defaultRecord (2);
    const auto file = buildProgramFile (record);
    // Copies from offset 60 of the program file, where the image starts. The length must not
    // exceed 329, the bytes left there, because the copy is unchecked.
    auto imageAt = [&] (size_t position, size_t length)
    {
        juce::MemoryBlock data (position, true);
        data.append (at (file, 60), length);
        return data;
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock file;
        bool found;
    };
    // The tag may start at 0 to 299. At 290 with 100 image bytes the file is long enough and the
    // tag is found, but only 71 of the record's 300 bytes follow it, so it is refused.
    const Case cases[] = {
        { "program file", file, true },
        { "bare arrangement image", imageAt (0, 329), true },
        { "under 300 bytes", imageAt (0, 299), false },
        { "no tag", juce::MemoryBlock (400, true), false },
        { "tag at 290, the record cut", imageAt (290, 100), false },
        { "tag at 299 with the whole record", imageAt (299, 329), true },
        { "tag at 300", imageAt (300, 329), false },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock found;
        ASSERT_EQ (findProgramRecord (c.file, found), c.found) << c.name;
        if (c.found)
            EXPECT_EQ (found, record) << c.name;
    }
}

// ---- file names --------------------------------------------------------------------------

TEST (SaveNames, ExtensionRuleAndLegalNames)
{
    // Serves just to build full paths; the test creates no file in it.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    struct ExtensionCase
    {
        const char* typed;
        const char* saved;
    };
    // A dot with three characters behind it is kept as an extension, even one other than the
    // default. A dot with one character or none counts as part of the name, so "x." becomes
    // "x..fxb" with both dots.
    const ExtensionCase extensionCases[] = {
        { "x", "x.fxb" }, { "x.fxb", "x.fxb" }, { "x.a", "x.a.fxb" }, { "x.abc", "x.abc" }, { "x.", "x..fxb" },
    };
    for (const auto& c : extensionCases)
        EXPECT_EQ (withDefaultExtension (folder.getChildFile (c.typed), ".fxb").getFileName(), c.saved) << c.typed;

    struct NameCase
    {
        const char* arrangement;
        const char* fileName;
    };
    // Characters a file name cannot hold are dropped, not replaced: "Live: 2024?" keeps its space
    // and loses the colon and question mark. Outer spaces, leading and trailing dots and control
    // characters go too, and a name with nothing left becomes "Untitled", so a save has a name to
    // use.
    const NameCase nameCases[] = {
        { "EDM", "EDM" },         { "  Hip Hop  ", "Hip Hop" }, { "..", "Untitled" },           { "a/b\\c", "abc" },
        { "../x", "x" },          { "", "Untitled" },           { "Live: 2024?", "Live 2024" }, { "ok.", "ok" },
        { "\x01tab\x7f", "tab" },
    };
    for (const auto& c : nameCases)
        EXPECT_EQ (legalFileName (c.arrangement), c.fileName) << c.arrangement;
}
