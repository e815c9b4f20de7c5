/*
 * Gives the host scenarios their shared steps: building saved sessions, moving blocks and the
 * instrument's clock on, flooding the plug-in's input, scripting the instrument's replies, and
 * reading back what arrived. Most readers of the traffic take a message index noted earlier and
 * walk the instrument's log from there, so a scenario notes the count first, acts, then asks.
 * Sessions come from a throwaway author instance that is changed, played and settled before each
 * save; notOnSession later holds the instrument and the rows against the same per-session numbers.
 * The flood runs on a thread of its own and shares atomics with the scenario, while responders
 * keep their state in shared pointers that the instrument's callbacks hold on to. Channels are
 * counted from 0 in arguments and from 1 in printed text.
 */
#include "host/ScenarioHelpers.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace HostScenario
{
namespace
{
    using Bytes = std::vector<juce::uint8>;

    // Builds one message of the flood; n is the flood's running index. Keys go round 36 to 83, and
    // a note-off names the key of index n + noteOffShift: with a shift of 47, the note-off at n =
    // 4 names key 39, which a note-on at n = 3 struck. The channel is drawn anew for each message,
    // so the pair need not share it.
    Bytes floodMessage (FloodMessage kind, int n, int noteOffShift, juce::uint8 ch, juce::uint8 v, juce::Random& random)
    {
        switch (kind)
        {
        case FloodMessage::noteOn:
            return { (juce::uint8) (0x90 | ch), (juce::uint8) (36 + n % 48), 100 };
        case FloodMessage::noteOff:
            return { (juce::uint8) (0x80 | ch), (juce::uint8) (36 + (n + noteOffShift) % 48), 0 };
        // Drawing below 120 keeps clear of controllers 120 to 127, which MIDI reserves for channel
        // mode messages such as all notes off.
        case FloodMessage::controller:
            return { (juce::uint8) (0xB0 | ch), (juce::uint8) random.nextInt (120), v };
        case FloodMessage::bankLsb:
            return { (juce::uint8) (0xB0 | ch), 32, (juce::uint8) random.nextInt (3) };
        case FloodMessage::program:
            return { (juce::uint8) (0xC0 | ch), v };
        case FloodMessage::bend:
            return { (juce::uint8) (0xE0 | ch), v, v };
        case FloodMessage::pressure:
            return { (juce::uint8) (0xD0 | ch), v };
        case FloodMessage::nrpnLsb:
            return { (juce::uint8) (0xB0 | ch), 98, v };
        case FloodMessage::nrpnMsbOne:
            return { (juce::uint8) (0xB0 | ch), 99, 1 };
        case FloodMessage::dataEntry:
            return { (juce::uint8) (0xB0 | ch), 6, v };
        // Has the form isMakersProgram accepts: channel in byte 6, 0 in byte 7 and the number v in
        // byte 8.
        case FloodMessage::instrumentSysex:
            return { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x20, ch, 0x00, v, 0xF7 };
        case FloodMessage::clock:
            return { 0xF8 };
        case FloodMessage::foreignSysex:
            break;
        }
        // Reached by foreignSysex, which breaks out of the switch. The ID 0x7D is the
        // non-commercial one, so this is no message of the instrument's own.
        return { 0xF0, 0x7D, 0x01, 0x02, 0x03, v, 0xF7 };
    }
} // namespace

// Takes the value in MIDI steps and hands the host parameter its 0 to 1 form, so 127 becomes 1.0.
// A row that is not listed fails the check and changes nothing.
void setRow (juce::AudioPluginInstance& plugin, int row, int value)
{
    if (auto* parameter = HostedInstrument::row (plugin, row))
        parameter->setValueNotifyingHost ((float) value / 127.0f);
    else
        check (false, "row " + juce::String (row) + " is listed");
}

// Adds up message lengths, not messages. The start is an index into the log, as receivedCount gave
// it earlier; one at or past the end gives 0.
size_t bytesFrom (HostedInstrument& rig, size_t from)
{
    size_t total = 0;
    const auto received = rig.instrument().receivedBytes();
    for (size_t i = from; i < received.size(); ++i)
        total += received[i].size();
    return total;
}

// Flattens the model into one map that differences can compare. The prefix keeps equal keys of
// different channels apart: controller 74 on the first channel becomes "ch 1 cc 74".
std::map<std::string, std::string> heldByKey (const InstrumentModel& model)
{
    std::map<std::string, std::string> out;
    for (int ch = 0; ch < 16; ++ch)
        for (const auto& [key, value] : model.channel (ch))
            out["ch " + std::to_string (ch + 1) + " " + key] = value;
    for (const auto& [key, value] : model.global())
        out["global " + key] = value;
    return out;
}

// Compares over the union of both key sets, so a key held on one side only is reported too, with
// "nothing" for the other side. The lines come in text order, which puts "ch 10" before "ch 2".
juce::StringArray differences (const std::map<std::string, std::string>& wanted,
                               const std::map<std::string, std::string>& got)
{
    std::set<std::string> keys;
    for (auto& [k, v] : wanted)
        keys.insert (k);
    for (auto& [k, v] : got)
        keys.insert (k);
    juce::StringArray out;
    for (auto& k : keys)
    {
        const auto w = wanted.count (k) ? wanted.at (k) : std::string ("nothing");
        const auto g = got.count (k) ? got.at (k) : std::string ("nothing");
        if (w != g)
            out.add (juce::String (k) + ": wanted " + juce::String (w) + ", holds " + juce::String (g));
    }
    return out;
}

// Shows channel messages only. Status bytes from 0xF0 up have no channel in their low four bits,
// so a program sent as system exclusive does not appear here even when it is meant for this
// channel.
juce::String channelTraffic (HostedInstrument& rig, int channel, size_t from)
{
    juce::StringArray text;
    const auto received = rig.instrument().receivedBytes();
    for (size_t i = from; i < received.size(); ++i)
        if (const auto& m = received[i]; ! m.empty() && m[0] < 0xF0 && (m[0] & 15) == channel)
            text.add (juce::String::toHexString (m.data(), (int) m.size()));
    return text.joinIntoString (", ");
}

// The thread starts inside the initialiser list, so the members it uses (stopping, count,
// lastControllers) must be declared ahead of thread to be constructed by then. The rig is held by
// reference and must outlive the flood, and the mix must not be empty, since its size is a
// divisor.
InstrumentFlood::InstrumentFlood (HostedInstrument& rig, int seed, std::vector<FloodMessage> mix, int noteOffShift)
    : thread (
          [this, &rig, seed, mix = std::move (mix), noteOffShift]
          {
              juce::Random random (seed);
              for (int n = 0; ! stopping.load(); ++n)
              {
                  const auto ch = (juce::uint8) random.nextInt (16);
                  const auto v = (juce::uint8) random.nextInt (128);
                  // The kinds come in the fixed order of the mix and only channel and data are
                  // random, so a mix of ten kinds sends each of them once in ten messages. Listing
                  // a kind twice doubles its share.
                  const auto m = floodMessage (mix[(size_t) n % mix.size()], n, noteOffShift, ch, v, random);
                  // Only messages that inject accepted are counted and remembered, so the totals
                  // describe what was really put on the cable.
                  if (rig.instrument().inject (m))
                  {
                      count.fetch_add (1);
                      // The value is stored plus one: a controller sent as 0 leaves 1, so a slot
                      // holding 0 was never written by this thread. Controller 74 on channel index
                      // 2 goes to slot 2 * 128 + 74 = 330. Bank, NRPN and data entry messages are
                      // controllers as well and land here too.
                      if (m.size() == 3 && (m[0] & 0xF0) == 0xB0)
                          lastControllers[(size_t) ((m[0] & 15) * 128 + (m[1] & 127))].store (m[2] + 1);
                  }
                  // A pause of at least 1 ms after each 16 messages holds the flood to 16 messages
                  // per ms or fewer.
                  if (n % 16 == 15)
                      std::this_thread::sleep_for (std::chrono::milliseconds (1));
                  // A cable carries no more than the far end reads: while the plug-in's input
                  // lags a few hundred messages behind, the flood waits. Otherwise a busy
                  // machine, on which the plug-in takes the flood slower than it comes, lets
                  // the backlog, and each pass of the host's loop that hands it over, grow
                  // without end, and the scenario never finishes.
                  while (! stopping.load() && rig.instrumentBacklog() > maxBacklog)
                      std::this_thread::sleep_for (std::chrono::milliseconds (1));
              }
          })
{
}

// Destroying a std::thread that is still joinable ends the process, so the join has to happen here
// even when a scenario returns early.
InstrumentFlood::~InstrumentFlood()
{
    stop();
}

// The flag is also tested in the backlog wait, so the join comes back even if nobody reads the
// plug-in's input any more. A second call finds the thread already joined and does nothing, which
// lets a scenario stop the flood itself before the destructor runs.
void InstrumentFlood::stop()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
}

