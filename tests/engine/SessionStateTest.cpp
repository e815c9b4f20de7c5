// A host session saved and reopened comes back as it was: the host's state holds the bank,
// the current arrangement and every parameter value; restoring it puts them back at once and
// brings the instrument there. A bank image alone (older sessions) still loads as before.

#include "MidiLinkFixture.h"
#include "support/PumpUntil.h"

#include "support/CableWindows.h"
#include "support/HeadlessProcessor.h"
#include "support/NextPluginFormat.h"
#include "support/ValidatorThread.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <utility>

#include <sys/syscall.h>
#include <unistd.h>

namespace
{
using Rows = AutomationParamTable;

/** What the instrument plays after the messages it received, as far as these tests need:
    each channel's program, its parameter edits (controller sequences) and its plain
    controllers, the playing mode and the multi. A program change sets the channel's edits
    back to the program's own, as the instrument does. */
struct InstrumentModel
{
    std::map<int, int> programs;
    std::map<std::vector<int>, int> edits; // channel, five address parts
    std::map<std::pair<int, int>, int> controllers;
    int multi = -1;

    explicit InstrumentModel (const std::vector<Bytes>& messages)
    {
        std::map<int, std::vector<int>> address;
        std::map<int, int> high;
        for (auto& m : messages)
        {
            if (m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20)
            {
                programs[m[6]] = m[7] * 128 + m[8];
                for (auto it = edits.begin(); it != edits.end();)
                    it = it->first[0] == m[6] ? edits.erase (it) : std::next (it);
            }
            else if (m.size() == 9 && m[0] == 0xF0 && m[5] == 0x11)
                multi = m[6] * 128 + m[7];
            else if (m.size() == 3 && (m[0] & 0xF0) == 0xB0)
            {
                const int channel = m[0] & 0x0F, cc = m[1], v = m[2];
                auto& a = address[channel];
                if (cc >= 110 && cc <= 114)
                {
                    a.resize (5);
                    a[(size_t) (cc - 110)] = v;
                }
                else if (cc == 118)
                    high[channel] = v;
                else if (cc == 119)
                {
                    std::vector<int> key { channel };
                    key.insert (key.end(), a.begin(), a.end());
                    edits[key] = high[channel] * 128 + v - 8192;
                }
                else
                    controllers[{ channel, cc }] = v;
            }
        }
    }

    int edit (int channel, std::vector<int> address) const
    {
        address.insert (address.begin(), channel);
        auto it = edits.find (address);
        return it == edits.end() ? -99999 : it->second;
    }
};

/** The plug-in linked to the instrument with program-change automation on, and a send
    budget wide enough that a whole session goes out within a test. */
struct SessionLink : HeadlessProcessor
{
    SessionLink()
    {
        processor->engine.programChangeAutomation = true;
        processor->hostParameters->setSendBudget (1.0e6, 1.0e6);
        instrument.devices().useRealClock(); // the program throttle's 100 ms pass
        instrument.clearReceived();
    }

    juce::AudioProcessorParameter& param (int row) { return *processor->getParameters()[row]; }
    void setFromHost (int row, int value) { param (row).setValue (processor->hostParameters->normalised (row, value)); }

    std::vector<float> hostValues()
    {
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());
        return values;
    }

    /** The restored session and every owed send have gone out. */
    bool sentAll()
    {
        return ! processor->isSessionRestorePending() && ! processor->hostParameters->hasPendingSends() &&
               ! engine().ports->isFlushScheduled();
    }

    /** Runs the message loop until the restored session and every owed send have gone out. */
    void settle()
    {
        const bool settled = PumpUntil::messagesUntil ([this] { return sentAll(); });
        if (! settled)
            ADD_FAILURE() << "the session never reached the instrument";
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock image;
        processor->getStateInformation (image);
        return image;
    }

    /** The user's session: arrangement "Hip Hop", then settings stored nowhere else. */
    void makeSession()
    {
        processor->setCurrentProgram (1);
        pumpMessages (60);
        setFromHost (Rows::programBankRow (3), 32);
        setFromHost (Rows::programNumberRow (3), 4); // program 4100 on channel 4
        processor->setParameterValue (Rows::programRow (6), 777);
        setFromHost (Rows::mixerRow (2, Rows::MixerLevel), -20);
        setFromHost (Rows::mixerRow (9, Rows::MixerPan), 30);
        setFromHost (Rows::controllerRow (0, 7), 90);
        setFromHost (Rows::RowAux1Override, 1234);
        setFromHost (Rows::RowAux2OverrideMod, 200);
        settle();
    }

    /** Every row's name where the host's value differs from expected (empty when none). */
    std::string mismatches (const std::vector<float>& expected)
    {
        std::string out;
        const auto now = hostValues();
        for (size_t row = 0; row < now.size(); ++row)
            if (now[row] != expected[row])
                out += processor->getParameters()[(int) row]->getName (40).toStdString() + "; ";
        return out;
    }
};

void randomiseEveryParameter (SessionLink& link, juce::Random& random)
{
    for (auto* p : link.processor->getParameters())
        p->setValue (random.nextFloat());
}

/** The level the instrument holds on a channel: the last edit after its program, or, with none,
    the level the program sets itself (-99999 when neither is known). */
int levelTheInstrumentHolds (SessionLink& link, const InstrumentModel& model, int ch)
{
    int programLevel = 0;
    const int edited = model.edit (ch, { 1, 0, 1, 0, 20 });
    return edited != -99999                                                                        ? edited
           : link.engine().programGivenValue (Rows::mixerRow (ch, Rows::MixerLevel), programLevel) ? programLevel
                                                                                                   : -99999;
}

void expectInstrumentHoldsTheSession (SessionLink& link, const std::vector<Bytes>& received)
{
    const InstrumentModel model (received);
    const int hipHop[16] = { 54, 878, 631, 628, 523, 306, 676, 840, 571, 894, 883, 930, 31, 126, 294, 993 };
    for (int ch = 0; ch < 16; ++ch)
    {
        const int expected = ch == 3 ? 4100 : ch == 6 ? 777 : hipHop[ch];
        EXPECT_EQ (model.programs.count (ch) ? model.programs.at (ch) : -1, expected) << "channel " << ch + 1;
    }
    EXPECT_EQ (model.edit (2, { 1, 0, 1, 0, 20 }), -20);
    EXPECT_EQ (model.edit (9, { 1, 0, 1, 0, 22 }), 30);
    auto& engine = link.engine();
    for (int ch = 0; ch < 16; ++ch)
    {
        // A level the session holds at the program's own value needs no edit: the program
        // change set it.
        EXPECT_EQ (levelTheInstrumentHolds (link, model, ch),
                   engine.currentValue (Rows::mixerRow (ch, Rows::MixerLevel)))
            << "level of channel " << ch + 1;
    }
    EXPECT_EQ (model.controllers.at ({ 0, 7 }), 90);
}
} // namespace

TEST (SessionState, AValidatorRoundTripGivesBackEveryParameterAndTheInstrumentFollows)
{
    SessionLink link;
    link.makeSession();
    const auto expected = link.hostValues();
    const auto image = link.state();
    EXPECT_GT (image.getSize(), (size_t) PlugBank::bankImageSize);

    // Get the state, set every parameter to a random value, set the state, compare.
    juce::Random random (4816);
    randomiseEveryParameter (link, random);
    link.processor->setCurrentProgram (9);
    link.settle();
    link.instrument.clearReceived();
    link.processor->setStateInformation (image.getData(), (int) image.getSize());
    EXPECT_EQ (link.mismatches (expected), "");
    EXPECT_EQ (link.processor->getCurrentProgram(), 1);

    // The instrument is brought there, and the values stay what the session holds.
    link.settle();
    EXPECT_EQ (link.mismatches (expected), "");
    expectInstrumentHoldsTheSession (link, link.instrument.receivedBytes());
}

TEST (SessionState, ASavedSessionReopensInANewInstance)
{
    juce::MemoryBlock image;
    std::vector<float> expected;
    {
        SessionLink first;
        first.makeSession();
        expected = first.hostValues();
        image = first.state();
    }

    // The host restores its session into a fresh instance from a thread of its own: the
    // values are there as soon as the call returns, the instrument follows on the message
    // thread.
    SessionLink second;
    std::thread hostThread ([&] { second.processor->setStateInformation (image.getData(), (int) image.getSize()); });
    hostThread.join();
    EXPECT_EQ (second.mismatches (expected), "");
    EXPECT_EQ (second.processor->getCurrentProgram(), 1);
    EXPECT_EQ (second.processor->getProgramName (1).trimEnd(), "Hip Hop");

    second.settle();
    EXPECT_EQ (second.mismatches (expected), "");
    expectInstrumentHoldsTheSession (second, second.instrument.receivedBytes());

    // Its own state image is the one it was given.
    EXPECT_EQ (second.state(), image);
}

// A host loads its session on a thread of its own while the rows it set before are still being
// handed to the output's queue: a long drain holds the send order lock (held here by the test,
// as a drain of thousands of rows holds it). The load returns with every row at its saved value
// without waiting for the drain; the rows set before it never reach the instrument after it.
TEST (SessionState, ALoadOnAHostThreadDoesNotWaitForTheRowsBeingSent)
{
    SessionLink link;
    link.makeSession();
    const auto expected = link.hostValues();
    const auto image = link.state();

    std::atomic<bool> loaded { false };
    std::thread hostThread;
    {
        const juce::ScopedLock drainUnderWay (link.engine().sendOrderLock);
        // Host automation before the load: queued, with the sender thread waiting to drain it.
        std::thread (
            [&]
            {
                for (int v = 0; v < 100; ++v)
                    link.setFromHost (Rows::controllerRow (v % 16, 7), v);
                link.setFromHost (Rows::mixerRow (2, Rows::MixerLevel), -70);
            })
            .join();
        hostThread = std::thread (
            [&]
            {
                link.processor->setStateInformation (image.getData(), (int) image.getSize());
                loaded = true;
            });
        // A deadline far beyond any scheduling delay: only a load that waits for the lock misses it.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (! loaded && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::Thread::sleep (2);
        EXPECT_TRUE (loaded.load()) << "the load waited for the drain under way";
        EXPECT_EQ (link.mismatches (expected), "");
    }
    hostThread.join();

    link.settle();
    EXPECT_EQ (link.mismatches (expected), "");
    expectInstrumentHoldsTheSession (link, link.instrument.receivedBytes());
}

TEST (SessionState, BankImagesAloneAndDamagedSessionsLoadOnlyTheBank)
{
    SessionLink source;
    source.makeSession();
    source.processor->changeProgramName (5, "Saved Bank");
    const auto whole = source.state();
    const auto* bytes = static_cast<const juce::uint8*> (whole.getData());
    const int bankSize = PlugBank::bankImageSize;

    auto withByte = [&] (size_t offset, juce::uint8 value)
    {
        juce::MemoryBlock changed (whole);
        changed[offset] = (char) value;
        return changed;
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock image;
    };
    const Case cases[] = {
        { "the bank image of an older session", juce::MemoryBlock (bytes, (size_t) bankSize) },
        // (The rows end 20 bytes before the image: the (N)RPN pairs the session selected follow them.)
        { "a session's rows cut short by one byte", juce::MemoryBlock (bytes, whole.getSize() - 21) },
        { "a session cut inside its header", juce::MemoryBlock (bytes, (size_t) bankSize + 100) },
        { "another tag after the bank", withByte ((size_t) bankSize + 3, 'X') },
        { "a later format version", withByte ((size_t) bankSize + 21, 2) },
        { "more rows than the table has", withByte ((size_t) bankSize + SessionImage::headerSize - 3, 0x7F) },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SessionLink link;
        link.processor->setCurrentProgram (2);
        link.settle();
        const auto before = link.hostValues();
        link.instrument.clearReceived();

        link.processor->setStateInformation (c.image.getData(), (int) c.image.getSize());
        link.settle();
        EXPECT_EQ (link.processor->getProgramName (5).trimEnd(), "Saved Bank");
        EXPECT_EQ (link.mismatches (before), "");
        EXPECT_EQ (link.processor->getCurrentProgram(), 2);
        EXPECT_EQ (link.instrument.receivedCount(), 0u);
    }
}

