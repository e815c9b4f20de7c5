// The two state images the host saves and restores (the whole arrangement bank, and the
// current arrangement), the default bank of a first start, and what malformed images from a
// host or a file may and may not do.

#include "engine/ToviraAudioProcessor.h"
#include "files/DataFolder.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;

// Returns a copy of the decoded bytes, so the block may go out of scope here.
Bytes fromHex (const char* hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return { static_cast<const juce::uint8*> (block.getData()),
             static_cast<const juce::uint8*> (block.getData()) + block.getSize() };
}

// The terminating zero is left out, so text can be joined directly to the bytes that follow it in
// an image.
Bytes ascii (const char* text)
{
    return { text, text + std::strlen (text) };
}

Bytes toBytes (const juce::MemoryBlock& block)
{
    return { static_cast<const juce::uint8*> (block.getData()),
             static_cast<const juce::uint8*> (block.getData()) + block.getSize() };
}

/** The default bank's records as the instrument's factory set-up fixes them. */
Bytes expectedDefaultRecord (int index)
{
    // Starting from zeros means that the code below sets only the bytes that differ from zero.
    Bytes record (300, 0);
    if (index >= 3)
    {
        // 24 hyphens, program 1 on 16 channels, multi 0, mode 0, AUX 1 zero, AUX 2 0x7F00 with
        // modulation 0x40.
        const auto head = fromHex ("2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d"
                                   "00010001000100010001000100010001000100010001000100010001000100010000"
                                   "00000000007f000040");
        // The head is 67 bytes long (24 of name, 32 of programs, 11 of the rest), so it ends
        // before offset 69, where the values common to all records begin.
        std::copy (head.begin(), head.end(), record.begin());
    }
    else
    {
        const char* names[] = { "EDM                     ", "Hip Hop                 ", "Rock                    " };
        const int programs[3][16] = { { 42, 542, 631, 600, 521, 1373, 508, 507, 1267, 937, 1501, 1502, 1503, 1469, 1228,
                                        1346 },
                                      { 54, 878, 631, 628, 523, 306, 676, 840, 571, 894, 883, 930, 31, 126, 294, 993 },
                                      { 14, 59, 867, 841, 845, 161, 681, 112, 53, 884, 883, 952, 966, 429, 277, 606 } };
        // Each name is padded to exactly 24 characters. The copy takes no terminator, which would
        // otherwise land on the first program number.
        std::memcpy (record.data(), names[index], 24);
        for (int ch = 0; ch < 16; ++ch)
        {
            // Program numbers are stored high byte first: 542 is 0x021E, so channel 1 of "Hip
            // Hop"'s predecessor "EDM" has 2 at offset 26 and 30 at offset 27.
            record[(size_t) (24 + 2 * ch)] = (juce::uint8) (programs[index][ch] >> 8);
            record[(size_t) (25 + 2 * ch)] = (juce::uint8) (programs[index][ch] & 0xff);
        }
        record[57] = 1; // multi 1
        record[58] = 1; // mode 1
    }
    // These bytes are the same in all 64 records, named or not. None of the offsets overlaps what
    // either branch above has written.
    for (auto [offset, value] : { std::pair { 69, 0x40 },
                                  { 78, 0x6F },
                                  { 79, 0x22 },
                                  { 80, 0x65 },
                                  { 82, 0x1F },
                                  { 84, 0x14 },
                                  { 191, 0x7F },
                                  { 194, 0x40 },
                                  { 207, 0x02 },
                                  { 210, 0x2D },
                                  { 212, 0x31 } })
        record[(size_t) offset] = (juce::uint8) value;
    return record;
}

Bytes expectedDefaultImage()
{
    // The tag has 17 characters and the version 10, so records begin at byte 27 and record i at 27
    // + 300 * i. The whole image is 27 + 64 * 300 = 19227 bytes.
    auto image = ascii ("T4816_Plugin_BankVersion100");
    for (int i = 0; i < 64; ++i)
    {
        const auto r = expectedDefaultRecord (i);
        image.insert (image.end(), r.begin(), r.end());
    }
    return image;
}

