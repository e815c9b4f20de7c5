#include "engine/MidiCntrState.h"
#include "objects/SysexPacking.h"
#include "support/EngineQueueHelpers.h"
#include "support/HeadlessEngine.h"
#include "support/MakerMessages.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

juce::Array<juce::uint8> asArray (const Bytes& b)
{
    return juce::Array<juce::uint8> (b.data(), (int) b.size());
}

using MakerMessages::editData;

juce::MemoryBlock counting (size_t size, int first = 1)
{
    juce::MemoryBlock b (size);
    for (size_t i = 0; i < size; ++i)
        b[i] = (char) ((first + (int) i) & 0x7F);
    return b;
}

/** Counts the change messages of one broadcaster. */
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : source (b) { source.addChangeListener (this); }
    ~ChangeCounter() override { source.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int settle()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return count;
    }
    juce::ChangeBroadcaster& source;
    int count = 0;
};

class SysexDispatch : public ::testing::Test
{
protected:
    void SetUp() override { clearQueues(); }

    void parse (const Bytes& m) { engine->parseSysexMessage (asArray (m)); }

    void clearQueues() { clearEngineQueues (*engine); }

    int onlineEvents()
    {
        const juce::ScopedLock sl (engine->lock);
        int n = 0;
        for (auto e : engine->pendingEngineEvents())
            n += e == EngineEvent::make (EngineEventCode::InstrumentOnline, 0, 0) ? 1 : 0;
        return n;
    }

    std::vector<std::pair<int, int>> hostPairs() { return engine->pendingHostParameterPairs(); }
    /** The reports of the channels' Program Bank and Program No. rows (a selected program
        also reports the mixer and controller rows it changes). */
    std::vector<std::pair<int, int>> programReports()
    {
        std::vector<std::pair<int, int>> out;
        for (auto& pair : hostPairs())
            if (pair.first < AutomationParamTable::firstControllerRow &&
                (pair.first % 16 == AutomationParamTable::MixerProgramBank ||
                 pair.first % 16 == AutomationParamTable::MixerProgramNumber))
                out.push_back (pair);
        return out;
    }

    HeadlessEngine headless { false };
    MidiCntrState* const engine = headless.engine.get();
};
} // namespace

TEST_F (SysexDispatch, IdentityReplyNamesTheInstrument)
{
    // Bytes 6 to 9 of a reply F0 7E 00 06 02 07 b6 b7 b8 b9 00 00 00 00 F7.
    struct Case
    {
        const char* name;
        int b6, b7, b8, b9;
        const char* expected;
    } cases[] = {
        { "T4816", 0x46, 0x00, 0x02, 0x00, "VELTMORE T4816" },
        { "QN8", 0x46, 0x00, 0x01, 0x00, "VELTMORE QN8" },
        { "QN8 SE under 46", 0x46, 0x00, 0x03, 0x00, "VELTMORE QN8 SE" },
        { "QN8 SE under 41, without the maker word", 0x41, 0x00, 0x03, 0x00, "QN8 SE" },
        { "MELVO", 0x41, 0x00, 0x01, 0x00, "VELTMORE MELVO" },
        { "MELVO SE", 0x42, 0x00, 0x01, 0x00, "VELTMORE MELVO SE" },
        { "RD5", 0x44, 0x00, 0x03, 0x00, "VELTMORE RD5" },
        { "unknown member of family 46", 0x46, 0x00, 0x07, 0x00, "Connected - Device Unknown" },
        { "unknown member of family 42", 0x42, 0x00, 0x02, 0x00, "Connected - Device Unknown" },
        { "QN6MX", 0x00, 0x40, 0x00, 10, "VELTMORE QN6MX" },
        { "RD2", 0x00, 0x40, 0x00, 11, "VELTMORE RD2" },
        { "QN6R", 0x00, 0x40, 0x00, 15, "VELTMORE QN6R" },
        { "RD3", 0x00, 0x40, 0x00, 16, "VELTMORE RD3" },
        { "ZANTO", 0x00, 0x40, 0x00, 19, "VELTMORE ZANTO" },
        { "QN6", 0x00, 0x40, 0x00, 64, "VELTMORE QN6" },
        { "unknown older model", 0x00, 0x40, 0x00, 20, "Connected - Device Unknown" },
        { "the second rule runs last", 0x46, 0x40, 0x02, 19, "VELTMORE T4816" },
        { "family 43 keeps the name", 0x43, 0x00, 0x01, 0x00, "previous" },
        { "family 45 keeps the name", 0x45, 0x00, 0x01, 0x00, "previous" },
    };
    for (auto& c : cases)
    {
        engine->connectedDeviceName = "previous";
        clearQueues();
        parse ({ 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x07, (juce::uint8) c.b6, (juce::uint8) c.b7, (juce::uint8) c.b8,
                 (juce::uint8) c.b9, 0x00, 0x00, 0x00, 0x00, 0xF7 });
        EXPECT_EQ (engine->deviceNameForDisplay(), c.expected) << c.name;
        EXPECT_EQ (onlineEvents(), 1) << c.name;
    }
}