namespace
{
/** The (N)RPN parameter each data entry 6 the instrument heard on channel 1 from the from-th
    message on landed on, as "rpn 0/2 = 70", in order. */
std::vector<std::string> channelOneDataEntries (SimulatedT4816& instrument, size_t from)
{
    std::vector<std::string> entries;
    int numbers[4] { -1, -1, -1, -1 }; // 99, 98, 101, 100
    bool rpn = false;
    const auto all = instrument.receivedBytes();
    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& m = all[i];
        if (m.size() != 3 || m[0] != 0xB0)
            continue;
        if (m[1] >= 98 && m[1] <= 101)
        {
            numbers[m[1] == 99 ? 0 : m[1] == 98 ? 1 : m[1] == 101 ? 2 : 3] = m[2];
            rpn = m[1] >= 100;
        }
        else if (m[1] == 6 && i >= from)
            entries.push_back (std::string (rpn ? "rpn " : "nrpn ") + std::to_string (numbers[rpn ? 2 : 0]) + "/" +
                               std::to_string (numbers[rpn ? 3 : 1]) + " = " + std::to_string (m[2]));
    }
    return entries;
}
} // namespace

// The host gives RPN 0/2 a value, then NRPN 1/5 one, and saves; the session is reopened in a new
// track, which the host then gives data alone. The session keeps the pair set last: its own data
// and the host's go to the NRPN. A session that does not say (an older one, or its pairs damaged)
// selects in row order: both go to the RPN, and the rows still restore.
TEST (SessionState, TheSessionKeepsThePairSetLastOnEachChannel)
{
    SessionLink source;
    source.setFromHost (Rows::controllerRow (0, 101), 0);
    source.setFromHost (Rows::controllerRow (0, 100), 2);
    source.setFromHost (Rows::controllerRow (0, 6), 40);
    source.setFromHost (Rows::controllerRow (0, 99), 1);
    source.setFromHost (Rows::controllerRow (0, 98), 5);
    source.setFromHost (Rows::controllerRow (0, 6), 50);
    source.settle();
    const auto whole = source.state();
    const auto* bytes = static_cast<const juce::uint8*> (whole.getData());
    const auto withByte = [&] (size_t offset, juce::uint8 value)
    {
        juce::MemoryBlock changed (whole);
        changed[offset] = (char) value;
        return changed;
    };
    const size_t pairsAt = whole.getSize() - 20;
    const struct
    {
        const char* name;
        juce::MemoryBlock image;
        const char* landsOn;
    } cases[] = {
        { "the whole session", whole, "nrpn 1/5" },
        { "a session saved before it kept the pairs", juce::MemoryBlock (bytes, pairsAt), "rpn 0/2" },
        { "the pairs cut short", juce::MemoryBlock (bytes, whole.getSize() - 1), "rpn 0/2" },
        { "another tag before the pairs", withByte (pairsAt, 'X'), "rpn 0/2" },
        { "a pair that names no kind", withByte (pairsAt + 4, 7), "rpn 0/2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SessionLink link;
        const auto from = link.instrument.receivedCount();
        link.processor->setStateInformation (c.image.getData(), (int) c.image.getSize());
        link.settle();
        EXPECT_EQ (link.engine().currentValue (Rows::controllerRow (0, 6)), 50);
        EXPECT_EQ (link.engine().currentValue (Rows::controllerRow (0, 98)), 5);
        link.setFromHost (Rows::controllerRow (0, 6), 70);
        link.settle();
        const std::string on = c.landsOn;
        EXPECT_EQ (channelOneDataEntries (link.instrument, from),
                   (std::vector<std::string> { on + " = 50", on + " = 70" }));
    }
}

TEST (SessionState, TheBankFileKeepsTheBankImageAlone)
{
    TempHome home;
    {
        ToviraAudioProcessor processor;
        processor.engine.storeValue (Rows::mixerRow (0, Rows::MixerLevel), -5);
        juce::MemoryBlock image;
        processor.getStateInformation (image);
        EXPECT_GT (image.getSize(), (size_t) PlugBank::bankImageSize);
    }
    EXPECT_EQ (home.dataFolder().getChildFile ("preset bank.t4816arrbank").getSize(), PlugBank::bankImageSize);
}

namespace
{
/** The plug-in linked to the instrument as a user has it: program changes automated, the
    send budget and the cable's pace as shipped, real time passing. */
struct CableLink : HeadlessProcessor
{
    CableLink()
    {
        processor->engine.programChangeAutomation = true;
        instrument.devices().useRealClock();
        pumpMessages (20);
        instrument.clearReceived();
    }

    void settle()
    {
        pumpMessages (50); // the host hears of an arrangement's rows on the message thread
        const bool settled = PumpUntil::messagesUntil (
            [this]
            {
                return ! processor->isSessionRestorePending() && ! processor->hostParameters->hasPendingSends() &&
                       ! engine().ports->isFlushScheduled();
            },
            30000);
        if (! settled)
            ADD_FAILURE() << "the instrument never got everything";
    }

    void setFromHost (int row, int value)
    {
        processor->getParameters()[row]->setValue (processor->hostParameters->normalised (row, value));
    }
};

/** The user's session of ASavedSessionReopensInANewInstance, made on a CableLink. */
juce::MemoryBlock sessionImage()
{
    CableLink first;
    first.processor->setCurrentProgram (1);
    // The arrangement is in place (its programs' mixer values reported) before the user edits.
    first.settle();
    // A factory program of its own on channel 7, chosen in the editor, and on channel 4 a
    // program the library does not hold, whose mixer the plug-in cannot know.
    const auto& store = first.engine().objectSet.programBank.store;
    int program = 1000, unknown = 1000;
    while (store.objectLength (program) <= 20)
        ++program;
    while (store.objectLength (unknown) > 20)
        ++unknown;
    first.processor->setParameterValue (Rows::programRow (6), program);
    first.processor->setParameterValue (Rows::programRow (3), unknown);
    first.setFromHost (Rows::mixerRow (2, Rows::MixerLevel), -20);
    first.setFromHost (Rows::mixerRow (9, Rows::MixerPan), 30);
    first.setFromHost (Rows::controllerRow (0, 7), 90);
    first.settle();
    juce::MemoryBlock image;
    first.processor->getStateInformation (image);
    return image;
}

/** Controller sequences (110 to 119) arrive whole: on each channel, 110 is followed by 111,
    112, 113, 114, 118 and 119 before anything else on that channel. */
bool sequencesWhole (const std::vector<CableWindows::Received>& cable)
{
    const int order[] = { 110, 111, 112, 113, 114, 118, 119 };
    std::map<int, int> next; // channel -> position in order
    for (const auto& r : cable)
    {
        if (r.bytes.size() != 3 || (r.bytes[0] & 0xF0) != 0xB0)
            continue;
        const int channel = r.bytes[0] & 0x0F, cc = r.bytes[1];
        int& at = next[channel];
        const bool inSequence = cc >= 110 && cc <= 119;
        if (at != 0 && (! inSequence || cc != order[at]))
            return false;
        if (inSequence)
        {
            if (at == 0 && cc != 110)
                return false;
            at = (at + 1) % 7;
        }
    }
    return true;
}
} // namespace

TEST (SessionState, RestoresArrangementsAndBurstsReachTheInstrumentAtTheCablesPace)
{
    const auto image = sessionImage();
    struct Case
    {
        const char* name;
        /** Acts; returns how many messages the instrument had before the case's own. */
        std::function<size_t (CableLink&)> act;
        bool session;
        /** A burst of the host's own went first: channels still throttled, controllers 110
            to 119 moved by hand (raw changes of those go out). */
        bool burst = false;
    };
    const Case cases[] = {
        { "a session reopened in a new instance",
          [&image] (CableLink& link)
          {
              std::thread host ([&] { link.processor->setStateInformation (image.getData(), (int) image.getSize()); });
              host.join();
              return (size_t) 0;
          },
          true },
        { "a session restored over every parameter moved at once",
          [&image] (CableLink& link)
          {
              juce::Random random (27);
              std::thread host (
                  [&]
                  {
                      for (auto* p : link.processor->getParameters())
                          p->setValue (random.nextFloat());
                  });
              host.join();
              // What the burst already handed to the cable stays ahead of the restore.
              link.processor->hostParameters->discardPendingSends();
              const size_t before = link.instrument.receivedCount();
              link.processor->setStateInformation (image.getData(), (int) image.getSize());
              return before;
          },
          true, true },
        { "an arrangement chosen by the host",
          [] (CableLink& link)
          {
              link.processor->setCurrentProgram (2);
              return (size_t) 0;
          },
          false },
        { "an arrangement file applied",
          [] (CableLink& link)
          {
              juce::MemoryBlock arrangement;
              link.processor->setCurrentProgram (0);
              link.processor->getCurrentProgramStateInformation (arrangement);
              link.settle();
              link.instrument.clearReceived();
              link.processor->setCurrentProgramStateInformation (arrangement.getData(), (int) arrangement.getSize());
              return (size_t) 0;
          },
          false },
        { "every controller of every channel moved at once",
          [] (CableLink& link)
          {
              std::thread host (
                  [&]
                  {
                      for (int ch = 0; ch < 16; ++ch)
                          for (int cc = 0; cc < 128; ++cc)
                              link.setFromHost (Rows::controllerRow (ch, cc), (cc + ch) % 128);
                  });
              host.join();
              return (size_t) 0;
          },
          false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CableLink link;
        const size_t from = c.act (link);
        link.settle();
        const auto all = CableWindows::inCableOrder (link.instrument.received());
        const std::vector<CableWindows::Received> cable (all.begin() + (long) juce::jmin (from, all.size()), all.end());
        ASSERT_GT (CableWindows::totalBytes (cable), 150u);
        EXPECT_LE (CableWindows::worstWindowExcess (all), 0) << "fullest 100 ms: " << CableWindows::fullestWindow (all)
                                                             << " of " << CableWindows::totalBytes (all) << " bytes";
        if (! c.burst)
            EXPECT_TRUE (sequencesWhole (cable));

        // In order: the arrangement's programs go out channel by channel (a channel still
        // throttled from a burst follows with the throttle's flush), and each channel's
        // values only after its program (a program change would set them back).
        std::vector<int> programChannels;
        std::map<int, size_t> lastProgram;
        for (size_t i = 0; i < cable.size(); ++i)
            if (cable[i].bytes.size() == 10 && cable[i].bytes[5] == 0x20)
            {
                if (lastProgram.count (cable[i].bytes[6]) == 0)
                    programChannels.push_back (cable[i].bytes[6]); // the order channels first hear theirs
                lastProgram[cable[i].bytes[6]] = i;
            }
        if (! c.burst && (c.session || std::string (c.name).find ("arrangement") != std::string::npos))
        {
            std::vector<int> channels (16);
            std::iota (channels.begin(), channels.end(), 0);
            EXPECT_EQ (programChannels, channels);
        }
        if (c.session)
        {
            EXPECT_EQ (lastProgram.size(), 16u);
            std::map<int, bool> modeSequence; // channel -> the sequence under way sets the playing mode
            for (size_t i = 0; i < cable.size(); ++i)
            {
                const auto& b = cable[i].bytes;
                if (b.size() != 3 || (b[0] & 0xF0) != 0xB0 || b[1] < 110 || b[1] > 119)
                    continue;
                const int channel = b[0] & 0x0F;
                if (b[1] == 110)
                    modeSequence[channel] = b[2] == 12;
                if (! modeSequence[channel] && lastProgram.count (channel) > 0)
                    EXPECT_GT (i, lastProgram[channel])
                        << "a value of channel " << channel + 1 << " ahead of its program";
            }
        }

        std::vector<Bytes> messages;
        for (const auto& r : cable)
            messages.push_back (r.bytes);
        const InstrumentModel model (messages);
        // (Controller 10 also goes out with every pan edit, which the pan row shows. The (N)RPN
        // numbers leave only with a data entry, so the instrument holds those of the last data
        // entry sent, not what a session put into the number rows.)
        for (const auto& [key, value] : model.controllers)
            if (key.second != 10 && (key.second < 98 || key.second > 101))
                EXPECT_EQ (value, link.engine().currentValue (Rows::controllerRow (key.first, key.second)))
                    << "channel " << key.first + 1 << " controller " << key.second;
        for (int ch = 0; ch < 16; ++ch)
            for (auto [k, address] : { std::pair<int, int> { Rows::MixerLevel, 20 }, { Rows::MixerPan, 22 } })
                if (const int edited = model.edit (ch, { 1, 0, 1, 0, address }); edited != -99999)
                    EXPECT_EQ (edited, link.engine().currentValue (Rows::mixerRow (ch, k)))
                        << "channel " << ch + 1 << " mixer row " << k;
    }
}

TEST (SessionState, ARestoreSendsOnlyWhatTheProgramsDoNotSetThemselves)
{
    // A new instance restores the session; the instrument gets the playing mode, the sixteen
    // programs (and the throttle's repeat of them), and the edits the user made on top of the
    // programs: nothing that the programs give anyway, no controller the user never moved.
    const auto image = sessionImage();
    CableLink link;
    link.processor->setStateInformation (image.getData(), (int) image.getSize());
    link.settle();

    int programs = 0;
    std::vector<Bytes> bytes;
    for (const auto& r : CableWindows::inCableOrder (link.instrument.received()))
    {
        bytes.push_back (r.bytes);
        if (r.bytes.size() == 10 && r.bytes[5] == 0x20)
            ++programs;
    }
    EXPECT_EQ (programs, 16) << "one program change a channel";
    const InstrumentModel model (bytes);
    EXPECT_EQ (model.edit (2, { 1, 0, 1, 0, 20 }), -20);
    EXPECT_EQ (model.edit (9, { 1, 0, 1, 0, 22 }), 30);
    // The controller the user moved, the pan's controller 10 with its edit, and no controller
    // at the value its channel's program gives it.
    EXPECT_EQ (model.controllers.count ({ 0, 7 }) ? model.controllers.at ({ 0, 7 }) : -1, 90);
    EXPECT_EQ (model.controllers.count ({ 9, 10 }) ? model.controllers.at ({ 9, 10 }) : -1, 93);
    for (const auto& [key, value] : model.controllers)
    {
        int given = -1;
        const int row = Rows::controllerRow (key.first, key.second);
        if (key.second != 10 && link.engine().programGivenValue (row, given))
            EXPECT_NE (value, given) << "channel " << key.first + 1 << " controller " << key.second;
    }

    // On a channel whose program the library holds, only the edits the user made go out;
    // the mixer of a program it does not hold goes out whole, as the editor shows it.
    auto& engine = link.engine();
    for (int ch = 0; ch < 16; ++ch)
    {
        int level = 0;
        const bool known = engine.programGivenValue (Rows::mixerRow (ch, Rows::MixerLevel), level);
        std::vector<std::vector<int>> edited;
        for (const auto& [address, value] : model.edits)
            if (address[0] == ch)
                edited.push_back (address);
        if (! known)
            EXPECT_GE (edited.size(), 5u) << "channel " << ch + 1;
        else if (ch == 2)
            EXPECT_EQ (edited, (std::vector<std::vector<int>> { { 2, 1, 0, 1, 0, 20 } }));
        else if (ch == 9)
            EXPECT_EQ (edited, (std::vector<std::vector<int>> { { 9, 1, 0, 1, 0, 22 } }));
        else
            EXPECT_TRUE (edited.empty()) << "channel " << ch + 1 << ": " << edited.size() << " edits";
    }
}

// A strict validator's state test, one parameter at a time, run from its own thread while the
// message loop runs: read the state, read the parameter, set it to a random value, load the
// state at once, read the parameter again. The state calls come on the message thread (as a
// validator makes them for VST3) or on the validator's thread (as for other formats). Before
// it, every parameter holds a random value, so most rows differ from their programs' own.
TEST (SessionState, EveryRowReadsItsSavedValueAtOnceAfterTheStateIsLoaded)
{
    for (bool stateOnMessageThread : { true, false })
    {
        SCOPED_TRACE (stateOnMessageThread ? "state calls on the message thread" : "state calls on a worker thread");
        SessionLink link;
        link.makeSession();
        juce::Random random (30);
        randomiseEveryParameter (link, random);
        link.settle();

        auto stateCall = [&] (std::function<void()> f)
        { stateOnMessageThread ? ValidatorThread::onMessageThread (f) : f(); };
        auto& parameters = link.processor->getParameters();
        std::string differing;
        int count = 0;
        ValidatorThread::run (
            [&]
            {
                for (auto* parameter : parameters)
                {
                    juce::MemoryBlock image;
                    stateCall ([&] { link.processor->getStateInformation (image); });
                    const float before = parameter->getValue();
                    parameter->setValue (random.nextFloat());
                    stateCall ([&] { link.processor->setStateInformation (image.getData(), (int) image.getSize()); });
                    const float after = parameter->getValue();
                    if (std::abs (after - before) > 0.1f && count++ < 10)
                        differing += parameter->getName (40).toStdString() + " " + std::to_string (before) + " -> " +
                                     std::to_string (after) + "; ";
                }
            });
        EXPECT_EQ (count, 0) << differing;

        // Every row, read at once after a load that follows an edit, reads the saved value:
        // none shows the programs' own values for a while (the instrument is brought there
        // later, on the message thread). Half the edits are host program changes to another
        // arrangement, whose sixteen programs the load must choose back.
        const auto expected = link.hostValues();
        const auto image = link.state();
        for (int round = 0; round < 8; ++round)
        {
            std::string wrong;
            ValidatorThread::run (
                [&]
                {
                    if (round % 2 == 0)
                        link.processor->setCurrentProgram (round % 4 == 0 ? 0 : 2);
                    else
                        parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());
                    stateCall ([&] { link.processor->setStateInformation (image.getData(), (int) image.getSize()); });
                    wrong = link.mismatches (expected);
                });
            EXPECT_EQ (wrong, "") << "round " << round;
        }
        link.settle();
        EXPECT_EQ (link.mismatches (expected), "");
    }
}

// Edits made just before a load and not yet finished do not outlive the load: a host value
// still waiting for the cable's budget, and the editor's program choice whose bank and number
// are being reported to the host (each report stores the value, the number's also sends the
// program) when the load comes, here from inside the host's answer to the first report. The
// rows and the instrument end on the session.
TEST (SessionState, EditsStillOnTheirWayAreSupersededByALoad)
{
    // Also after a host set a channel's Program row, and the multi, on their own (they keep
    // what was sent, and the host is told so again): a report of those rows that comes after
    // the load must not make the program anew from them.
    for (bool programRowsAlone : { false, true })
    {
        SCOPED_TRACE (programRowsAlone ? "Program rows set alone" : "the user's session");
        SessionLink link;
        link.makeSession();
        if (programRowsAlone)
        {
            link.setFromHost (Rows::programRow (8), 4321);
            link.setFromHost (Rows::RowRfuMulti, 77);
            link.settle();
        }
        const auto expected = link.hostValues();
        const auto image = link.state();

        struct LoadOnFirstReport final : juce::AudioProcessorListener
        {
            std::function<void()> load;
            void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
            {
                if (auto f = std::exchange (load, nullptr))
                    f();
            }
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        } host;
        host.load = [&] { link.processor->setStateInformation (image.getData(), (int) image.getSize()); };

        link.processor->hostParameters->setSendBudget (1.0, 64.0); // the level waits for the budget
        link.instrument.clearReceived();
        const int levelRow = Rows::mixerRow (5, Rows::MixerLevel);
        std::thread ([&] { link.setFromHost (levelRow, -50); }).join();
        link.processor->setParameterValue (Rows::programRow (8), 1000); // bank and number queued
        link.processor->addListener (&host);
        link.pumpMessages (50);
        link.processor->removeListener (&host);
        EXPECT_EQ (host.load, nullptr) << "the load came while the reports were under way";
        EXPECT_EQ (link.mismatches (expected), "");

        link.processor->hostParameters->setSendBudget (1.0e6, 1.0e6);
        link.settle();
        EXPECT_EQ (link.mismatches (expected), "");
        const InstrumentModel model (link.instrument.receivedBytes());
        // The level the instrument holds: the edit sent after the program, or, when the session
        // holds the program's own level, the one the program change set.
        int programLevel = -99999;
        const int edited = model.edit (5, { 1, 0, 1, 0, 20 });
        if (edited == -99999)
            link.engine().programGivenValue (levelRow, programLevel);
        EXPECT_EQ (edited != -99999 ? edited : programLevel, link.engine().currentValue (levelRow));
        EXPECT_EQ (model.programs.count (8) ? model.programs.at (8) : -1,
                   link.engine().currentValue (Rows::programRow (8)));
    }
}

// A host's own thread sets the sixteen levels while the host loads its session on the message
// thread, so that the load often comes while the values are being handed to the output. A value
// handed over as the load comes may reach the instrument, but never after the session's
// programs: the program change would not set the level back, and the instrument would keep a
// level the row no longer shows.
TEST (SessionState, ValuesCaughtMidHandOverByALoadLeaveBeforeTheSessionsPrograms)
{
    SessionLink link;
    link.makeSession();
    const auto image = link.state();
    juce::Random random (4817);
    int roundsWrong = 0;
    std::string firstWrong;
    // Every core busy, as on a loaded machine, so that the hand-over is often paused part-way.
    std::atomic<bool> busy { true };
    std::vector<std::thread> loads;
    for (unsigned n = 0; n < std::max (2u, std::thread::hardware_concurrency()); ++n)
        loads.emplace_back (
            [&busy]
            {
                while (busy.load (std::memory_order_relaxed))
                {
                }
            });
    for (int round = 0; round < 100; ++round)
    {
        // The host sets the levels over and over until the moment it loads.
        std::atomic<bool> started { false }, loading { false };
        std::thread host (
            [&]
            {
                for (int pass = 0; ! loading; ++pass)
                    for (int ch = 0; ch < 16 && ! loading; ++ch)
                    {
                        link.setFromHost (Rows::mixerRow (ch, Rows::MixerLevel), -40 - (pass + ch) % 50);
                        started = true;
                    }
            });
        while (! started)
            std::this_thread::yield();
        juce::Thread::sleep (random.nextInt (2));
        loading = true;
        link.processor->setStateInformation (image.getData(), (int) image.getSize());
        host.join();
        link.settle();

        // What the instrument holds against what each row shows: the session's level, or the
        // host's when its value came after the load.
        const InstrumentModel model (link.instrument.receivedBytes());
        auto& engine = link.engine();
        for (int ch = 0; ch < 16; ++ch)
        {
            const int row = Rows::mixerRow (ch, Rows::MixerLevel);
            const int instrumentLevel = levelTheInstrumentHolds (link, model, ch);
            if (instrumentLevel != engine.currentValue (row) && roundsWrong++ == 0)
                firstWrong = "round " + std::to_string (round) + ": channel " + std::to_string (ch + 1) + " holds " +
                             std::to_string (instrumentLevel) + ", its row " +
                             std::to_string (engine.currentValue (row));
        }
    }
    busy = false;
    for (auto& t : loads)
        t.join();
    EXPECT_EQ (roundsWrong, 0) << firstWrong;
}

// A host thread that sets values faster than they can be handed over finds the hand-over full
// and hands it over itself before its value joins it; here it has to wait for that (another
// hand-over is under way), and the host loads its session meanwhile. The value it was setting
// is as old as the rest and is superseded with them: the instrument ends on the session.
TEST (SessionState, AValueThatFoundTheHandOverFullIsSupersededByALoadMeanwhile)
{
    SessionLink link;
    link.makeSession();
    const auto image = link.state();
    link.instrument.clearReceived();

    std::atomic<int> set { 0 };
    std::atomic<bool> loading { false };
    // Another hand-over under way: the send order lock held until the load has begun.
    std::thread handOver (
        [&]
        {
            const juce::ScopedLock sl (link.engine().sendOrderLock);
            while (! loading)
                std::this_thread::yield();
            juce::Thread::sleep (200);
        });
    juce::Thread::sleep (20);
    std::thread host (
        [&]
        {
            for (int n = 0; n < 100000 && ! loading; ++n)
            {
                link.setFromHost (Rows::mixerRow (n % 16, Rows::MixerLevel), -40 - (n / 16) % 50);
                ++set;
            }
        });
    // The host thread is held once its values have filled the hand-over.
    for (int last = -1; set.load() != last;)
    {
        last = set.load();
        juce::Thread::sleep (50);
    }
    ASSERT_LT (set.load(), 100000) << "the hand-over never filled";
    loading = true;
    link.processor->setStateInformation (image.getData(), (int) image.getSize());
    host.join();
    handOver.join();
    link.settle();

    const InstrumentModel model (link.instrument.receivedBytes());
    auto& engine = link.engine();
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_EQ (levelTheInstrumentHolds (link, model, ch),
                   engine.currentValue (Rows::mixerRow (ch, Rows::MixerLevel)))
            << "level of channel " << ch + 1;
}

// A host loads its state and reads every parameter at once, round after round, with the state
// calls on its own thread or on the message thread while the message loop runs. Before each
// load it changes something the load must undo: the arrangement (sixteen programs and the
// multi), a channel's program through its bank and number, the multi through its bank and
// program, or any one row. No row may read anything but its saved value, in any round.
TEST (SessionState, EveryRowReadsItsSavedValueAtOnceInAThousandLoads)
{
    for (bool stateOnMessageThread : { false, true })
    {
        SCOPED_TRACE (stateOnMessageThread ? "state calls on the message thread" : "state calls on a worker thread");
        SessionLink link;
        link.makeSession();
        juce::Random random (35);
        randomiseEveryParameter (link, random);
        // A host may set a channel's Program row, or the multi, on its own: the rows keep what
        // was sent, and the host is told so again among the loads.
        for (int channel = 0; channel < 16; ++channel)
            link.setFromHost (Rows::programRow (channel), 1 + random.nextInt (8000));
        link.setFromHost (Rows::RowRfuMulti, 1 + random.nextInt (8000));
        link.settle();

        const auto expected = link.hostValues();
        const auto image = link.state();
        auto& parameters = link.processor->getParameters();
        auto setRow = [&] (int row, int value) { link.setFromHost (row, value); };
        int roundsWrong = 0;
        std::string firstWrong;
        ValidatorThread::run (
            [&]
            {
                for (int round = 0; round < 1000; ++round)
                {
                    const int channel = random.nextInt (16);
                    switch (round % 4)
                    {
                    case 0:
                        link.processor->setCurrentProgram (random.nextInt (4));
                        break;
                    case 1:
                        setRow (Rows::programBankRow (channel), random.nextInt (64));
                        setRow (Rows::programNumberRow (channel), random.nextInt (128));
                        break;
                    case 2:
                        setRow (Rows::RowMultiBank, random.nextInt (64));
                        setRow (Rows::RowMultiProgram, random.nextInt (128));
                        break;
                    default:
                        parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());
                        break;
                    }
                    // The message thread is often part-way through telling the host of the
                    // edit when the load comes.
                    juce::Thread::sleep (random.nextInt (3));
                    auto load = [&] { link.processor->setStateInformation (image.getData(), (int) image.getSize()); };
                    if (stateOnMessageThread)
                        ValidatorThread::onMessageThread (load);
                    else
                        load();
                    if (const auto wrong = link.mismatches (expected); ! wrong.empty() && roundsWrong++ == 0)
                        firstWrong = "round " + std::to_string (round) + ": " + wrong;
                }
            });
        EXPECT_EQ (roundsWrong, 0) << firstWrong;
        link.settle();
        EXPECT_EQ (link.mismatches (expected), "");
    }
}

