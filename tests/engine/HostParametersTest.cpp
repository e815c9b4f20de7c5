#include "MidiLinkFixture.h"
#include "support/CableWindows.h"
#include "support/ControllerSequence.h"

#include "objects/ObjectTestBanks.h"
#include "objects/QN6ObjectNames.h"
#include "parameters/ValueTexts.h"
#include "support/HeadlessProcessor.h"
#include "support/InstrumentModel.h"
#include "support/NextPluginFormat.h"
#include "support/PumpUntil.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace
{
/** Records what the processor tells the host, as a host's listener sees it. */
struct HostRecorder final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const juce::ScopedLock sl (lock);
        changes.emplace_back (index, value);
        log.push_back ("change " + std::to_string (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const juce::ScopedLock sl (lock);
        log.push_back ("begin " + std::to_string (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        const juce::ScopedLock sl (lock);
        log.push_back ("end " + std::to_string (index));
    }
    juce::CriticalSection lock;
    std::vector<std::pair<int, float>> changes;
    std::vector<std::string> log;
};

/** The plug-in linked to the instrument, with "Control Program Change with Automation" on
    and a host that records every notification. */
struct LinkedProcessor : HeadlessProcessor
{
    HostRecorder host;

    LinkedProcessor()
    {
        processor->engine.programChangeAutomation = true;
        // A known starting point whatever the start-up's program selection stored: every row 0.
        for (int row = 0; row < processor->engine.paramValue.size(); ++row)
            processor->engine.storeValue (row, 0);
        // What the start-up queued for the host no longer stands.
        processor->engine.discardQueues();
        processor->addListener (&host);
    }
    ~LinkedProcessor() { processor->removeListener (&host); }

    HostParameters& params() { return *processor->hostParameters; }
    juce::AudioProcessorParameter& param (int row) { return *processor->getParameters()[row]; }
    /** x for a raw value of the row. */
    float x (int row, int value) { return params().normalised (row, value); }
    /** The host's value for the row, passed on as a VST3 wrapper does: only where it differs
        from the row's. */
    void setFromHost (int row, int value)
    {
        if (param (row).getValue() != x (row, value))
            param (row).setValue (x (row, value));
    }
};

/** Counts the host display updates that ask the host to read parameter names again, and
    keeps the rows reported to the host as changed. */
struct DisplayRecorder final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int row, float) override { edits.push_back (row); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        infoChanges += details.parameterInfoChanged ? 1 : 0;
    }
    int infoChanges = 0;
    std::vector<int> edits;
};

using MakerMessages::channelProgram;
} // namespace

TEST (HostParameters, EveryRowIsAParameterWithAStableIdAndItsName)
{
    LinkedProcessor p;
    auto& params = p.processor->getParameters();
    ASSERT_EQ (params.size(), 2314);
    EXPECT_EQ (p.processor->parameterCount, 2314);
    auto idOf = [&] (int row)
    { return dynamic_cast<juce::AudioProcessorParameterWithID*> (params[row])->getParameterID(); };
    EXPECT_EQ (idOf (0), "p0000");
    EXPECT_EQ (idOf (2313), "p2313");
    // Every id is the row number in four digits, so a host's automation finds its row again.
    for (int row = 0; row < params.size(); ++row)
        ASSERT_EQ (idOf (row), juce::String::formatted ("p%04d", row)) << row;

    const std::pair<int, const char*> names[] = {
        { 0, "RFU Ch.1" },          { 1, "Insert Out Ch.1" }, { 255, "Program No. Ch.16" }, { 256, "MIDI 0 Ch.1" },
        { 2303, "MIDI 127 Ch.16" }, { 2304, "RFU Multi" },    { 2305, "Playing Mode" },     { 2312, "Multi Bank No" },
    };
    for (auto& [row, name] : names)
        EXPECT_EQ (params[row]->getName (100), name) << row;
    EXPECT_EQ (params[1]->getName (6), "Insert");
    EXPECT_EQ (p.params().nameOf (2314), "");
}

TEST (HostParameters, OnlyShortChoiceRowsAreListedToTheHost)
{
    LinkedProcessor p;
    struct Case
    {
        int row;
        bool discrete;
        int steps;
    };
    const Case cases[] = {
        { AutomationParamTable::mixerRow (0, AutomationParamTable::MixerInsertOut), true, 2 },       // on/off
        { AutomationParamTable::mixerRow (3, AutomationParamTable::MixerMute), true, 2 },            // on/off
        { AutomationParamTable::programBankRow (7), true, 64 },                                      // banks
        { AutomationParamTable::RowPlayingMode, true, 2 },                                           // two modes
        { AutomationParamTable::RowMultiBank, true, 64 },                                            // banks
        { AutomationParamTable::mixerRow (0, AutomationParamTable::MixerPan), false, 129 },          // numbers
        { AutomationParamTable::mixerRow (5, AutomationParamTable::MixerLevel), false, 121 },        // numbers
        { AutomationParamTable::mixerRow (0, AutomationParamTable::MixerAux1Level), false, 101 },    // percent
        { AutomationParamTable::programRow (2), false, 8191 },                                       // program names
        { AutomationParamTable::programNumberRow (2), false, 128 },                                  // names of a bank
        { AutomationParamTable::mixerRow (0, AutomationParamTable::MixerInsertChain), false, 8193 }, // chain names
        { AutomationParamTable::controllerRow (0, 7), false, 128 },                                  // controllers
        { AutomationParamTable::controllerRow (15, 127), false, 128 },
        { AutomationParamTable::RowAux2OverrideMod, false, 256 },
    };
    for (auto& c : cases)
    {
        auto& param = p.param (c.row);
        EXPECT_EQ (param.isDiscrete(), c.discrete) << c.row;
        // The step count the engine rounds to stays, listed or not.
        EXPECT_EQ (param.getNumSteps(), c.steps) << c.row;
        EXPECT_EQ (param.getAllValueStrings().size(), c.discrete ? c.steps : 0) << c.row;
    }

    // What a host lists over the whole table stays small: LV2 writes each listed value into the
    // plug-in's description, which a host reads on every scan.
    int listed = 0, discreteRows = 0;
    for (int row = 0; row < p.params().numRows(); ++row)
        if (p.param (row).isDiscrete())
        {
            ++discreteRows;
            listed += p.param (row).getNumSteps();
        }
    EXPECT_EQ (discreteRows, 16 * 7 + 4); // six switches and a bank a channel; mode, two switches, a bank
    EXPECT_LT (listed, 2000);
}

TEST (HostParameters, AContinuousRowKeepsItsTextsAndWholeValues)
{
    LinkedProcessor p;
    const int pan = AutomationParamTable::mixerRow (1, AutomationParamTable::MixerPan); // -64..64
    const int controller = AutomationParamTable::controllerRow (1, 74);                 // 0..127
    ASSERT_FALSE (p.param (pan).isDiscrete());

    // A host moving a continuous control sends values between the steps: the engine stores
    // and sends the nearest whole value, and the text names it.
    p.param (pan).setValue (0.5f + 0.3f / 128.0f); // 0.3 of a step above the centre
    EXPECT_EQ (p.engine().currentValue (pan), 0);
    p.param (pan).setValue (0.5f + 10.7f / 128.0f);
    EXPECT_EQ (p.engine().currentValue (pan), 11);
    EXPECT_EQ (p.param (pan).getText (0.5f + 10.7f / 128.0f, 100), p.params().valueText (pan, 11));

    p.param (controller).setValue (63.4f / 127.0f);
    EXPECT_EQ (p.engine().currentValue (controller), 63);
    EXPECT_EQ (p.param (controller).getText (63.4f / 127.0f, 100), "63");
    EXPECT_EQ (p.param (controller).getValueForText ("100"), 100.0f / 127.0f);
}

TEST (HostParameters, NormalisationAndRawValues)
{
    LinkedProcessor p;
    p.engine().storeValue (9, 0);
    p.engine().storeValue (10, 0);
    EXPECT_FLOAT_EQ (p.param (9).getValue(), 0.5f);  // Pan holding 0
    EXPECT_FLOAT_EQ (p.param (10).getValue(), 0.8f); // Level holding 0
    EXPECT_EQ (p.params().raw (9, 0.5f), 0);
    EXPECT_EQ (p.params().raw (10, 1.0f), 24);
    EXPECT_EQ (p.params().raw (9, 0.0f), -64);
    // Halfway between two integers goes to the even one: 0..1 with x = 0.5 gives 0.
    EXPECT_EQ (p.params().raw (1, 0.5f), 0);

    // The value text of a Program No. row adds its bank row.
    p.engine().paramValue.set (AutomationParamTable::programBankRow (0), 2);
    p.engine().paramValue.set (AutomationParamTable::programNumberRow (0), 5);
    juce::String programText;
    formatParameterValue (programText, p.engine().objectSet, DisplayFormat::BankedProgramName, 261);
    EXPECT_EQ (p.param (15).getText (p.param (15).getValue(), 100), programText);
    EXPECT_TRUE (programText.startsWith ("261"));
}

