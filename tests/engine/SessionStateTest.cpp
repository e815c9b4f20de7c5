// A host session saved and reopened comes back as it was: the host's state holds the bank,
// the current arrangement and every parameter value; restoring it puts them back at once and
// brings the instrument there. A bank image alone (older sessions) still loads as before.

#include "MidiLinkFixture.h"
#include "support/PumpUntil.h"

#include "support/HeadlessProcessor.h"

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <utility>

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

    /** Runs the message loop until the restored session and every owed send have gone out. */
    void settle()
    {
        const bool settled = PumpUntil::messagesUntil (
            [this]
            {
                return ! processor->isSessionRestorePending() && ! processor->hostParameters->hasPendingSends() &&
                       ! engine().ports->isFlushScheduled();
            });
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
        EXPECT_EQ (model.edit (ch, { 1, 0, 1, 0, 20 }), engine.currentValue (Rows::mixerRow (ch, Rows::MixerLevel)))
            << "level of channel " << ch + 1;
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
        { "a session cut short by one byte", juce::MemoryBlock (bytes, whole.getSize() - 1) },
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
/** Runs f on a thread of its own while the message loop runs here, as a validator does. */
void onValidatorThread (std::function<void()> f)
{
    std::atomic<bool> done { false };
    std::thread validator (
        [&]
        {
            f();
            done = true;
        });
    PumpUntil::messagesUntil ([&] { return done.load(); }, 300000);
    validator.join();
}

/** Calls f on the message thread and waits for it (from another thread). */
void onMessageThread (std::function<void()> f)
{
    juce::WaitableEvent finished;
    juce::MessageManager::callAsync (
        [&]
        {
            f();
            finished.signal();
        });
    finished.wait (-1);
}
} // namespace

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

        auto stateCall = [&] (std::function<void()> f) { stateOnMessageThread ? onMessageThread (f) : f(); };
        auto& parameters = link.processor->getParameters();
        std::string differing;
        int count = 0;
        onValidatorThread (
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
            onValidatorThread (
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
    SessionLink link;
    link.makeSession();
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
    EXPECT_EQ (model.edit (5, { 1, 0, 1, 0, 20 }), link.engine().currentValue (levelRow));
    EXPECT_EQ (model.programs.count (8) ? model.programs.at (8) : -1,
               link.engine().currentValue (Rows::programRow (8)));
}