namespace
{
/** A field of a host's state image, written big-endian at an offset. */
void putField (juce::MemoryBlock& image, size_t offset, juce::uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        image[offset + (size_t) i] = (char) (value >> (8 * (bytes - 1 - i)));
}

constexpr size_t sessionAt = (size_t) PlugBank::bankImageSize;
constexpr size_t sessionRecordAt = sessionAt + SessionImage::tagSize + 8;
size_t sessionValueAt (int row)
{
    return sessionAt + (size_t) SessionImage::headerSize + 4 * (size_t) row;
}
} // namespace

// A state image from outside holds fields beyond their rows' ranges: a program of 0x7F7F, a
// multi, a playing mode, a controller, a mixer level, program bank and number halves, an
// arrangement index, a bank record the host then selects. Each field takes the nearest value
// of its row's range (0 in a row counted from 1 stays "none"); the editor shows that value,
// the instrument is sent that value, and the rest of the session loads.
TEST (SessionState, FieldsOutsideTheirRangesLoadAsTheNearestValueShownAndSentAlike)
{
    juce::MemoryBlock session;
    {
        SessionLink source;
        source.makeSession();
        source.setFromHost (Rows::RowPlayingMode, 2); // the multi goes out too
        source.settle();
        session = source.state();
    }
    const int program1 = Rows::programRow (0), level1 = Rows::mixerRow (0, Rows::MixerLevel);
    const int cc7 = Rows::controllerRow (0, 7), cc7on2 = Rows::controllerRow (1, 7);

    struct Case
    {
        const char* name;
        std::function<void (juce::MemoryBlock&)> craft;
        int row, expected;
        /** What the instrument holds for the row afterwards (-99999: nothing to check). */
        std::function<int (const InstrumentModel&)> sent;
        /** Selects bank record 5 after the load (its field is what the case crafted). */
        bool selectRecord = false;
    };
    auto program = [] (int ch)
    { return [ch] (const InstrumentModel& m) { return m.programs.count (ch) ? m.programs.at (ch) : -1; }; };
    auto multi = [] (const InstrumentModel& m) { return m.multi; };
    auto controller = [] (int ch, int cc)
    {
        return [ch, cc] (const InstrumentModel& m) {
            return m.controllers.count ({ ch, cc }) ? m.controllers.at ({ ch, cc }) : -1;
        };
    };
    auto none = [] (const InstrumentModel&) { return -99999; };
    const size_t record5 = (size_t) PlugBank::bankHeaderSize + 5 * (size_t) PlugBank::recordSize;
    const Case cases[] = {
        { "channel 1 program 0x7F7F", [&] (auto& im) { putField (im, sessionValueAt (program1), 0x7F7F, 4); }, program1,
          8191, program (0) },
        { "channel 1 program negative",
          [&] (auto& im) { putField (im, sessionValueAt (program1), (juce::uint32) -3, 4); }, program1, 1,
          program (0) },
        { "channel 1 program 0 (none)", [&] (auto& im) { putField (im, sessionValueAt (program1), 0, 4); }, program1, 0,
          program (0) },
        { "multi 0x7F7F", [&] (auto& im) { putField (im, sessionValueAt (Rows::RowRfuMulti), 0x7F7F, 4); },
          Rows::RowRfuMulti, 8191, multi },
        { "playing mode 7", [&] (auto& im) { putField (im, sessionValueAt (Rows::RowPlayingMode), 7, 4); },
          Rows::RowPlayingMode, 2, none },
        { "controller 7 at 300", [&] (auto& im) { putField (im, sessionValueAt (cc7), 300, 4); }, cc7, 127,
          controller (0, 7) },
        { "controller 7 of channel 2 at -1",
          [&] (auto& im) { putField (im, sessionValueAt (cc7on2), (juce::uint32) -1, 4); }, cc7on2, 0,
          controller (1, 7) },
        { "level at -500 dB", [&] (auto& im) { putField (im, sessionValueAt (level1), (juce::uint32) -500, 4); },
          level1, -96,
          [] (const InstrumentModel& m) {
              return m.edit (0, { 1, 0, 1, 0, 20 });
          } },
        { "program bank 200", [&] (auto& im) { putField (im, sessionValueAt (Rows::programBankRow (2)), 200, 4); },
          Rows::programBankRow (2), 63, none },
        { "program number 0x7F7F",
          [&] (auto& im) { putField (im, sessionValueAt (Rows::programNumberRow (2)), 0x7F7F, 4); },
          Rows::programNumberRow (2), 127, none },
        { "AUX 1 override switch 9", [&] (auto& im) { putField (im, sessionValueAt (Rows::RowAux1OverrideOn), 9, 4); },
          Rows::RowAux1OverrideOn, 1, none },
        { "bank record 5 with channel 1 program 0x7F7F, selected",
          [&] (auto& im) { putField (im, record5 + 24, 0x7F7F, 2); }, program1, 8191, program (0), true },
        { "bank record 5 with multi 0xFFFF in mode 2, selected",
          [&] (auto& im)
          {
              putField (im, record5 + 56, 0xFFFF, 2);
              putField (im, record5 + 58, 2, 1);
          },
          Rows::RowRfuMulti, 8191, multi, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto image = session;
        c.craft (image);
        SessionLink link;
        link.instrument.clearReceived();
        link.processor->setStateInformation (image.getData(), (int) image.getSize());
        if (c.selectRecord)
        {
            link.settle();
            link.instrument.clearReceived();
            link.processor->setCurrentProgram (5);
            link.pumpMessages (50); // the host hears of the arrangement's rows, which sends its programs
        }
        link.settle();

        auto& bridge = link.processor->editorBridge;
        EXPECT_EQ (link.engine().currentValue (c.row), c.expected);
        EXPECT_EQ (bridge.rowValue (c.row), c.expected) << "what the editor shows";
        // A host's range holds no "none" below a row's lowest value: it reads that value.
        const auto* parameter = link.processor->getParameters()[c.row];
        EXPECT_EQ (link.processor->hostParameters->raw (c.row, parameter->getValue()),
                   juce::jmax (c.expected, link.engine().paramMin[c.row]))
            << "what the host reads";
        const InstrumentModel model (link.instrument.receivedBytes());
        if (const int sent = c.sent (model); sent != -99999)
            EXPECT_EQ (sent, c.expected == 0 ? -1 : c.expected) << "what the instrument was sent";

        // The rest of the session loaded.
        if (! c.selectRecord)
        {
            EXPECT_EQ (link.processor->getCurrentProgram(), 1);
            if (c.row != cc7)
                EXPECT_EQ (link.engine().currentValue (cc7), 90);
            if (c.row != Rows::programRow (3))
                EXPECT_EQ (link.engine().currentValue (Rows::programRow (3)), 4100);
        }
    }

    // An arrangement index beyond the bank selects its last arrangement.
    auto image = session;
    putField (image, sessionAt + SessionImage::tagSize + 4, 0x7FFFFFFF, 4);
    SessionLink link;
    link.processor->setStateInformation (image.getData(), (int) image.getSize());
    EXPECT_EQ (link.processor->getCurrentProgram(), PlugBank::numRecords - 1);
    EXPECT_EQ (link.engine().currentValue (cc7), 90);
}

// The host is told again what a row holds after it set a value the row refused (here a
// program number while program changes are not automated). Telling it changes nothing: the
// channel's Program row stays on the program its bank and number sent, and no program goes to
// the instrument, also when automation is switched on before the message thread tells the host.
TEST (SessionState, TellingTheHostWhatARowHoldsChangesNoOtherRow)
{
    SessionLink link;
    link.makeSession();
    const int channel = 8;
    link.setFromHost (Rows::programBankRow (channel), 4321 / 128);
    link.setFromHost (Rows::programNumberRow (channel), 4321 % 128);
    link.settle();
    const auto expected = link.hostValues();
    link.instrument.clearReceived();

    link.engine().programChangeAutomation = false;
    link.setFromHost (Rows::programNumberRow (channel), 5);
    link.engine().programChangeAutomation = true;
    link.pumpMessages (50);
    link.settle();

    EXPECT_EQ (link.engine().currentValue (Rows::programRow (channel)), 4321);
    EXPECT_EQ (link.mismatches (expected), "");
    const InstrumentModel model (link.instrument.receivedBytes());
    EXPECT_EQ (model.programs.count (channel), 0u) << "a program went to the instrument";
}

// A host that loads its session twice from a thread of its own, with a program chosen in
// between, is answered on the message thread by one bringing of the instrument to the
// session per load. A bringing that runs while the second load is under way, before its rows
// are in place, must not send what that load replaces: the instrument ends on the session's
// programs in every round.
TEST (SessionState, AProgramChosenBetweenTwoLoadsOnAnotherThreadIsReplacedByTheSession)
{
    SessionLink link;
    std::unique_ptr<juce::AudioProcessorEditor> editor (link.processor->createEditor());
    link.makeSession();
    const auto image = link.state();
    std::vector<int> sessionPrograms;
    for (int channel = 0; channel < 16; ++channel)
        sessionPrograms.push_back (link.engine().currentValue (Rows::programRow (channel)));
    juce::Random random (4711);

    std::string firstWrong;
    ValidatorThread::run (
        [&]
        {
            for (int round = 0; round < 300 && firstWrong.empty(); ++round)
            {
                auto load = [&] { link.processor->setStateInformation (image.getData(), (int) image.getSize()); };
                const int channel = random.nextInt (16);
                load();
                link.instrument.clearReceived();
                link.setFromHost (Rows::programBankRow (channel), 20 + random.nextInt (40));
                link.setFromHost (Rows::programNumberRow (channel), random.nextInt (128));
                load();
                // Everything owed has gone out, and the instrument plays the session again.
                const bool settled = PumpUntil::sleepUntil (
                    [&]
                    {
                        if (! link.sentAll())
                            return false;
                        const InstrumentModel model (link.instrument.receivedBytes());
                        return model.programs.count (channel) > 0 &&
                               model.programs.at (channel) == sessionPrograms[(size_t) channel];
                    },
                    5000);
                if (! settled)
                {
                    const InstrumentModel model (link.instrument.receivedBytes());
                    firstWrong = "round " + std::to_string (round) + ", channel " + std::to_string (channel + 1) +
                                 ": the instrument plays " +
                                 std::to_string (model.programs.count (channel) ? model.programs.at (channel) : -1) +
                                 ", the session " + std::to_string (sessionPrograms[(size_t) channel]);
                }
            }
        });
    EXPECT_EQ (firstWrong, "");
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ (link.engine().currentValue (Rows::programRow (channel)), sessionPrograms[(size_t) channel]);
    editor.reset();
}

// The instrument answers every program it is sent with the program change it now plays (bank
// select then program change, as its player sends them) and its own values of the program's
// controllers. Those answers travel behind what was sent: a program chosen just before a load
// is answered after the load has put the session back. An answer that belongs to a choice the
// load superseded changes no row, on either thread, with the editor open (which hears of every
// row and program) or not: the host reads the session, at once and afterwards, and the
// instrument is brought to the session.
TEST (SessionState, TheInstrumentsAnswersToProgramsChosenBeforeALoadChangeNoRow)
{
    for (int pass = 0; pass < 4; ++pass)
    {
        const bool stateOnMessageThread = pass % 2 == 1, editorOpen = pass >= 2;
        SCOPED_TRACE (stateOnMessageThread ? "state calls on the message thread" : "state calls on a worker thread");
        SCOPED_TRACE (editorOpen ? "editor open" : "no editor");
        SessionLink link;
        std::unique_ptr<juce::AudioProcessorEditor> editor (editorOpen ? link.processor->createEditor() : nullptr);
        link.makeSession();
        juce::Random random (351);
        // Values away from the programs' own, which an answer would put back.
        for (int channel = 0; channel < 16; ++channel)
            link.setFromHost (Rows::controllerRow (channel, 122), 3);
        link.settle();
        const auto expected = link.hostValues();
        const auto image = link.state();

        link.instrument.addResponder (
            [] (const SimulatedT4816::Received& r, SimulatedT4816& instrument)
            {
                const auto& b = r.bytes;
                if (b.size() != 10 || b[0] != 0xF0 || b[5] != 0x20 || b[6] > 15)
                    return;
                const auto status = (juce::uint8) b[6];
                instrument.queueReply ({ (juce::uint8) (0xB0 | status), 32, b[7] });
                instrument.queueReply ({ (juce::uint8) (0xC0 | status), b[8] });
                instrument.queueReply ({ (juce::uint8) (0xB0 | status), 122, (juce::uint8) (100 + b[8] % 20) });
                instrument.queueReply ({ (juce::uint8) (0xB0 | status), 7, (juce::uint8) (b[8] | 1) });
            });

        int roundsWrong = 0;
        std::string firstWrong;
        ValidatorThread::run (
            [&]
            {
                for (int round = 0; round < 1000; ++round)
                {
                    // The user chooses a program, or the host an arrangement, and the
                    // instrument has received it (its answer is on its way) when the load comes.
                    const auto before = link.instrument.receivedCount();
                    if (round % 4 == 0)
                        link.processor->setCurrentProgram (random.nextInt (4));
                    else
                    {
                        const int channel = random.nextInt (16);
                        link.setFromHost (Rows::programBankRow (channel), 1 + random.nextInt (60));
                        link.setFromHost (Rows::programNumberRow (channel), random.nextInt (128));
                    }
                    PumpUntil::sleepUntil ([&] { return link.instrument.receivedCount() > before; });
                    auto load = [&] { link.processor->setStateInformation (image.getData(), (int) image.getSize()); };
                    if (stateOnMessageThread)
                        ValidatorThread::onMessageThread (load);
                    else
                        load();
                    // The answers arrive on the MIDI input thread.
                    std::thread ([&] { link.instrument.deliverReplies(); }).join();
                    if (const auto wrong = link.mismatches (expected); ! wrong.empty() && roundsWrong++ == 0)
                        firstWrong = "round " + std::to_string (round) + ": " + wrong;
                }
            });
        EXPECT_EQ (roundsWrong, 0) << firstWrong;
        link.settle();
        link.instrument.deliverReplies();
        link.pumpMessages (50);
        EXPECT_EQ (link.mismatches (expected), "");
        const InstrumentModel model (link.instrument.receivedBytes());
        for (int ch = 0; ch < 16; ++ch)
            EXPECT_EQ (model.programs.count (ch) ? model.programs.at (ch) : -1,
                       link.engine().currentValue (Rows::programRow (ch)))
                << "channel " << ch + 1;
        editor.reset();
    }
}

namespace
{
void prepareAndPlay (ToviraAudioProcessor& processor)
{
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        audio.clear();
        midi.clear();
        processor.processBlock (audio, midi);
    }
}
} // namespace