TEST (HostParameters, EachRowKindStoresAndSendsWhatItShould)
{
    constexpr int keepsValue = -99999;
    struct Case
    {
        const char* name;
        int row, value;
        int stored; // the row's value afterwards; unchanged when it is keepsValue
        std::vector<Bytes> sent;
    };
    const Case cases[] = {
        { "Level of channel 5", AutomationParamTable::mixerRow (5, AutomationParamTable::MixerLevel), -96, -96,
          controllerSequence (0xB5, { 1, 0, 1, 0, 20, 0x3F, 0x20 }) },
        { "Pan of channel 2", AutomationParamTable::mixerRow (2, AutomationParamTable::MixerPan), -10, -10,
          []
          {
              auto s = controllerSequence (0xB2, { 1, 0, 1, 0, 22, 0x3F, 0x76 });
              s.insert (s.begin(), bytesOf ({ 0xB2, 0x0A, 0x35 }));
              return s;
          }() },
        { "Aux 2 Level", 7, 120, 120, controllerSequence (0xB0, { 1, 0, 5, 0, 3, 0x40, 0x78 }) },
        { "Solo is stored, nothing is sent", 12, 1, 1, {} },
        { "Program row set alone by the host keeps the program sent",
          AutomationParamTable::programRow (3),
          700,
          keepsValue,
          {} },
        { "Program Bank is only stored", AutomationParamTable::programBankRow (3), 2, 2, {} },
        { "an FX chain row is neither stored nor sent", 16 + 0, 100, keepsValue, {} },
        { "Program No. sends bank x 128 + number as the channel program",
          AutomationParamTable::programNumberRow (3),
          5,
          5,
          { channelProgram (3, 2 * 128 + 5) } },
        { "Multi Bank sends the multi",
          AutomationParamTable::RowMultiBank,
          3,
          3,
          { bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x11, 0x03, 0x00, 0xF7 }) } },
        { "Multi Prog No sends the multi",
          AutomationParamTable::RowMultiProgram,
          9,
          9,
          { bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x11, 0x03, 0x09, 0xF7 }) } },
        { "RFU Multi set alone by the host keeps the setup sent",
          AutomationParamTable::RowRfuMulti,
          77,
          keepsValue,
          {} },
        { "Playing Mode", AutomationParamTable::RowPlayingMode, 2, 2,
          controllerSequence (0xB0, { 12, 0, 0, 0, 11, 0x40, 0x02 }) },
        { "AUX 1 Override is stored, nothing is sent", AutomationParamTable::RowAux1Override, 5, 5, {} },
        { "controller 74 on channel 3",
          AutomationParamTable::controllerRow (3, 74),
          100,
          100,
          { bytesOf ({ 0xB3, 0x4A, 0x64 }) } },
        { "an unchanged value sends nothing", AutomationParamTable::controllerRow (3, 74), 100, 100, {} },
    };

    LinkedProcessor p;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p.instrument.clearReceived();
        const int before = p.engine().currentValue (c.row);
        p.param (c.row).setValue (p.x (c.row, c.value));
        EXPECT_EQ (p.engine().currentValue (c.row), c.stored == keepsValue ? before : c.stored);
        EXPECT_EQ (p.instrument.receivedBytes(), c.sent);
    }
}

TEST (HostParameters, ProgramNumberFollowsTheAutomationSwitchAndAlwaysSends)
{
    LinkedProcessor p;
    const int numberRow = 15, programRow = 11;
    p.engine().programChangeAutomation = false;
    p.param (numberRow).setValue (p.x (numberRow, 9));
    EXPECT_EQ (p.engine().paramValue[numberRow], 0);
    EXPECT_EQ (p.instrument.receivedCount(), 0u);

    p.engine().programChangeAutomation = true;
    p.param (numberRow).setValue (p.x (numberRow, 9));
    p.param (numberRow).setValue (p.x (numberRow, 9)); // the same number again still goes out
    EXPECT_EQ (p.instrument.receivedBytes(), (std::vector<Bytes> { channelProgram (0, 9), channelProgram (0, 9) }));
    EXPECT_EQ (p.engine().paramValue[programRow], 9); // the Program row follows the program sent
}

TEST (HostParameters, TheSetupRowsSendTheWholeSetupAndTheArrangementKeepsIt)
{
    using T = AutomationParamTable;
    LinkedProcessor p;
    auto multiSelect = [] (int hi, int lo) { return bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x11, hi, lo, 0xF7 }); };

    p.param (T::RowMultiBank).setValue (p.x (T::RowMultiBank, 1));
    p.param (T::RowMultiProgram).setValue (p.x (T::RowMultiProgram, 72));
    EXPECT_EQ (p.instrument.receivedBytes(), (std::vector<Bytes> { multiSelect (1, 0), multiSelect (1, 72) }));
    // The multi row holds the setup the instrument was told to play...
    EXPECT_EQ (p.engine().currentValue (T::RowRfuMulti), 200);

    // ... so the arrangement captured now recalls it.
    juce::MemoryBlock image, record;
    p.processor->getCurrentProgramStateInformation (image);
    ASSERT_TRUE (PlugBank::readArrangementImage (image.getData(), (int) image.getSize(), record));
    ASSERT_GE (record.getSize(), 58u);
    const auto* bytes = static_cast<const juce::uint8*> (record.getData());
    EXPECT_EQ (bytes[56] * 128 + bytes[57], 200);

    // Bank 0 with number 72 is setup 72; bank 0, number 0 names no setup: it is sent as
    // before, and the multi row keeps the last setup. (After the throttle's 100 ms, so that
    // neither is held as a burst's.)
    p.instrument.devices().advanceClock (200.0);
    p.engine().ports->flushPendingPrograms();
    p.instrument.clearReceived();
    p.param (T::RowMultiBank).setValue (p.x (T::RowMultiBank, 0));
    p.param (T::RowMultiProgram).setValue (p.x (T::RowMultiProgram, 0));
    EXPECT_EQ (p.instrument.receivedBytes(), (std::vector<Bytes> { multiSelect (0, 72), multiSelect (0, 0) }));
    EXPECT_EQ (p.engine().currentValue (T::RowRfuMulti), 72);
}

TEST (HostParameters, HostValuesOutsideZeroToOneAreHeldToTheRange)
{
    LinkedProcessor p;
    p.param (10).setValue (7.0f);
    EXPECT_EQ (p.engine().paramValue[10], 24);
    p.param (15).setValue (-3.0f);
    EXPECT_EQ (p.engine().paramValue[15], 0);
    for (auto& bytes : p.instrument.receivedBytes())
        for (size_t i = 1; i < bytes.size(); ++i)
            if (bytes[0] == 0xF0 && i + 1 < bytes.size())
                EXPECT_LT (bytes[i], 0x80);
}