// A failed creation is reported through check and still returned as null, so callers must test the
// result before using it.
std::unique_ptr<juce::AudioPluginInstance> preparedInstance (HostedInstrument& rig)
{
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin != nullptr)
        rig.prepare (*plugin);
    return plugin;
}

// Saves one session per arrangement, in the order given, all from the same instance. The list is
// empty when the author could not be created, so callers must look at its size before indexing it.
std::vector<juce::MemoryBlock> sessionsOfArrangements (HostedInstrument& rig, std::initializer_list<int> arrangements,
                                                       double playMs)
{
    std::vector<juce::MemoryBlock> sessions;
    auto author = preparedInstance (rig);
    if (author == nullptr)
        return sessions;
    for (const int arrangement : arrangements)
    {
        author->setCurrentProgram (arrangement);
        rig.play (*author, playMs);
        // Lets the plug-in come to rest on this arrangement before its state is saved and the next
        // one is selected.
        rig.settle (author.get());
        sessions.emplace_back();
        author->getStateInformation (sessions.back());
    }
    author->releaseResources();
    return sessions;
}

// Pairs each data entry, increment or decrement on the channel with the parameter selected when it
// arrived. Selecting 99 = 1 and 98 = 8 and then sending 6 = 64 gives (6 * 128 + 64 = 832, "nrpn
// 1/8"). A half that was never sent shows as -1, and an entry before any selection shows as
// "unselected".
std::vector<std::pair<int, std::string>> entriesWithTheirParameters (HostedInstrument& rig, int channel, size_t from)
{
    std::vector<std::pair<int, std::string>> entries; // (controller * 128 + value, parameter)
    int nrpn[2] { -1, -1 }, rpn[2] { -1, -1 };
    bool rpnSelected = false, anySelected = false;
    const auto all = rig.instrument().receivedBytes();
    // Walks the log from its start, not from the given index: a selection made earlier still
    // applies to later entries. Only the entries themselves are limited to the index and beyond.
    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& m = all[i];
        if (m.size() != 3 || m[0] != (juce::uint8) (0xB0 | channel))
            continue;
        if (m[1] == 99 || m[1] == 98)
        {
            // One half replaces only itself, and the other keeps its last value. Whichever family
            // was touched last, NRPN or RPN, takes the entries that follow.
            nrpn[m[1] == 99 ? 0 : 1] = m[2];
            rpnSelected = false;
            anySelected = true;
        }
        else if (m[1] == 101 || m[1] == 100)
        {
            rpn[m[1] == 101 ? 0 : 1] = m[2];
            rpnSelected = true;
            anySelected = true;
        }
        else if ((m[1] == 6 || m[1] == 38 || m[1] == 96 || m[1] == 97) && i >= from)
        {
            const auto& pair = rpnSelected ? rpn : nrpn;
            entries.emplace_back (m[1] * 128 + m[2], ! anySelected ? std::string ("unselected")
                                                                   : std::string (rpnSelected ? "rpn " : "nrpn ") +
                                                                         std::to_string (pair[0]) + "/" +
                                                                         std::to_string (pair[1]));
        }
    }
    return entries;
}