// Hosts prepare before or after they restore a state, choose a program on a thread of their own
// while the audio thread prepares, and restore twice in quick succession. A new VST3 instance
// ends on what the host gave it last: the rows, the host's program and what the instrument
// plays, whatever the order and the threads.
TEST (SessionState, ANewInstanceEndsOnWhatTheHostGaveItLastInAnyOrderOnAnyThread)
{
    const NextPluginFormat vst3 (juce::AudioProcessor::wrapperType_VST3);
    juce::MemoryBlock session, rock;
    std::vector<float> expected;
    {
        SessionLink first;
        first.makeSession();
        expected = first.hostValues();
        session = first.state();
        first.processor->setCurrentProgram (2);
        first.settle();
        rock = first.state();
    }
    const auto restore = [] (SessionLink& link, const juce::MemoryBlock& image)
    { link.processor->setStateInformation (image.getData(), (int) image.getSize()); };
    const auto onHostThread = [] (std::function<void()> f)
    {
        std::thread host (std::move (f));
        host.join();
    };

    struct Case
    {
        const char* name;
        std::function<void (SessionLink&)> host;
        int program; // the host's program at the end; the session's rows when 1
    };
    const Case cases[] = {
        { "prepared, then the session restored",
          [&] (SessionLink& l)
          {
              prepareAndPlay (*l.processor);
              onHostThread ([&] { restore (l, session); });
          },
          1 },
        { "the session restored, then prepared",
          [&] (SessionLink& l)
          {
              onHostThread ([&] { restore (l, session); });
              prepareAndPlay (*l.processor);
          },
          1 },
        { "a program chosen on a host thread while the audio thread prepares",
          [&] (SessionLink& l)
          {
              std::thread audio ([&] { prepareAndPlay (*l.processor); });
              onHostThread ([&] { l.processor->setCurrentProgram (2); });
              audio.join();
          },
          2 },
        { "another session, then the session, in quick succession",
          [&] (SessionLink& l)
          {
              onHostThread ([&] { restore (l, rock); });
              prepareAndPlay (*l.processor);
              onHostThread ([&] { restore (l, session); });
          },
          1 },
        { "the session restored twice in quick succession while the audio thread prepares",
          [&] (SessionLink& l)
          {
              std::thread audio ([&] { prepareAndPlay (*l.processor); });
              onHostThread ([&] { restore (l, session); });
              onHostThread ([&] { restore (l, session); });
              audio.join();
          },
          1 },
    };
    for (const auto& c : cases)
        for (int run = 0; run < 5; ++run)
        {
            SCOPED_TRACE (std::string (c.name) + ", run " + std::to_string (run));
            SessionLink link;
            EXPECT_EQ (link.processor->getCurrentProgram(), -1);
            c.host (link);
            link.settle();
            link.pumpMessages (150); // the instrument's answers, had anything sent an older program
            link.settle();
            EXPECT_EQ (link.processor->getCurrentProgram(), c.program);
            const InstrumentModel played (link.instrument.receivedBytes());
            if (c.program == 1)
            {
                EXPECT_EQ (link.mismatches (expected), "");
                expectInstrumentHoldsTheSession (link, link.instrument.receivedBytes());
            }
            else
                for (int ch = 0; ch < 16; ++ch)
                    EXPECT_EQ (played.programs.count (ch) ? played.programs.at (ch) : -1,
                               link.engine().currentValue (Rows::programRow (ch)))
                        << "channel " << ch + 1;
            link.processor->releaseResources();
        }
}