TEST (HostParameters, AHostValueThatIsNotANumberLeavesEveryKindOfRowAsItWas)
{
    // A broken automation curve: a controller, a channel's Program, Program Bank and Program No.,
    // pan, an NRPN number, a data entry, the playing mode, the multi.
    const int rows[] = { 10, 27, 31, 32, 41, 99, 100, 2305, 2304 };
    LinkedProcessor p;
    for (const int row : rows)
    {
        SCOPED_TRACE (row);
        p.param (row).setValue (0.25f);
        const int before = p.engine().paramValue[row];
        p.param (row).setValue (std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (p.engine().paramValue[row], before);
        EXPECT_FALSE (std::isnan (p.param (row).getValue()));
    }
}

TEST (HostParameters, EditorChangesReachTheHostAsWholeGestures)
{
    LinkedProcessor p;
    p.processor->setParameterValue (10, -6);
    p.processor->setParameterValue (10, -7);
    EXPECT_EQ (p.engine().paramValue[10], -7);
    const std::vector<std::string> expected = { "begin 10", "change 10", "end 10", "begin 10", "change 10", "end 10" };
    EXPECT_EQ (p.host.log, expected);
    // The inner host road sent both values to the instrument and told the editor.
    EXPECT_EQ (p.instrument.receivedCount(), 14u);
    EXPECT_EQ (UiEventWord::value (p.engine().pendingParameterWords().getLast()), -7);
}

// A session the host restores is no touch of the rows: the host is told each row it changed,
// without a gesture, so touch and latch automation record nothing of it (and a VST3 wrapper,
// which drops a gesture's half that comes while the host restores on its own thread, is never
// handed a gesture that could lose one).
TEST (HostParameters, ASessionTheHostRestoresIsToldWithoutTouchingTheRows)
{
    const int rows[] = { 10, AutomationParamTable::mixerRow (3, AutomationParamTable::MixerInsertOut),
                         256 + 4 * 128 + 74 };
    juce::MemoryBlock session;
    {
        LinkedProcessor author;
        for (int row : rows)
            author.engine().storeValue (row, row == 10 ? -7 : 1);
        author.processor->getStateInformation (session);
    }
    LinkedProcessor p;
    p.pumpMessages();
    {
        const juce::ScopedLock sl (p.host.lock);
        p.host.log.clear();
        p.host.changes.clear();
    }
    p.processor->setStateInformation (session.getData(), (int) session.getSize());
    p.pumpMessages (60);
    for (int row : rows)
        EXPECT_EQ (p.engine().currentValue (row), row == 10 ? -7 : 1) << row;
    const juce::ScopedLock sl (p.host.lock);
    std::vector<std::string> gestures;
    for (auto& entry : p.host.log)
        if (entry.rfind ("change ", 0) != 0)
            gestures.push_back (entry);
    EXPECT_EQ (gestures, std::vector<std::string>());
    for (int row : rows)
    {
        float told = -1.0f;
        for (auto& [index, value] : p.host.changes)
            if (index == row)
                told = value;
        EXPECT_FLOAT_EQ (told, p.x (row, row == 10 ? -7 : 1)) << row;
    }
}

// A report is a gesture only on the thread the host restores sessions on. A VST3 wrapper
// drops the half of a gesture that comes while the host is restoring, so a report on another
// thread (a VST3's own message thread on Linux with no editor open) could leave the host a
// row held touched by a lone begin; there the host is told the value alone.
TEST (HostParameters, ReportsAreGesturesOnlyOnTheThreadTheHostRestoresOn)
{
    LinkedProcessor p;
    juce::MemoryBlock session;
    p.processor->getStateInformation (session);
    auto reportOnTheMessageThread = [&] (int value)
    {
        p.pumpMessages();
        {
            const juce::ScopedLock sl (p.host.lock);
            p.host.log.clear();
        }
        p.processor->setParameterValue (10, value);
        const juce::ScopedLock sl (p.host.lock);
        return p.host.log;
    };
    const std::vector<std::string> gesture = { "begin 10", "change 10", "end 10" }, valueAlone = { "change 10" };

    EXPECT_EQ (reportOnTheMessageThread (-6), gesture) << "before any restore";
    std::thread hostThread ([&] { p.processor->setStateInformation (session.getData(), (int) session.getSize()); });
    hostThread.join();
    EXPECT_EQ (reportOnTheMessageThread (-7), valueAlone) << "the host restores on a thread of its own";
    p.processor->setStateInformation (session.getData(), (int) session.getSize());
    EXPECT_EQ (reportOnTheMessageThread (-5), gesture) << "the host restores on the message thread";
    EXPECT_EQ (p.engine().paramValue[10], -5);
}

TEST (HostParameters, ProgramChoiceQueuesBankAndNumberWhichTheHostRoadSends)
{
    LinkedProcessor p;
    const int programRow = AutomationParamTable::programRow (2);
    p.processor->setParameterValue (programRow, 300);
    EXPECT_EQ (p.engine().selectedProgram[2], 300);
    EXPECT_EQ (p.instrument.receivedCount(), 0u); // nothing before the message thread reports
    p.pumpMessages();
    EXPECT_EQ (p.engine().paramValue[programRow + 3], 2);
    EXPECT_EQ (p.engine().paramValue[programRow + 4], 44);
    EXPECT_EQ (p.instrument.receivedBytes().back(), channelProgram (2, 300));
    const std::vector<std::string> expected = { "begin 46", "change 46", "end 46", "begin 47", "change 47", "end 47" };
    std::vector<std::string> programLog, others;
    for (auto& entry : p.host.log)
        (entry.size() > 3 && (entry.substr (entry.size() - 3) == " 46" || entry.substr (entry.size() - 3) == " 47")
             ? programLog
             : others)
            .push_back (entry);
    EXPECT_EQ (programLog, expected);
    // The program's own mixer and controller values reach the host as well, and send nothing.
    EXPECT_FALSE (others.empty());
    EXPECT_EQ (p.instrument.receivedCount(), 1u);

    // Program 0 does not exist: nothing is selected, queued or sent.
    p.instrument.clearReceived();
    p.processor->setParameterValue (programRow, 0);
    p.pumpMessages();
    EXPECT_EQ (p.engine().selectedProgram[2], 300);
    EXPECT_EQ (p.instrument.receivedCount(), 0u);
}

TEST (HostParameters, QueuedPairsAreReportedInOrderByOneCallback)
{
    LinkedProcessor p;
    // The engine stores a controller or mixer row and then queues its report (a program's
    // values, the instrument's own changes): the host is told, the instrument is sent nothing.
    const int volume = AutomationParamTable::controllerRow (0, 7),
              modulation = AutomationParamTable::controllerRow (0, 8);
    p.engine().setParameterCurrentValue (volume, 100);
    p.engine().queueParameterEvent (volume, 100);
    // A row the engine leaves to the host road (an arrangement's AUX override) is stored by
    // the report.
    const int aux = AutomationParamTable::RowAux1Override;
    p.engine().queueParameterEvent (aux, 2);
    p.engine().setParameterCurrentValue (modulation, 50);
    p.engine().queueParameterEvent (modulation, 50);
    p.pumpMessages();
    ASSERT_EQ (p.host.changes.size(), 3u);
    EXPECT_EQ (p.host.changes[0].first, volume);
    EXPECT_EQ (p.host.changes[1].first, aux);
    EXPECT_EQ (p.host.changes[2].first, modulation);
    EXPECT_EQ (p.params().raw (volume, p.host.changes[0].second), 100);
    EXPECT_EQ (p.engine().paramValue[aux], 2);
    EXPECT_EQ (p.engine().paramValue[volume], 100);

    // A report that lags behind the engine (the row moved on before the message thread came
    // to it) tells the host the value that stands, and never stores or sends the earlier one.
    p.host.changes.clear();
    p.instrument.clearReceived();
    p.engine().setParameterCurrentValue (volume, 90);
    p.engine().queueParameterEvent (volume, 90);
    p.engine().setParameterCurrentValue (volume, 20); // its own report still to come
    p.pumpMessages();
    ASSERT_FALSE (p.host.changes.empty());
    EXPECT_EQ (p.params().raw (volume, p.host.changes.front().second), 20);
    EXPECT_EQ (p.engine().paramValue[volume], 20);
    p.params().sendPending (false);
    EXPECT_EQ (p.instrument.receivedCount(), 0u);

    p.processor->stateCableEvent (stateCable::ReportToHost, AutomationParamTable::controllerRow (0, 9), 1);
    p.processor->stateCableEvent (95, AutomationParamTable::controllerRow (0, 10), 1);
    EXPECT_EQ (p.engine().paramValue[AutomationParamTable::controllerRow (0, 9)], 1);
    EXPECT_EQ (p.engine().paramValue[AutomationParamTable::controllerRow (0, 10)], 0);
}

TEST (HostParameters, AHostThreadNeverWaitsOnABlockedOutput)
{
    // An output that is handed each message when the cable is free for it, as the system's.
    LinkedProcessor p;
    p.instrument.devices().useRealClock();
    p.instrument.devices().playOutputsInTime (true);
    p.engine().openMidiPort (false, p.engine().ports->selectedOutput.load());
    p.instrument.clearReceived();
    juce::WaitableEvent release;
    std::atomic<bool> blocking { true };
    p.instrument.addResponder (
        [&] (const SimulatedT4816::Received&, SimulatedT4816&)
        {
            if (blocking)
                release.wait (5000);
        });

    // A host's audio thread automates one controller 1000 times while the output hangs.
    const int row = AutomationParamTable::controllerRow (5, 1);
    std::atomic<bool> finished { false };
    std::thread audio (
        [&]
        {
            for (int i = 0; i < 1000; ++i)
                p.param (row).setValue ((float) (i % 128) / 127.0f);
            finished = true;
        });
    audio.join(); // returns although the sender is stuck on the first message
    EXPECT_TRUE (finished.load());
    EXPECT_EQ (p.engine().paramValue[row], 999 % 128);

    blocking = false;
    release.signal();
    p.params().sendPending();

    // The sender thread may still be finishing its drain: give it a bounded moment to deliver.
    const auto latest = bytesOf ({ 0xB5, 0x01, 999 % 128 });
    PumpUntil::sleepUntil (
        [&] { return ! p.instrument.receivedBytes().empty() && p.instrument.receivedBytes().back() == latest; });

    // The instrument got the latest value, not a backlog of a thousand.
    const auto got = p.instrument.receivedBytes();
    ASSERT_FALSE (got.empty());
    EXPECT_LT (got.size(), 100u);
    EXPECT_EQ (got.back(), bytesOf ({ 0xB5, 0x01, 999 % 128 }));
}

TEST (HostParameters, TheSleepingSenderWakesForEveryChangeFromAHostThread)
{
    // The sender thread sleeps while nothing is pending; a change from a host thread alone must
    // wake it (nobody drains the slots here). A lost wake-up leaves the value unsent. Time
    // passes, so the cable carries what the sender hands it.
    LinkedProcessor p;
    p.instrument.devices().useRealClock();
    const int row = AutomationParamTable::controllerRow (2, 7);
    for (int n = 1; n <= 100; ++n)
    {
        p.instrument.clearReceived();
        std::thread host ([&p, row, n] { p.param (row).setValue ((float) (n % 128) / 127.0f); });
        host.join();
        const bool received = PumpUntil::sleepUntil (
            [&]
            {
                const auto got = p.instrument.receivedBytes();
                return ! got.empty() && got.back() == bytesOf ({ 0xB2, 7, n % 128 });
            });
        ASSERT_TRUE (received) << "change " << n << " was never sent";
    }
    EXPECT_FALSE (p.params().hasPendingSends());
}

TEST (HostParameters, ManyHostThreadsAtOnceLeaveEveryRowAtItsLastValue)
{
    LinkedProcessor p;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&p, t]
            {
                for (int i = 0; i < 3000; ++i)
                {
                    const int row = 256 + ((t * 3000 + i) % 2048);
                    p.param (row).setValue ((float) (i % 128) / 127.0f);
                }
            });
    for (auto& t : threads)
        t.join();
    p.params().sendPending (false);

    // What the instrument was sent last for each controller is what the table holds (but the
    // (N)RPN numbers: they leave only with a data entry, as the pair it sets).
    std::map<std::pair<int, int>, int> last;
    for (auto& b : p.instrument.receivedBytes())
        if ((b[0] & 0xF0) == 0xB0 && (b[1] < 98 || b[1] > 101))
            last[{ b[0] & 0x0F, b[1] }] = b[2];
    for (auto& [key, value] : last)
        EXPECT_EQ (p.engine().paramValue[AutomationParamTable::controllerRow (key.first, key.second)], value);
    EXPECT_FALSE (last.empty());
}

