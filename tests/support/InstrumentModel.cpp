/*
 * Turns a stream of MIDI messages into a picture of what a sixteen-channel instrument holds and
 * sounds, and compares two such pictures. Each fed message is logged if it sets a continuous
 * value, then applied to its channel or to the globals. A note-on stores a copy of everything its
 * channel holds at that moment, so the comparison can tell what each note met as well as how
 * things ended. Messages must be fed in the order the instrument gets them, because bank, pedals,
 * address parts and parameter selection change what later messages do.
 */
#include "support/InstrumentModel.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace
{
std::string number (int v)
{
    return std::to_string (v);
}

std::string channelName (int channel)
{
    return "channel " + number (channel + 1);
}

/** What an instrument holds for a key nothing set: the values a reset of all controllers
    restores (pedals up, bend centred, no pressure, modulation 0, expression full); nothing
    known for the rest. */
std::string defaultOf (const std::string& key)
{
    if (key == "bend")
        return "8192";
    if (key == "pressure" || key == "cc 1" || key == "cc 64" || key == "cc 65" || key == "cc 66" || key == "cc 67" ||
        key == "cc 68" || key == "cc 69")
        return "0";
    if (key == "cc 11")
        return "127";
    return "(unset)";
}

// A key never set compares as its default, so a channel that never got a bend equals one that was
// sent bend 8192.
std::string valueOr (const InstrumentModel::Held& held, const std::string& key)
{
    const auto found = held.find (key);
    return found == held.end() ? defaultOf (key) : found->second;
}

/** The keys where two sets of held values differ, with both values; skip says which keys not
    to compare. */
template <typename Skip>
std::vector<std::string> heldDifferences (const InstrumentModel::Held& expected, const InstrumentModel::Held& got,
                                          Skip&& skip)
{
    // Keys of both sides are gathered first, so a value held on one side only is still compared,
    // against the default of the other.
    std::set<std::string> keys;
    for (auto& [k, v] : expected)
        keys.insert (k);
    for (auto& [k, v] : got)
        keys.insert (k);
    std::vector<std::string> out;
    for (auto& k : keys)
    {
        if (skip (k))
            continue;
        const auto e = valueOr (expected, k), g = valueOr (got, k);
        if (e != g)
            out.push_back (k + " " + g + " (expected " + e + ")");
    }
    return out;
}

std::string joined (const std::vector<std::string>& parts)
{
    std::string s;
    for (auto& p : parts)
        s += (s.empty() ? "" : ", ") + p;
    return s;
}

bool isPedal (int cc)
{
    return cc >= 64 && cc <= 69;
}

/** The address sequence's controllers: five address numbers and the value's two halves. */
bool isAddressController (int cc)
{
    return (cc >= 110 && cc <= 114) || cc == 118 || cc == 119;
}
} // namespace

InstrumentModel::Channel::Channel()
{
    // -1 marks a controller that has not arrived; real values are 0 to 127, so the two cannot be
    // confused.
    std::fill (std::begin (latch), std::end (latch), -1);
}

InstrumentModel::InstrumentModel() = default;

void InstrumentModel::feedAll (const std::vector<std::vector<std::uint8_t>>& messages)
{
    for (auto& m : messages)
        feed (m);
}

std::string InstrumentModel::hex (const std::uint8_t* data, std::size_t size)
{
    std::string s;
    char text[4];
    for (std::size_t i = 0; i < size; ++i)
    {
        std::snprintf (text, sizeof (text), "%02X", data[i]);
        s += text;
    }
    return s;
}

// The text says how the program was chosen as well as which one, so "sysex 5" and "bank -/- number
// 5" compare as different. Volume, pan and address edits made before it are dropped, while values
// set through RPN or NRPN stay.
void InstrumentModel::programChanged (Channel& c, const std::string& program)
{
    // A program brings its own level, pan and edits.
    c.held["program"] = program;
    c.held.erase ("cc 7");
    c.held.erase ("pan");
    for (auto it = c.held.begin(); it != c.held.end();)
        it = it->first.rfind ("addr ", 0) == 0 ? c.held.erase (it) : std::next (it);
}