TEST_F (SysexDispatch, ShortIdentityRepliesReadMissingMembersAsZero)
{
    struct Case
    {
        const char* name;
        Bytes message;
        const char* expected;
        int online;
    } cases[] = {
        { "7 bytes, family 46: member 0",
          { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x07, 0x46 },
          "Connected - Device Unknown",
          1 },
        { "9 bytes, byte 7 0x40: model 0",
          { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x07, 0x00, 0x40, 0xF7 },
          "Connected - Device Unknown",
          1 },
        { "9 bytes, rule 2 names it", { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x07, 0x46, 0x40, 0x02 }, "VELTMORE T4816", 1 },
        { "6 bytes: no rule, still a reply", { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0xF7 }, "previous", 1 },
        // Not replies: an identity request coming back through a loop, a reply shape
        // without its reply byte, a message that is not universal non-real-time.
        { "echoed identity request", { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }, "previous", 0 },
        { "four bytes", { 0xF0, 0x7E, 0x00, 0x06 }, "previous", 0 },
        { "real-time universal", { 0xF0, 0x7F, 0x00, 0x06, 0x02, 0x07, 0x46, 0x00, 0x02, 0xF7 }, "previous", 0 },
        { "three bytes", { 0xF0, 0x7E, 0x00 }, "previous", 0 },
    };
    for (auto& c : cases)
    {
        engine->connectedDeviceName = "previous";
        clearQueues();
        parse (c.message);
        EXPECT_EQ (engine->deviceNameForDisplay(), c.expected) << c.name;
        EXPECT_EQ (onlineEvents(), c.online) << c.name;
    }
}

TEST_F (SysexDispatch, MasterDataFillsItsBlocks)
{
    auto& master = engine->objectSet.master;
    ChangeCounter changes (master);
    struct Case
    {
        int subType, block;
    } cases[] = { { 0, 3 }, { 1, 2 }, { 2, 1 }, { 3, 4 } };
    for (auto& c : cases)
    {
        const auto data = counting (30 + (size_t) c.subType, c.subType);
        parse (editData (0x04, 0, c.subType, 0, 1, data));
        EXPECT_EQ (master.blocks[c.block - 1], data) << c.subType;
        EXPECT_EQ (master.lastBlock, c.block);
    }
    EXPECT_GE (changes.settle(), 1);

    // Rejected forms change nothing.
    const auto before = master.blocks[2];
    const Bytes rejected[] = {
        editData (0x04, 0, 0, 0, 3, counting (40)),                     // operation 3
        editData (0x04, 0x20, 0, 0, 1, counting (40)),                  // slot 0x20
        editData (0x04, 0, 4, 0, 1, counting (40)),                     // sub-type 4
        { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x04, 0, 0, 0, 0, 0, 1, 0xF7 }, // 13 bytes
    };
    for (auto& m : rejected)
        parse (m);
    EXPECT_EQ (master.blocks[2], before);
}

TEST_F (SysexDispatch, ProgramDataFormsByLengthSubTypeAndSlot)
{
    auto& copy = *engine->objectSet.channelPrograms[2];
    ChangeCounter changes (copy);

    // Each accepted form sets its change code and broadcasts from the channel's copy.
    parse (editData (0x02, 2, 6, 0, 1, counting (50)));
    EXPECT_EQ (copy.extraBytes, counting (50));
    EXPECT_EQ (copy.changeCode, ObjProgramEditClass::TrailingBlockArrived);
    EXPECT_EQ (changes.settle(), 1);
    parse (editData (0x02, 2, 2, 0, 1, counting (10), 119));
    EXPECT_EQ (copy.changeCode, ObjProgramEditClass::ShortBlockArrived);
    EXPECT_EQ (changes.settle(), 2);
    parse (editData (0x02, 2, 4, 0, 1, counting (10)));
    EXPECT_EQ (copy.changeCode, ObjProgramEditClass::VptBlockArrived);
    EXPECT_EQ (changes.settle(), 3);

    copy.changeCode = 0;
    const Bytes rejected[] = {
        editData (0x02, 2, 2, 0, 1, counting (10), 118), // wrong length
        editData (0x02, 2, 3, 0, 1, counting (10)),      // sub-type 3
        editData (0x02, 2, 6, 0, 3, counting (10)),      // operation 3
        editData (0x02, 16, 6, 0, 1, counting (10)),     // slot beyond the 16 channels
        editData (0x02, 0x7F, 4, 0, 1, counting (10)),
        editData (0x02, 2, 1, 0, 1, counting (318)), // a layer the copy does not hold
    };
    for (auto& m : rejected)
        parse (m);
    EXPECT_EQ (copy.changeCode, 0);
    EXPECT_EQ (copy.extraBytes, counting (50));
    EXPECT_EQ (changes.settle(), 3);
}