TEST (HostParameters, TheHostReadsEveryNameAndValueWhileTheEngineLockIsHeld)
{
    // A host reads every row's name and value text at once (after it is told that names
    // changed). The MIDI input thread holds the engine lock while it handles a message;
    // under a flood it holds it most of the time, and reads that each waited for it would
    // stall the host's thread. They need no engine lock.
    LinkedProcessor p;
    juce::WaitableEvent held, release;
    std::thread input (
        [&]
        {
            const juce::ScopedLock sl (p.engine().lock);
            held.signal();
            release.wait (30000);
        });
    held.wait();

    std::atomic<bool> done { false };
    juce::StringArray names, texts;
    std::thread host (
        [&]
        {
            for (auto* parameter : p.processor->getParameters())
            {
                names.add (parameter->getName (100));
                texts.add (parameter->getText (parameter->getValue(), 64));
            }
            done = true;
        });
    const bool finished = PumpUntil::sleepUntil ([&done] { return done.load(); });
    release.signal();
    input.join();
    host.join();
    EXPECT_TRUE (finished) << "the host's reads waited for the engine lock";
    // ... and they are the names and texts the host reads at any other time.
    juce::StringArray namesAfter, textsAfter;
    for (auto* parameter : p.processor->getParameters())
    {
        namesAfter.add (parameter->getName (100));
        textsAfter.add (parameter->getText (parameter->getValue(), 64));
    }
    EXPECT_EQ (names, namesAfter);
    EXPECT_EQ (texts, textsAfter);
    EXPECT_EQ (names[AutomationParamTable::controllerRow (3, 33)].fromLastOccurrenceOf (" ", false, false), "Ch.4");
}

TEST (HostParameters, ProgramAutomationFromAHostThreadGoesThroughTheThrottle)
{
    LinkedProcessor p;
    p.instrument.devices().useRealClock();
    const int numberRow = AutomationParamTable::programNumberRow (4);
    std::thread host (
        [&]
        {
            for (int n = 1; n <= 5; ++n)
            {
                p.param (numberRow).setValue (p.x (numberRow, n));
                juce::Thread::sleep (10);
            }
        });
    host.join();
    p.params().sendPending();
    // The 100 ms flush runs on the message thread: the last value always arrives.
    const auto lastArrived = [&]
    {
        const auto got = p.instrument.receivedBytes();
        return ! got.empty() && got.back() == channelProgram (4, 5) && ! p.params().hasPendingSends() &&
               ! p.processor->engine.ports->isFlushScheduled();
    };
    ASSERT_TRUE (PumpUntil::messagesUntil (lastArrived)) << "the last program never reached the instrument";
    p.pumpMessages (150); // nothing follows it
    const auto got = p.instrument.receivedBytes();
    EXPECT_EQ (got.back(), channelProgram (4, 5));
    EXPECT_LE (got.size(), 5u);
    EXPECT_FALSE (p.processor->engine.ports->isFlushScheduled());
}

TEST (HostParameters, AnFxChainFromTheEditorRereadsTheChannelStructureAndIsStored)
{
    LinkedProcessor p;
    auto& e = p.engine();
    const int chain = 39;
    const int insertRow = AutomationParamTable::mixerRow (1, AutomationParamTable::MixerInsertChain),
              aux2Row = AutomationParamTable::mixerRow (1, AutomationParamTable::MixerAux2Chain);

    // From the host the chain rows do nothing.
    p.param (insertRow).setValue (p.x (insertRow, chain));
    EXPECT_EQ (e.currentValue (insertRow), 0);

    // From the editor: channel 1's structure is read with the new insert chain, the value is
    // stored and reported as one gesture.
    p.processor->setParameterValue (insertRow, chain);
    EXPECT_EQ (e.currentValue (insertRow), chain);
    EXPECT_EQ (p.host.log, (std::vector<std::string> { "begin 16", "change 16", "end 16" }));

    // The same chains read directly for channel 2 (the same program) give the same lists.
    e.readProgramStructure (2, chain, 0, 0);
    auto& one = e.objectSet.channelPrograms[1]->structure;
    auto& two = e.objectSet.channelPrograms[2]->structure;
    EXPECT_GT (two.insertCount, 0);
    EXPECT_EQ (one.insertCount, two.insertCount);
    EXPECT_EQ (one.insertNames, two.insertNames);

    p.processor->setParameterValue (aux2Row, chain);
    EXPECT_EQ (one.aux2Count, two.insertCount);
    EXPECT_EQ (one.insertCount, two.insertCount);
    EXPECT_EQ (p.instrument.receivedCount(), 0u); // chain rows send nothing
}

TEST (HostParameters, ANewInstanceReportsNothingTheHostHasJustRead)
{
    // The controller rows are named after the programs' parameters, and take the start-up
    // programs' values, while the instance is built, before a host reads any of them: a host
    // reads them as they stand, and needs neither a second pass over every name nor edits of
    // values it already has right after loading.
    HeadlessProcessor p;
    DisplayRecorder host;
    p.processor->addListener (&host);
    const auto namesAsRead = [&]
    {
        juce::StringArray names;
        for (auto* parameter : p.processor->getParameters())
            names.add (parameter->getName (128));
        return names;
    }();
    p.pumpMessages (100);
    p.processor->removeListener (&host);

    EXPECT_EQ (host.infoChanges, 0);
    EXPECT_TRUE (host.edits.empty()) << "the host reads the values the instance was built with";
    juce::StringArray namesNow;
    for (auto* parameter : p.processor->getParameters())
        namesNow.add (parameter->getName (128));
    EXPECT_EQ (namesNow, namesAsRead);
}

TEST (HostParameters, AnInsertChainChangeNamesTheChannelsControllersAfterTheNewChain)
{
    namespace Gen = FactoryBankGenerator;
    auto chainNamed = [] (std::vector<Gen::NameEntry> names)
    {
        Gen::FxChainRecipe c;
        c.effects = { { 332, 3 }, { 250, 2 } };
        c.names = std::move (names);
        return Gen::makeFxChain (c);
    };
    LinkedProcessor p;
    auto& e = p.engine();
    ObjectTestBanks::fill (e.objectSet.fxChainBank.store, ObjectType::FxChain,
                           { { 3, chainNamed ({ { 50, 0, "Chorus Rate" }, { 51, 0, "Chorus Depth" } }) },
                             { 7, chainNamed ({ { 50, 0, "Phaser Rate" }, { 51, 0, "Phaser Feedback" } }) } });
    // A program on channel 2 with chain 3 on its insert path, whose table puts the insert
    // chain's entries 50 and 51 on controllers 20 and 21 (and its own entry 10 on 22; a table
    // of fewer than four entries is too short to be read). It has a list of its own, so the
    // start-up program's list (which may name 50 or 51 too) is not kept.
    Gen::ProgramRecipe recipe;
    recipe.insertChain = 3;
    recipe.names = { { 10, 0, "Filter Cutoff" } };
    recipe.vpt = { { 4, 50, 0, 20 }, { 4, 51, 0, 21 }, { 1, 10, 0, 22 }, { 1, 11, 0, 23 } };
    ObjectTestBanks::fill (e.objectSet.programBank.store, ObjectType::Program, { { 8, Gen::makeProgram (recipe) } });
    e.selectChannelProgram (8, 2);

    const int rate = AutomationParamTable::controllerRow (2, 20),
              feedback = AutomationParamTable::controllerRow (2, 21);
    ASSERT_EQ (p.param (rate).getName (100), "Chorus Rate Ch.3");
    ASSERT_EQ (p.param (feedback).getName (100), "Chorus Depth Ch.3");

    p.pumpMessages (20);
    DisplayRecorder host;
    p.processor->addListener (&host);
    p.processor->setParameterValue (AutomationParamTable::mixerRow (2, AutomationParamTable::MixerInsertChain), 7);
    EXPECT_EQ (e.currentValue (AutomationParamTable::mixerRow (2, AutomationParamTable::MixerInsertChain)), 7);
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return host.infoChanges > 0; })) << "the host reads the new names";
    p.processor->removeListener (&host);
    EXPECT_EQ (p.param (rate).getName (100), "Phaser Rate Ch.3");
    EXPECT_EQ (p.param (feedback).getName (100), "Phaser Feedback Ch.3");
    const auto& s = e.objectSet.channelPrograms[2]->structure;
    ASSERT_EQ (s.insertCount, 2);
    EXPECT_EQ (s.insertNames[0], "Phaser Rate");
    EXPECT_EQ (s.insertNames[1], "Phaser Feedback");
}