/** Where two byte lists part, for a readable failure. */
std::string difference (const Bytes& a, const Bytes& b)
{
    // Unequal sizes return here, so the loop may index both lists by the length of the first.
    if (a.size() != b.size())
        return "sizes " + std::to_string (a.size()) + " and " + std::to_string (b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "first difference at byte " + std::to_string (i) + ": " + std::to_string (a[i]) + " against " +
                   std::to_string (b[i]);
    return "equal";
}

// On failure the arguments are evaluated a second time for the message, so a stateOf() call given
// here takes a second image then.
#define EXPECT_BYTES_EQ(a, b) EXPECT_TRUE ((a) == (b)) << difference ((a), (b))

/** The bank image at the head of the host's state (the session that follows it has its own tests). */
Bytes stateOf (ToviraAudioProcessor& p)
{
    juce::MemoryBlock image;
    p.getStateInformation (image);
    auto bytes = toBytes (image);
    // A longer state is cut, but a shorter one is not padded, so a truncated bank still shows up
    // as a size difference.
    if (bytes.size() > 19227u)
        bytes.resize (19227u);
    return bytes;
}

/** A bank image whose record i is filled with the byte i + fill. */
Bytes patternedBankImage (int fill, const char* version = "Version100")
{
    // The version must have 10 characters, or the records no longer start at byte 27. With fill 1
    // the records hold 1 to 64 and with fill 100 they hold 100 to 163, so a byte tells both its
    // image and its record.
    auto image = ascii ("T4816_Plugin_Bank");
    const auto v = ascii (version);
    image.insert (image.end(), v.begin(), v.end());
    for (int i = 0; i < 64; ++i)
        image.insert (image.end(), 300, (juce::uint8) (i + fill));
    return image;
}

std::vector<int32_t> engineEventsOf (ToviraAudioProcessor& p)
{
    const auto events = p.engine.pendingEngineEvents();
    return { events.begin(), events.end() };
}

bool arrangementSent (ToviraAudioProcessor& p)
{
    // Looks through what is pending at the moment, so an event left from an earlier step counts
    // too. A test that wants one step's event must empty the queue first.
    for (auto w : engineEventsOf (p))
        if (EngineEvent::code (w) == EngineEventCode::ArrangementSent)
            return true;
    return false;
}
} // namespace

class StateImage : public ::testing::Test
{
protected:
    // As a fixture member it outlives every processor local to a test body, so files written by
    // their destructors still land in this home.
    TempHome home;
};

TEST_F (StateImage, FirstStartGivesTheDefaultBankByteForByte)
{
    ToviraAudioProcessor processor;
    const auto image = stateOf (processor);
    ASSERT_EQ (image.size(), 19227u);
    EXPECT_BYTES_EQ (image, expectedDefaultImage());

    // Names keep their padding: 3 letters and 21 spaces make the 24 characters of the field.
    EXPECT_EQ (processor.getProgramName (0), "EDM" + juce::String::repeatedString (" ", 21));
    EXPECT_EQ (processor.getProgramName (1), "Hip Hop" + juce::String::repeatedString (" ", 17));
    EXPECT_EQ (processor.getProgramName (2), "Rock" + juce::String::repeatedString (" ", 20));
    for (int i = 3; i < 64; ++i)
        EXPECT_EQ (processor.getProgramName (i), "------------------------");
    EXPECT_EQ (processor.getNumPrograms(), 64);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (arrangementSent (processor)); // nothing goes to the instrument yet
}

TEST_F (StateImage, BankImageRoundTripsAndSurvivesTheBankFile)
{
    const auto patterned = patternedBankImage (1);
    {
        ToviraAudioProcessor processor;
        processor.setStateInformation (patterned.data(), (int) patterned.size());
        EXPECT_EQ (stateOf (processor), patterned);
        // An image the processor gave out itself is fed back and must change nothing.
        const auto again = stateOf (processor);
        processor.setStateInformation (again.data(), (int) again.size());
        EXPECT_EQ (stateOf (processor), patterned);
    }

    // The destructor left the bank file and the last arrangement behind.
    const auto folder = home.dataFolder();
    EXPECT_EQ (folder.getChildFile ("preset bank.t4816arrbank").getSize(), 19227);
    // The 329 bytes are a 19-character tag, 10 characters of version and one record of 300.
    EXPECT_EQ (folder.getChildFile ("preset.t4816arr").getSize(), 329);

    // No state is set on this instance, so the patterned bank can only have come from the file.
    ToviraAudioProcessor next;
    EXPECT_EQ (stateOf (next), patterned);
}