TEST_F (SysexDispatch, SetupDataWritesTheMulti)
{
    auto& multi = engine->objectSet.multi;
    auto& common = multi.common;
    common.commonBytes.setSize (462, true);
    common.formFlag = true;
    ChangeCounter changes (multi);

    // Sub-type 0: the name travels in bytes 12-31, 45 packed bytes follow from byte 32.
    auto named = editData (0x0B, 0, 0, 0, 1, counting (45, 100));
    const char name[] = "Split Strings\0\0\0\0\0\0\0";
    named.insert (named.begin() + 12, name, name + 20);
    ASSERT_EQ (named.size(), 85u);
    parse (named);
    EXPECT_EQ (juce::String ((const char*) common.commonBytes.getData(), 20), "Split Strings       ");
    EXPECT_EQ (juce::MemoryBlock ((const char*) common.commonBytes.getData() + 23, 45), counting (45, 100));
    EXPECT_EQ (multi.changeCode, ObjMultiClass::CommonNameArrived);
    EXPECT_EQ (changes.settle(), 1);

    // Sub-type 1: 394 bytes for the long form, from common byte 68.
    parse (editData (0x0B, 0, 1, 0, 1, counting (394, 7)));
    EXPECT_EQ (juce::MemoryBlock ((const char*) common.commonBytes.getData() + 68, 394), counting (394, 7));
    EXPECT_EQ (multi.changeCode, ObjMultiClass::CommonBodyArrived);
    EXPECT_EQ (changes.settle(), 2);

    multi.changeCode = 0;
    for (int length : { 463, 465 })
    {
        auto m = editData (0x0B, 0, 1, 0, 1, counting (394, 9));
        m.resize ((size_t) length - 1, 0);
        m.push_back (0xF7);
        parse (m);
    }
    EXPECT_EQ (multi.changeCode, 0);
    EXPECT_EQ (common.commonBytes.getSize(), 462u);
    EXPECT_EQ (changes.settle(), 2);
}

TEST_F (SysexDispatch, ZoneDataIsTakenForZonesThatExist)
{
    auto& multi = engine->objectSet.multi;
    auto& common = multi.common;
    common.commonBytes.setSize (462, true);
    common.formFlag = true;
    common.commonBytes[67] = 4; // four zones
    const auto zone = counting (120, 3);

    struct Case
    {
        const char* name;
        int index;
        bool taken;
    } cases[] = {
        { "zone 2", 2, true },
        { "one past the zone count", 5, true },
        { "two past the zone count", 6, false },
    };
    for (auto& c : cases)
    {
        multi.changeCode = -1;
        parse (editData (0x0B, 0, 2, c.index, 1, zone));
        EXPECT_EQ (multi.changeCode == c.index, c.taken) << c.name;
        if (c.taken)
            EXPECT_EQ (multi.zones[c.index]->zoneBytes, zone) << c.name;
    }

    // A zone count from the instrument can exceed the multi's 16 zones.
    common.commonBytes[67] = 100;
    multi.changeCode = -1;
    for (int index : { 16, 17, 100, 127 })
        parse (editData (0x0B, 0, 2, index, 1, zone));
    EXPECT_EQ (multi.changeCode, -1);
    parse (editData (0x0B, 0, 2, 15, 1, zone));
    EXPECT_EQ (multi.changeCode, 15);
}