// Only the variable's presence counts, so setting it to 0 turns tracing on as well.
bool tracing()
{
    return std::getenv ("VELTMORE_ATTACK_TRACE") != nullptr;
}

juce::String onlyCase()
{
    const char* only = std::getenv ("VELTMORE_ATTACK_CASE");
    return only == nullptr ? juce::String() : juce::String (only);
}

// Matches any part of the name, case-sensitively: "worker" keeps both worker cases of the removal
// scenario and skips the others. With no case named, nothing is skipped.
bool skipped (const juce::String& name)
{
    return onlyCase().isNotEmpty() && ! name.contains (onlyCase());
}

// Undoes the scaling of setRow when range is 127. Rounding matters, because a value that went
// through a float division may come back a hair under its whole number. A missing row gives -1,
// which no listed row can give.
int rowValue (juce::AudioPluginInstance& plugin, int row, int range)
{
    auto* parameter = HostedInstrument::row (plugin, row);
    return parameter == nullptr ? -1 : juce::roundToInt (parameter->getValue() * (float) range);
}

// Tests the length first, so the fixed positions can be read. Bytes 3 and 4 are left open; callers
// read the channel from byte 6, the bank from byte 7 and the number from byte 8.
bool isMakersProgram (const std::vector<juce::uint8>& m)
{
    return m.size() == 10 && m[0] == 0xF0 && m[1] == 0x07 && m[2] == 0x46 && m[5] == 0x20 && m[9] == 0xF7;
}