TEST (HostParameters, RenamedRowsAreToldFromTheHostsThreadAlone)
{
    // A VST3 host is told of renamed rows by a restart of the plug-in's component, which the
    // wrapper makes on the thread that runs the plug-in's messages. When that is not the thread
    // the host built the instance on (a VST3 on Linux with no editor open runs its messages on
    // a thread of its own), the rename waits; the editor opening changes nothing while the
    // messages still run there.
    namespace Gen = FactoryBankGenerator;
    struct Case
    {
        const char* name;
        bool builtOnTheMessageThread;
    };
    for (const Case c :
         { Case { "messages on the host's thread", true }, Case { "messages on a thread of their own", false } })
    {
        SCOPED_TRACE (c.name);
        HeadlessProcessor p;
        if (! c.builtOnTheMessageThread)
            std::thread ([&p] { p.processor = std::make_unique<ToviraAudioProcessor>(); }).join();
        auto& e = p.engine();
        Gen::ProgramRecipe recipe;
        recipe.names = { { 10, 0, "Filter Cutoff" } };
        recipe.vpt = { { 1, 10, 0, 22 }, { 1, 11, 0, 23 }, { 1, 12, 0, 24 }, { 1, 13, 0, 25 } };
        ObjectTestBanks::fill (e.objectSet.programBank.store, ObjectType::Program,
                               { { 8, Gen::makeProgram (recipe) } });
        p.processor->prepareToPlay (48000.0, 512);
        p.pumpMessages (20);
        DisplayRecorder host;
        p.processor->addListener (&host);
        p.processor->editorOpened (true);
        e.selectChannelProgram (8, 2);
        EXPECT_EQ (p.processor->getParameters()[AutomationParamTable::controllerRow (2, 22)]->getName (100),
                   "Filter Cutoff Ch.3");
        if (c.builtOnTheMessageThread)
            EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return host.infoChanges > 0; }))
                << "the host reads the new names";
        else
        {
            p.pumpMessages (300);
            EXPECT_EQ (host.infoChanges, 0) << "a rename asked for off the host's thread";
        }
        p.processor->editorOpened (false);
        p.processor->removeListener (&host);
        p.processor->releaseResources();
    }
}

TEST (HostParameters, AutomationNeverSendsFasterThanTheMidiLinkCarries)
{
    // An output that is handed each message when the cable is free for it, as the system's.
    LinkedProcessor p;
    p.instrument.devices().playOutputsInTime (true);
    p.engine().openMidiPort (false, p.engine().ports->selectedOutput.load());
    p.params().setSendBudget (3125.0);
    p.instrument.clearReceived();
    auto bytesReceived = [&p]
    {
        size_t total = 0;
        for (auto& b : p.instrument.receivedBytes())
            total += b.size();
        return total;
    };

    // A host thread moves 1000 controllers at once: 3000 bytes, about a second of cable.
    std::thread host (
        [&p]
        {
            for (int i = 0; i < 1000; ++i)
                p.param (256 + i).setValue (1.0f);
        });
    host.join();
    p.params().sendPending();

    // Time passes a millisecond at a time; the cable carries its share of it each step.
    auto& ports = *p.engine().ports;
    for (int ms = 0; ms < 100; ++ms)
    {
        p.instrument.devices().advanceClock (1.0);
        ports.pumpSends();
    }
    EXPECT_LE (bytesReceived(), 315u) << "a tenth of a second carries 312 bytes and the message under way";
    EXPECT_GT (ports.blocksWaiting(), 0);

    // The rest follows at the cable's pace, and every controller ends on its value.
    for (int ms = 0; ms < 1200 && ports.blocksWaiting() > 0; ++ms)
    {
        p.instrument.devices().advanceClock (1.0);
        ports.pumpSends();
    }
    // Every row sends its controller, but the (N)RPN number rows: those select, and leave only
    // with a data entry set after them (none here: each channel's data rows come first).
    std::size_t expected = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const int cc = (256 + i - AutomationParamTable::firstControllerRow) % 128;
        expected += cc >= 98 && cc <= 101 ? 0u : 3u;
    }
    EXPECT_EQ (bytesReceived(), expected);
    EXPECT_LE (CableWindows::worstWindowExcess (p.instrument.received()), 0);
}

TEST (HostParameters, EveryStoredValueSurvivesTheHostRoad)
{
    // The engine reports each row kind at the ends of what it can store; the host's view maps
    // back to the same value and the stored value is left as it was.
    using T = AutomationParamTable;
    struct Case
    {
        const char* name;
        int row, value;
    };
    const Case cases[] = {
        { "level low", T::mixerRow (1, T::MixerLevel), -96 },
        { "level high", T::mixerRow (1, T::MixerLevel), 24 },
        { "pan left", T::mixerRow (1, T::MixerPan), -64 },
        { "program bank 63", T::programBankRow (5), 63 },
        { "program bank 32", T::programBankRow (5), 32 },
        { "program 8191", T::programRow (6), 8191 },
        { "multi 771", T::RowRfuMulti, 771 },
        { "multi 8191", T::RowRfuMulti, 8191 },
        { "multi bank 63", T::RowMultiBank, 63 },
        { "multi program 127", T::RowMultiProgram, 127 },
        { "AUX 1 override 0", T::RowAux1Override, 0 },
        { "AUX 2 override of a blank record", T::RowAux2Override, 0x7F00 },
        { "AUX 2 override modulation", T::RowAux2OverrideMod, 255 },
        { "playing mode 2", T::RowPlayingMode, 2 },
        { "controller 127", T::controllerRow (15, 127), 127 },
    };
    LinkedProcessor p;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Mixer, controller, a channel's program rows and the multi's rows are stored by the
        // engine before it reports them.
        const int kind = MidiCntrState::entryOf (p.engine().paramKind, c.row);
        if (kind == ParamKind::MixerParam || kind == ParamKind::Controller || kind == ParamKind::Program ||
            kind == ParamKind::ProgramBank || kind == ParamKind::ProgramNumber || kind == ParamKind::MultiBank ||
            kind == ParamKind::MultiProgram || kind == ParamKind::MultiReserved)
            p.engine().setParameterCurrentValue (c.row, c.value);
        p.engine().queueParameterEvent (c.row, c.value);
        // The report goes round the message loop, which a busy machine may run late.
        PumpUntil::messagesUntil (
            [&]
            {
                return p.engine().currentValue (c.row) == c.value &&
                       p.params().raw (c.row, p.param (c.row).getValue()) == c.value;
            });
        EXPECT_EQ (p.engine().currentValue (c.row), c.value);
        EXPECT_EQ (p.params().raw (c.row, p.param (c.row).getValue()), c.value);
    }

    // A value the engine holds beyond a row's range is shown at the range's end, and the
    // report leaves the stored value alone.
    p.engine().setParameterCurrentValue (T::mixerRow (2, T::MixerLevel), 40);
    p.engine().queueParameterEvent (T::mixerRow (2, T::MixerLevel), 40);
    PumpUntil::messagesUntil ([&] { return p.param (T::mixerRow (2, T::MixerLevel)).getValue() == 1.0f; });
    EXPECT_EQ (p.engine().currentValue (T::mixerRow (2, T::MixerLevel)), 40);
    EXPECT_FLOAT_EQ (p.param (T::mixerRow (2, T::MixerLevel)).getValue(), 1.0f);
}

TEST (HostParameters, ProgramsInTheUpperBanksReachTheInstrumentAsChosen)
{
    LinkedProcessor p;
    p.engine().storeValue (AutomationParamTable::programRow (2), 1);

    // The instrument selects bank 32, program 4 on channel 3: the plug-in follows, and what it
    // sends back is that program and no other.
    p.instrument.inject (juce::MidiMessage::controllerEvent (3, 32, 32));
    p.instrument.inject (juce::MidiMessage::programChange (3, 4));
    p.pumpMessages (100);
    EXPECT_EQ (p.engine().selectedProgram[2], 4100);
    EXPECT_EQ (p.engine().currentValue (AutomationParamTable::programRow (2)), 4100);
    EXPECT_EQ (p.engine().currentValue (AutomationParamTable::programBankRow (2)), 32);
    EXPECT_EQ (p.engine().currentValue (AutomationParamTable::programNumberRow (2)), 4);
    for (auto& bytes : p.instrument.receivedBytes())
        EXPECT_EQ (bytes, channelProgram (2, 4100));

    // The editor's choice of the last program of the last bank.
    p.instrument.clearReceived();
    p.processor->setParameterValue (AutomationParamTable::programRow (7), 8191);
    p.pumpMessages (100);
    EXPECT_EQ (p.engine().currentValue (AutomationParamTable::programBankRow (7)), 63);
    EXPECT_EQ (p.engine().currentValue (AutomationParamTable::programNumberRow (7)), 127);
    EXPECT_EQ (p.instrument.receivedBytes(), (std::vector<Bytes> { channelProgram (7, 8191) }));
}