TEST_F (StateImage, MalformedBankImagesStayInsideTheBank)
{
    const auto base = patternedBankImage (1);
    const auto other = patternedBankImage (100, "VersionXYZ");

    const auto prefix = [&] (size_t n) { return Bytes (other.begin(), other.begin() + (std::ptrdiff_t) n); };
    auto longer = other;
    // 0xEE occurs in neither bank's records, so a surplus byte that got into the bank would be
    // seen in the comparison.
    longer.insert (longer.end(), 5000, 0xEE);
    auto wrongTag = other;
    wrongTag[3] = 'X';

    // Expected bank: base with the first n record bytes of other.
    const auto baseWith = [&] (size_t n)
    {
        // Bytes beyond the first n keep base's values: a short image replaces what it covers and
        // clears nothing. With n = 150, half of record 0 becomes 100 and the other half stays 1.
        auto expected = base;
        std::copy (other.begin() + 27, other.begin() + 27 + (std::ptrdiff_t) n, expected.begin() + 27);
        return expected;
    };

    struct Case
    {
        const char* name;
        Bytes image;
        Bytes expected;
    };
    // A prefix of n bytes carries n - 27 record bytes, so 19226 gives 19199. Up to 27 there are
    // none, and the bank stays as it was.
    const Case cases[] = {
        { "wrong tag", wrongTag, base },
        { "shorter than the tag", prefix (9), base },
        { "tag only", prefix (17), base },
        { "header only", prefix (27), base },
        { "one byte of records", prefix (28), baseWith (1) },
        { "half a record", prefix (27 + 150), baseWith (150) },
        { "one record", prefix (27 + 300), baseWith (300) },
        { "all but the last byte", prefix (19226), baseWith (19199) },
        { "whole, other version text", other, other },
        { "longer than the bank", longer, other },
    };

    ToviraAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One processor serves all the cases, so the bank is put back to base before each;
        // otherwise a case would start from what the last one left.
        processor.setStateInformation (base.data(), (int) base.size());
        processor.setStateInformation (c.image.data(), (int) c.image.size());
        auto expected = c.expected;
        // The version text of an incoming image is accepted whatever it says but not kept: bytes
        // 17 to 26 of an image given out read Version100.
        std::memcpy (expected.data() + 17, "Version100", 10);
        EXPECT_BYTES_EQ (stateOf (processor), expected);
        // 64 records of 300 bytes. Neither a short image nor one with 5000 surplus bytes may
        // resize the bank, since records are found by their offset.
        EXPECT_EQ (processor.engine.plugBank.bank.getSize(), 19200u);
    }

    // No data at all, or a negative size.
    processor.setStateInformation (base.data(), (int) base.size());
    // Three calls in a row without a reset between them: if one of them changed the bank, the
    // comparison after the last would show it.
    processor.setStateInformation (nullptr, 19227);
    processor.setStateInformation (other.data(), 0);
    processor.setStateInformation (other.data(), -5);
    EXPECT_EQ (stateOf (processor), base);
}

TEST_F (StateImage, DamagedBankFileStillGivesSixtyFourRecords)
{
    const auto bankFile = home.dataFolder().getChildFile ("preset bank.t4816arrbank");
    // Fill 7 makes record 0 all sevens, which differs from the default "EDM" record. Cut to 327
    // bytes, the file holds the header and that record alone.
    auto oneRecord = patternedBankImage (7);
    oneRecord.resize (27 + 300);
    auto wrongTag = patternedBankImage (7);
    wrongTag[0] = 'Q';

    struct Case
    {
        const char* name;
        Bytes file;
        bool folderInstead;
        Bytes expected;
    };
    auto defaults = expectedDefaultImage();
    auto firstReplaced = defaults;
    // Only record 0 comes from the short file; records 1 to 63 are expected to be the defaults.
    std::fill (firstReplaced.begin() + 27, firstReplaced.begin() + 27 + 300, (juce::uint8) 7);
    const Case cases[] = {
        { "a file of one record", oneRecord, false, firstReplaced },
        { "a file with the wrong tag", wrongTag, false, defaults },
        { "an empty file", {}, false, defaults },
        { "a folder in the file's place", {}, true, defaults },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A processor leaves a bank file behind when it is destroyed, and one case puts a folder
        // at this path. Both have to go before the next case sets up its own.
        bankFile.deleteRecursively();
        if (c.folderInstead)
            bankFile.createDirectory();
        else
        {
            bankFile.getParentDirectory().createDirectory();
            bankFile.replaceWithData (c.file.data(), c.file.size());
        }
        {
            ToviraAudioProcessor processor;
            EXPECT_BYTES_EQ (stateOf (processor), c.expected);
            // The last record has a full name even when the file held one record or none.
            EXPECT_EQ (processor.getProgramName (63).length(), 24);
        }
    }
}