// The result is the first part of the key under which data entry is stored. A half not sent since
// a reset shows as -1: controller 98 with 5 straight after a reset gives "nrpn -1/5".
std::string InstrumentModel::selectedParameter (const Channel& c) const
{
    if (! c.anySelected)
        return "unselected";
    if (c.rpnSelected)
        return "rpn " + number (c.rpn[0]) + "/" + number (c.rpn[1]);
    return "nrpn " + number (c.nrpn[0]) + "/" + number (c.nrpn[1]);
}

void InstrumentModel::releaseNotes (Channel& c, bool evenSustained)
{
    // The count comes first because reading a missing pedal through [] would insert an empty text,
    // on which stoi throws.
    const bool pedal = c.held.count ("cc 64") != 0 && std::stoi (c.held["cc 64"]) >= 64;
    if (pedal && ! evenSustained)
        c.sustained.insert (c.keysDown.begin(), c.keysDown.end());
    c.keysDown.clear();
    if (evenSustained)
        c.sustained.clear();
}

void InstrumentModel::setPedal (int channel, int cc, int value)
{
    auto& c = channels[channel];
    c.held["cc " + number (cc)] = number (value);
    // Lifting the sustain pedal ends only the notes whose keys are already up; those in keysDown
    // go on sounding.
    if (cc == 64 && value < 64)
        c.sustained.clear();
}

void InstrumentModel::controller (int channel, int cc, int value)
{
    auto& c = channels[channel];
    // Latched before anything is decoded, since a later message may need it: a program change
    // reads controllers 0 and 32, and controller 119 reads 110 to 114 and 118.
    c.latch[cc] = value;
    if (isPedal (cc))
    {
        setPedal (channel, cc, value);
        return;
    }
    switch (cc)
    {
    case 99:
    case 98:
        c.nrpn[cc == 99 ? 0 : 1] = value;
        c.rpnSelected = false;
        c.anySelected = true;
        c.held["selected"] = selectedParameter (c);
        return;
    case 101:
    case 100:
        c.rpn[cc == 101 ? 0 : 1] = value;
        c.rpnSelected = true;
        c.anySelected = true;
        c.held["selected"] = selectedParameter (c);
        return;
    case 6:
    case 38:
    case 96:
    case 97:
    {
        // Data entry acts on the selected parameter; the null RPN (127/127) takes nothing.
        if (c.anySelected && c.rpnSelected && c.rpn[0] == 127 && c.rpn[1] == 127)
            return;
        // With nothing selected yet the value is kept under "unselected msb" or "unselected lsb",
        // so it is still compared.
        const auto key = selectedParameter (c);
        if (cc == 6 || cc == 38)
            c.held[key + (cc == 6 ? " msb" : " lsb")] = number (value);
        else
        {
            // Increment and decrement move the upper half by one, whatever their data byte. A
            // value not held yet is created empty and counts as 0, so a first increment gives 1
            // and a first decrement stays at 0.
            auto& msb = c.held[key + " msb"];
            const int now = msb.empty() ? 0 : std::stoi (msb);
            msb = number (std::clamp (now + (cc == 96 ? 1 : -1), 0, 127));
        }
        return;
    }
    case 10:
        // Controller 10 and the pan address share one key, so the later one wins. The prefix keeps
        // the two forms apart even when their numbers agree.
        c.held["pan"] = "cc10 " + number (value);
        return;
    case 119:
    {
        // The address sequence commits its value when its last controller arrives.
        std::string address;
        // A part that never arrived shows as "?". Latches are not cleared after a commit, so
        // another 119 on its own sets the same address again with the same upper half.
        for (int a = 110; a <= 114; ++a)
            address += (a > 110 ? "." : "") + (c.latch[a] < 0 ? std::string ("?") : number (c.latch[a]));
        // The two 7-bit halves make a value centred on 8192: 64 and 0 give 0, 65 and 3 give 131,
        // and the range is -8192 to 8191. A missing upper half counts as 0.
        const int v = (c.latch[118] < 0 ? 0 : c.latch[118]) * 128 + value - 8192;
        if (address == "1.0.1.0.22")
            c.held["pan"] = "addr " + number (v);
        else if (address == "12.0.0.0.11" && channel == 0)
        {
            // A new playing mode sets every channel up afresh: what a channel plays after it is
            // the mode's, until a program of its own comes.
            globals["playing mode"] = number (v);
            for (auto& each : channels)
                programChanged (each, "by playing mode " + number (v));
        }
        else
            c.held["addr " + address] = number (v);
        return;
    }
    case 120:
        releaseNotes (c, true);
        return;
    case 121:
        // Reset all controllers, as a General MIDI instrument does: modulation, expression, the
        // pedals, bend, pressure and the parameter selection; not the bank, volume, pan, the
        // programs or the parameters themselves.
        c.held["cc 1"] = "0";
        c.held["cc 11"] = "127";
        // Going through setPedal, not straight to held, also lets go of the notes the sustain
        // pedal was keeping.
        for (int pedal = 64; pedal <= 69; ++pedal)
            setPedal (channel, pedal, 0);
        c.held["bend"] = "8192";
        c.held["pressure"] = "0";
        // The null RPN is left selected, so data entry after a reset is ignored until a new
        // parameter is chosen.
        c.nrpn[0] = c.nrpn[1] = -1;
        c.rpn[0] = c.rpn[1] = 127;
        c.rpnSelected = true;
        c.anySelected = true;
        c.held["selected"] = selectedParameter (c);
        return;
    case 123:
    case 124:
    case 125:
    case 126:
    case 127:
        // All notes off and the mode messages after it act like lifting the keys, so notes stay
        // sustained while the pedal is down; controller 120 above silences those too.
        releaseNotes (c, false);
        return;
    case 122:
        c.held["local"] = number (value);
        return;
    default:
        break;
    }
    // Address parts live only in the latches until 119 commits them, so a half-sent address never
    // shows up as a held value.
    if (! isAddressController (cc))
        c.held["cc " + number (cc)] = number (value);
}