TEST (HostParameters, AValueARowRefusesIsReportedBackAsTheValueThatStands)
{
    LinkedProcessor p;
    const int chainRow = AutomationParamTable::mixerRow (4, AutomationParamTable::MixerInsertChain);
    const int numberRow = AutomationParamTable::programNumberRow (2);
    p.engine().storeValue (chainRow, 6);
    p.engine().storeValue (numberRow, 9);
    p.engine().programChangeAutomation = false;

    // From a host thread, as automation arrives: the FX chain rows and a Program No. without
    // program-change automation keep their values, and the host hears them again.
    std::thread hostThread (
        [&]
        {
            p.param (chainRow).setValue (0.5f);
            p.param (numberRow).setValue (1.0f);
        });
    hostThread.join();
    p.pumpMessages (60);
    EXPECT_EQ (p.engine().currentValue (chainRow), 6);
    EXPECT_EQ (p.engine().currentValue (numberRow), 9);
    const juce::ScopedLock sl (p.host.lock);
    auto lastReported = [&] (int row)
    {
        float value = -1.0f;
        for (auto& [index, v] : p.host.changes)
            if (index == row)
                value = v;
        return value;
    };
    EXPECT_FLOAT_EQ (lastReported (chainRow), p.x (chainRow, 6));
    EXPECT_FLOAT_EQ (lastReported (numberRow), p.x (numberRow, 9));
    EXPECT_EQ (p.instrument.receivedCount(), 0u);
}

// A host change that makes the engine change another row tells the host of that row, so the
// host reads what the engine holds without reopening the session; a row that stays as it was
// is not reported. Each step follows the one before on the same instance.
TEST (HostParameters, RowsThatChangeWithAnotherAreReportedToTheHost)
{
    using T = AutomationParamTable;
    struct Step
    {
        const char* name;
        int row, value;
        bool automation;
        std::vector<std::pair<int, int>> told; // other rows the host is told of, with their values
    };
    const Step steps[] = {
        { "Program No. on channel 1 makes its Program row the program",
          T::programNumberRow (0),
          9,
          true,
          { { T::programRow (0), 9 } } },
        { "Program Bank alone leaves the Program row (nothing is sent yet)", T::programBankRow (2), 2, true, {} },
        { "Program No. then plays bank x 128 + number",
          T::programNumberRow (2),
          44,
          true,
          { { T::programRow (2), 300 } } },
        { "the same program again changes no other row", T::programNumberRow (2), 44, true, {} },
        { "another bank and number", T::programBankRow (2), 31, true, {} },
        { "... in the top bank", T::programNumberRow (2), 127, true, { { T::programRow (2), 31 * 128 + 127 } } },
        { "bank 0, number 0 is no program: the Program row stays", T::programNumberRow (5), 0, true, {} },
        { "without program-change automation the number is refused",
          T::programNumberRow (7),
          12,
          false,
          { { T::programNumberRow (7), 0 } } },
        { "Multi Bank No makes RFU Multi the setup", T::RowMultiBank, 1, true, { { T::RowRfuMulti, 128 } } },
        { "Multi Prog No as well", T::RowMultiProgram, 72, true, { { T::RowRfuMulti, 200 } } },
    };

    for (bool fromHostThread : { false, true })
    {
        SCOPED_TRACE (fromHostThread ? "set from a host thread" : "set on the message thread");
        LinkedProcessor p;
        for (auto& step : steps)
        {
            SCOPED_TRACE (step.name);
            p.engine().programChangeAutomation = step.automation;
            {
                const juce::ScopedLock sl (p.host.lock);
                p.host.changes.clear();
            }
            auto set = [&] { p.param (step.row).setValue (p.x (step.row, step.value)); };
            if (fromHostThread)
                std::thread (set).join();
            else
                set();
            p.pumpMessages (60);

            // The row set is left out, unless the host is to hear it back.
            const bool ownRowTold = std::any_of (step.told.begin(), step.told.end(),
                                                 [&] (const auto& pair) { return pair.first == step.row; });
            std::vector<std::pair<int, int>> told;
            {
                const juce::ScopedLock sl (p.host.lock);
                for (auto& [row, x] : p.host.changes)
                    if (row != step.row || ownRowTold)
                        told.emplace_back (row, p.params().raw (row, x));
            }
            EXPECT_EQ (told, step.told);
            // What the host was told is what it reads, and what the engine holds.
            for (auto& [row, value] : step.told)
            {
                EXPECT_EQ (p.engine().currentValue (row), value);
                EXPECT_FLOAT_EQ (p.param (row).getValue(), p.x (row, value));
            }
        }
    }
}

namespace
{
/** The host's audio thread: one thread for the processor's whole life, as a host keeps it, which
    hands a block's rows over the way a VST3 wrapper does (only those whose value differs from the
    row's, before the block) and then runs the block. */
class HostAudioThread
{
public:
    explicit HostAudioThread (LinkedProcessor& processor) : p (processor), thread ([this] { run(); }) {}
    ~HostAudioThread()
    {
        call ([this] { stop = true; });
        thread.join();
    }

    void block (std::vector<std::pair<int, int>> rows = {})
    {
        call (
            [this, rows]
            {
                for (auto& [row, value] : rows)
                    p.setFromHost (row, value);
                juce::AudioBuffer<float> buffer (2, 64);
                buffer.clear();
                juce::MidiBuffer midi;
                p.processor->processBlock (buffer, midi);
            });
    }

    /** A block that hands the row's value over, or nothing when value is below 0. */
    void blockWith (int row, int value)
    {
        block (value < 0 ? std::vector<std::pair<int, int>> {} : std::vector<std::pair<int, int>> { { row, value } });
    }