// Lists both ways a program can reach the channel, in order of arrival. Bank 1 number 12 sent as
// system exclusive reads "1/12", or "12" without the bank, while a plain program change reads "pc
// 12" either way, so the two stay distinguishable.
juce::StringArray programsSentTo (HostedInstrument& rig, int channel, size_t from, bool withBank)
{
    juce::StringArray sent;
    const auto received = rig.instrument().receivedBytes();
    for (size_t i = from; i < received.size(); ++i)
        if (const auto& m = received[i]; isMakersProgram (m) && (m[6] & 15) == channel)
            sent.add (withBank ? juce::String (m[7]) + "/" + juce::String (m[8]) : juce::String (m[8]));
        else if (m.size() == 2 && m[0] == (juce::uint8) (0xC0 | channel))
            sent.add ("pc " + juce::String (m[1]));
    return sent;
}

// Like programsSentTo, but with each message's due time on the instrument's side. Both forms give
// the bare number, so neither the form nor the bank can be told from the result.
std::vector<std::pair<int, double>> programNumbersSentTo (HostedInstrument& rig, int channel, size_t from)
{
    std::vector<std::pair<int, double>> sent;
    const auto all = rig.instrument().received();
    for (size_t i = from; i < all.size(); ++i)
        if (const auto& m = all[i].bytes; isMakersProgram (m) && (m[6] & 15) == channel)
            sent.emplace_back (m[8], all[i].dueMs);
        else if (m.size() == 2 && m[0] == (juce::uint8) (0xC0 | channel))
            sent.emplace_back (m[1], all[i].dueMs);
    return sent;
}

// The returned number is the switch and the delay in one: negative, as at the start, means no
// reply, and from 0 up it is the delay in ms. It is atomic and shared, so a scenario can change it
// while the responder stays registered, and the responder can outlive this call.
std::shared_ptr<std::atomic<double>> answerProgramChangesInTheirBank (HostedInstrument& rig)
{
    auto answerMs = std::make_shared<std::atomic<double>> (-1.0);
    auto banks = std::make_shared<std::array<int, 16>>();
    banks->fill (0);
    rig.instrument().addResponder (
        [answerMs, banks] (const SimulatedT4816::Received& m, SimulatedT4816& instrument)
        {
            const auto& b = m.bytes;
            // Banks are followed whether or not replies are switched on, so the first reply after
            // switching on already names the right bank.
            if (isMakersProgram (b))
                (*banks)[(size_t) (b[6] & 15)] = b[7] & 0x7F;
            else if (b.size() == 3 && (b[0] & 0xF0) == 0xB0 && b[1] == 32)
                (*banks)[(size_t) (b[0] & 15)] = b[2];
            else if (const double ms = answerMs->load(); ms >= 0.0 && b.size() == 2 && (b[0] & 0xF0) == 0xC0)
            {
                const auto channel = (juce::uint8) (b[0] & 15);
                // The bank goes ahead of the program because a MIDI program change applies within
                // the bank selected before it. For C2 05 with bank 1 kept, the replies are B2 20
                // 01 and then C2 05, both due at the same moment.
                instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 32, (juce::uint8) (*banks)[channel] },
                                         m.dueMs + ms);
                instrument.queueReplyAt ({ (juce::uint8) (0xC0 | channel), b[1] }, m.dueMs + ms);
            }
        });
    return answerMs;
}