void InstrumentModel::feed (const std::uint8_t* data, std::size_t size, double atMs, double handedMs)
{
    // A message must start with its status byte; running status is not expanded. Ignored input
    // does not advance fed, the position that notes and log entries are ordered by.
    if (size == 0 || data == nullptr || data[0] < 0x80)
        return;
    ++fed;
    // The continuous values this message sets.
    if (size >= 2 && data[0] < 0xF0)
    {
        const int ch = data[0] & 15, kind = data[0] & 0xF0, cc = data[1] & 0x7F;
        const auto change = [&] (const std::string& key) {
            // A negative handedMs means the time is not known and atMs stands in. Otherwise the
            // earlier of the two is kept, so a message handed over at 12 and due at 10 is logged
            // as handed at 10.
            changed.push_back ({ atMs, ch, key, fed, handedMs < 0.0 ? atMs : std::min (handedMs, atMs) });
        };
        // Bank selects, pedals, channel-mode messages and program changes are logged by position
        // for standsBetween.
        if ((kind == 0xB0 && size >= 3 && (cc == 0 || cc == 32 || (cc >= 64 && cc <= 69) || cc >= 120)) || kind == 0xC0)
            stands.push_back ({ fed, ch });
        if (kind == 0xD0)
            change ("pressure");
        else if (kind == 0xE0)
            change ("bend");
        else if (kind == 0xB0 && (cc == 10 || cc == 119))
            change ("pan");
        else if (kind == 0xB0 && cc == 121)
            for (auto* key : { "cc 1", "cc 11", "bend", "pressure" })
                change (key);
        else if (kind == 0xB0 && (cc == 6 || cc == 38 || cc == 96 || cc == 97))
            // A data entry sets the parameter its channel's numbers select.
            change (selectedParameter (channels[ch]) + (cc == 38 ? " lsb" : " msb"));
        else if (kind == 0xB0 && cc >= 98 && cc <= 101)
            change ("selected");
        else if (kind == 0xB0 && isContinuousKey ("cc " + number (cc)))
            change ("cc " + number (cc));
    }
    const int status = data[0];
    if (status == 0xF0)
    {
        // The maker's messages: F0 07 46 02 <device> <command> ...
        if (size < 7 || data[1] != 0x07 || data[2] != 0x46 || data[3] != 0x02)
            return;
        // Lengths include the opening F0 and must fit exactly. Numbers are sent upper half first:
        // 2 and 5 make 2 * 128 + 5 = 261. A setup, unlike a program, changes all sixteen channels.
        if (data[5] == 0x20 && size == 10)
            programChanged (channels[data[6] & 15], "sysex " + number (data[7] * 128 + data[8]));
        else if (data[5] == 0x11 && size == 9)
        {
            const auto setup = number (data[6] * 128 + data[7]);
            globals["setup"] = setup;
            for (auto& c : channels)
                programChanged (c, "setup " + setup);
        }
        return;
    }
    switch (status)
    {
    case 0xFA:
        globals["transport"] = "start";
        return;
    case 0xFB:
        globals["transport"] = "continue";
        return;
    case 0xFC:
        globals["transport"] = "stop";
        return;
    case 0xF2:
        // Song position comes lower half first: F2 10 02 is 2 * 128 + 16 = 272.
        if (size >= 3)
            globals["song position"] = number (data[2] * 128 + data[1]);
        return;
    default:
        break;
    }
    if (status >= 0xF0)
        return;
    const int channel = status & 15;
    auto& c = channels[channel];
    const int d1 = size > 1 ? data[1] & 0x7F : 0, d2 = size > 2 ? data[2] & 0x7F : 0;
    switch (status & 0xF0)
    {
    case 0x90:
        if (size < 3)
            return;
        if (d2 > 0)
        {
            // The held values are copied, so later changes do not alter what this note met.
            // Ordinals count from 1 for each channel and key, and globals get a prefix so that
            // they cannot clash with channel keys.
            Note note { channel, d1, ++ordinals[{ channel, d1 }], d2, c.held, atMs, fed };
            for (auto& [k, v] : globals)
                note.met["global " + k] = v;
            started.push_back (std::move (note));
            c.keysDown.insert (d1);
            // A key struck again while sustained counts as down, so it needs its own note-off once
            // more.
            c.sustained.erase (d1);
            return;
        }
        // A note-on with velocity 0 is a note-off.
        [[fallthrough]];
    case 0x80:
        if (size < 3)
            return;
        // Only a key that was down can become sustained; a stray note-off must not make a note
        // appear to sound.
        if (c.keysDown.erase (d1) != 0 && c.held.count ("cc 64") != 0 && std::stoi (c.held["cc 64"]) >= 64)
            c.sustained.insert (d1);
        return;
    case 0xB0:
        if (size >= 3)
            controller (channel, d1, d2);
        return;
    case 0xC0:
        // The bank counts only when the program change arrives: controller 0 with 1 and then
        // program 5 gives "bank 1/- number 5", the dash standing for a half never sent.
        if (size >= 2)
            programChanged (c, "bank " + (c.latch[0] < 0 ? std::string ("-") : number (c.latch[0])) + "/" +
                                   (c.latch[32] < 0 ? std::string ("-") : number (c.latch[32])) + " number " +
                                   number (d1));
        return;
    case 0xD0:
        if (size >= 2)
            c.held["pressure"] = number (d1);
        return;
    case 0xE0:
        if (size >= 3)
            c.held["bend"] = number (d2 * 128 + d1);
        return;
    default:
        return; // polyphonic pressure is not followed
    }
}