    /** Runs job on the host's thread and waits for it. */
    void call (std::function<void()> job)
    {
        std::unique_lock<std::mutex> lock (mutex);
        pending = std::move (job);
        wake.notify_all();
        wake.wait (lock, [this] { return ! pending; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (! stop)
        {
            wake.wait (lock, [this] { return (bool) pending; });
            pending();
            pending = nullptr;
            wake.notify_all();
        }
    }

    LinkedProcessor& p;
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> pending;
    bool stop = false;
    std::thread thread;
};
} // namespace

// What comes back to the plug-in from the host's side without being the host's word: a value
// the plug-in reported, handed back with a block after the row moved on (a VST3 host hands every
// report to the processor with a following block), and the last value a block handed over,
// replayed on the message thread after the host set the row there (JUCE's hosting tells the edit
// controller from a timer, and the wrapper sets the processor with it). Neither moves the row;
// the host's own word is obeyed, also when it equals such a value, once it can be told apart.
TEST (HostParameters, AValueComingBackFromTheHostsSideIsToldFromTheHostsWord)
{
    const int row = AutomationParamTable::controllerRow (2, 71);
    struct Step
    {
        enum Kind
        {
            editor,      // the plug-in's editor sets the row and reports it
            engineMoves, // the engine moves the row; its report is still to come
            block,       // a block hands the value over (-1: a block with no change)
            message,     // the host (or its edit controller) sets the row on the message thread
            tell         // the message thread reports what the engine queued
        } kind;
        int value;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        int endsOn;
    };
    using S = Step;
    const Case cases[] = {
        { "a report handed back after the row moved on is no change",
          { { S::editor, 40 }, { S::engineMoves, 60 }, { S::block, 40 } },
          60 },
        { "a block begun after the report took it back: the host setting the reported value then is obeyed",
          { { S::editor, 40 }, { S::engineMoves, 60 }, { S::block, -1 }, { S::block, 40 } },
          40 },
        { "a later report reached the host: the host setting the earlier one is obeyed",
          { { S::editor, 40 }, { S::editor, 60 }, { S::block, 40 } },
          40 },
        { "once two blocks have passed, the host setting the reported value is obeyed",
          { { S::editor, 40 }, { S::engineMoves, 60 }, { S::block, -1 }, { S::block, -1 }, { S::block, 40 } },
          40 },
        { "the host setting another value and then the reported one is obeyed",
          { { S::editor, 40 }, { S::engineMoves, 60 }, { S::block, 50 }, { S::block, 40 } },
          40 },
        { "the host's own value told back comes back as the host's word",
          { { S::block, 40 }, { S::tell, 0 }, { S::block, 50 }, { S::block, 40 } },
          40 },
        { "the last block value replayed after the host's word on the message thread is no change",
          { { S::block, 95 }, { S::message, 77 }, { S::message, 95 } },
          77 },
        { "... and once replayed, the host setting it there is obeyed",
          { { S::block, 95 }, { S::message, 77 }, { S::message, 95 }, { S::message, 95 } },
          95 },
        { "the host's word equal to the replay, taken as one, is obeyed with the next block",
          { { S::block, 95 }, { S::message, 77 }, { S::message, 95 }, { S::block, 95 } },
          95 },
        { "a host's word on the message thread other than the last block value is obeyed",
          { { S::block, 95 }, { S::message, 77 }, { S::message, 93 } },
          93 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LinkedProcessor p;
        p.processor->prepareToPlay (44100.0, 64);
        {
            HostAudioThread audio (p);
            audio.block(); // the processor knows the host's audio thread from its first block
            p.pumpMessages (20);
            for (auto& step : c.steps)
            {
                switch (step.kind)
                {
                case S::editor:
                    p.processor->setParameterValue (row, step.value);
                    break;
                case S::engineMoves:
                    p.engine().storeValue (row, step.value);
                    break;
                case S::block:
                    audio.blockWith (row, step.value);
                    break;
                case S::message:
                    p.setFromHost (row, step.value);
                    break;
                case S::tell:
                    p.pumpMessages (20);
                    break;
                }
            }
            EXPECT_EQ (p.engine().currentValue (row), c.endsOn);
            p.processor->releaseResources();
        }
    }
}

// Presets scrolled in a VST3 host: each restore stores the session's rows and reports them to
// the host. The host may hand the earlier session's report back after the later one's report has
// reached it, and a block later: JUCE's hosting passes on what it read before the later report
// came. That is no program the host chose: the row stays on the last session, and the next
// session is not brought to the instrument with it. Two blocks on, or told by both of the
// host's roads, the host's own word is obeyed.
TEST (HostParameters, AnEarlierSessionsReportHandedBackABlockLateIsNoChange)
{
    // The host hands back the channel's Program No. row (its bank row holds 0 throughout): the
    // row that sends the program.
    const int row = AutomationParamTable::programNumberRow (15);
    const int programRow = AutomationParamTable::programRow (15);
    struct Step
    {
        enum Kind
        {
            restore, // the host restores the session with this program (its report is told)
            block,   // a block hands the value over (-1: a block with no change)
            message  // the host's edit controller sets the row on the host's thread
        } kind;
        int value;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        int endsOn;
    };
    using S = Step;
    const Case cases[] = {
        { "handed back with the block after the next",
          { { S::restore, 25 }, { S::restore, 32 }, { S::block, -1 }, { S::block, 25 } },
          32 },
        { "replayed by the edit controller after a block",
          { { S::restore, 25 }, { S::restore, 32 }, { S::block, -1 }, { S::message, 25 } },
          32 },
        { "two blocks on, the host setting the earlier program is obeyed",
          { { S::restore, 25 }, { S::restore, 32 }, { S::block, -1 }, { S::block, -1 }, { S::block, 25 } },
          25 },
        { "the host's word by both roads is obeyed",
          { { S::restore, 25 }, { S::restore, 32 }, { S::block, -1 }, { S::message, 25 }, { S::block, 25 } },
          25 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<LinkedProcessor> linked;
        {
            const NextPluginFormat format (juce::AudioProcessor::wrapperType_VST3);
            linked = std::make_unique<LinkedProcessor>();
        }
        auto& p = *linked;
        std::map<int, juce::MemoryBlock> sessions;
        for (const auto& step : c.steps)
            if (step.kind == S::restore && sessions.count (step.value) == 0)
            {
                p.engine().storeValue (row, step.value);
                p.engine().storeValue (programRow, step.value);
                p.processor->getStateInformation (sessions[step.value]);
            }
        p.engine().storeValue (row, 10);
        p.engine().storeValue (programRow, 10);
        p.engine().discardQueues();
        {
            // The plug-in's window is closed: its messages run on a thread of their own (this
            // one), and the host's thread, which prepares the instance, restores the sessions,
            // runs the blocks and replays its edit controller's values, is another.
            HostAudioThread host (p);
            host.call ([&p] { p.processor->prepareToPlay (44100.0, 64); });
            host.block();
            p.pumpMessages (20);
            for (auto& step : c.steps)
            {
                switch (step.kind)
                {
                case S::restore:
                    host.call ([&p, &session = sessions[step.value]]
                               { p.processor->setStateInformation (session.getData(), (int) session.getSize()); });
                    p.pumpMessages (60);
                    break;
                case S::block:
                    host.blockWith (row, step.value);
                    break;
                case S::message:
                    host.call ([&p, row, value = step.value] { p.setFromHost (row, value); });
                    break;
                }
            }
            EXPECT_EQ (p.engine().currentValue (programRow), c.endsOn);
            EXPECT_EQ (p.engine().currentValue (row), c.endsOn);
            p.processor->releaseResources();
        }
    }
}

// The player sweeps a knob on the instrument's panel: the engine stores each value as it comes
// and reports it to the host, a few a block. A VST3 host may take a block's values while a
// report is on its way to it: the block then hands back the report before it, or the last one a
// block later, and JUCE's hosting also replays reports through the edit controller on the host's
// thread. None of these is the host's word: the row, and the instrument's knob, stay where the
// panel left them. Two blocks on, the host's value is obeyed again.
// (Disabled until the mend: the new-track host scenario is the road it stands for.)
TEST (HostParameters, DISABLED_AValueComingBackAsTheInstrumentsOwnKnobValueIsNoChange)
{
    const int row = AutomationParamTable::controllerRow (2, 74);
    struct Step
    {
        enum Kind
        {
            panel,  // the instrument sends the value: stored, then reported to the host
            block,  // a block hands the value over (-1: a block with no change)
            message // the host's edit controller sets the row on the host's thread
        } kind;
        int value;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        int endsOn;
    };
    using S = Step;
    const Case cases[] = {
        { "the block taken between two reports hands back the earlier one",
          { { S::panel, 40 }, { S::panel, 60 }, { S::block, 40 } },
          60 },
        { "the last report taken with the block after the next",
          { { S::panel, 40 }, { S::block, -1 }, { S::panel, 60 }, { S::block, 40 } },
          60 },
        { "the edit controller replays the earlier report on the host's thread",
          { { S::panel, 40 }, { S::panel, 60 }, { S::message, 40 } },
          60 },
        { "two blocks on, the host setting the earlier value is obeyed",
          { { S::panel, 40 }, { S::panel, 60 }, { S::block, -1 }, { S::block, -1 }, { S::block, 40 } },
          40 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LinkedProcessor p;
        p.processor->prepareToPlay (44100.0, 64);
        {
            HostAudioThread audio (p);
            audio.block(); // the processor knows the host's audio thread from its first block
            p.pumpMessages (20);
            for (auto& step : c.steps)
            {
                switch (step.kind)
                {
                case S::panel:
                    p.engine().storeValue (row, step.value);
                    p.engine().queueParameterEvent (row, step.value);
                    p.pumpMessages (60);
                    break;
                case S::block:
                    audio.blockWith (row, step.value);
                    break;
                case S::message:
                    p.setFromHost (row, step.value);
                    break;
                }
            }
            EXPECT_EQ (p.engine().currentValue (row), c.endsOn);
            p.processor->releaseResources();
        }
    }
}

namespace
{
/** The (N)RPN values an instrument that keeps the usual MIDI practice holds after the messages
    of one channel: data entry 6 sets a parameter's coarse half and clears its fine half (38),
    so a fine half that reaches it before the coarse half of its own value is lost. Keys as the
    instrument model's ("nrpn 1/2 msb"). */
std::map<std::string, std::string> heldByUsualPractice (const std::vector<std::vector<juce::uint8>>& received,
                                                        int channel)
{
    std::map<std::string, std::string> held;
    int nrpn[2] { 0, 0 }, rpn[2] { 0, 0 };
    bool rpnSelected = false, anySelected = false;
    for (const auto& m : received)
    {
        if (m.size() != 3 || m[0] != 0xB0 + channel)
            continue;
        const int cc = m[1], value = m[2];
        if (cc >= 98 && cc <= 101)
        {
            (cc >= 100 ? rpn : nrpn)[(cc & 1) != 0 ? 0 : 1] = value;
            rpnSelected = cc >= 100;
            anySelected = true;
        }
        else if (cc == 6 || cc == 38 || cc == 96 || cc == 97)
        {
            const auto key = ! anySelected
                                 ? std::string ("unselected")
                                 : (rpnSelected ? "rpn " : "nrpn ") + std::to_string ((rpnSelected ? rpn : nrpn)[0]) +
                                       "/" + std::to_string ((rpnSelected ? rpn : nrpn)[1]);
            if (cc == 96 || cc == 97)
            {
                // A step moves the coarse half by one, as the instrument model has it.
                auto& msb = held[key + " msb"];
                msb = std::to_string (std::clamp ((msb.empty() ? 0 : std::stoi (msb)) + (cc == 96 ? 1 : -1), 0, 127));
                continue;
            }
            held[key + (cc == 6 ? " msb" : " lsb")] = std::to_string (value);
            if (cc == 6)
                held[key + " lsb"] = "0";
        }
    }
    return held;
}
} // namespace

// A VST3 host that runs its blocks on its message thread (an offline render, a console host) and
// sets (N)RPN rows there between two blocks, through the plug-in's edit controller: with its
// transport stopped the wrapper passes each row on at once, in the host's order, and the block
// after it hands over only the rows that still differ (none); with the transport running the
// wrapper passes nothing there, and the block hands the rows over, each row's last value in row
// order. Stopped, a number row selects and each data entry or step leaves at once with the pair
// last set; running, the block's group goes to the pair set last. No parameter ever gets a value
// the host did not set for it. Each case runs twice: with the plug-in's window open (JUCE's Linux
// wrapper then makes the host's thread the plug-in's message thread) and with it closed (the
// plug-in's messages run on a thread of their own, and the host's thread, which prepared the
// instance, sets the rows and runs the blocks, is another).
TEST (HostParameters, RowsAVst3HostSetsBetweenBlocksOnTheThreadThatRunsThemKeepTheirParameters)
{
    struct Row
    {
        int controller, value;
        bool blockAfter;               // a block runs once the row is set
        bool withTheBlockOnly = false; // the host's automation: the block hands it over, the edit
                                       // controller is not told
    };
    constexpr int stopTransport = -1;  // a row that stops the host's transport for the next block
    constexpr int startTransport = -2; // one that starts it
    struct Case
    {
        const char* name;
        bool playing;
        std::vector<Row> rows;
        std::map<std::string, std::string> holds; // what channel 5 holds at the end
        std::vector<std::string> never;           // keys channel 5 never gets
    };
    // Earlier blocks give NRPN 1/5 10, RPN 3/6 20, NRPN 1/2 30 and RPN 3/4 40, and leave RPN 3/4
    // selected.
    const std::vector<Row> earlier { { 99, 1, false },  { 98, 5, false },  { 6, 10, true },   { 101, 3, false },
                                     { 100, 6, false }, { 6, 20, true },   { 99, 1, false },  { 98, 2, false },
                                     { 6, 30, true },   { 101, 3, false }, { 100, 4, false }, { 6, 40, true } };
    const auto after = [&earlier] (std::vector<Row> rows)
    {
        rows.insert (rows.begin(), earlier.begin(), earlier.end());
        return rows;
    };
    const Case cases[] = {
        { "stopped: NRPN 1/2 and its data, then RPN 3/4 and its data",
          false,
          { { 99, 1, false },
            { 98, 2, false },
            { 6, 12, false },
            { 38, 13, false },
            { 101, 3, false },
            { 100, 4, false },
            { 6, 22, false },
            { 38, 23, false },
            { 0, 0, true } },
          { { "nrpn 1/2 msb", "12" },
            { "nrpn 1/2 lsb", "13" },
            { "rpn 3/4 msb", "22" },
            { "rpn 3/4 lsb", "23" },
            { "selected", "rpn 3/4" } },
          {} },
        { "stopped: NRPN 1/5 stepped up, then RPN 3/6 stepped up",
          false,
          after ({ { 98, 5, false }, { 96, 1, false }, { 100, 6, false }, { 96, 2, false }, { 0, 0, true } }),
          { { "nrpn 1/5 msb", "11" },
            { "rpn 3/6 msb", "21" },
            { "nrpn 1/2 msb", "30" },
            { "rpn 3/4 msb", "40" },
            { "selected", "rpn 3/6" } },
          {} },
        { "stopped: a pair selected with its data at the value the row holds (the wrapper passes no such row) "
          "gets that data with the block, and a pair given only its 38 gets data entry 6 as the row holds it",
          false,
          { { 99, 5, false },
            { 98, 7, false },
            { 6, 12, true },
            { 98, 8, false },
            { 6, 12, true },
            { 100, 1, false },
            { 38, 7, true } },
          { { "nrpn 5/7 msb", "12" }, { "nrpn 5/8 msb", "12" }, { "rpn 0/1 msb", "12" }, { "rpn 0/1 lsb", "7" } },
          { "unselected msb", "unselected lsb" } },
        { "stopped: NRPN 1/1 given both halves, NRPN 1/2 its coarse half, then NRPN 1/1 again only its fine "
          "half: the coarse half the row holds leaves ahead of it",
          false,
          { { 99, 1, false },
            { 98, 1, false },
            { 6, 10, false },
            { 38, 20, true },
            { 98, 2, false },
            { 6, 30, true },
            { 98, 1, false },
            { 38, 40, true } },
          { { "nrpn 1/1 msb", "30" }, { "nrpn 1/1 lsb", "40" }, { "nrpn 1/2 msb", "30" } },
          { "unselected msb", "unselected lsb" } },
        { "running: the block hands the rows over, and its group goes to the pair set last",
          true,
          { { 99, 1, false },
            { 98, 2, false },
            { 6, 12, false },
            { 38, 13, false },
            { 101, 3, false },
            { 100, 4, false },
            { 6, 22, false },
            { 38, 23, false },
            { 0, 0, true } },
          { { "rpn 3/4 msb", "22" }, { "rpn 3/4 lsb", "23" }, { "selected", "rpn 3/4" } },
          { "nrpn 1/2 msb", "nrpn 1/2 lsb", "unselected msb", "unselected lsb" } },
        { "running, then a block that stops: it hands over, in row order, what the host set while the one "
          "before ran; its group goes to the pair set last, and rows passed on after it leave at once",
          true,
          after ({ { 99, 2, false },
                   { 98, 7, false },
                   { 6, 12, false },
                   { 38, 13, false },
                   { stopTransport, 0, true },
                   { 101, 3, false },
                   { 100, 6, false },
                   { 6, 22, false },
                   { 0, 0, true } }),
          { { "nrpn 2/7 msb", "12" },
            { "nrpn 2/7 lsb", "13" },
            { "nrpn 1/2 msb", "30" },
            { "rpn 3/4 msb", "40" },
            { "rpn 3/6 msb", "22" },
            { "selected", "rpn 3/6" } },
          { "unselected msb", "unselected lsb" } },
        { "stopped, then the block that starts the transport hands over the host's automation in row "
          "order: its group goes to the pair it sets",
          false,
          after ({ { startTransport, 0, false },
                   { 99, 2, false, true },
                   { 98, 7, false, true },
                   { 6, 12, false, true },
                   { 38, 13, false, true },
                   { 0, 0, true } }),
          { { "nrpn 2/7 msb", "12" },
            { "nrpn 2/7 lsb", "13" },
            { "nrpn 1/2 msb", "30" },
            { "rpn 3/4 msb", "40" },
            { "selected", "nrpn 2/7" } },
          { "unselected msb", "unselected lsb" } },
    };

    constexpr int channel = 4;
    for (const bool windowOpen : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (windowOpen ? " (window open)" : " (window closed)"));
            std::unique_ptr<LinkedProcessor> linked;
            {
                const NextPluginFormat format (juce::AudioProcessor::wrapperType_VST3);
                linked = std::make_unique<LinkedProcessor>();
            }
            auto& p = *linked;
            struct Head final : juce::AudioPlayHead
            {
                juce::Optional<PositionInfo> getPosition() const override { return info; }
                PositionInfo info;
            } head;
            head.info.setIsPlaying (c.playing);
            p.processor->setPlayHead (&head);
            // The host's thread prepares the instance, sets the rows and runs the blocks.
            const auto host = [&]
            {
                p.processor->prepareToPlay (48000.0, 480);
                // The host's own value of each row, which its next block hands over where it differs.
                std::map<int, int> hostValues;
                // The wrapper takes a block's transport as the block begins, and passes the edit
                // controller's rows on only while the block it last began had it stopped.
                bool wrapperPlaying = c.playing;
                const auto block = [&]
                {
                    wrapperPlaying = head.info.getIsPlaying();
                    for (auto& [row, value] : hostValues)
                        p.setFromHost (row, value);
                    juce::AudioBuffer<float> buffer (2, 480);
                    buffer.clear();
                    juce::MidiBuffer midi;
                    p.processor->processBlock (buffer, midi);
                };
                block();
                for (const auto& row : c.rows)
                {
                    if (row.controller == stopTransport || row.controller == startTransport)
                        head.info.setIsPlaying (row.controller == startTransport);
                    if (row.controller > 0)
                    {
                        const int r = AutomationParamTable::controllerRow (channel, row.controller);
                        hostValues[r] = row.value;
                        // The edit controller passes the host's word on at once while the transport is
                        // stopped, and only a change of the row.
                        if (! wrapperPlaying && ! row.withTheBlockOnly)
                            p.setFromHost (r, row.value);
                    }
                    if (row.blockAfter)
                        block();
                }
            };
            if (windowOpen)
                host();
            else
                std::thread (host).join();
            ASSERT_TRUE (PumpUntil::messagesUntil (
                [&]
                {
                    p.instrument.devices().advanceClock (10.0);
                    p.engine().ports->pumpSends();
                    return ! p.params().hasPendingSends() && p.engine().ports->blocksWaiting() == 0;
                }));
            p.processor->releaseResources();
            p.processor->setPlayHead (nullptr);

            InstrumentModel model;
            model.feedAll (p.instrument.receivedBytes());
            const auto& held = model.channel (channel);
            std::string traffic;
            for (const auto& m : p.instrument.receivedBytes())
                if (! m.empty() && m[0] == 0xB0 + channel)
                    traffic += InstrumentModel::hex (m) + ", ";
            for (const auto& [key, value] : c.holds)
            {
                const auto found = held.find (key);
                EXPECT_EQ (found == held.end() ? std::string ("nothing") : found->second, value)
                    << key << " (channel 5 got " << traffic << ")";
            }
            for (const auto& key : c.never)
                EXPECT_EQ (held.count (key), 0u) << key << " (channel 5 got " << traffic << ")";
            // The same values on an instrument whose data entry 6 clears the fine half: each
            // group's coarse half leaves ahead of its fine half.
            const auto usual = heldByUsualPractice (p.instrument.receivedBytes(), channel);
            for (const auto& [key, value] : c.holds)
                if (key.size() > 4 &&
                    (key.compare (key.size() - 4, 4, " msb") == 0 || key.compare (key.size() - 4, 4, " lsb") == 0))
                {
                    const auto found = usual.find (key);
                    EXPECT_EQ (found == usual.end() ? std::string ("nothing") : found->second, value)
                        << key << " where data entry 6 clears 38 (channel 5 got " << traffic << ")";
                }
        }
}