namespace
{
/** What the instrument holds for a mixer or controller row after the messages it received: the
    edit or controller sent last, or, with none sent since its program, the program's own value
    (-99999 when neither is known). */
int instrumentValueOf (SessionLink& link, const InstrumentModel& model, int row)
{
    auto& engine = link.engine();
    const int channel = MidiCntrState::entryOf (engine.paramChannel, row);
    if (MidiCntrState::entryOf (engine.paramKind, row) == ParamKind::MixerParam)
    {
        const int k = MidiCntrState::entryOf (engine.paramNumber, row);
        const int address = k == Rows::MixerLevel ? 20 : k == Rows::MixerPan ? 22 : -1;
        if (const int edited = model.edit (channel, { 1, 0, 1, 0, address }); edited != -99999)
            return edited;
    }
    else
    {
        const int cc = MidiCntrState::entryOf (engine.paramTargetId, row) & 0x7F;
        if (auto it = model.controllers.find ({ channel, cc }); it != model.controllers.end())
            return it->second;
    }
    int given = 0;
    return engine.programChangeAutomation && engine.programGivenValue (row, given) ? given : -99999;
}
} // namespace

// The host sets a row back to the value its session holds, and loads the session before that
// value has been handed to the output (a long drain is under way: the send order lock is held
// here, as a drain of thousands of rows holds it). The load supersedes the waiting value; the
// row already read the session's value before the load, but the instrument never heard it and
// still holds what the host set before. The instrument ends on what each row shows, with program
// changes automated or not, on controller and mixer rows, with the value set from a host thread
// or from the audio thread during a block.
TEST (SessionState, AWaitingValueEqualToTheSessionsStillReachesTheInstrument)
{
    struct Case
    {
        const char* name;
        int row;
        int away;               // set and sent before: what the instrument holds at first
        bool automation = true; // program changes automated
        bool fromAudioThread = false;
    };
    const Case cases[] = {
        { "controller 7 of channel 1", Rows::controllerRow (0, 7), 10 },
        { "controller 74 of channel 6, automation off", Rows::controllerRow (5, 74), 3, false },
        { "level of channel 3, automation off", Rows::mixerRow (2, Rows::MixerLevel), -50, false },
        { "pan of channel 10, automation off", Rows::mixerRow (9, Rows::MixerPan), -40, false },
        { "controller 7 of channel 1, set during a block", Rows::controllerRow (0, 7), 10, true, true },
    };
    for (const auto& c : cases)
        for (bool loadOnMessageThread : { false, true })
        {
            SCOPED_TRACE (std::string (c.name) + (loadOnMessageThread ? ", load on the message thread" : ""));
            SessionLink link;
            link.makeSession();
            link.engine().programChangeAutomation = c.automation;
            const auto image = link.state();
            const int saved = link.engine().currentValue (c.row);
            ASSERT_NE (saved, c.away);

            link.setFromHost (c.row, c.away);
            link.settle();
            ASSERT_EQ (instrumentValueOf (link, InstrumentModel (link.instrument.receivedBytes()), c.row), c.away);

            {
                // A drain under way on the output: the value waits behind it.
                const juce::ScopedLock drainUnderWay (link.engine().sendOrderLock);
                std::thread (
                    [&]
                    {
                        if (c.fromAudioThread)
                            link.processor->hostParameters->noteAudioThread();
                        link.setFromHost (c.row, saved);
                    })
                    .join();
                auto load = [&] { link.processor->setStateInformation (image.getData(), (int) image.getSize()); };
                if (loadOnMessageThread)
                    load();
                else
                    std::thread (load).join();
            }
            link.settle();

            EXPECT_EQ (link.engine().currentValue (c.row), saved);
            EXPECT_EQ (instrumentValueOf (link, InstrumentModel (link.instrument.receivedBytes()), c.row), saved)
                << "what the instrument holds";
        }
}