TEST_F (StateImage, ArrangementImagesApplyWhenWholeAndAreIgnoredOtherwise)
{
    // A record with every field set: programs 100 + channel, multi 300, mode 2, AUX values.
    Bytes record (300, 0);
    std::memcpy (record.data(), "Studio Set              ", 24);
    // The numbers run from 100 to 115 and fit in the low byte, so the high byte at 24 + 2 * ch
    // stays zero.
    for (int ch = 0; ch < 16; ++ch)
        record[(size_t) (25 + 2 * ch)] = (juce::uint8) (100 + ch);
    // 0x012C is 300, high byte first like the program numbers.
    record[56] = 0x01;
    record[57] = 0x2C;
    record[58] = 2;
    record[59] = 0x12;
    record[60] = 0x34;
    record[62] = 200;
    // The last byte of the record belongs to none of the values checked below. It shows that the
    // record is kept to its end, not just the part that is turned into parameters.
    record[299] = 0x5A;
    auto image = ascii ("T4816PluginSettingsVersion100");
    image.insert (image.end(), record.begin(), record.end());

    auto otherVersion = image;
    // The tag ends at byte 19. Ten characters replace ten, so the record stays in its place at
    // byte 29.
    std::memcpy (otherVersion.data() + 19, "v2.0.0.0.0", 10);
    auto longer = image;
    longer.insert (longer.end(), 40, 0xEE);
    auto wrongTag = image;
    // Only the case of one letter differs, so this also shows that the tag is compared
    // case-sensitively.
    wrongTag[5] = 'p';
    // A bank image applies as far as it reaches, but an arrangement image one byte short is
    // refused whole, so no arrangement is ever half applied.
    const Bytes shortImage (image.begin(), image.end() - 1);
    const Bytes tagOnly (image.begin(), image.begin() + 19);

    struct Case
    {
        const char* name;
        Bytes image;
        bool applied;
    };
    const Case cases[] = {
        { "whole", image, true },         { "other version text", otherVersion, true }, { "longer", longer, true },
        { "wrong tag", wrongTag, false }, { "one byte short", shortImage, false },      { "tag only", tagOnly, false },
        { "empty", {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToviraAudioProcessor processor;
        // Arrangement 2 has program 14 on channel 0, the image has 100, so that one value tells
        // whether the image was applied.
        processor.setCurrentProgram (2);
        // Selecting an arrangement can leave events of its own. They are removed here so that the
        // check below sees just those of the image.
        processor.engine.takeEngineEvents();
        // An empty vector's data() need not be null, so the empty case passes null explicitly.
        processor.setCurrentProgramStateInformation (c.image.empty() ? nullptr : c.image.data(), (int) c.image.size());

        auto& values = processor.engine.paramValue;
        EXPECT_EQ (processor.getCurrentProgram(), 2);
        EXPECT_EQ (arrangementSent (processor), c.applied);
        if (c.applied)
        {
            for (int ch = 0; ch < 16; ++ch)
                EXPECT_EQ (values[AutomationParamTable::programRow (ch)], 100 + ch);
            EXPECT_EQ (values[AutomationParamTable::RowRfuMulti], 300);
            EXPECT_EQ (values[AutomationParamTable::RowPlayingMode], 2);
            EXPECT_EQ (values[AutomationParamTable::RowAux1Override], 0x1234);
            EXPECT_EQ (values[AutomationParamTable::RowAux1OverrideMod], 200);
            EXPECT_EQ (toBytes (processor.engine.plugBank.current), record);
            // The bank itself is not touched.
            EXPECT_EQ (toBytes (processor.engine.plugBank.getRecord (2)), expectedDefaultRecord (2));
        }
        else
        {
            EXPECT_EQ (values[AutomationParamTable::programRow (0)], 14); // still "Rock"
        }
    }
}

TEST_F (StateImage, CurrentProgramImageCarriesTheCurrentState)
{
    ToviraAudioProcessor processor;
    processor.setCurrentProgram (1); // "Hip Hop"
    // Changes the live value alone. The image has to be built from the parameters, since the
    // stored record still holds 306 for this channel.
    processor.engine.paramValue.set (AutomationParamTable::programRow (5), 4321);

    juce::MemoryBlock image;
    processor.getCurrentProgramStateInformation (image);
    const auto bytes = toBytes (image);
    ASSERT_EQ (bytes.size(), 329u);
    EXPECT_EQ (Bytes (bytes.begin(), bytes.begin() + 29), ascii ("T4816PluginSettingsVersion100"));
    auto expected = expectedDefaultRecord (1);
    // Channel 5 sits at 24 + 2 * 5 = 34. 4321 is 0x10E1, so the bytes are 0x10 and 0xE1.
    expected[24 + 10] = 4321 >> 8;
    expected[25 + 10] = 4321 & 0xff;
    EXPECT_EQ (Bytes (bytes.begin() + 29, bytes.end()), expected);
}

// Hosts save state from their own threads while the editor changes the bank on the message
// thread: every image handed out is one whole bank, never a mix of two.
TEST_F (StateImage, ImagesAreNeverTorn)
{
    ToviraAudioProcessor processor;
    // Records here hold 0x10 to 0x4F and those of the second bank 0xA5 throughout, so an image
    // that mixes the two equals neither.
    const auto first = patternedBankImage (0x10, "Version100");
    auto second = first;
    std::fill (second.begin() + 27, second.end(), (juce::uint8) 0xA5);

    // Set before the writer starts, because the reader would count the default bank as torn.
    processor.setStateInformation (first.data(), (int) first.size());
    std::atomic<bool> done { false };
    std::thread writer (
        [&]
        {
            for (int n = 0; n < 2000; ++n)
            {
                const auto& image = (n % 2 == 0) ? first : second;
                processor.setStateInformation (image.data(), (int) image.size());
                // The rename is a call of its own after the bank is set, so a reader may rightly
                // see either bank with the name not yet changed.
                processor.changeProgramName (7, n % 2 == 0 ? "AAAAAAAAAAAAAAAAAAAAAAAA" : "BBBBBBBBBBBBBBBBBBBBBBBB");
            }
            done = true;
        });

    // Record 7's name is renamed in between; the rest of an image is one of the two banks.
    const auto withoutName = [] (Bytes b)
    {
        // Record 7 starts at 27 + 2100 = 2127. Its 24 name bytes are zeroed in the image and in
        // both patterns alike, so they drop out of the comparison.
        std::fill (b.begin() + 27 + 7 * 300, b.begin() + 27 + 7 * 300 + 24, (juce::uint8) 0);
        return b;
    };
    const auto firstBody = withoutName (first), secondBody = withoutName (second);
    int torn = 0, images = 0;
    while (! done)
    {
        const auto image = withoutName (stateOf (processor));
        ++images;
        if (image != firstBody && image != secondBody)
        {
            ++torn;
            // This failure does not leave the test. A return from here would destroy the writer
            // thread before it is joined, which ends the process.
            ADD_FAILURE() << "image: " << difference (image, firstBody) << " / " << difference (image, secondBody);
        }
        const auto name = processor.getProgramName (7);
        // Whether it comes from a bank's fill or from a rename, the name is one character repeated
        // 24 times. A second character in it means that it was read halfway through a change.
        if (name.length() != 24 || ! name.containsOnly (name.substring (0, 1)))
        {
            ++torn;
            ADD_FAILURE() << "name: " << name;
        }
    }
    // The writer uses locals of this test by reference, so it must have finished before they go.
    writer.join();
    EXPECT_EQ (torn, 0) << "of " << images << " images";
}
