// The host's (N)RPN rows across its own state calls (a session saved and reopened in a new
// instance, restored into the same one as a preset, the instance released and prepared again at
// another rate), while presets are browsed and the instrument's panel is played, and states that
// are not whole. Every data entry and step the instrument is sent lands on the parameter the host
// (or the session it restored) set that value for, each parameter ends on the host's last value,
// and the instrument gets only whole messages.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using HostScenario::blocksOf;
using HostScenario::check;
using HostScenario::entriesWithTheirParameters;
using HostScenario::heldValueOf;
using HostScenario::rowOf;
using HostScenario::setRow;
using HostScenario::skipped;

/** The image a new instance saves once saved is restored into it and it has played a moment
    (empty when no instance could be made). */
juce::MemoryBlock reopenedImageOf (HostedInstrument& rig, const juce::MemoryBlock& saved)
{
    juce::MemoryBlock image;
    auto reopened = HostScenario::preparedInstance (rig);
    if (reopened == nullptr)
        return image;
    HostScenario::restore (*reopened, saved);
    blocksOf (rig, { reopened.get() }, 20);
    rig.settle (reopened.get());
    reopened->getStateInformation (image);
    reopened->releaseResources();
    return image;
}

/** Whether every message the instrument received from the from-th on is whole: a status byte,
    as many data bytes as it takes, each below 0x80; a system exclusive closed by F7. The first
    that is not, in hex, in firstBad. */
bool onlyWholeMessages (HostedInstrument& rig, size_t from, juce::String& firstBad)
{
    const auto all = rig.instrument().receivedBytes();
    for (size_t i = from; i < all.size(); ++i)
    {
        const auto& m = all[i];
        bool whole = ! m.empty() && m[0] >= 0x80;
        if (whole && m[0] == 0xF0)
        {
            whole = m.size() >= 2 && m.back() == 0xF7;
            for (size_t b = 1; whole && b + 1 < m.size(); ++b)
                whole = m[b] < 0x80;
        }
        else if (whole && m[0] < 0xF0)
        {
            const int kind = m[0] & 0xF0;
            const size_t length = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
            whole = m.size() == length;
            for (size_t b = 1; whole && b < m.size(); ++b)
                whole = m[b] < 0x80;
        }
        if (! whole)
        {
            firstBad = juce::String (InstrumentModel::hex (m));
            return false;
        }
    }
    return true;
}

/** The host's account of one channel's (N)RPN parameters: which parameters each data or step
    value was set for, each parameter's last value (msb/lsb, a step moving the msb by one), and
    the pair the host's rows selected last. */
struct HostAccount
{
    int channel = 0;
    std::map<int, std::set<std::string>> setFor;
    std::map<std::string, std::pair<int, int>> last;
    std::string selected;           // "nrpn 1/5", "rpn 0/2", or empty
    int rowsMsb = -1, rowsLsb = -1; // the data the host's rows hold (-1: none set yet)

    void data (const std::string& parameter, int msb, int lsb)
    {
        setFor[6 * 128 + msb].insert (parameter);
        setFor[38 * 128 + lsb].insert (parameter);
        last[parameter] = { msb, lsb };
        rowsMsb = msb;
        rowsLsb = lsb;
    }
    /** The host's rows select another pair with no data behind it: the group the plug-in sends
        for them carries the data the rows hold, now the selected parameter's too. */
    void selectedWithTheRowsData()
    {
        if (rowsMsb < 0)
            return;
        setFor[6 * 128 + rowsMsb].insert (selected);
        setFor[38 * 128 + rowsLsb].insert (selected);
    }
    void step (const std::string& parameter, int controller, int value)
    {
        setFor[controller * 128 + value].insert (parameter);
        auto& held = last[parameter];
        held.first = juce::jlimit (0, 127, held.first + (controller == 96 ? 1 : -1));
    }
    /** What the instrument shows against this account (empty when it agrees). */
    juce::StringArray wrongIn (HostedInstrument& rig, size_t from) const
    {
        juce::StringArray wrong;
        int strays = 0;
        juce::String firstStray;
        for (const auto& [entry, parameter] : entriesWithTheirParameters (rig, channel, from))
            if (const auto found = setFor.find (entry); found == setFor.end() || found->second.count (parameter) == 0)
                if (strays++ == 0)
                    firstStray = "cc " + juce::String (entry / 128) + " = " + juce::String (entry % 128) +
                                 " landed on " + juce::String (parameter);
        const juce::String where = "channel " + juce::String (channel + 1) + ": ";
        if (strays > 0)
            wrong.add (where + juce::String (strays) +
                       " data entries or steps landed on another parameter than the host set them for (" + firstStray +
                       ")");
        const auto model = rig.model();
        for (const auto& [parameter, value] : last)
        {
            const auto got = heldValueOf (model, channel, parameter + " msb") + "/" +
                             heldValueOf (model, channel, parameter + " lsb");
            if (got != juce::String (value.first) + "/" + juce::String (value.second))
                wrong.add (where + juce::String (parameter) + " holds " + got + ", the host's last " +
                           juce::String (value.first) + "/" + juce::String (value.second));
        }
        return wrong;
    }
};