// The host chooses the arrangement that is in effect again, or applies its image: every
// channel's program goes out again, and the instrument takes each program's own level and pan
// over the edits made on top of it, also where the channel already played that program. Hosts
// do this right after loading a session (they hand the current program back after the state).
// The rows show what the instrument then plays: for a program the library holds, the level and
// pan the instrument took.
TEST (SessionState, AnArrangementChosenAgainLeavesTheRowsOnWhatTheInstrumentPlays)
{
    struct Case
    {
        const char* name;
        std::function<void (SessionLink&, const juce::MemoryBlock& session)> act;
    };
    const auto onHostThread = [] (std::function<void()> f) { std::thread (std::move (f)).join(); };
    const Case cases[] = {
        { "the arrangement in effect chosen again",
          [] (SessionLink& l, auto&) { l.processor->setCurrentProgram (1); } },
        { "the arrangement in effect chosen again on a host thread",
          [&] (SessionLink& l, auto&) { onHostThread ([&] { l.processor->setCurrentProgram (1); }); } },
        { "the session loaded on a host thread, then its arrangement chosen there",
          [&] (SessionLink& l, const juce::MemoryBlock& session)
          {
              onHostThread (
                  [&]
                  {
                      l.processor->setStateInformation (session.getData(), (int) session.getSize());
                      l.processor->setCurrentProgram (l.processor->getCurrentProgram());
                  });
          } },
        { "the image of the arrangement in effect applied",
          [] (SessionLink& l, auto&)
          {
              juce::MemoryBlock arrangement;
              l.processor->getCurrentProgramStateInformation (arrangement);
              l.processor->setCurrentProgramStateInformation (arrangement.getData(), (int) arrangement.getSize());
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SessionLink link;
        link.makeSession();
        const auto session = link.state();
        link.pumpMessages (100);
        link.settle();
        c.act (link, session);
        link.pumpMessages (100);
        link.settle();

        const InstrumentModel model (link.instrument.receivedBytes());
        for (int ch = 0; ch < 16; ++ch)
        {
            EXPECT_EQ (model.programs.count (ch) ? model.programs.at (ch) : -1,
                       link.engine().currentValue (Rows::programRow (ch)))
                << "program of channel " << ch + 1;
            for (int k : { (int) Rows::MixerLevel, (int) Rows::MixerPan })
            {
                const int row = Rows::mixerRow (ch, k);
                // (The mixer of a program the library does not hold is not known.)
                if (const int held = instrumentValueOf (link, model, row); held != -99999)
                    EXPECT_EQ (held, link.engine().currentValue (row))
                        << (k == Rows::MixerLevel ? "level" : "pan") << " of channel " << ch + 1;
            }
        }
    }
}

namespace
{
/** Where the instrument plays other than the rows show: each channel's program, and the level
    and pan of each channel whose program the library holds (empty when it plays them all). */
std::string whereTheInstrumentDiffers (SessionLink& link)
{
    const InstrumentModel model (link.instrument.receivedBytes());
    std::string wrong;
    for (int ch = 0; ch < 16; ++ch)
    {
        const int program = model.programs.count (ch) ? model.programs.at (ch) : -1;
        if (const int row = link.engine().currentValue (Rows::programRow (ch)); program != row)
            wrong += "program of channel " + std::to_string (ch + 1) + " " + std::to_string (program) + ", its row " +
                     std::to_string (row) + "; ";
        for (int k : { (int) Rows::MixerLevel, (int) Rows::MixerPan })
        {
            const int row = Rows::mixerRow (ch, k);
            if (const int held = instrumentValueOf (link, model, row);
                held != -99999 && held != link.engine().currentValue (row))
                wrong += std::string (k == Rows::MixerLevel ? "level" : "pan") + " of channel " +
                         std::to_string (ch + 1) + " " + std::to_string (held) + ", its row " +
                         std::to_string (link.engine().currentValue (row)) + "; ";
        }
    }
    return wrong;
}

/** A host's audio thread: blocks one after another, each with a value the wrapper hands over
    before it (a level, a pan or controller 7 of any channel), until stop. */
void runBlocks (SessionLink& link, std::atomic<bool>& stop, int seed)
{
    juce::Random r (seed);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    while (! stop)
    {
        const int ch = r.nextInt (16);
        const int row = r.nextBool() ? Rows::mixerRow (ch, r.nextBool() ? Rows::MixerLevel : Rows::MixerPan)
                                     : Rows::controllerRow (ch, 7);
        link.processor->getParameters()[row]->setValue (r.nextFloat());
        buffer.clear();
        midi.clear();
        link.processor->processBlock (buffer, midi);
        std::this_thread::sleep_for (std::chrono::microseconds (r.nextInt (3000)));
    }
}
} // namespace

// Arrangements and programs whose program changes the throttle still owes, host values right
// behind them, loads among them, and all of it at once from every thread a host has: loads and
// values on host threads, arrangements on the message thread, values handed over with the
// audio thread's blocks and a flood of values that fills the hand-over. Once all has settled the
// instrument plays what the rows show; a quiet load afterwards puts every row back on the
// session and brings the instrument there.
namespace
{
/** The cases below; the storm of everything at once from every thread alone, or the others. */
void instrumentPlaysWhatTheRowsShow (bool theStorm)
{
    const auto onHostThread = [] (std::function<void()> f) { std::thread (std::move (f)).join(); };
    const int level3 = Rows::mixerRow (2, Rows::MixerLevel);
    struct Case
    {
        const char* name;
        std::function<void (SessionLink&, const juce::MemoryBlock& session)> act;
    };
    const Case cases[] = {
        { "two arrangements at once, then a level from a host thread",
          [&] (SessionLink& l, auto&)
          {
              l.processor->setCurrentProgram (2);
              l.processor->setCurrentProgram (0);
              onHostThread ([&] { l.setFromHost (level3, -33); });
          } },
        { "two arrangements at once, then a level on the message thread",
          [&] (SessionLink& l, auto&)
          {
              l.processor->setCurrentProgram (2);
              l.processor->setCurrentProgram (0);
              l.setFromHost (level3, -33);
          } },
        { "two arrangements at once on a host thread, then a level and a pan there",
          [&] (SessionLink& l, auto&)
          {
              onHostThread (
                  [&]
                  {
                      l.processor->setCurrentProgram (2);
                      l.processor->setCurrentProgram (0);
                      l.setFromHost (level3, -33);
                      l.setFromHost (Rows::mixerRow (5, Rows::MixerPan), 17);
                  });
          } },
        { "two programs by bank and number at once, then a level",
          [&] (SessionLink& l, auto&)
          {
              onHostThread (
                  [&]
                  {
                      l.setFromHost (Rows::programBankRow (2), 10);
                      l.setFromHost (Rows::programNumberRow (2), 5);
                      l.setFromHost (Rows::programBankRow (2), 10);
                      l.setFromHost (Rows::programNumberRow (2), 6);
                      l.setFromHost (level3, -33);
                  });
          } },
        { "an arrangement, the session, another arrangement, then a level, on a host thread",
          [&] (SessionLink& l, const juce::MemoryBlock& session)
          {
              onHostThread (
                  [&]
                  {
                      l.processor->setCurrentProgram (2);
                      l.processor->setStateInformation (session.getData(), (int) session.getSize());
                      l.processor->setCurrentProgram (0);
                      l.setFromHost (level3, -33);
                  });
          } },
        { "everything at once from every thread, three times over",
          [] (SessionLink& l, const juce::MemoryBlock& session)
          {
              l.processor->prepareToPlay (48000.0, 256);
              juce::Random random (99);
              for (int storm = 0; storm < 3; ++storm)
              {
                  std::atomic<bool> stop { false };
                  const int seed = random.nextInt();
                  std::thread audio ([&] { runBlocks (l, stop, seed); });
                  std::thread loads (
                      [&]
                      {
                          juce::Random r (seed + 1);
                          for (int n = 0; n < 3; ++n)
                          {
                              l.processor->setStateInformation (session.getData(), (int) session.getSize());
                              l.setFromHost (Rows::mixerRow (r.nextInt (16), Rows::MixerLevel), -r.nextInt (90));
                              if (r.nextBool())
                                  l.processor->setCurrentProgram (r.nextInt (4));
                              juce::Thread::sleep (r.nextInt (20));
                          }
                      });
                  std::thread flood (
                      [&]
                      {
                          juce::Random r (seed + 2);
                          for (int n = 0; n < 20000 && ! stop; ++n)
                              l.setFromHost (
                                  Rows::mixerRow (r.nextInt (16), r.nextBool() ? Rows::MixerLevel : Rows::MixerPan),
                                  -r.nextInt (60));
                      });
                  for (int n = 0; n < 4; ++n)
                  {
                      l.processor->setCurrentProgram (random.nextInt (4));
                      l.pumpMessages (random.nextInt (15));
                  }
                  loads.join();
                  stop = true;
                  flood.join();
                  audio.join();
                  l.pumpMessages (100);
                  l.settle();
                  EXPECT_EQ (whereTheInstrumentDiffers (l), "") << "storm " << storm;
              }
              l.processor->releaseResources();
          } },
    };
    for (const auto& c : cases)
    {
        if ((std::string (c.name) == "everything at once from every thread, three times over") != theStorm)
            continue;
        SCOPED_TRACE (c.name);
        SessionLink link;
        link.makeSession();
        const auto expected = link.hostValues();
        const auto session = link.state();
        link.pumpMessages (100);
        link.settle();
        c.act (link, session);
        link.pumpMessages (300);
        link.settle();
        EXPECT_EQ (whereTheInstrumentDiffers (link), "");

        std::thread ([&] { link.processor->setStateInformation (session.getData(), (int) session.getSize()); }).join();
        link.settle();
        EXPECT_EQ (link.mismatches (expected), "");
        EXPECT_EQ (whereTheInstrumentDiffers (link), "") << "after a quiet load";
    }
}
} // namespace

TEST (SessionState, TheInstrumentPlaysWhatTheRowsShowAfterProgramsLoadsAndValuesFromEveryThread)
{
    instrumentPlaysWhatTheRowsShow (false);
}

// The storm of everything at once: loads on a host thread, arrangements on the message thread, a
// flood of levels and pans from another thread and blocks on an audio thread.
TEST (SessionState, TheInstrumentPlaysWhatTheRowsShowAfterAStormFromEveryThread)
{
    instrumentPlaysWhatTheRowsShow (true);
}

// The host sets a channel's pan, and a moment later chooses an arrangement whose program for
// that channel is another: the program sets the instrument's pan to its own, and the rows take
// it. The host's pan is still waiting to be handed over when the arrangement selects the
// program (a drain under way holds the send order lock, as a drain of thousands of rows does):
// it must reach the instrument ahead of the program, or it stays on the instrument while the row
// shows the program's pan.
TEST (SessionState, AValueWaitingAsAnArrangementSelectsAnotherProgramLeavesAheadOfTheProgram)
{
    SessionLink link;
    link.makeSession();
    link.pumpMessages (100);
    link.settle();
    const int channel = 0;
    const int pan = Rows::mixerRow (channel, Rows::MixerPan);
    const int programBefore = link.engine().currentValue (Rows::programRow (channel));

    struct SetWhileADrainIsUnderWay final : juce::AudioProcessorParameter::Listener
    {
        SessionLink& link;
        int row;
        bool done = false;
        SetWhileADrainIsUnderWay (SessionLink& l, int r) : link (l), row (r) {}
        void parameterValueChanged (int, float) override
        {
            if (std::exchange (done, true))
                return;
            // Left held until the arrangement has gone: the host's value waits meanwhile.
            link.engine().sendOrderLock.enter();
            std::thread ([this] { link.setFromHost (row, -50); }).join();
        }
        void parameterGestureChanged (int, bool) override {}
    } setter (link, pan);

    auto& mode = link.param (AutomationParamTable::RowPlayingMode);
    mode.addListener (&setter);
    link.processor->setCurrentProgram (2);
    mode.removeListener (&setter);
    ASSERT_TRUE (setter.done);
    link.engine().sendOrderLock.exit();
    ASSERT_NE (link.engine().currentValue (Rows::programRow (channel)), programBefore);
    ASSERT_NE (link.engine().currentValue (pan), -50);

    link.pumpMessages (100);
    link.settle();
    EXPECT_EQ (whereTheInstrumentDiffers (link), "");
}

namespace
{
/** Whether the thread (its kernel id) sleeps taking the lock: waiting on the futex inside it. */
bool sleepsTaking (long thread, const juce::CriticalSection& lock)
{
    std::ifstream file ("/proc/self/task/" + std::to_string (thread) + "/syscall");
    long call = -1;
    std::string address;
    if (! (file >> call >> address) || call != SYS_futex)
        return false;
    const auto at = (std::uintptr_t) std::stoull (address, nullptr, 16);
    const auto start = reinterpret_cast<std::uintptr_t> (&lock);
    return at >= start && at < start + sizeof (lock);
}
} // namespace

// The host chooses the arrangement in effect again over its edits: the programs go out again as
// one whole state, with the rows that differ from them behind. Meanwhile a drain of the host's
// values holds the send order lock, the arrangement waits for it with its programs selected, and
// the host sets a channel's pan (that channel's row stood on its program's own pan). The drain's
// end, or the arrangement, hands the pan over ahead of the programs, which set the instrument's
// pan back to the program's: the pan must go out again behind them, as the row shows it. The
// arrangement is chosen on the message thread or on a host thread.
TEST (SessionState, AValueSetWhileAnArrangementWaitsForTheSendOrderLockStaysOnTheInstrument)
{
    for (bool onHostThread : { false, true })
    {
        SCOPED_TRACE (onHostThread ? "chosen on a host thread" : "chosen on the message thread");
        SessionLink link;
        link.makeSession();
        link.pumpMessages (100);
        link.settle();
        const int pan = Rows::mixerRow (0, Rows::MixerPan);
        int given = 0;
        ASSERT_TRUE (link.engine().programGivenValue (pan, given));
        ASSERT_EQ (link.engine().currentValue (pan), given) << "the row stands on the program's own pan";
        const int hostPan = given == -19 ? -18 : -19;

        // Called on the thread that chooses the arrangement once it has begun selecting the
        // programs (its first hand-over of the host's values is behind it): another thread takes
        // the send order lock and keeps it until the choosing thread sleeps waiting for it, then
        // sets the pan and lets go.
        struct DrainUnderWay final : stateListener
        {
            SessionLink& link;
            const int row, value;
            std::atomic<juce::Thread::ThreadID> chooser { nullptr };
            std::atomic<bool> held { false }, chooserWaited { false };
            std::thread drain;
            DrainUnderWay (SessionLink& l, int r, int v) : link (l), row (r), value (v) {}
            void engineStateChanged() override
            {
                if (chooser.load() != juce::Thread::getCurrentThreadId() || drain.joinable())
                    return;
                const long kernelId = (long) ::syscall (SYS_gettid);
                drain = std::thread (
                    [this, kernelId]
                    {
                        auto& lock = link.engine().sendOrderLock;
                        lock.enter();
                        held = true;
                        const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
                        while (! sleepsTaking (kernelId, lock) && juce::Time::getMillisecondCounter() < giveUp)
                            std::this_thread::sleep_for (std::chrono::microseconds (100));
                        chooserWaited = sleepsTaking (kernelId, lock);
                        link.setFromHost (row, value);
                        lock.exit();
                    });
                while (! held.load())
                    std::this_thread::yield();
            }
        } drain (link, pan, hostPan);

        link.engine().addStateListener (&drain);
        auto choose = [&]
        {
            drain.chooser = juce::Thread::getCurrentThreadId();
            link.processor->setCurrentProgram (link.processor->getCurrentProgram());
            drain.chooser = nullptr;
        };
        if (onHostThread)
            std::thread (choose).join();
        else
            choose();
        link.engine().removeStateListener (&drain);
        ASSERT_TRUE (drain.drain.joinable());
        drain.drain.join();
        EXPECT_TRUE (drain.chooserWaited.load()) << "the arrangement never waited for the send order lock";

        link.pumpMessages (100);
        link.settle();
        EXPECT_EQ (link.engine().currentValue (pan), hostPan);
        EXPECT_EQ (whereTheInstrumentDiffers (link), "");
    }
}

// A drain of the host's values took a channel's pan before the host restored a session, and is
// still handing it over when the session is brought to the instrument on the message thread.
// The session waits for the drain: the pan reaches the output ahead of the session's programs,
// which set the pan back, and the instrument ends on the session's pan, as the row shows it.
// Sent beside the drain, the session's programs could leave first and the drain's older pan
// after them.
TEST (SessionState, AValueADrainTookBeforeARestoreLeavesAheadOfTheSessionsPrograms)
{
    SessionLink link;
    link.makeSession();
    link.pumpMessages (100);
    link.settle();
    const int pan = Rows::mixerRow (0, Rows::MixerPan);
    const auto image = link.state();
    const int sessionPan = link.engine().currentValue (pan);
    const int hostPan = sessionPan == -19 ? -18 : -19;
    link.setFromHost (pan, hostPan);
    link.pumpMessages (100);
    link.settle();
    ASSERT_EQ (whereTheInstrumentDiffers (link), "");

    // The drain holds the send order lock until the restoring thread sleeps waiting for it, then
    // hands over the pan it took before the restore and lets go.
    const long restorer = (long) ::syscall (SYS_gettid);
    std::atomic<bool> held { false }, restorerWaited { false };
    std::thread drain (
        [&]
        {
            auto& lock = link.engine().sendOrderLock;
            lock.enter();
            held = true;
            const auto giveUp = juce::Time::getMillisecondCounter() + 3000;
            while (! sleepsTaking (restorer, lock) && juce::Time::getMillisecondCounter() < giveUp)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            restorerWaited = sleepsTaking (restorer, lock);
            link.engine().sendParameterChange (pan, hostPan, 0, 0.0);
            lock.exit();
        });
    while (! held.load())
        std::this_thread::yield();
    link.processor->setStateInformation (image.getData(), (int) image.getSize());
    drain.join();
    EXPECT_TRUE (restorerWaited.load()) << "the restore never waited for the send order lock";

    link.pumpMessages (100);
    link.settle();
    EXPECT_EQ (link.engine().currentValue (pan), sessionPan);
    EXPECT_EQ (whereTheInstrumentDiffers (link), "");
}

// A host thread sets values faster than they can be handed over: the hand-over is full (it holds
// 16384 values), and its last value, a channel's pan, waits outside it while the thread hands it
// over itself behind another hand-over under way. Meanwhile the pan's row moves on: an
// arrangement selects another program for the channel, whose own pan the row and the instrument
// take, or the host sets the row again. The waiting pan no longer stands: handed over after
// them, it would leave the instrument on a pan the row no longer shows.
TEST (SessionState, AValueThatFoundTheHandOverFullGivesWayToWhatTheRowTookMeanwhile)
{
    struct Case
    {
        const char* name;
        std::function<void (SessionLink&, int pan)> moveOn;
    };
    const Case cases[] = {
        { "an arrangement selects another program", [] (SessionLink& l, int) { l.processor->setCurrentProgram (2); } },
        { "the host sets the row again", [] (SessionLink& l, int pan) { l.setFromHost (pan, -40); } },
    };
    constexpr int handOverCapacity = 1 << 14;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SessionLink link;
        link.makeSession();
        link.pumpMessages (100);
        link.settle();
        const int pan = Rows::mixerRow (0, Rows::MixerPan);
        std::thread host;
        {
            // Another hand-over under way, until the row has moved on (on this thread, which
            // holds the lock).
            const juce::ScopedLock drainUnderWay (link.engine().sendOrderLock);
            host = std::thread (
                [&]
                {
                    for (int n = 0; n < handOverCapacity; ++n)
                        link.setFromHost (Rows::mixerRow (10 + n % 6, Rows::MixerLevel), -1 - (n / 6) % 2);
                    link.setFromHost (pan, -50);
                });
            EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return link.engine().currentValue (pan) == -50; }));
            c.moveOn (link, pan);
            EXPECT_NE (link.engine().currentValue (pan), -50);
        }
        host.join();
        link.pumpMessages (100);
        link.settle();
        EXPECT_NE (link.engine().currentValue (pan), -50);
        EXPECT_EQ (whereTheInstrumentDiffers (link), "");
    }
}