int channel1ProgramNumber (juce::AudioPluginInstance& plugin)
{
    return rowValue (plugin, programNumberRow (0));
}

// Gives one number per program on the first channel. System exclusive folds the bank in, so bank 2
// number 5 reads 2 * 128 + 5 = 261; a plain program change gives its number alone.
juce::StringArray channel1ProgramsSent (HostedInstrument& rig, size_t from)
{
    juce::StringArray sent;
    const auto received = rig.instrument().receivedBytes();
    for (size_t i = from; i < received.size(); ++i)
        if (const auto& m = received[i]; m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20 && (m[6] & 15) == 0)
            sent.add (juce::String (m[7] * 128 + m[8]));
        else if (m.size() == 2 && m[0] == 0xC0)
            sent.add (juce::String (m[1]));
    return sent;
}

void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& session)
{
    plugin.setStateInformation (session.getData(), (int) session.getSize());
}

// Prints only while tracing is on. The predicate must refuse anything shorter than seven bytes,
// because byte 6 is read as soon as it says yes.
void traceChannel (HostedInstrument& rig, int channel, size_t from, const juce::String& what,
                   bool (*isProgram) (const std::vector<juce::uint8>&))
{
    if (! tracing())
        return;
    std::fprintf (stderr, "-- %s\n", what.toRawUTF8());
    const auto all = rig.instrument().received();
    for (size_t i = from; i < all.size(); ++i)
        if (const auto& m = all[i].bytes;
            (isProgram (m) && (m[6] & 15) == channel) || (m[0] < 0xF0 && (m[0] & 15) == channel))
            std::fprintf (stderr, "%10.1f %s\n", all[i].dueMs, InstrumentModel::hex (m).c_str());
}

void letTheDevicesBeLookedAt (HostedInstrument& rig, std::initializer_list<juce::AudioPluginInstance*> plugins, int ms)
{
    // Goes in whole steps of 150 ms, so the time is rounded up: 300 makes two passes and 400 makes
    // three. The instrument's clock is not advanced here, unlike in blocksOf.
    for (int passed = 0; passed < ms; passed += 150)
    {
        for (auto* p : plugins)
            if (p != nullptr)
                rig.processBlock (*p);
        HostedInstrument::runMessages (150);
    }
}

void letTheDevicesBeLookedAt (HostedInstrument& rig, juce::AudioPluginInstance& plugin, int ms)
{
    letTheDevicesBeLookedAt (rig, { &plugin }, ms);
}

// Each round gives every plug-in one block, lets the message loop run and moves the instrument's
// clock 10 ms on, so 40 rounds are 400 ms of its time. Null entries are passed over, which lets a
// scenario name a track it may not have.
void blocksOf (HostedInstrument& rig, std::initializer_list<juce::AudioPluginInstance*> plugins, int count)
{
    for (int n = 0; n < count; ++n)
    {
        for (auto* p : plugins)
            if (p != nullptr)
                rig.processBlock (*p);
        HostedInstrument::runMessages (1);
        rig.advance (10.0);
    }
}

// Positions are samples within the block and the channel counts from 0, so 9 gives status 0x99.
// JUCE keeps events of equal position in the order they were added, so the note-off follows its
// note-on even when both positions are the same.
void addShortNote (juce::MidiBuffer& midi, int channel, int key, int velocity, int onAt, int offAt)
{
    const Bytes on { (juce::uint8) (0x90 | channel), (juce::uint8) key, (juce::uint8) velocity },
        off { (juce::uint8) (0x80 | channel), (juce::uint8) key, 0 };
    midi.addEvent (on.data(), 3, onAt);
    midi.addEvent (off.data(), 3, offAt);
}

// Looks the key up without inserting it, so a value never received comes back as the caller's
// absent text and not as an empty one.
juce::String heldValueOf (const InstrumentModel& model, int channel, const std::string& key, const juce::String& absent)
{
    const auto& held = model.channel (channel);
    const auto found = held.find (key);
    return found == held.end() ? absent : juce::String (found->second);
}