/** The host's hand on one channel's (N)RPN rows, keeping its account. */
struct HostHand
{
    juce::AudioPluginInstance* plugin;
    HostAccount& account;

    void numbers (bool rpn, int msb, int lsb)
    {
        setRow (*plugin, rowOf (account.channel, rpn ? 101 : 99), msb);
        setRow (*plugin, rowOf (account.channel, rpn ? 100 : 98), lsb);
        account.selected = std::string (rpn ? "rpn " : "nrpn ") + std::to_string (msb) + "/" + std::to_string (lsb);
    }
    /** Only the number's fine half: the coarse one is what the rows hold already. */
    void fineNumberOnly (bool rpn, int heldMsb, int lsb)
    {
        setRow (*plugin, rowOf (account.channel, rpn ? 100 : 98), lsb);
        account.selected = std::string (rpn ? "rpn " : "nrpn ") + std::to_string (heldMsb) + "/" + std::to_string (lsb);
        account.selectedWithTheRowsData();
    }
    void data (int msb, int lsb)
    {
        setRow (*plugin, rowOf (account.channel, 6), msb);
        setRow (*plugin, rowOf (account.channel, 38), lsb);
        account.data (account.selected, msb, lsb);
    }
    void increment (int value)
    {
        setRow (*plugin, rowOf (account.channel, 96), value);
        account.step (account.selected, 96, value);
    }
};

/** What the instrument heard since from, told with a failure: how many messages, how many of
    them on channels 1 and 2, and the last one. */
juce::String heardInTheCase (HostedInstrument& rig, size_t from)
{
    const auto all = rig.instrument().received();
    int onOne = 0, onTwo = 0;
    for (size_t i = from; i < all.size(); ++i)
        if (const auto& m = all[i].bytes; ! m.empty() && m[0] < 0xF0)
        {
            onOne += (m[0] & 15) == 0 ? 1 : 0;
            onTwo += (m[0] & 15) == 1 ? 1 : 0;
        }
    const auto count = all.size() > from ? all.size() - from : 0;
    return "the instrument heard " + juce::String ((int) count) + " messages in the case, " + juce::String (onOne) +
           " on channel 1 and " + juce::String (onTwo) + " on channel 2" +
           (count > 0 ? ", the last " + juce::String (InstrumentModel::hex (all.back().bytes)) + " at " +
                            juce::String (all.back().dueMs, 1) + " ms"
                      : juce::String()) +
           ", the clock at " + juce::String (rig.now(), 1) + " ms";
}

/** Values apart for every case, so that what a case checks is not what an earlier one left;
    never 0, which a row holds from the start (a row set to the value it holds sends nothing). */
int valueFor (int caseIndex, int slot)
{
    return 1 + (caseIndex * 11 + slot * 9 + 3) % 127;
}

// -- The host's rows across its own state calls ---------------------------------------------------

enum class StateCall
{
    reopened,      ///< saved, the track removed, the session opened in a new instance
    presetRestore, ///< saved, the host moves on, then restores it into the same instance
    preparedAgain, ///< released and prepared again at 44.1 kHz (an LV2 host makes a new instance)
    none           ///< saved only: the track plays on as it was
};
enum class HostThen
{
    dataAlone,    ///< data 6 and 38 for the pair the session selected last
    numbersAlone, ///< the fine half of the other kind's number alone, data in a later block
    step,         ///< an increment of the pair the session selected last
    fullGroup     ///< both numbers of the other kind and its data together
};
enum class When
{
    sameBlock,    ///< before any block after the call
    nextBlock,    ///< after one block
    afterMessages ///< after the host's loop ran and a few blocks
};