// The host sets a channel's bank and number to the program the channel plays: the program goes
// out again (the bank may have changed), and the instrument takes its own level and pan over
// the edits made on top of it, which the rows still show. Disabled: the rows do not follow a
// program the host sends through the bank and number rows (neither do they when it is another
// program, whose level and pan the plug-in never reads), and nothing sends the edits behind it.
TEST (SessionState, DISABLED_TheSameProgramByBankAndNumberLeavesTheRowsOnWhatTheInstrumentPlays)
{
    for (bool fromHostThread : { false, true })
    {
        SCOPED_TRACE (fromHostThread ? "from a host thread" : "on the message thread");
        SessionLink link;
        link.makeSession();
        link.pumpMessages (100);
        link.settle();
        const int program = link.engine().currentValue (Rows::programRow (2));
        auto set = [&]
        {
            link.setFromHost (Rows::programBankRow (2), program / 128);
            link.setFromHost (Rows::programNumberRow (2), program % 128);
        };
        if (fromHostThread)
            std::thread (set).join();
        else
            set();
        link.pumpMessages (100);
        link.settle();
        EXPECT_EQ (whereTheInstrumentDiffers (link), "");
    }
}

// A host thread that sets values faster than they can be handed over finds the hand-over full
// (it holds 16384 values) and hands it over itself before its last value joins it; here it
// waits for that behind another hand-over under way, and the host loads its session meanwhile,
// whose rows go out before that thread's turn comes. Its last value sets a row back to the
// value the session holds: the load supersedes it unsent, and the instrument, which still holds
// what the host set before, is to be brought to the row with the session.
TEST (SessionState, AValueThatFoundTheHandOverFullEqualToTheSessionsStillReachesTheInstrument)
{
    struct Case
    {
        const char* name;
        int row;
        int away;
        bool automation;
    };
    const Case cases[] = {
        { "controller 7 of channel 1", Rows::controllerRow (0, 7), 10, true },
        { "level of channel 3, automation off", Rows::mixerRow (2, Rows::MixerLevel), -50, false },
    };
    constexpr int handOverCapacity = 1 << 14;
    for (const auto& c : cases)
        for (bool loadOnMessageThread : { false, true })
        {
            SCOPED_TRACE (std::string (c.name) + (loadOnMessageThread ? ", load on the message thread" : ""));
            SessionLink link;
            link.makeSession();
            link.engine().programChangeAutomation = c.automation;
            const auto image = link.state();
            const int saved = link.engine().currentValue (c.row);
            ASSERT_NE (saved, c.away);
            link.setFromHost (c.row, c.away);
            link.settle();
            ASSERT_EQ (instrumentValueOf (link, InstrumentModel (link.instrument.receivedBytes()), c.row), c.away);

            std::atomic<bool> hostDone { false };
            std::thread host;
            {
                // Another hand-over under way, until the session has gone out.
                const juce::ScopedLock drainUnderWay (link.engine().sendOrderLock);
                host = std::thread (
                    [&]
                    {
                        // Levels of the last six channels fill the hand-over; the row's value
                        // finds it full.
                        for (int n = 0; n < handOverCapacity; ++n)
                            link.setFromHost (Rows::mixerRow (10 + n % 6, Rows::MixerLevel), -1 - (n / 6) % 2);
                        link.setFromHost (c.row, saved);
                        hostDone = true;
                    });
                EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return link.engine().currentValue (c.row) == saved; }));
                if (loadOnMessageThread)
                    link.processor->setStateInformation (image.getData(), (int) image.getSize());
                else
                    std::thread ([&] { link.processor->setStateInformation (image.getData(), (int) image.getSize()); })
                        .join();
                // The session goes out (on this thread, which holds the lock).
                link.pumpMessages (50);
                EXPECT_FALSE (link.processor->isSessionRestorePending());
                EXPECT_FALSE (hostDone.load()) << "the row's value did not wait outside the hand-over";
            }
            host.join();
            link.settle();

            EXPECT_EQ (link.engine().currentValue (c.row), saved);
            EXPECT_EQ (instrumentValueOf (link, InstrumentModel (link.instrument.receivedBytes()), c.row), saved)
                << "what the instrument holds";
        }
}