bool plays (HostedInstrument& rig, int channel, int number)
{
    // The space in front keeps a number from matching the tail of a longer one: 2 must not be
    // found in a text ending in "12".
    return rig.programsHeld()[channel].endsWith (" " + juce::String (number));
}

std::unique_ptr<juce::AudioPluginInstance> anotherTrack (HostedInstrument& rig)
{
    auto b = preparedInstance (rig);
    if (b == nullptr)
        return b;
    rig.play (*b, 200.0);
    HostedInstrument::passRealTime (2100);
    rig.settle (b.get());
    return b;
}

// One author makes all the sessions, so each starts from what the one before left. The callback
// must therefore set every row that is to differ, or session k still carries the value of session
// k - 1.
std::vector<juce::MemoryBlock> sessionsSetBy (HostedInstrument& rig, int count,
                                              const std::function<void (juce::AudioPluginInstance&, int)>& setSession)
{
    std::vector<juce::MemoryBlock> sessions;
    auto author = preparedInstance (rig);
    if (author == nullptr)
        return sessions;
    for (int k = 0; k < count; ++k)
    {
        setSession (*author, k);
        rig.play (*author, 300.0);
        rig.settle (author.get());
        sessions.emplace_back();
        author->getStateInformation (sessions.back());
    }
    author->releaseResources();
    // The author is gone and the instrument settled before the sessions are handed over, so its
    // last messages do not mix with what the scenario measures next.
    author.reset();
    rig.settle();
    return sessions;
}

// Sets the program numbers of the first four channels and controller 74 of the first, which are
// the very values notOnSession checks.
std::vector<juce::MemoryBlock> sessionsByRows (HostedInstrument& rig, int count)
{
    return sessionsSetBy (rig, count,
                          [] (juce::AudioPluginInstance& author, int k)
                          {
                              for (int channel = 0; channel < 4; ++channel)
                                  setRow (author, programNumberRow (channel), sessionProgram (k, channel));
                              setRow (author, rowOf (0, 74), sessionBrightness (k));
                          });
}

// Makes the instrument answer one particular controller sequence on the first channel with a bank
// and a program for all 16 channels. The responder keeps the programs it has seen, so the burst
// repeats what the plug-in last sent. Only the ten-byte program message changes a bank here; a
// plain program change updates the number alone.
void answerModeChangesWithABurst (HostedInstrument& rig, double afterMs)
{
    struct Seen
    {
        // Starting at -1, which no data byte can be, keeps the sequence from matching until all
        // five parts have arrived.
        int address[5] = { -1, -1, -1, -1, -1 };
        int bank[16] {}, number[16] {};
    };
    auto seen = std::make_shared<Seen>();
    for (auto& n : seen->number)
        n = 1;
    rig.instrument().addResponder (
        [seen, afterMs] (const SimulatedT4816::Received& r, SimulatedT4816& instrument)
        {
            const auto& m = r.bytes;
            if (isMakersProgram (m))
            {
                seen->bank[m[6] & 15] = m[7];
                seen->number[m[6] & 15] = m[8];
                return;
            }
            if (m.size() == 2 && (m[0] & 0xF0) == 0xC0)
            {
                seen->number[m[0] & 15] = m[1];
                return;
            }
            if (m.size() != 3 || m[0] != 0xB0)
                return;
            // Controllers 110 to 114 fill the five places and 119 completes the sequence, whatever
            // its value. The places are not cleared afterwards, so another 119 under the same five
            // values sets off another burst.
            if (m[1] >= 110 && m[1] <= 114)
                seen->address[m[1] - 110] = m[2];
            else if (m[1] == 119 && seen->address[0] == 12 && seen->address[1] == 0 && seen->address[2] == 0 &&
                     seen->address[3] == 0 && seen->address[4] == 11)
                for (int channel = 0; channel < 16; ++channel)
                {
                    // All 32 replies are due together, afterMs behind the message that caused
                    // them: one due at 100 with a delay of 5 is answered at 105.
                    instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 32, (juce::uint8) seen->bank[channel] },
                                             r.dueMs + afterMs);
                    instrument.queueReplyAt ({ (juce::uint8) (0xC0 | channel), (juce::uint8) seen->number[channel] },
                                             r.dueMs + afterMs);
                }
        });
}