/** Two channels of one track set (N)RPN parameters of both kinds: channel 1 selecting the NRPN
    or the RPN last as the case says, channel 2 the other. Then the host saves and makes one of
    its state calls; then, in the same block, the next or after its loop ran, sets data alone, a
    number alone (data a block later), a step, or a full group of the other kind on channel 1.
    Every data entry and step the instrument hears from the setup on lands on a parameter that
    the host set that value for, and every parameter ends on the host's last value. */
void hostRowsAcrossItsStateCalls (HostedInstrument& rig)
{
    const std::pair<StateCall, const char*> calls[] = { { StateCall::reopened, "reopened in a new instance" },
                                                        { StateCall::presetRestore, "restored as a preset" },
                                                        { StateCall::preparedAgain, "prepared again at 44.1 kHz" },
                                                        { StateCall::none, "saved only" } };
    const std::pair<HostThen, const char*> actions[] = { { HostThen::dataAlone, "data alone" },
                                                         { HostThen::numbersAlone, "a number alone" },
                                                         { HostThen::step, "a step" },
                                                         { HostThen::fullGroup, "a full group" } };
    const std::pair<When, const char*> whens[] = { { When::sameBlock, "in the same block" },
                                                   { When::nextBlock, "in the next block" },
                                                   { When::afterMessages, "after the loop ran" } };
    int caseIndex = 0;
    for (const auto& [call, callName] : calls)
        for (const bool rpnLast : { false, true })
            for (const auto& [action, actionName] : actions)
                for (const auto& [when, whenName] : whens)
                {
                    ++caseIndex;
                    const juce::String name = juce::String (callName) + ", the " + (rpnLast ? "RPN" : "NRPN") +
                                              " selected last, then " + actionName + " " + whenName;
                    if (skipped (name))
                        continue;
                    const auto v = [caseIndex] (int slot) { return valueFor (caseIndex, slot); };
                    const size_t from = rig.instrument().receivedCount();
                    HostAccount first { 0 }, second { 1 };
                    auto plugin = HostScenario::preparedInstance (rig);
                    if (plugin == nullptr)
                        return;
                    rig.play (*plugin, 50.0);
                    HostHand one { plugin.get(), first }, two { plugin.get(), second };
                    // Channel 1: the case's pair last; channel 2 the other.
                    // A row set to the value it holds tells the plug-in nothing: every selection
                    // after the first of its kind moves the fine number (fine adds to it).
                    const auto give = [&] (HostHand& hand, bool rpn, int slot, int fine = 0)
                    {
                        hand.numbers (rpn, rpn ? 0 : 1, (rpn ? 2 : 5 + hand.account.channel) + fine);
                        hand.data (v (slot), v (slot + 1));
                        blocksOf (rig, { plugin.get() }, 3);
                    };
                    give (one, ! rpnLast, 0);
                    give (two, rpnLast, 2);
                    give (one, rpnLast, 4);
                    give (two, ! rpnLast, 6);
                    rig.settle (plugin.get());
                    juce::MemoryBlock session;
                    plugin->getStateInformation (session);
                    const auto sessionFirst = first, sessionSecond = second;

                    switch (call)
                    {
                    case StateCall::reopened:
                        plugin->releaseResources();
                        plugin.reset();
                        rig.settle();
                        plugin = rig.createInstance();
                        check (plugin != nullptr, name + ": instance created: " + rig.error());
                        if (plugin == nullptr)
                            return;
                        HostScenario::restore (*plugin, session);
                        rig.prepare (*plugin);
                        break;
                    case StateCall::presetRestore:
                    {
                        // The host moves on first: channel 1 selects the other pair and gives it
                        // data, channel 2 gives its last pair new data.
                        give (one, ! rpnLast, 8, 4);
                        two.data (v (10), v (11));
                        blocksOf (rig, { plugin.get() }, 3);
                        rig.settle (plugin.get());
                        HostScenario::restore (*plugin, session);
                        // The session's word: its pair selected with its data.
                        first.selected = sessionFirst.selected;
                        second.selected = sessionSecond.selected;
                        const auto& sessionLastOne = sessionFirst.last.at (sessionFirst.selected);
                        first.data (first.selected, sessionLastOne.first, sessionLastOne.second);
                        const auto& sessionLastTwo = sessionSecond.last.at (sessionSecond.selected);
                        second.data (second.selected, sessionLastTwo.first, sessionLastTwo.second);
                        break;
                    }
                    case StateCall::preparedAgain:
                        plugin->releaseResources();
                        rig.prepare (*plugin, 44100.0, 441);
                        break;
                    case StateCall::none:
                        break;
                    }
                    one.plugin = two.plugin = plugin.get();

                    if (when == When::nextBlock)
                        rig.processBlock (*plugin);
                    else if (when == When::afterMessages)
                    {
                        HostedInstrument::runMessages (50);
                        blocksOf (rig, { plugin.get() }, 3);
                    }
                    switch (action)
                    {
                    case HostThen::dataAlone:
                        one.data (v (12), v (13));
                        break;
                    case HostThen::numbersAlone:
                        one.fineNumberOnly (! rpnLast, rpnLast ? 1 : 0, rpnLast ? 7 : 3);
                        rig.processBlock (*plugin);
                        one.data (v (14), v (15));
                        break;
                    case HostThen::step:
                        one.increment (1 + caseIndex % 100);
                        break;
                    case HostThen::fullGroup:
                        one.numbers (! rpnLast, rpnLast ? 2 : 0, rpnLast ? 11 : 4);
                        one.data (v (16), v (17));
                        break;
                    }
                    rig.processBlock (*plugin);
                    blocksOf (rig, { plugin.get() }, 20);
                    rig.settle (plugin.get());

                    auto wrong = first.wrongIn (rig, from);
                    if (HostScenario::tracing())
                        std::fprintf (stderr, "%s: the session selected %s, the host last %s\n", name.toRawUTF8(),
                                      sessionFirst.selected.c_str(), first.selected.c_str());
                    wrong.addArray (second.wrongIn (rig, from));
                    if (juce::String bad; ! onlyWholeMessages (rig, from, bad))
                        wrong.add ("a message not whole: " + bad);
                    HostScenario::traceChannel (rig, 0, from, name);
                    if (! wrong.isEmpty())
                        wrong.add (heardInTheCase (rig, from));
                    check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
                    plugin->releaseResources();
                    plugin.reset();
                    rig.settle();
                }
}