void InstrumentModel::releaseEverything()
{
    for (int channel = 0; channel < 16; ++channel)
    {
        auto& c = channels[channel];
        c.keysDown.clear();
        c.sustained.clear();
        // Only pedals held above 0 are changed, and no keys are added. Notes already recorded keep
        // what they met.
        for (int pedal = 64; pedal <= 69; ++pedal)
            if (auto found = c.held.find ("cc " + number (pedal));
                found != c.held.end() && std::stoi (found->second) > 0)
                found->second = "0";
    }
}

std::set<std::pair<int, int>> InstrumentModel::sounding() const
{
    std::set<std::pair<int, int>> out;
    for (int channel = 0; channel < 16; ++channel)
    {
        for (int key : channels[channel].keysDown)
            out.insert ({ channel, key });
        for (int key : channels[channel].sustained)
            out.insert ({ channel, key });
    }
    return out;
}

bool InstrumentModel::standsBetween (int channel, std::size_t after, std::size_t before) const
{
    // Both ends are excluded, so the messages at after and before do not count themselves.
    for (const auto& [order, ch] : stands)
        if (ch == channel && order > after && order < before)
            return true;
    return false;
}

bool InstrumentModel::isContinuousKey (const std::string& key)
{
    if (key == "bend" || key == "pressure" || key == "pan")
        return true;
    // An (N)RPN parameter's value is a continuous value too (its whole group may give way across
    // notes while they lag, the parameter left selected with it), and so is what a data entry
    // sent alone sets where its channel selected nothing: it gives way across notes the same way.
    if (key.rfind ("nrpn ", 0) == 0 || key.rfind ("rpn ", 0) == 0 || key.rfind ("selected", 0) == 0 ||
        key.rfind ("unselected", 0) == 0)
        return true;
    // Programs, address edits and globals end here as not continuous. For the rest the number
    // follows "cc ", so "cc 7" counts as continuous and "cc 64" does not.
    if (key.rfind ("cc ", 0) != 0)
        return false;
    const int cc = std::stoi (key.substr (3));
    // Bank select, the (N)RPN controllers, pedals and switches and the channel-mode messages
    // act on other things; every other controller is a continuous value.
    const bool group = cc == 0 || cc == 32 || cc == 6 || cc == 38 || (cc >= 96 && cc <= 101);
    return ! group && ! isPedal (cc) && ! isAddressController (cc) && cc < 120;
}