TEST_F (SysexDispatch, TransferMessagesReachTheMailbox)
{
    // The mailbox queues what the input thread hands over and gives it to the transfer on the
    // message thread; processPending() does that at once here.
    auto& fifo = engine->objectSet.fifo;
    const Bytes transfer { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x5A, 0x05, 0x01, 0x02, 0x03, 0xF7 };
    const Bytes transferB { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x5B, 0x05, 0x01, 0x02, 0x03, 0xF7 };

    engine->transferActive = false;
    parse (transfer);
    fifo.processPending();
    EXPECT_EQ (fifo.transferEventCode, 2012);
    EXPECT_EQ (fifo.lastMessage, juce::MemoryBlock (transfer.data() + 1, transfer.size() - 1));
    // The instrument may answer with either command: 5B is routed as 5A is.
    fifo.lastMessage.reset();
    fifo.transferEventCode = 0;
    parse (transferB);
    fifo.processPending();
    EXPECT_EQ (fifo.lastMessage, juce::MemoryBlock (transferB.data() + 1, transferB.size() - 1));

    // During a transfer everything from the maker goes to the mailbox, edit data included,
    // and master data does not re-apply the channel programs. The mailbox keeps only the
    // object-transfer messages; the rest would change nothing there.
    engine->transferActive = true;
    parse (transferB);
    fifo.processPending();
    EXPECT_EQ (fifo.lastMessage, juce::MemoryBlock (transferB.data() + 1, transferB.size() - 1));
    juce::MemoryBlock entries (128, true);
    entries[2] = 0;
    entries[3] = 9;
    const auto master = editData (0x04, 0, 3, 0, 1, entries);
    const auto blockBefore = engine->objectSet.master.blocks[3];
    parse (master);
    fifo.processPending();
    EXPECT_EQ (fifo.lastMessage, juce::MemoryBlock (transferB.data() + 1, transferB.size() - 1));
    EXPECT_EQ (engine->objectSet.master.blocks[3], blockBefore);
    EXPECT_TRUE (hostPairs().empty());

    // A maker header without a command is no message at all.
    fifo.lastMessage.reset();
    parse ({ 0xF0, 0x07, 0x46, 0x02, 0x00 });
    fifo.processPending();
    EXPECT_TRUE (fifo.lastMessage.isEmpty());
}

TEST_F (SysexDispatch, MasterProgramsAreReappliedToTheChannels)
{
    // Block 4: channel k's program in bytes 8k + 2 and 8k + 3. Channel 0 keeps program 1,
    // channel 1 goes to 200, channel 5 to 3; the others say 0, which is no program.
    juce::MemoryBlock entries (128, true);
    auto setProgram = [&] (int channel, int program)
    {
        entries[(size_t) (8 * channel + 2)] = (char) (program >> 8);
        entries[(size_t) (8 * channel + 3)] = (char) (program & 0xFF);
    };
    setProgram (0, 1);
    setProgram (1, 200);
    setProgram (5, 3);
    parse (editData (0x04, 0, 3, 0, 1, entries));
    EXPECT_EQ (programReports(),
               (std::vector<std::pair<int, int>> { { AutomationParamTable::programBankRow (1), 1 },
                                                   { AutomationParamTable::programNumberRow (1), 72 },
                                                   { AutomationParamTable::programBankRow (5), 0 },
                                                   { AutomationParamTable::programNumberRow (5), 3 } }));
    EXPECT_EQ (engine->selectedProgram[1], 200);
    EXPECT_EQ (engine->selectedProgram[5], 3);

    // Another operation still re-applies against the block as it is.
    clearQueues();
    engine->paramValue.set (AutomationParamTable::programRow (1), 5);
    parse (editData (0x04, 0, 3, 0, 3, counting (4)));
    EXPECT_EQ (programReports(),
               (std::vector<std::pair<int, int>> { { AutomationParamTable::programBankRow (1), 1 },
                                                   { AutomationParamTable::programNumberRow (1), 72 } }));

    // A short block 4 tells only about the channels it holds.
    clearQueues();
    juce::MemoryBlock shortBlock (11, true);
    shortBlock[3] = 9; // channel 0: program 9; channel 1's entry is cut off
    parse (editData (0x04, 0, 3, 0, 1, shortBlock));
    EXPECT_EQ (programReports(),
               (std::vector<std::pair<int, int>> { { AutomationParamTable::programBankRow (0), 0 },
                                                   { AutomationParamTable::programNumberRow (0), 9 } }));
}

TEST_F (SysexDispatch, MasterZerosSelectNothing)
{
    // Master data of sub-type 3 with another operation, before any block 4 arrived: the
    // block holds 200 zero bytes, which name no program on any channel.
    parse (editData (0x04, 0, 3, 0, 3, counting (10)));
    EXPECT_TRUE (hostPairs().empty());
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ (engine->selectedProgram[channel], 1);
}