// Makes four sessions with row 2305 alternating, at 0 in sessions 0 and 2 and at 1 in 1 and 3, so
// neighbouring sessions always differ in it. Row 2313 takes 5, 8, 11 and 14, which tells apart
// sessions of equal mode.
std::vector<juce::MemoryBlock> sessionsOfBothPlayingModes (HostedInstrument& rig)
{
    return sessionsSetBy (rig, 4,
                          [] (juce::AudioPluginInstance& author, int k)
                          {
                              HostedInstrument::row (author, 2305)->setValueNotifyingHost (k % 2 == 0 ? 0.0f : 1.0f);
                              setRow (author, 2313, 5 + 3 * k);
                              for (int channel = 0; channel < 4; ++channel)
                                  setRow (author, programNumberRow (channel), sessionProgram (k, channel));
                          });
}

// The fields count by position: nine are given and the rest filled with "0" up to 55. A field
// inserted among the nine shifts all those after it.
juce::StringArray firstStartSettings()
{
    juce::StringArray fields { "1.0.2 - 0 3 8", "-1", "-1", "-1", "100", "0", "", "", "1" };
    while (fields.size() < 55)
        fields.add ("0");
    return fields;
}

// Wraps each field in its own pair of marks with nothing between, so "a" and "b" become
// ^|a|^^|b|^. The file under the user's home folder is replaced as a whole, and the result is
// false if the folder or the file could not be written.
bool writeSettingsFile (const juce::StringArray& fields)
{
    juce::String text;
    for (auto& field : fields)
        text << "^|" << field << "|^";
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Tovira T4816");
    return folder.createDirectory() &&
           folder.getChildFile ("veltipt4816.dat").replaceWithText (text, false, false, "\r\n");
}

// Returns one line per mismatch, and an empty list when all is on session k. The instrument and
// the plug-in's rows are checked separately, since either can lag behind the other; a null plug-in
// leaves the rows out. The sessions must come from sessionsByRows, as sessionsOfBothPlayingModes
// sets no controller 74.
juce::StringArray notOnSession (HostedInstrument& rig, juce::AudioPluginInstance* plugin, int k)
{
    juce::StringArray wrong;
    for (int channel = 0; channel < 4; ++channel)
    {
        if (! plays (rig, channel, sessionProgram (k, channel)))
            wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                       ", the session " + juce::String (sessionProgram (k, channel)));
        if (plugin != nullptr)
            if (const int r = rowValue (*plugin, programNumberRow (channel)); r != sessionProgram (k, channel))
                wrong.add ("channel " + juce::String (channel + 1) + "'s row is " + juce::String (r) +
                           ", the session " + juce::String (sessionProgram (k, channel)));
    }
    if (const auto b = heldValueOf (rig.model(), 0, "cc 74"); b != juce::String (sessionBrightness (k)))
        wrong.add ("channel 1 cc 74 is " + b + ", the session " + juce::String (sessionBrightness (k)));
    return wrong;
}

// Reports, for each later note on the channel whose key the predicate accepts, the value stored
// with the note itself, not what the model holds now. The start is the number of notes counted
// earlier, and the order is that of the model's list.
std::vector<std::pair<int, juce::String>> notesMeeting (const InstrumentModel& model, size_t notesBefore, int channel,
                                                        const std::function<bool (int key)>& struck,
                                                        const std::string& name, const juce::String& absent)
{
    std::vector<std::pair<int, juce::String>> found;
    for (size_t i = notesBefore; i < model.notes().size(); ++i)
        if (const auto& n = model.notes()[i]; n.channel == channel && struck (n.key))
        {
            const auto it = n.met.find (name);
            found.emplace_back (n.key, it == n.met.end() ? absent : juce::String (it->second));
        }
    return found;
}

// Measures real time, not the instrument's clock, and runs the removal on the calling thread. The
// limit is for the caller to compare once this returns.
double timedRemoval (std::unique_ptr<juce::AudioPluginInstance>& plugin,
                     std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    finish (plugin, editor);
    return juce::Time::getMillisecondCounterHiRes() - start;
}
} // namespace HostScenario