std::vector<std::string> InstrumentModel::diff (const InstrumentModel& expected, const InstrumentModel& got,
                                                const Options& options)
{
    std::vector<std::string> out;
    const auto never = [] (const std::string&) { return false; };

    // What each holds at the end.
    const auto cutOf = [&options] (int channel)
    {
        return [&options, channel] (const std::string& key)
        { return options.endMayDiffer && options.endMayDiffer (channel, key); };
    };
    // The flag sits in the loop condition, so when end values may be cut no channel is compared at
    // all.
    for (int channel = 0; channel < 16 && ! options.valuesMayBeCutAtTheEnd; ++channel)
        for (auto& d : heldDifferences (expected.channels[channel].held, got.channels[channel].held, cutOf (channel)))
            out.push_back (channelName (channel) + " ends with " + d);
    if (! options.valuesMayBeCutAtTheEnd)
        for (auto& d : heldDifferences (expected.globals, got.globals, cutOf (-1)))
            out.push_back ("the instrument ends with " + d);

    // What each note met, note by note on each channel and key.
    std::map<std::pair<int, int>, std::vector<const Note*>> expectedNotes, gotNotes;
    // Notes are paired within one channel and key, so order between different keys is not
    // compared. The lists point into the two models, which must stay unchanged meanwhile.
    for (auto& n : expected.started)
        expectedNotes[{ n.channel, n.key }].push_back (&n);
    for (auto& n : got.started)
        gotNotes[{ n.channel, n.key }].push_back (&n);
    const auto skipMetOf = [&options] (const Note& e, const Note& g)
    {
        return [&options, &e, &g] (const std::string& key)
        {
            return (options.continuousMayDifferInWhatNotesMet && isContinuousKey (key)) ||
                   (options.metMayDiffer && options.metMayDiffer (e, g, key));
        };
    };
    const auto noteName = [] (const Note& n)
    { return channelName (n.channel) + " key " + number (n.key) + " note-on #" + number (n.ordinal); };

    std::set<std::pair<int, int>> places;
    for (auto& [place, list] : expectedNotes)
        places.insert (place);
    for (auto& [place, list] : gotNotes)
        places.insert (place);
    for (auto& place : places)
    {
        // A place found on one side only gets an empty list on the other, so its notes are
        // reported as extra or missing.
        const auto& e = expectedNotes[place];
        const auto& g = gotNotes[place];
        const auto found = options.notesMayBeMissing.find (place);
        const int mayMiss = options.notesMayBeDropped                  ? (int) e.size()
                            : found != options.notesMayBeMissing.end() ? found->second
                                                                       : 0;
        std::size_t at = 0; // the next expected note a received one may stand for
        int missing = 0;
        for (auto* n : g)
        {
            // When no note may be missing, the nth received stands for the nth expected. With
            // three expected and two received, the first two are paired and the third is reported
            // below.
            if (mayMiss == 0)
            {
                if (at >= e.size())
                {
                    out.push_back (noteName (*n) + " was never played by the host");
                    continue;
                }
                const auto d = heldDifferences (e[at]->met, n->met, skipMetOf (*e[at], *n));
                if (! d.empty())
                    out.push_back (noteName (*n) + " met " + joined (d));
                ++at;
                continue;
            }
            // Notes of the host may be missing: this one stands for the first expected note from
            // here on with its velocity that met the same, else it is reported against the first
            // with its velocity.
            std::size_t match = at, sameVelocity = e.size();
            // For example, with one note allowed to be missing, expected velocities 100, 90, 80
            // and received 90, 80: the 90 matches the second note and counts one missing, the 80
            // matches the third, and nothing is reported.
            for (; match < e.size(); ++match)
                if (e[match]->velocity == n->velocity)
                {
                    sameVelocity = std::min (sameVelocity, match);
                    if (heldDifferences (e[match]->met, n->met, skipMetOf (*e[match], *n)).empty())
                        break;
                }
            if (match < e.size())
            {
                missing += (int) (match - at);
                // Moving past the match uses each expected note once at most and keeps the pairs
                // in order.
                at = match + 1;
            }
            else if (sameVelocity < e.size())
            {
                out.push_back (
                    noteName (*n) + " met " +
                    joined (heldDifferences (e[sameVelocity]->met, n->met, skipMetOf (*e[sameVelocity], *n))));
                missing += (int) (sameVelocity - at);
                at = sameVelocity + 1;
            }
            else
                out.push_back (noteName (*n) + " was never played by the host");
        }
        // Expected notes after the last match count as missing too.
        missing += (int) (e.size() - std::min (at, e.size()));
        // Only the number beyond the allowance is reported, under the last names in the list: with
        // five expected, three missing and one allowed, #4 and #5 are named. The inner min keeps
        // the unsigned subtraction from wrapping.
        if (missing > mayMiss)
            for (std::size_t i = e.size() - std::min (e.size(), (std::size_t) (missing - mayMiss)); i < e.size(); ++i)
                out.push_back (noteName (*e[i]) + " never reached the instrument");
    }

    // Notes left sounding.
    const auto expectedSounding = expected.sounding(), gotSounding = got.sounding();
    for (auto& [channel, key] : gotSounding)
        if (expectedSounding.count ({ channel, key }) == 0)
            out.push_back (channelName (channel) + " key " + number (key) + " still sounds");
    // A key whose notes may be missing is excused here, since a note that never arrived cannot be
    // sounding.
    for (auto& [channel, key] : expectedSounding)
        if (! options.notesMayBeDropped && options.notesMayBeMissing.count ({ channel, key }) == 0)
            if (gotSounding.count ({ channel, key }) == 0)
                out.push_back (channelName (channel) + " key " + number (key) + " was released early");
    return out;
}