// -- Presets browsed while the host plays and the panel is played -------------------------------

/** Four sessions of one track, each with channel 1's NRPN and RPN given data, the pair selected
    last alternating, and the numbers differing. Then a track (window open or closed) on which
    the user browses them: each restored 1 to 40 ms of held clock after the one before, the host
    playing notes on channel 4, and, as the case says, the host setting channel 1's data between
    two restores, and the instrument's panel sending NRPN groups and knobs on channels 6-8. Every
    data entry channel 1 hears lands on a parameter the host or a restored session set it for,
    the last session's pair ends on the host's last value for it, the panel's channels hear no
    data entry from the plug-in that nobody set there, and the track's next save reopens in a
    new instance to the same image. */
void hostRowsWhilePresetsAreBrowsed (HostedInstrument& rig)
{
    struct SessionMade
    {
        juce::MemoryBlock image;
        std::string selected;
        int msb, lsb;
        std::map<std::string, std::pair<int, int>> givenBefore;
    };
    std::vector<SessionMade> sessions;
    HostAccount authorAccount { 0 };
    {
        auto author = HostScenario::preparedInstance (rig);
        if (author == nullptr)
            return;
        rig.play (*author, 50.0);
        HostHand hand { author.get(), authorAccount };
        for (int k = 0; k < 4; ++k)
        {
            const bool rpnLast = k % 2 == 1;
            hand.numbers (! rpnLast, rpnLast ? 1 : 0, rpnLast ? 20 + k : k);
            hand.data (30 + k, 31 + k);
            blocksOf (rig, { author.get() }, 3);
            hand.numbers (rpnLast, rpnLast ? 0 : 1, rpnLast ? k : 20 + k);
            hand.data (60 + k, 61 + k);
            blocksOf (rig, { author.get() }, 3);
            rig.settle (author.get());
            SessionMade made;
            author->getStateInformation (made.image);
            made.selected = authorAccount.selected;
            made.msb = 60 + k;
            made.lsb = 61 + k;
            sessions.push_back (made);
        }
        author->releaseResources();
        author.reset();
        rig.settle();
    }

    const struct
    {
        const char* name;
        bool windowOpen, hostSetsData, panelPlayed;
        int gapMs;
        bool hostSteps = false, preparedBetween = false;
    } cases[] = {
        { "browsed 1 ms apart, window closed", false, false, false, 1 },
        { "browsed 7 ms apart, the host's data between, window closed", false, true, false, 7 },
        { "browsed 40 ms apart, the host's data between, window open", true, true, false, 40 },
        { "browsed 3 ms apart, the panel played, window closed", false, false, true, 3 },
        { "browsed 3 ms apart, the panel played, window open", true, false, true, 3 },
        { "browsed 15 ms apart, the host's data between and the panel played, window open", true, true, true, 15 },
        { "browsed 5 ms apart, the host stepping between, window closed", false, false, false, 5, true },
        { "browsed 20 ms apart, the host stepping between, the panel played, window open", true, false, true, 20,
          true },
        { "browsed 10 ms apart, prepared again between, the host's data and steps between", false, true, false, 10,
          true, true },
    };
    int caseIndex = 0;
    for (const auto& c : cases)
    {
        ++caseIndex;
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const size_t from = rig.instrument().receivedCount();
        HostAccount account = authorAccount; // every session's values were set by the host
        account.selected.clear();
        HostHand hand { plugin.get(), account };
        std::map<int, std::set<int>> panelSet; // channel -> cc * 128 + value the panel sent
        int note = 40;
        for (int round = 0; round < 3; ++round)
            for (size_t k = 0; k < sessions.size(); ++k)
            {
                const auto& s = sessions[(k + (size_t) round) % sessions.size()];
                HostScenario::restore (*plugin, s.image);
                account.selected = s.selected;
                account.data (s.selected, s.msb, s.lsb);
                if (c.panelPlayed)
                    for (int ch = 5; ch < 8; ++ch)
                    {
                        const int value = (round * 17 + (int) k * 5 + ch) % 128;
                        for (const auto& m :
                             { std::vector<juce::uint8> { (juce::uint8) (0xB0 | ch), 99, 2 },
                               std::vector<juce::uint8> { (juce::uint8) (0xB0 | ch), 98, (juce::uint8) k },
                               std::vector<juce::uint8> { (juce::uint8) (0xB0 | ch), 6, (juce::uint8) value },
                               std::vector<juce::uint8> { (juce::uint8) (0xB0 | ch), 38, (juce::uint8) (127 - value) },
                               std::vector<juce::uint8> { (juce::uint8) (0xB0 | ch), 74, (juce::uint8) value } })
                        {
                            rig.instrument().inject (m);
                            panelSet[ch].insert (m[1] * 128 + m[2]);
                        }
                    }
                if (c.preparedBetween && k == 2)
                {
                    plugin->releaseResources();
                    rig.prepare (*plugin, round % 2 == 0 ? 44100.0 : 48000.0, 512);
                }
                if (c.hostSteps && k % 2 == 0)
                {
                    // Each step a new value of the row: one set to what it holds sends nothing.
                    hand.increment (1 + (round * 4 + (int) k + caseIndex * 13) % 127);
                }
                if (c.hostSetsData && k % 2 == 1)
                    hand.data (valueFor (caseIndex, (int) k + round * 4),
                               valueFor (caseIndex, (int) k + round * 4 + 1));
                juce::MidiBuffer midi;
                HostScenario::addShortNote (midi, 3, note, 90, 0, 200);
                note = 40 + (note - 39) % 40;
                rig.processBlock (*plugin, midi);
                // 1 ms up to the case's gap, varying from one restore to the next.
                rig.advance ((double) (1 + ((int) k * 7 + round * 3) % c.gapMs), 1.0);
                HostedInstrument::runMessages (1);
            }
        blocksOf (rig, { plugin.get() }, 30);
        rig.settle (plugin.get());

        // Only the parameters still selectable by what the host did are held to their last
        // value: the last session's pair, and the pair the data after it went to.
        HostAccount finalCheck = account;
        finalCheck.last.clear();
        finalCheck.last[account.selected] = account.last[account.selected];
        auto wrong = finalCheck.wrongIn (rig, from);
        // The panel's channels: the plug-in sends a data entry there only with a value the
        // panel (or the host's sessions, which leave those channels alone) put there.
        for (int ch = 5; ch < 8; ++ch)
        {
            const auto all = rig.instrument().receivedBytes();
            int strays = 0;
            juce::String first;
            for (size_t i = from; i < all.size(); ++i)
                if (const auto& m = all[i]; m.size() == 3 && m[0] == (juce::uint8) (0xB0 | ch) &&
                                            (m[1] == 6 || m[1] == 38) && panelSet[ch].count (m[1] * 128 + m[2]) == 0)
                    if (strays++ == 0)
                        first = juce::String (InstrumentModel::hex (m));
            if (strays > 0)
                wrong.add ("channel " + juce::String (ch + 1) + " was sent " + juce::String (strays) +
                           " data entries nobody set there (first " + first + ")");
        }
        if (juce::String bad; ! onlyWholeMessages (rig, from, bad))
            wrong.add ("a message not whole: " + bad);
        // The next save reopens to the same image.
        juce::MemoryBlock saved, reopenedImage;
        plugin->getStateInformation (saved);
        reopenedImage = reopenedImageOf (rig, saved);
        if (saved != reopenedImage)
            wrong.add ("the save after browsing reopens to another image (" + juce::String ((int) saved.getSize()) +
                       " and " + juce::String ((int) reopenedImage.getSize()) + " bytes)");
        HostScenario::traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- States that are not whole ------------------------------------------------------------------

/** The plug-in's own image inside a VST3 host's state (base64 in its XML), and back. */
struct WrappedImage
{
    std::unique_ptr<juce::XmlElement> xml;
    juce::XmlElement* component = nullptr;
    juce::MemoryBlock image;

    bool read (const juce::MemoryBlock& state)
    {
        xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        return component != nullptr && image.fromBase64Encoding (component->getAllSubText().trim());
    }
    juce::MemoryBlock with (const juce::MemoryBlock& inner) const
    {
        component->deleteAllTextElements();
        component->addTextElement (inner.toBase64Encoding());
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        return state;
    }
};

/** A track holds a session of its own (channel 1 NRPN 3/3 selected last with data, channel 2 on
    the RPN); then a state that is not whole is restored into it: the plug-in's image cut short
    inside the bank, right after it, inside the session block, inside the rows, inside the pairs;
    bytes of the session block changed (its tag, version, row count, a pair out of range, the
    pairs' tag); a whole session of another track with other rows (the RPN selected last on
    channel 1, the NRPN on 2) restored as it is and with its pairs cut off. The track keeps a
    bank it can save, the instrument gets only whole messages and no data entry lands on a
    parameter neither session set it for, and the track's next save reopens in a new instance to
    the same image. VST3: an LV2 host keeps the state as text of its own. */
void statesThatAreNotWhole (HostedInstrument& rig)
{
    const auto makeSession = [&] (bool rpnLastOnOne, int base, HostAccount& one, HostAccount& two)
    {
        juce::MemoryBlock state;
        auto author = HostScenario::preparedInstance (rig);
        if (author == nullptr)
            return state;
        rig.play (*author, 50.0);
        HostHand a { author.get(), one }, b { author.get(), two };
        a.numbers (! rpnLastOnOne, rpnLastOnOne ? 3 : 0, rpnLastOnOne ? 3 : 1);
        a.data (base, base + 1);
        b.numbers (rpnLastOnOne, rpnLastOnOne ? 0 : 4, rpnLastOnOne ? 3 : 4);
        b.data (base + 2, base + 3);
        blocksOf (rig, { author.get() }, 3);
        a.numbers (rpnLastOnOne, rpnLastOnOne ? 0 : 3, rpnLastOnOne ? 2 : 3);
        a.data (base + 4, base + 5);
        b.numbers (! rpnLastOnOne, rpnLastOnOne ? 4 : 0, rpnLastOnOne ? 4 : 3);
        b.data (base + 6, base + 7);
        blocksOf (rig, { author.get() }, 3);
        rig.settle (author.get());
        author->getStateInformation (state);
        author->releaseResources();
        author.reset();
        rig.settle();
        return state;
    };
    HostAccount ownOne { 0 }, ownTwo { 1 }, otherOne { 0 }, otherTwo { 1 };
    const auto own = makeSession (false, 20, ownOne, ownTwo);
    const auto other = makeSession (true, 70, otherOne, otherTwo);
    WrappedImage ownImage, otherImage;
    if (! ownImage.read (own) || ! otherImage.read (other))
    {
        // An LV2 host's state is not the VST3 wrapper's XML: only the whole other session applies.
        if (rig.format() == "VST3")
            check (false, "the host's state holds the plug-in's image");
    }
    constexpr size_t bankSize = 19227, rowsAt = bankSize + 330;
    const size_t imageSize = ownImage.image.getSize();

    struct Case
    {
        juce::String name;
        std::function<juce::MemoryBlock()> state;
        /** Whether the data must land on what one of the sessions set: not where the changed
            bytes themselves say another pair or value, nor for a session without its pairs
            whose channels select in row order (the plug-in cannot know better). */
        bool landsOnTheSessions = true;
    };
    std::vector<Case> cases;
    cases.push_back ({ "another track's whole session", [&] { return other; } });
    const auto cut = [&] (size_t size)
    {
        juce::MemoryBlock inner (ownImage.image.getData(), juce::jmin (size, imageSize));
        return ownImage.with (inner);
    };
    const auto changed = [&] (const WrappedImage& w, size_t at, std::vector<juce::uint8> bytes)
    {
        juce::MemoryBlock inner (w.image);
        for (size_t i = 0; i < bytes.size() && at + i < inner.getSize(); ++i)
            static_cast<juce::uint8*> (inner.getData())[at + i] = bytes[i];
        return w.with (inner);
    };
    // The pairs' tag after the rows; JUCE's VST3 wrapper keeps data of its own behind the image.
    size_t pairsAt = 0;
    for (size_t i = rowsAt; i + 4 <= imageSize && pairsAt == 0; ++i)
        if (std::memcmp (static_cast<const char*> (ownImage.image.getData()) + i, "Pair", 4) == 0)
            pairsAt = i;
    if (rig.format() == "VST3")
        check (pairsAt != 0, "the session holds its pairs");
    if (pairsAt != 0)
    {
        for (const size_t at : { (size_t) 0, (size_t) 1000, bankSize - 1 })
            cases.push_back ({ "cut inside the bank at " + juce::String ((int) at), [&cut, at] { return cut (at); } });
        cases.push_back ({ "cut right after the bank", [&] { return cut (bankSize); } });
        cases.push_back ({ "cut inside the session header", [&] { return cut (bankSize + 100); } });
        cases.push_back ({ "cut inside the rows", [&] { return cut (rowsAt + 4 * 300 + 2); } });
        cases.push_back ({ "cut inside the rows' last value", [&] { return cut (pairsAt - 2); } });
        cases.push_back ({ "cut inside the pairs' tag", [&] { return cut (pairsAt + 2); } });
        cases.push_back ({ "cut inside the pairs", [&] { return cut (pairsAt + 4 + 11); } });
        cases.push_back ({ "one byte short of the pairs", [&] { return cut (pairsAt + 19); } });
        cases.push_back ({ "the session's tag changed", [&] { return changed (ownImage, bankSize + 3, { 'x' }); } });
        cases.push_back ({ "the session's version 2", [&] {
                              return changed (ownImage, bankSize + 18, { 0, 0, 0, 2 });
                          } });
        cases.push_back ({ "the row count past the rows", [&] {
                              return changed (ownImage, bankSize + 326, { 0, 0, 0x7F, 0xFF });
                          } });
        cases.push_back ({ "the row count below the rows", [&] {
                              return changed (ownImage, bankSize + 326, { 0, 0, 1, 0 });
                          } });
        cases.push_back ({ "channel 1's pair 7", [&] { return changed (ownImage, pairsAt + 4, { 7 }); } });
        cases.push_back ({ "channel 1's pair none", [&] { return changed (ownImage, pairsAt + 4, { 0 }); } });
        cases.push_back ({ "channel 1's pair the RPN", [&] { return changed (ownImage, pairsAt + 4, { 2 }); }, false });
        cases.push_back ({ "the pairs' tag changed", [&] { return changed (ownImage, pairsAt, { 'p' }); } });
        cases.push_back ({ "channel 1's data rows at 300 and below zero",
                           [&]
                           {
                               juce::MemoryBlock inner (ownImage.image);
                               auto* b = static_cast<juce::uint8*> (inner.getData()) + rowsAt;
                               const auto put = [b] (int row, juce::uint32 value)
                               {
                                   b[4 * row] = (juce::uint8) (value >> 24);
                                   b[4 * row + 1] = (juce::uint8) (value >> 16);
                                   b[4 * row + 2] = (juce::uint8) (value >> 8);
                                   b[4 * row + 3] = (juce::uint8) value;
                               };
                               put (rowOf (0, 6), 300);
                               put (rowOf (0, 38), (juce::uint32) -3);
                               put (rowOf (0, 98), 200);
                               return ownImage.with (inner);
                           },
                           false });
        cases.push_back ({ "another track's session without its pairs",
                           [&]
                           {
                               // The pairs left out, the wrapper's trailer kept.
                               juce::MemoryBlock inner (otherImage.image.getData(), pairsAt);
                               inner.append (static_cast<const char*> (otherImage.image.getData()) + pairsAt + 20,
                                             otherImage.image.getSize() - pairsAt - 20);
                               return otherImage.with (inner);
                           },
                           false });
        // Last: the wrapper's own data behind the image, damaged (what JUCE's VST3 wrapper
        // reads before the plug-in sees the image).
        cases.push_back ({ "the host wrapper's trailer with its length's top byte changed",
                           [&] { return changed (ownImage, imageSize - 16, { 7 }); } });
    }

    for (const auto& c : cases)
    {
        if (skipped (c.name))
            continue;
        // JUCE's VST3 wrapper reads its own trailer before the plug-in sees the image, and a
        // damaged length there crashes it: run by hand only, by its name.
        if (c.name.contains ("wrapper's trailer") && HostScenario::onlyCase().isEmpty())
            continue;
        auto plugin = HostScenario::preparedInstance (rig);
        if (plugin == nullptr)
            return;
        HostScenario::restore (*plugin, own);
        blocksOf (rig, { plugin.get() }, 20);
        rig.settle (plugin.get());
        juce::MemoryBlock before;
        plugin->getStateInformation (before);
        const size_t from = rig.instrument().receivedCount();

        HostScenario::restore (*plugin, c.state());
        blocksOf (rig, { plugin.get() }, 30);
        rig.settle (plugin.get());

        juce::StringArray wrong;
        if (juce::String bad; ! onlyWholeMessages (rig, from, bad))
            wrong.add ("a message not whole: " + bad);
        // Every data entry lands on a parameter one of the two sessions set that value for.
        for (int ch = 0; c.landsOnTheSessions && ch < 2; ++ch)
        {
            HostAccount either { ch };
            for (const auto* a : { ch == 0 ? &ownOne : &ownTwo, ch == 0 ? &otherOne : &otherTwo })
                for (const auto& [entry, parameters] : a->setFor)
                    either.setFor[entry].insert (parameters.begin(), parameters.end());
            wrong.addArray (either.wrongIn (rig, from));
        }
        if (c.name == "another track's whole session")
        {
            // The pair each channel of it selected last ends on its data (the other pair's
            // data the session cannot hold: its rows keep one value).
            for (const auto* a : { &otherOne, &otherTwo })
            {
                HostAccount selectedOnly = *a;
                selectedOnly.last.clear();
                selectedOnly.last[a->selected] = a->last.at (a->selected);
                wrong.addArray (selectedOnly.wrongIn (rig, from));
            }
        }
        juce::MemoryBlock saved, reopenedImage;
        plugin->getStateInformation (saved);
        WrappedImage savedImage, beforeImage;
        if (savedImage.read (saved) && beforeImage.read (before))
        {
            if (savedImage.image.getSize() < bankSize)
                wrong.add ("the save holds no whole bank (" + juce::String ((int) savedImage.image.getSize()) +
                           " bytes)");
            else if (c.name.startsWith ("cut inside the bank") &&
                     std::memcmp (savedImage.image.getData(), beforeImage.image.getData(), bankSize) != 0)
                wrong.add ("the bank changed with a state cut inside it");
        }
        reopenedImage = reopenedImageOf (rig, saved);
        if (saved != reopenedImage)
            wrong.add ("the next save reopens to another image (" + juce::String ((int) saved.getSize()) + " and " +
                       juce::String ((int) reopenedImage.getSize()) + " bytes)");
        HostScenario::traceChannel (rig, 0, from, c.name);
        check (wrong.isEmpty(), c.name + ": " + wrong.joinIntoString ("; "));
        plugin->releaseResources();
        plugin.reset();
        rig.settle();
    }
}

const HostScenario::Registration acrossStateCalls ("the_hosts_nrpn_rows_across_its_state_calls",
                                                   hostRowsAcrossItsStateCalls);
const HostScenario::Registration whileBrowsed ("the_hosts_nrpn_rows_while_presets_are_browsed",
                                               hostRowsWhilePresetsAreBrowsed);
const HostScenario::Registration notWhole ("states_that_are_not_whole_restored_over_a_session", statesThatAreNotWhole);
} // namespace