// The arrangement in effect holds, on channel 4, a program the library does not hold, and the
// host has set that channel's level and pan. The host applies the arrangement's image again (or
// a host thread does): the program goes out again and the instrument takes the program's own
// level and pan, which the plug-in cannot know, while the rows keep the host's. As a restored
// session does for such a program, the rows go out behind it, as the editor shows them.
TEST (SessionState, AnArrangementAppliedAgainWithAProgramTheLibraryDoesNotHoldKeepsTheHostsMixer)
{
    for (bool onHostThread : { false, true })
    {
        SCOPED_TRACE (onHostThread ? "on a host thread" : "on the message thread");
        SessionLink link;
        link.makeSession();
        const auto& store = link.engine().objectSet.programBank.store;
        int unknown = 1000;
        while (store.objectLength (unknown) > 20)
            ++unknown;
        link.processor->setParameterValue (Rows::programRow (3), unknown);
        link.settle();
        const int level = Rows::mixerRow (3, Rows::MixerLevel), pan = Rows::mixerRow (3, Rows::MixerPan);
        link.setFromHost (level, -30);
        link.setFromHost (pan, 20);
        link.pumpMessages (100);
        link.settle();
        int given = 0;
        ASSERT_FALSE (link.engine().programGivenValue (level, given));

        juce::MemoryBlock arrangement;
        link.processor->getCurrentProgramStateInformation (arrangement);
        link.instrument.clearReceived();
        auto apply = [&]
        { link.processor->setCurrentProgramStateInformation (arrangement.getData(), (int) arrangement.getSize()); };
        if (onHostThread)
            std::thread (apply).join();
        else
            apply();
        link.pumpMessages (100);
        link.settle();

        const InstrumentModel model (link.instrument.receivedBytes());
        ASSERT_EQ (model.programs.count (3) ? model.programs.at (3) : -1, unknown) << "the program went out again";
        EXPECT_EQ (link.engine().currentValue (level), -30);
        EXPECT_EQ (link.engine().currentValue (pan), 20);
        EXPECT_EQ (model.edit (3, { 1, 0, 1, 0, 20 }), -30) << "the level the instrument holds";
        EXPECT_EQ (model.edit (3, { 1, 0, 1, 0, 22 }), 20) << "the pan the instrument holds";
    }
}

namespace
{
/** The host's edit-controller side as JUCE's VST3 hosting keeps it: a report the plug-in makes
    off the host's message thread is kept (one value per row) and handed back to the plug-in on
    the host's message thread at the next flush, whatever the host set there meanwhile. */
struct EditControllerCache final : juce::AudioProcessorParameter::Listener
{
    EditControllerCache (SessionLink& l, int r) : link (l), row (r) { link.param (row).addListener (this); }
    ~EditControllerCache() override { link.param (row).removeListener (this); }

    void parameterValueChanged (int, float value) override
    {
        if (juce::Thread::getCurrentThreadId() != hostThread.load())
            kept = link.processor->hostParameters->raw (row, value);
    }
    void parameterGestureChanged (int, bool) override {}

    /** The flush, on the host's message thread: the wrapper passes on only a change. */
    void flush()
    {
        if (const int value = kept.exchange (-1); value >= 0 && link.engine().currentValue (row) != value)
            link.setFromHost (row, value);
    }

    SessionLink& link;
    const int row;
    std::atomic<juce::Thread::ThreadID> hostThread { nullptr };
    std::atomic<int> kept { -1 };
};
} // namespace

// A VST3 host restores a session on its message thread, the transport stopped, and then sets a
// controller the session holds. With no editor open the plug-in tells the host the session's
// rows from a thread of its own; the host's edit controller keeps that report and hands it back
// on the host's thread at its next flush, which may come after the host's own value: that
// report is no word of the host's, and the instrument and the row end on what the host set last.
TEST (SessionState, TheHostsValueSetRightAfterARestoreOutlivesTheReportOfTheSession)
{
    const NextPluginFormat vst3 (juce::AudioProcessor::wrapperType_VST3);
    const int row = Rows::controllerRow (0, 74);
    juce::MemoryBlock session;
    {
        SessionLink first;
        first.setFromHost (row, 85);
        first.settle();
        session = first.state();
    }
    enum Step
    {
        set77,
        set85,
        flush
    };
    struct Case
    {
        const char* name;
        bool windowOpen; // the plug-in's messages run on the host's thread
        std::vector<Step> steps;
        int endsOn;
    };
    const Case cases[] = {
        { "window closed: the report comes back after the host's value", false, { set77, flush }, 77 },
        { "window closed: the report comes back before the host's value", false, { flush, set77 }, 77 },
        { "window closed: the host sets the session's value again once the report came back",
          false,
          { set77, flush, set85 },
          85 },
        { "window open: the host sets the session's value again", true, { set77, set85 }, 85 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SessionLink link;
        EditControllerCache controller (link, row);
        const auto host = [&]
        {
            controller.hostThread = juce::Thread::getCurrentThreadId();
            link.processor->prepareToPlay (48000.0, 512);
            link.processor->setStateInformation (session.getData(), (int) session.getSize());
            if (! c.windowOpen)
            {
                // The plug-in's own thread tells the host the session's rows.
                const auto until = juce::Time::getMillisecondCounterHiRes() + 5000.0;
                while (controller.kept.load() != 85 && juce::Time::getMillisecondCounterHiRes() < until)
                    juce::Thread::sleep (1);
                EXPECT_EQ (controller.kept.load(), 85) << "the session's value was told off the host's thread";
            }
            for (const auto step : c.steps)
            {
                if (step == flush)
                    controller.flush();
                else
                    link.setFromHost (row, step == set77 ? 77 : 85);
            }
        };
        if (c.windowOpen)
        {
            host();
            link.pumpMessages (50);
        }
        else
            ValidatorThread::run (host);
        link.settle();
        const InstrumentModel played (link.instrument.receivedBytes());
        const auto heard = played.controllers.find ({ 0, 74 });
        EXPECT_EQ (heard == played.controllers.end() ? -1 : heard->second, c.endsOn);
        EXPECT_EQ (link.engine().currentValue (row), c.endsOn);
        link.processor->releaseResources();
    }
}
