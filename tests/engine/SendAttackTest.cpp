// The send path attacked from a user's doors with cases of our own: pedals around notes under a
// backlog and an overload, removal and port switches with several instances on one output,
// (N)RPN rows and data-entry floods, program bursts from two instances and the host's MIDI of
// every status. Each case is run on the held clock, and what the instrument received is compared
// with what the host said (InstrumentModel): the instrument ends on what the host and the editor
// last said, each note meets what was said before it, and no note rings on that the host ended.

#include "support/SendCases.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

namespace
{
using namespace SendCases;

// The last argument gives rounds and instances different numbers, so their backlogs can be told
// apart: with three rounds instance 0 gets 0, 37 and 74, and instance 1 gets 11, 48 and 85. Every
// round is handed over with a time of 0, so the rounds pile up and whatever a script runs next has
// to wait behind them.
void backlog (Driver& d, int instance = 0, int rounds = 3)
{
    for (int round = 0; round < rounds; ++round)
        d.run (Driver::of (Action::backlog, instance, 0, round * 37 + instance * 11));
}

// The second argument stays fixed, so the cases that use this differ only in the length of the
// message. The size is given in bytes and decides how long the cable is taken: a MIDI cable
// carries about 3125 bytes a second, so 6000 bytes hold it for about 1.9 s.
std::vector<std::uint8_t> otherDeviceSysex (int size)
{
    return foreignSysex (size, 13);
}
} // namespace

// Each entry holds a name, the number of instances on the output and the script. An entry may add
// a check that returns an empty string when it is satisfied, as the latency cases at the end do.
// The channel given to controller and mixer counts from 1, so controller (2, ...) goes with the
// status bytes 0x91 and 0x81.
TEST (SendAttack, PedalsAroundNotesUnderBacklogAndOverload)
{
    runCases ({
        { "sustain pressed and lifted around each of many notes, a backlog waiting", 1,
          [] (Driver& d)
          {
              backlog (d);
              for (int n = 0; n < 12; ++n)
              {
                  // The values pressed run from 127 down to 116 and the values lifted from 0 up to
                  // 11. A switch pedal is down from 64 up, so each pair is a real press and a real
                  // lift, while the changing numbers show which round a message belongs to when an
                  // order goes wrong.
                  d.run (controller (2, 64, 127 - n));
                  d.run (Driver::midi ({ b ({ 0x91, 48 + n, 90 }), b ({ 0x81, 48 + n, 0 }) }, { 0, 240 }));
                  d.run (controller (2, 64, n));
              }
          } },
        { "each pedal 64-69 crossing 64 both ways around notes, with the overload", 1,
          [] (Driver& d)
          {
              // The overload goes in first, so the pedal moves and notes below queue up behind it.
              // This is where a queue short of room would be tempted to merge pedal values across
              // a note.
              d.run (Driver::of (Action::overflow, 0, 0, 5600));
              for (int cc = 64; cc <= 69; ++cc)
              {
                  // 64 is the lowest value that counts as pressed and 63 the highest that counts
                  // as lifted, so one step of the value changes what the pedal does. The later
                  // pair, 100 and 0, crosses the same border by a wide margin. The key number
                  // equals the controller number, so each pedal has a note of its own from 64 to
                  // 69.
                  d.run (controller (3, cc, 64));
                  d.run (Driver::midi ({ b ({ 0x92, cc, 80 }) }));
                  d.run (controller (3, cc, 63));
                  d.run (Driver::midi ({ b ({ 0x82, cc, 0 }) }));
                  d.run (controller (3, cc, 100));
                  d.run (controller (3, cc, 0));
              }
          } },
        { "sostenuto taken with a note held, the note released, the pedal lifted, under backlog", 1,
          [] (Driver& d)
          {
              backlog (d, 0, 6);
              // Sostenuto catches the keys that are down at the moment it is pressed. Key 60 has
              // to arrive before the press and its note-off after it, or the pedal catches
              // nothing. Key 62 is struck after the press and ends with its own note-off.
              d.run (Driver::midi ({ b ({ 0x94, 60, 100 }) }));
              d.run (controller (5, 66, 127));
              d.run (Driver::midi ({ b ({ 0x84, 60, 0 }), b ({ 0x94, 62, 100 }), b ({ 0x84, 62, 0 }) }, { 0, 10, 20 }));
              // The lift and the new press have no note between them. If they were merged into the
              // last value, 127, the lift would be lost and key 60, caught by the first press and
              // released since, would ring on.
              d.run (controller (5, 66, 0));
              d.run (controller (5, 66, 127));
              d.run (Driver::midi ({ b ({ 0x94, 64, 100 }), b ({ 0x84, 64, 0 }) }, { 0, 100 }));
              d.run (controller (5, 66, 0));
          } },
        { "the host's all-notes-off and all-sound-off between pedal moves", 1,
          [] (Driver& d)
          {
              backlog (d);
              d.run (controller (6, 64, 127));
              d.run (Driver::midi ({ b ({ 0x95, 60, 100 }), b ({ 0x95, 61, 100 }), b ({ 0x85, 60, 0 }) }));
              // Controller 123 releases the keys, but sustain is down, so keys 60 and 61 sound
              // until the lift that follows. If the lift went out first, the notes would end in
              // another way than the host asked for.
              d.run (controller (6, 123, 0));
              d.run (controller (6, 64, 0));
              d.run (Driver::midi ({ b ({ 0x95, 62, 100 }) }));
              // Controller 120 silences key 62 whatever the pedals do. The press to 90 and the
              // note-off of 62 come after it and find the key already silent, and the value 10
              // then leaves the pedal lifted.
              d.run (controller (6, 120, 0));
              d.run (controller (6, 64, 90));
              d.run (Driver::midi ({ b ({ 0x85, 62, 0 }) }));
              d.run (controller (6, 64, 10));
          } },
    });
}

TEST (SendAttack, RemovalAndPortSwitchesWithSeveralInstances)
{
    runCases ({
        { "instance 1 removed while instance 0's 6 KB of system exclusive is under way", 2,
          [] (Driver& d)
          {
              // The last argument of midi is the instance, and an empty offset list gives the
              // events no positions of their own. Instance 1 leaves key 60 sounding and sustain
              // down on channel 1, so both are still open when it is removed.
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }) }, {}, 1));
              d.run (controller (1, 64, 127, 1));
              d.run (Driver::midi ({ otherDeviceSysex (6000) }, {}, 0));
              // After 30 ms of a dump that needs about 1.9 s the cable is still in the middle of
              // it. Channel messages may not be put inside system exclusive, so the releases for
              // instance 1 have to wait for the end of a message that belongs to instance 0.
              d.run (Driver::of (Action::step, 0, 30.0));
              d.run (Driver::of (Action::removal, 1));
              d.run (Driver::midi ({ b ({ 0x90, 62, 100 }), b ({ 0x80, 62, 0 }) }, { 0, 200 }, 0));
          } },
        { "the last instance removed while 2.5 KB of system exclusive is under way", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0x91, 61, 100 }) }));
              d.run (controller (1, 64, 127));
              d.run (controller (2, 67, 100));
              // At cable speed 2500 bytes take about 0.8 s, and the removal comes 30 ms into them.
              // No other instance is left on the output, so the releases of two notes and two
              // pedals have to go out as part of this removal, behind the rest of the dump.
              d.run (Driver::midi ({ otherDeviceSysex (2500) }));
              d.run (Driver::of (Action::step, 0, 30.0));
              d.run (Driver::of (Action::removal, 0));
          } },
        { "three instances, the middle one switched away and back while all hold notes", 3,
          [] (Driver& d)
          {
              for (int i = 0; i < 3; ++i)
              {
                  // Each instance has a channel of its own for key 60, but all three strike key 70
                  // on channel 4. That key then has three holders, so a release by one instance
                  // meets notes that the others have struck on the same key.
                  d.run (Driver::midi ({ b ({ 0x90 + i, 60, 100 }), b ({ 0x93, 70, 90 }) }, { 0, 5 }, i));
                  d.run (controller (1 + i, 64, 127, i));
                  backlog (d, i, 1);
              }
              d.run (Driver::of (Action::portSwitch, 1, 40.0));
              // The note-off is for a note struck before the switch, which the switch may already
              // have released. It reaches an instance that has come back, and key 61 is struck
              // right behind it.
              d.run (Driver::midi ({ b ({ 0x81, 60, 0 }), b ({ 0x91, 61, 80 }) }, { 0, 10 }, 1));
              d.run (Driver::of (Action::portSwitch, 0, 10.0));
              // Instance 0 ends key 70 on the shared channel, although instances 1 and 2 struck it
              // too. Instance 2 is then removed without a note-off of its own for either of its
              // keys, so the removal alone has to end what it holds.
              d.run (Driver::midi ({ b ({ 0x80, 60, 0 }), b ({ 0x83, 70, 0 }) }, {}, 0));
              d.run (Driver::of (Action::removal, 2));
          } },
        { "both instances strike a key; the first switched away; the second releases it", 2,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x90, 64, 100 }) }, {}, 0));
              d.run (Driver::midi ({ b ({ 0x90, 64, 90 }) }, {}, 1));
              backlog (d, 0, 2);
              // Key 64 of channel 1 was struck by both instances, and instance 0 leaves while the
              // note-off of instance 1 is still to come. The host gives no note-off through
              // instance 0, so its share of the key ends with the switch, and the last word on the
              // key comes from instance 1.
              d.run (Driver::of (Action::portSwitch, 0, 20.0));
              d.run (Driver::midi ({ b ({ 0x80, 64, 0 }) }, {}, 1));
              d.run (Driver::of (Action::removal, 0));
          } },
    });
}

TEST (SendAttack, NrpnRowsAndDataEntryFloods)
{
    runCases ({
        { "data entry set before its number rows in one go, then the other pair", 1,
          [] (Driver& d)
          {
              backlog (d);
              // This data entry comes before any parameter is selected, and the same value 33 is
              // set again after NRPN 2/9 has been selected. A queue that drops a value because it
              // equals the last one would lose the second entry, which is the one that sets the
              // parameter.
              d.run (controller (7, 6, 33));
              d.run (controller (7, 99, 2));
              d.run (controller (7, 98, 9));
              d.run (controller (7, 6, 33));
              d.run (controller (7, 38, 5));
              // The selection moves from the NRPN pair to RPN 0/1, and controller 38 repeats the 5
              // it had for the other parameter. Here the fine value also comes before the coarse
              // one. Both entries belong to the new parameter, so neither may be taken for a
              // repeat of the old one.
              d.run (controller (7, 101, 0));
              d.run (controller (7, 100, 1));
              d.run (controller (7, 38, 5));
              d.run (controller (7, 6, 64));
              d.run (Driver::midi ({ b ({ 0x96, 60, 100 }), b ({ 0x86, 60, 0 }) }));
          } },
        { "rows of four pairs set from a host thread while the flood waits", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 0, 0, 3000));
              for (int r = 0; r < 40; ++r)
              {
                  const int ch = 1 + r % 4;
                  // controllerRow counts channels from 0, hence ch - 1. The channel and the choice
                  // of pair both follow r, so channels 1 and 3 receive NRPN numbers (99, 98) and
                  // channels 2 and 4 receive RPN numbers (101, 100). The last argument sets the
                  // row from a thread of the host's own.
                  d.run (Driver::setRow (Rows::controllerRow (ch - 1, r % 2 ? 101 : 99), r % 3, 0, true));
                  d.run (Driver::setRow (Rows::controllerRow (ch - 1, r % 2 ? 100 : 98), r % 7, 0, true));
                  d.run (Driver::setRow (Rows::controllerRow (ch - 1, 6), r, 0, true));
                  // This holds for r = 0, 5, 10 up to 35, which makes eight notes on keys 40 to
                  // 75. Each one stands behind the data entry of its own channel, so the groups
                  // cannot all be gathered up to the end without crossing a note.
                  if (r % 5 == 0)
                      d.run (Driver::midi ({ b ({ 0x90 + ch - 1, 40 + r, 90 }), b ({ 0x80 + ch - 1, 40 + r, 0 }) },
                                           { 0, 300 }));
              }
          } },
        { "data entry of one parameter two hundred times, notes between, lagging", 1,
          [] (Driver& d)
          {
              d.run (controller (8, 99, 1));
              d.run (controller (8, 98, 20));
              for (int v = 0; v < 200; ++v)
              {
                  // The values run from 0 to 127 and then again from 0 to 71, while the selection
                  // is made once, before the loop. The queue may thin out a run of these values as
                  // it lags, but the selection has to stay in front of whichever values remain.
                  d.run (controller (8, 6, v % 128));
                  // Twelve of the two hundred rounds, v = 0, 17, 34 up to 187, put a note between
                  // data entries. A note should sound with the value set before it, which limits
                  // how far a later value may move forward.
                  if (v % 17 == 0)
                      d.run (
                          Driver::midi ({ b ({ 0x97, 50 + v % 30, 60 }), b ({ 0x87, 50 + v % 30, 0 }) }, { 0, 100 }));
              }
              // The loop ends on 71 (199 % 128), so this 7 is a real change. It comes after the
              // last note and is the value the parameter has to end on.
              d.run (controller (8, 6, 7));
          } },
    });
}

TEST (SendAttack, ProgramBurstsAndTheHostsMidiOfEveryStatus)
{
    runCases ({
        { "program bursts from two instances on one channel, notes between", 2,
          [] (Driver& d)
          {
              backlog (d, 0, 1);
              for (int n = 0; n < 10; ++n)
              {
                  // The two ways of choosing a program alternate between the instances. In round 0
                  // instance 0 sets the row to 10 and instance 1 then sends program change 40; in
                  // round 1 they change places with 11 and 41. Both mean channel 4, so the order
                  // across two senders decides what the instrument plays.
                  d.run (mixer (4, Rows::MixerProgramNumber, 10 + n, n % 2));
                  d.run (Driver::midi ({ b ({ 0xC3, 40 + n }) }, {}, 1 - n % 2));
                  if (n % 3 == 0)
                      d.run (Driver::midi ({ b ({ 0x93, 60, 100 }), b ({ 0x83, 60, 0 }) }, { 0, 100 }, n % 2));
              }
              d.run (Driver::of (Action::arrangement, 1, 0, 12));
              // Controllers 0 and 32 choose the bank from which the next program change picks. The
              // three messages therefore have to stay in this order, and they have to follow the
              // arrangement that instance 1 chose just before.
              d.run (Driver::midi ({ b ({ 0xB3, 0, 1 }), b ({ 0xB3, 32, 3 }), b ({ 0xC3, 99 }) }, {}, 0));
          } },
        { "the host's MIDI of every status between notes", 1,
          [] (Driver& d)
          {
              backlog (d);
              // The sixteen events lie one sample apart, so their order is fixed by position as
              // well as by sequence. The block mixes channel messages with system common and
              // real-time bytes of one to three bytes. A note-on with velocity 0 is a note-off,
              // here for key 62, which was not struck.
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0xA0, 60, 50 }), b ({ 0xD0, 40 }), b ({ 0xE0, 0, 70 }),
                                     b ({ 0xB0, 1, 99 }), b ({ 0xF1, 0x10 }), b ({ 0xF2, 0, 4 }), b ({ 0xF3, 2 }),
                                     b ({ 0xF6 }), b ({ 0xF8 }), b ({ 0xFA }), b ({ 0xFB }), b ({ 0xFC }), b ({ 0xFE }),
                                     b ({ 0x90, 62, 0 }), b ({ 0x80, 60, 64 }) },
                                   { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }));
              // Controller 121 resets the channel's controllers, which lifts the sustain pressed
              // two messages earlier. Key 61 is struck with 1, the lowest velocity that still
              // sounds a note. It is ended by controller 123, and its own note-off comes later,
              // behind the reset byte 0xFF.
              d.run (Driver::midi ({ b ({ 0xB0, 64, 127 }), b ({ 0xB0, 7, 20 }), b ({ 0xB0, 121, 0 }),
                                     b ({ 0x90, 61, 1 }), b ({ 0xB0, 123, 0 }), b ({ 0xFF }), b ({ 0x80, 61, 0 }) }));
          } },
    });
}

TEST (SendAttack, LongSysexManyJoinsFourInstancesEditorAndRestoreUnderLoad)
{
    runCases ({
        { "last instance removed with 16 KB of sysex under way, notes and pedals held", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0x91, 61, 100 }) }));
              d.run (controller (1, 64, 127));
              d.run (controller (2, 66, 127));
              d.run (controller (3, 69, 127));
              d.run (Driver::midi ({ otherDeviceSysex (16000) }));
              // A dump of 16000 bytes needs about 5.1 s on the cable, so 500 ms later most of it
              // is still to come. The note on channel 3 is then queued behind it, and the removal
              // finds both notes that sound already and one that has not left yet.
              d.run (Driver::of (Action::step, 0, 500.0));
              d.run (Driver::midi ({ b ({ 0x92, 62, 100 }) }));
              d.run (Driver::of (Action::removal, 0));
          } },
        { "two hundred port switches with notes between", 1,
          [] (Driver& d)
          {
              for (int n = 0; n < 200; ++n)
              {
                  d.run (Driver::midi ({ b ({ 0x90 + n % 16, 30 + n % 60, 90 }) }));
                  // Because n is a multiple of 3 here, n % 6 is 0 or 3, so the pedals moved are 64
                  // and 67. The value is n % 128, so the pedal is lifted in the early rounds and
                  // pressed once n reaches 64.
                  if (n % 3 == 0)
                      d.run (controller (1 + n % 16, 64 + n % 6, n % 128));
                  // The time away runs from 0 to 6 ms, so some of the switches follow each other
                  // with no pause at all. The note struck before the switch gets its note-off
                  // after it, when the switch may already have released the key.
                  d.run (Driver::of (Action::portSwitch, 0, (double) (n % 7)));
                  d.run (Driver::midi ({ b ({ 0x80 + n % 16, 30 + n % 60, 0 }) }));
              }
          } },
        { "four instances on one output, each with backlog, pedals and notes, removed one by one", 4,
          [] (Driver& d)
          {
              for (int i = 0; i < 4; ++i)
              {
                  backlog (d, i, 2);
                  d.run (controller (1 + i, 64, 127, i));
                  // Key 60 is struck on a channel of each instance's own, and keys 60 to 63 on
                  // channel 16, which all four share. A release that swept the whole of channel 16
                  // when one instance leaves would also end the notes of those that stay.
                  d.run (Driver::midi ({ b ({ 0x90 + i, 60, 100 }), b ({ 0x9F, 60 + i, 90 }) }, {}, i));
              }
              d.run (Driver::of (Action::removal, 2));
              d.run (Driver::of (Action::portSwitch, 3, 20.0));
              d.run (Driver::of (Action::removal, 0));
              // By now instances 2 and 0 have been removed and instance 3 has switched its port.
              // Instance 1 still owns key 60 on channel 2, key 61 on channel 16 and its sustain,
              // and it releases each of them in the ordinary way.
              d.run (Driver::midi ({ b ({ 0x81, 60, 0 }), b ({ 0x8F, 61, 0 }) }, {}, 1));
              d.run (controller (2, 64, 0, 1));
          } },
        { "instance 0 switched away while instance 1 sends 6 KB sysex", 2,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }) }, {}, 0));
              d.run (controller (1, 67, 127, 0));
              d.run (Driver::midi ({ otherDeviceSysex (6000) }, {}, 1));
              // The dump of 6000 bytes belongs to instance 1 and needs about 1.9 s. Instance 0
              // leaves 20 ms into it with a note and the soft pedal down, so its releases depend
              // on a message it did not send.
              d.run (Driver::of (Action::step, 0, 20.0));
              d.run (Driver::of (Action::portSwitch, 0, 10.0));
              d.run (Driver::midi ({ b ({ 0x90, 62, 100 }), b ({ 0x80, 62, 0 }) }, { 0, 100 }, 0));
          } },
        { "editor notes and wheel beside host rows of the same channel under backlog", 1,
          [] (Driver& d)
          {
              backlog (d, 0, 4);
              for (int n = 0; n < 20; ++n)
              {
                  // The note goes in from the editor, while the wheel is moved by both sides: the
                  // host's row gives 0, 5 up to 95, and the editor follows with 127, 126 down to
                  // 108. In each round the editor speaks last, so the wheel has to end on 108 and
                  // not on the host's 95.
                  d.run (Driver::editor (b ({ 0x90, 60 + n, 100 })));
                  d.run (controller (1, 1, n * 5));
                  d.run (Driver::editor (b ({ 0xB0, 1, 127 - n })));
                  d.run (controller (1, 64, n % 2 ? 0 : 127));
                  d.run (Driver::editor (b ({ 0x80, 60 + n, 0 })));
              }
          } },
        { "a restore with notes and pedals held under backlog", 1,
          [] (Driver& d)
          {
              d.run (controller (1, 64, 127));
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }) }));
              backlog (d, 0, 3);
              // The restore comes while the backlog waits and a note and the sustain pedal are
              // held. The note-off and the lift follow it, so they have to work on things that
              // were sounding before the session was replaced.
              d.run (Driver::of (Action::restore));
              d.run (Driver::midi ({ b ({ 0x80, 60, 0 }) }));
              d.run (controller (1, 64, 0));
          } },
        { "arrangements alternating between two instances with programs from host MIDI", 2,
          [] (Driver& d)
          {
              for (int n = 0; n < 8; ++n)
              {
                  // The arrangements are 3, 10, 17 up to 52 and alternate between the instances,
                  // while the other instance sends a program change to one of channels 1 to 4.
                  // Each round therefore has one sender setting programs over those of the other.
                  d.run (Driver::of (Action::arrangement, n % 2, 0, 3 + n * 7));
                  d.run (Driver::midi ({ b ({ 0xC0 + n % 4, n }) }, {}, 1 - n % 2));
                  // The pauses are 0, 13, 26, 39, 2, 15, 28 and 41 ms. The next arrangement thus
                  // meets the traffic of the one before at different stages, from nothing sent yet
                  // to partly sent.
                  d.run (Driver::of (Action::step, 0, (double) (n * 13 % 50)));
              }
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0x80, 60, 0 }) }, { 0, 100 }, 0));
          } },
    });
}

namespace
{
// A play head that returns whatever the test last wrote to info. The processor keeps a pointer to
// it, so it has to outlive its use there; the destructor of Transport takes the pointer away.
struct Head final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

/** The instrument's runs of the transport: from each Start or Continue (at the song position it
    last heard) to the Stop after it, with the ticks it counted and when each tick arrived. */
struct HeardRun
{
    // This is in beats (quarter notes), as the host counts them, and not in the sixteenths of the
    // MIDI song position.
    double from = 0.0;
    std::vector<double> tickMs;
    bool stopped = false;
};

// Walks through the received messages once, in order, with two things remembered: the last song
// position and whether a run is open. A tick or a Stop outside a run is passed over, so a clock
// that ticks while the transport stands still adds nothing. A Start or Continue inside a run opens
// a new one and leaves the earlier run marked as not stopped.
std::vector<HeardRun> runsHeard (Driver& d)
{
    std::vector<HeardRun> runs;
    double songPosition = 0.0;
    bool running = false;
    for (const auto& r : d.instrument().received())
    {
        const auto& m = r.bytes;
        // The song position has 14 bits, the low seven first, and counts sixteenths, four to a
        // beat. The bytes F2 20 00 give 32, which is beat 8.0. Dividing by 4.0 is exact in
        // floating point, so the tests can compare the result with ==.
        if (m.size() == 3 && m[0] == 0xF2)
            songPosition = ((m[2] << 7) | m[1]) / 4.0;
        if (m.size() != 1)
            continue;
        if (m[0] == 0xFA || m[0] == 0xFB)
        {
            // A Start means the beginning of the song, whatever position was heard before it. A
            // Continue takes up the last position heard, or 0 if there was none.
            runs.push_back ({ m[0] == 0xFA ? 0.0 : songPosition, {}, false });
            running = true;
        }
        else if (m[0] == 0xF8 && running)
            runs.back().tickMs.push_back (r.dueMs);
        else if (m[0] == 0xFC && running)
        {
            runs.back().stopped = true;
            running = false;
        }
    }
    return runs;
}

// The text goes into the failure trace. A run without ticks has no first or last tick to name, so
// it is tested for being empty before front and back are called.
std::string describeRuns (const std::vector<HeardRun>& runs)
{
    std::ostringstream out;
    for (auto& r : runs)
        out << "  from beat " << r.from << ": " << r.tickMs.size() << " ticks"
            << (r.tickMs.empty() ? std::string()
                                 : " from " + std::to_string (r.tickMs.front()) + " ms to " +
                                       std::to_string (r.tickMs.back()) + " ms")
            << (r.stopped ? ", stopped" : "") << "\n";
    return out.str();
}
} // namespace

namespace
{
/** The host's transport at 120 bpm, 48 kHz, blocks of 480 samples (0.02 beats, 10 ms each), the
    clock switched on in the set-up before the first block. */
struct Transport
{
    // Drives instance 0 alone. The tempo, the position and the playing flag are filled in before
    // the processor sees the play head, since block reads the position without testing that it is
    // there.
    explicit Transport (Driver& driver) : d (driver), p (*driver.processor (0))
    {
        head.info.setBpm (120.0);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        head.info.setPpqPosition (0.0);
        head.info.setIsPlaying (false);
        p.setPlayHead (&head);
        p.engine.clockEnabled = true;
        block(); // stopped: the set-up's clock switch is taken
    }
    // The play head is a member and dies with this object, so the processor has to let go of it
    // first. The tests declare the Driver before the Transport; the Transport is therefore
    // destroyed first, while the processor still exists.
    ~Transport() { p.setPlayHead (nullptr); }

    /** One block of the host at the play head's position, which then moves on as a host moves
        it (adding each block's beats, folding back into a loop). */
    void block()
    {
        // The block runs at the current position and the position moves on afterwards, so a
        // position set by a test is the one the next block sees. The short note inside each block
        // keeps ordinary traffic beside the clock.
        d.run (Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0x80, 60, 0 }) }, { 10, 400 }));
        if (! head.info.getIsPlaying())
            return;
        // 480 samples at 48 kHz last 10 ms, and 120 bpm is two beats a second, which gives 0.02
        // beats. The sum is built up by repeated addition on purpose: it collects the small
        // rounding errors a real host would report.
        double pos = *head.info.getPpqPosition() + 0.02;
        if (head.info.getIsLooping())
        {
            // The loop points are read without a test, so a test that switches looping on has to
            // set them as well before it runs a block.
            const auto loop = *head.info.getLoopPoints();
            if (pos >= loop.ppqEnd)
                pos = loop.ppqStart + (pos - loop.ppqEnd);
        }
        head.info.setPpqPosition (pos);
    }
    void play (int blocks)
    {
        for (int n = 0; n < blocks; ++n)
            block();
    }

    Driver& d;
    ToviraAudioProcessor& p;
    Head head;
};
} // namespace

TEST (SendAttack, ALoopBackToItsStartResumesTheInstrumentThere)
{
    // A loop over beats 0-2, the host adding each block's beats and folding back into the loop
    // (so the position after the fold is a rounding error above beat 0, as hosts report it),
    // with a backlog waiting at each pass. Each pass must resume the instrument at beat 0 and
    // count the loop's ticks (48, less the last one, which falls on the loop's Stop).
    Driver d (1);
    // Declared after the Driver so that it is destroyed before it; the destructor still needs the
    // processor.
    Transport t (d);
    t.head.info.setIsPlaying (true);
    t.head.info.setIsLooping (true);
    t.head.info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 0.0, 2.0 });
    for (int pass = 0; pass < 3; ++pass)
    {
        backlog (d, 0, 2);
        // One hundred blocks of 0.02 beats are 2.0 beats, exactly one pass of the loop. The
        // backlog is queued just before, so it is waiting when the pass begins and the transport
        // messages have to get past it.
        t.play (100);
    }
    t.head.info.setIsPlaying (false);
    t.play (2);
    d.settle();

    const auto runs = runsHeard (d);
    SCOPED_TRACE ("the runs the instrument heard:\n" + describeRuns (runs));
    // The first three runs are judged and a further one would be let through. With fewer than
    // three the indexing below would read past the end, hence ASSERT and not EXPECT.
    ASSERT_GE (runs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        // Positions come in steps of a quarter beat, so a resume one sixteenth late shows as 0.25.
        // An exact comparison is therefore right here and needs no tolerance.
        EXPECT_EQ (runs[i].from, 0.0) << "pass " << i + 1 << " resumed the instrument past the loop's start";
        // Two beats of 24 ticks make 48. The tolerance of one covers the tick that falls together
        // with the Stop at the end of the loop.
        EXPECT_NEAR ((double) runs[i].tickMs.size(), 48.0, 1.0) << "pass " << i + 1;
    }
}

TEST (SendAttack, ALocateResumesTheInstrumentAtTheSixteenthTheHostNamed)
{
    // The host moves its play head to beat 8 while playing and while stopped, reporting it
    // exactly or a rounding error either side: the instrument hears song position 32 (beat 8)
    // and, playing, its Continue at once.
    for (double error : { 0.0, 4.0e-15, -4.0e-15, 1.0e-9 })
        for (bool playing : { true, false })
        {
            SCOPED_TRACE (std::string (playing ? "playing" : "stopped") + ", error " +
                          juce::String (error).toStdString());
            // A fresh driver for each of the eight combinations, so that neither a song position
            // nor a run from an earlier one can be taken for this one's result.
            Driver d (1);
            Transport t (d);
            t.head.info.setIsPlaying (true);
            t.play (20);
            t.head.info.setIsPlaying (playing);
            // With an error of -4.0e-15 the position lies just below beat 8. Four times that is
            // just below 32, so cutting off the fraction would give sixteenth 31 and beat 7.75. An
            // error above the beat could in turn push a rounding up on to 33. All four values have
            // to end at 32.
            t.head.info.setPpqPosition (8.0 + error);
            t.play (1);
            if (! playing)
            {
                // In the stopped case the block before this one ran at beat 8 without moving the
                // position. One playing block is added here, so with the three below both cases
                // play four blocks from beat 8 and can share one expected number of ticks.
                t.head.info.setIsPlaying (true);
                t.play (1);
            }
            t.play (3);
            d.settle();
            // Stays at -1 if no song position arrives, which cannot be mistaken for a sixteenth.
            // The loop keeps the last one heard, since an earlier locate may have sent another.
            int songPosition = -1;
            for (const auto& m : d.instrument().receivedBytes())
                if (m.size() == 3 && m[0] == 0xF2)
                    songPosition = (m[2] << 7) | m[1];
            std::string heard;
            // Collects system messages from the song position upwards with their times, for the
            // failure trace. The clock ticks (0xF8) are left out because they would bury the few
            // messages that matter.
            for (const auto& r : d.instrument().received())
                if (! r.bytes.empty() && r.bytes[0] >= 0xF2 && r.bytes[0] != 0xF8)
                    heard += " " + InstrumentModel::hex (r.bytes) + "@" + std::to_string ((int) r.dueMs);
            SCOPED_TRACE ("transport heard:" + heard);
            EXPECT_EQ (songPosition, 32);
            const auto runs = runsHeard (d);
            ASSERT_FALSE (runs.empty());
            // The last run is taken because the playing case has an earlier one, from the twenty
            // blocks before the locate.
            EXPECT_EQ (runs.back().from, 8.0);
            // Continued at beat 8: ticks from tick 192 on, 0.02 beats a block.
            EXPECT_NEAR ((double) runs.back().tickMs.size(), 4 * 0.48, 1.0);
        }
}

TEST (SendAttack, TicksKeepTheirTimeBesideAnOverload)
{
    // Playing at 120 bpm (a tick every 20.8 ms), the overload arrives after the Start: each
    // tick reaches the instrument within 12 ms of the first tick plus its count of periods.
    Driver d (1);
    Transport t (d);
    t.head.info.setIsPlaying (true);
    t.play (20);
    // Twenty blocks, or 200 ms, have played by now, so the Start comes before the overload. The
    // load then tests the pace of a clock that is already running.
    d.run (Driver::of (Action::overflow, 0, 0, 3000));
    for (int n = 0; n < 16; ++n)
    {
        // A new backlog every 25 blocks, or 250 ms, keeps the cable under load during the whole
        // run of four seconds. A single burst might drain and leave the later ticks untested.
        backlog (d, 0, 1);
        t.play (25);
    }
    t.head.info.setIsPlaying (false);
    t.play (1);
    d.settle();
    const auto runs = runsHeard (d);
    SCOPED_TRACE ("runs:\n" + describeRuns (runs));
    // Exactly one run: a Stop and Continue put in to catch up under the load would show here as a
    // second one.
    ASSERT_EQ (runs.size(), 1u);
    const auto& ticks = runs[0].tickMs;
    // 20 blocks and 16 times 25 make 420 blocks. Each is 0.02 beats of 24 ticks, or 0.48 ticks, so
    // about 202 ticks are expected, and none may be dropped to make room for the overload.
    EXPECT_NEAR ((double) ticks.size(), 420 * 0.48, 1.0);
    double worst = 0.0;
    std::size_t worstAt = 0;
    // 120 bpm gives 48 ticks a second. Each tick is measured against the first tick plus its whole
    // count of periods and not against its neighbour, so a small error that grows from tick to
    // tick adds up and is caught.
    for (std::size_t n = 0; n < ticks.size(); ++n)
        if (const double off = std::abs (ticks[n] - (ticks[0] + (double) n * 1000.0 / 48.0)); off > worst)
            worst = off, worstAt = n;
    EXPECT_LT (worst, 12.0) << "tick " << worstAt << " of " << ticks.size();
}

TEST (SendAttack, TheHostsSystemExclusiveAtItsSizeLimits)
{
    // The host's system exclusive up to the largest message one block can hand over (64 KB),
    // several of them in one block, with notes before and after: the dumps reach the
    // instrument whole and no note the host ended rings on.
    runCases ({
        { "one dump of exactly 64 KB between a note and its note-off", 1,
          [] (Driver& d) {
              // The three events lie one sample apart in the block, but on a cable 65536 bytes
              // take about 21 s. The note-off at sample 2 therefore has to survive a long wait in
              // the queue, and may not go out inside the dump.
              d.run (
                  Driver::midi ({ b ({ 0x90, 60, 100 }), otherDeviceSysex (65536), b ({ 0x80, 60, 0 }) }, { 0, 1, 2 }));
          } },
        { "four dumps of 64 KB in one block, the note-offs of ten notes struck before behind them", 1,
          [] (Driver& d)
          {
              std::vector<std::vector<std::uint8_t>> ons, block;
              // The ten notes are struck in a block of their own before the dumps, so they are
              // already handed over when the dumps are queued.
              for (int key = 60; key < 70; ++key)
                  ons.push_back (b ({ 0x90, key, 100 }));
              d.run (Driver::midi (ons));
              // The four dumps come to 262116 bytes in one block, well over a minute on the cable.
              // The ten note-offs are added last, so they are the events most exposed if room in
              // the block or in the queue runs out.
              for (int n = 0; n < 4; ++n)
                  block.push_back (otherDeviceSysex (65529));
              for (int key = 60; key < 70; ++key)
                  block.push_back (b ({ 0x80, key, 0 }));
              d.run (Driver::midi (block));
          } },
        { "dumps of 60 KB in consecutive blocks, a note struck and ended in each", 1,
          [] (Driver& d)
          {
              // The blocks follow each other far faster than the cable can take the dumps, each of
              // which needs about 19 s. The queue grows to six dumps, 360000 bytes, with a note-on
              // and a note-off between them whose places have to be kept.
              for (int n = 0; n < 6; ++n)
                  d.run (Driver::midi ({ b ({ 0x90, 50 + n, 100 }), otherDeviceSysex (60000), b ({ 0x80, 50 + n, 0 }) },
                                       { 0, 1, 2 }));
          } },
    });
}

TEST (SendAttack, AnEventTheHostPlacesFarPastItsBlockHoldsNothingBack)
{
    // A host (or a damaged buffer) puts a note-off a minute of samples past the block it is in.
    // It is played at the block's last sample; the next block's note follows at once rather than a
    // minute later behind it.
    Driver d (1);
    // The offset of the note-off is 2,880,000 samples in a block of 480. Taken at its word it
    // would be due a minute later, and anything that waits its turn behind it would be held up as
    // long.
    d.run (Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0x80, 60, 0 }) }, { 0, 48000 * 60 }));
    d.run (Driver::of (Action::step, 0, 20.0));
    const double struckAt = d.now();
    d.run (Driver::midi ({ b ({ 0x91, 64, 100 }), b ({ 0x81, 64, 0 }) }, { 0, 10 }));
    // The clock moves on by 200 ms and the queue is not settled first. Settling might run on until
    // a delayed note had come out as well; stopping here leaves such a note unheard.
    d.run (Driver::of (Action::step, 0, 200.0));
    double heardAt = -1.0;
    for (const auto& r : d.instrument().received())
        if (r.bytes == b ({ 0x91, 64, 100 }))
            heardAt = r.dueMs;
    // heardAt starts at -1, so this fails when the note has not arrived. Without it the comparison
    // below would pass with a negative difference.
    ASSERT_GE (heardAt, 0.0) << "the next block's note reached the instrument within 200 ms";
    EXPECT_LT (heardAt - struckAt, 100.0);
}

// The host's threads crossing each other: rows set from the host's own thread between blocks
// while the audio thread plays notes and the message thread chooses arrangements and restores
// sessions; several points of one row before a block; a session saved in one instance and
// restored in another on the same output; senders joining while pedals are down.
TEST (SendAttack, HostThreadsCrossingProgramsSessionsAndAutomation)
{
    runCases ({
        { "rows from a host thread between an arrangement and the block it answers, notes after", 1,
          [] (Driver& d)
          {
              backlog (d, 0, 2);
              for (int n = 0; n < 6; ++n)
              {
                  // The arrangements are 5, 14, 23 up to 50. Those with an odd n are chosen from
                  // another thread, so the rows set next meet an arrangement coming from either
                  // side.
                  auto arrangement = Driver::of (Action::arrangement, 0, 0, 5 + n * 9);
                  arrangement.otherThread = n % 2 == 1;
                  d.run (arrangement);
                  // controllerRow and mixerRow count channels from 0, matching the status byte
                  // 0x90 + n % 3 below. The volume (20 to 70) and the pan (-20 to 25) are set
                  // after the arrangement and before the next block, so they are the later word
                  // and the arrangement may not overwrite them.
                  d.run (Driver::setRow (Rows::controllerRow (n % 3, 7), 20 + n * 10, 0, true));
                  d.run (Driver::setRow (Rows::mixerRow (n % 3, Rows::MixerPan), n * 9 - 20, 0, true));
                  d.run (Driver::midi ({ b ({ 0x90 + n % 3, 60 + n, 100 }), b ({ 0x80 + n % 3, 60 + n, 0 }) },
                                       { 0, 300 }));
              }
          } },
        { "one controller row moved through many points before each block, notes in the blocks", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({}));
              for (int n = 0; n < 16; ++n)
              {
                  // Eight values of one row are set with no block between them; for n = 0 they are
                  // 0, 13, 26 up to 91. The note in the next block should meet the last of them,
                  // 91, however many of the earlier ones are sent.
                  for (int point = 0; point < 8; ++point)
                      d.run (controller (4, 74, (n * 8 + point * 13) % 128));
                  d.run (controller (4, 64, n % 2 ? 0 : 127));
                  d.run (Driver::midi ({ b ({ 0x93, 50 + n, 90 }), b ({ 0x83, 50 + n, 0 }) }, { 10, 400 }));
              }
          } },
        { "a pedal pressed, lifted and pressed before one block, a note struck and ended before it", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({}));
              backlog (d, 0, 3);
              // Key 64 is struck in one block and ended in another, with the press of sustain
              // between them, so after its note-off the pedal alone keeps it sounding.
              d.run (Driver::midi ({ b ({ 0x92, 64, 100 }) }));
              d.run (controller (3, 64, 127));
              d.run (Driver::midi ({ b ({ 0x82, 64, 0 }) }));
              // The lift and the new press fall before the same block. The lift is what ends key
              // 64, so replacing the pair by its last value, 127, would leave that note ringing
              // although the row looks right.
              d.run (controller (3, 64, 0));
              d.run (controller (3, 64, 127));
              d.run (Driver::midi ({ b ({ 0x92, 65, 100 }), b ({ 0x82, 65, 0 }) }, { 0, 200 }));
              d.run (controller (3, 64, 0));
          } },
        { "a session saved in one instance restored in the other while both hold notes", 2,
          [] (Driver& d)
          {
              d.run (controller (1, 7, 90, 0));
              d.run (mixer (1, Rows::MixerPan, 30, 0));
              // The session is saved with volume 90 and pan 30 on channel 1 of instance 0.
              // Instance 1 restores it later, and both instances use that same channel of the
              // instrument.
              d.run (Driver::of (Action::save, 0));
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }) }, {}, 0));
              d.run (Driver::midi ({ b ({ 0x90, 61, 100 }) }, {}, 1));
              d.run (controller (1, 64, 127, 1));
              backlog (d, 1, 2);
              d.run (Driver::of (Action::restore, 1));
              // Instance 0 sets the volume to 10 after the other instance has restored 90. The
              // restore is the earlier word, so its 90 may not arrive behind this value, although
              // it comes from another sender.
              d.run (controller (1, 7, 10, 0));
              d.run (Driver::midi ({ b ({ 0x80, 60, 0 }) }, {}, 0));
              d.run (Driver::midi ({ b ({ 0x80, 61, 0 }) }, {}, 1));
              d.run (controller (1, 64, 0, 1));
          } },
        { "a restore, an arrangement and a restore again, rows from a host thread between", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::arrangement, 0, 0, 17));
              d.run (controller (2, 10, 100));
              // Saved after arrangement 17 and with controller 10 of channel 2 at 100. The rows
              // below name the same controller as controllerRow (1, 10), because that function
              // counts channels from 0.
              d.run (Driver::of (Action::save, 0));
              d.run (Driver::of (Action::arrangement, 0, 0, 40));
              d.run (Driver::setRow (Rows::controllerRow (1, 10), 5, 0, true));
              d.run (Driver::of (Action::restore, 0));
              // This 64 is newer than the first restore but older than the second. Arrangement 41
              // and another restore follow before any block has run, so five changes from two
              // threads are taken in one go, and the final restore is the last word.
              d.run (Driver::setRow (Rows::controllerRow (1, 10), 64, 0, true));
              d.run (Driver::of (Action::arrangement, 0, 0, 41));
              d.run (Driver::of (Action::restore, 0));
              d.run (Driver::midi ({ b ({ 0x91, 60, 100 }), b ({ 0x81, 60, 0 }) }, { 0, 300 }));
          } },
        { "senders join and leave fifty times while the other instance holds pedals and notes", 2,
          [] (Driver& d)
          {
              d.run (controller (1, 64, 127, 0));
              d.run (controller (1, 66, 127, 0));
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0x90, 64, 100 }) }, {}, 0));
              d.run (controller (2, 64, 127, 1));
              d.run (Driver::midi ({ b ({ 0x91, 60, 100 }) }, {}, 1));
              backlog (d, 1, 2);
              // The joins run first on instance 1 and later on instance 0, each while the other
              // still has something held. Key 64 gets no note-off in this script, so it stays held
              // through both rounds.
              d.run (Driver::of (Action::joins, 1, 0, 50));
              d.run (Driver::midi ({ b ({ 0x80, 60, 0 }) }, {}, 0));
              d.run (controller (1, 64, 0, 0));
              d.run (Driver::of (Action::joins, 0, 0, 50));
              d.run (Driver::midi ({ b ({ 0x81, 60, 0 }) }, {}, 1));
              d.run (Driver::of (Action::removal, 1));
              // Sostenuto of channel 1 has been down since the start, through both rounds of joins
              // and the removal of instance 1. It is lifted by the instance that pressed it, which
              // is the only one left.
              d.run (controller (1, 66, 0, 0));
          } },
        { "the transport stopped and started around pedals while a backlog waits", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::transport, 0, 0, 1));
              backlog (d, 0, 4);
              for (int n = 0; n < 6; ++n)
              {
                  d.run (controller (1, 64, 127));
                  d.run (Driver::midi ({ b ({ 0x90, 60 + n, 100 }), b ({ 0x80, 60 + n, 0 }) }, { 0, 100 }));
                  // The value starts the transport with 1 and stops it with 0, so the rounds
                  // alternate, beginning with a stop. The pedal is pressed before the change and
                  // lifted after it, so its two moves lie on either side of a transport message.
                  d.run (Driver::of (Action::transport, 0, 0, n % 2));
                  d.run (controller (1, 64, 0));
                  d.run (Driver::midi ({}));
              }
              d.run (Driver::of (Action::transport, 0, 0, 0));
              d.run (Driver::midi ({}));
          } },
        { "the host's MIDI selects another parameter between a row's group and its step", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({}));
              d.run (controller (1, 99, 1));
              d.run (controller (1, 98, 5));
              d.run (controller (1, 6, 70));
              // The rows left NRPN 1/5 selected on channel 1, and now the host's MIDI selects RPN
              // 0/0 on the same channel. An increment acts on whatever the instrument has
              // selected, so the result of the next row depends on the two sources staying in
              // order.
              d.run (Driver::midi ({ b ({ 0xB0, 101, 0 }), b ({ 0xB0, 100, 0 }), b ({ 0xB0, 6, 2 }) }));
              d.run (controller (1, 96, 1));
              // This block selects NRPN 2/7 without giving it a value. The decrement and the fine
              // data entry that follow come from rows, so nothing in the rows themselves shows
              // that the selection has changed again.
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0xB0, 99, 2 }), b ({ 0xB0, 98, 7 }) }, { 0, 5, 6 }));
              d.run (controller (1, 97, 3));
              d.run (controller (1, 38, 9));
              d.run (Driver::midi ({ b ({ 0x80, 60, 0 }) }));
          } },
        { "pedals by the host's MIDI and by rows on one channel, the instance removed", 1,
          [] (Driver& d)
          {
              backlog (d, 0, 2);
              d.run (
                  Driver::midi ({ b ({ 0xB2, 64, 127 }), b ({ 0x92, 60, 100 }), b ({ 0xB2, 66, 100 }) }, { 0, 1, 2 }));
              d.run (controller (3, 64, 0));
              // All three events have the same offset, 0, so their position says nothing about
              // their order. It has to be the order in which the host listed them: the note-off
              // first, then the two pedals.
              d.run (Driver::midi ({ b ({ 0x82, 60, 0 }), b ({ 0xB2, 64, 90 }), b ({ 0xB2, 67, 127 }) }, { 0, 0, 0 }));
              d.run (controller (3, 66, 0));
              d.run (controller (3, 68, 127));
              d.run (Driver::midi ({ b ({ 0x92, 61, 100 }), b ({ 0xB2, 68, 0 }) }, { 3, 3 }));
              // At this point sustain (90) and soft (127) are still down and key 61 sounds, while
              // 66 and 68 have been lifted. Two of these pedals were moved both by MIDI and by
              // rows, so the removal has to know the state that results from both.
              d.run (Driver::of (Action::removal, 0));
          } },
        { "a restore while an overload waits, notes struck before and ended after", 1,
          [] (Driver& d)
          {
              d.run (controller (4, 64, 127));
              d.run (Driver::of (Action::save, 0));
              d.run (Driver::midi ({ b ({ 0x93, 60, 100 }), b ({ 0x93, 62, 100 }) }));
              d.run (Driver::of (Action::overflow, 0, 0, 6000));
              // The session was saved with sustain down and without the two notes, and it is
              // restored while the overload is waiting. Key 60 is ended before the stall and key
              // 62 after the pedal is lifted, so each ends by another road.
              d.run (Driver::of (Action::restore, 0));
              d.run (Driver::midi ({ b ({ 0x83, 60, 0 }) }));
              d.run (Driver::of (Action::stall, 0, 400.0));
              d.run (controller (4, 64, 0));
              d.run (Driver::midi ({ b ({ 0x83, 62, 0 }) }));
          } },
        { "an arrangement from one instance while the other plays bank and program by MIDI, overloaded", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 1, 0, 4000));
              for (int n = 0; n < 5; ++n)
              {
                  // The bank is chosen at offset 0 and the program at offset 1, so both stand
                  // before the note at offset 2. The other instance then chooses an arrangement,
                  // and in the following block this one ends the note and sets program 30 + n as
                  // the newest word for its channel.
                  d.run (Driver::midi ({ b ({ 0xB0 + n, 0, 1 }), b ({ 0xB0 + n, 32, n }), b ({ 0xC0 + n, 10 + n }),
                                         b ({ 0x90 + n, 60, 100 }) },
                                       { 0, 0, 1, 2 }, 0));
                  d.run (Driver::of (Action::arrangement, 1, 0, 20 + n));
                  d.run (Driver::midi ({ b ({ 0x80 + n, 60, 0 }), b ({ 0xC0 + n, 30 + n }) }, { 0, 1 }, 0));
              }
              d.run (Driver::of (Action::removal, 1));
          } },
        { "an overload, then the other instance switched away while its pedals are down", 2,
          [] (Driver& d)
          {
              d.run (controller (5, 67, 127, 1));
              d.run (controller (5, 69, 127, 1));
              d.run (Driver::midi ({ b ({ 0x94, 60, 100 }) }, {}, 1));
              d.run (Driver::of (Action::overflow, 0, 0, 5600));
              // Both pedals and the note belong to the instance that switches, while the overload
              // on the cable belongs to the other. After the switch the host lifts pedal 67 but
              // not 69, and key 60 gets no note-off, so the two pedals have different ends.
              d.run (Driver::of (Action::portSwitch, 1, 30.0));
              d.run (controller (5, 67, 0, 1));
              d.run (Driver::midi ({ b ({ 0x94, 62, 100 }), b ({ 0x84, 62, 0 }) }, { 0, 100 }, 1));
              d.run (Driver::of (Action::removal, 0));
          } },
    });
}

// Lone parts of a parameter address (a host's rows of controllers 110-114, 118 and 119) between
// the mixer's address sequences, increment and decrement rows and data entries with nothing
// selected, each around a port switch, a removal or a second and third instance on the output.
TEST (SendAttack, LonePartsStepsAndUnselectedDataAroundClosesAndSwitches)
{
    using K = Rows::MixerRow;
    runCases ({
        { "a lone 119 between two mixer addresses of its channel, a backlog waiting", 1,
          [] (Driver& d)
          {
              backlog (d);
              // Level, pan and level again. The second level can take the place of the first, so
              // the cable may carry level -12 and then pan 20. The instrument then has pan as its
              // last address, while the host named level last, and the lone 119 that follows has
              // to act on level.
              d.run (mixer (3, K::MixerLevel, -10));
              d.run (mixer (3, K::MixerPan, 20));
              d.run (mixer (3, K::MixerLevel, -12));
              d.run (controller (3, 119, 40));
              d.run (Driver::midi ({ b ({ 0x92, 60, 100 }), b ({ 0x82, 60, 0 }) }, { 0, 100 }));
              d.run (mixer (3, K::MixerPan, -5));
              d.run (mixer (3, K::MixerLevel, -30));
              d.run (controller (3, 118, 70));
              d.run (controller (3, 119, 41));
          } },
        { "lone 110-114 rows naming another address, then a mixer edit and a lone 119", 1,
          [] (Driver& d)
          {
              backlog (d, 0, 2);
              d.run (mixer (4, K::MixerLevel, 5));
              // Controllers 110 to 114 receive the values 1 to 5, one row at a time, which changes
              // parts of the address the mixer edit before had named. The next mixer edit then has
              // to give its address in full, and cannot rely on parts that were sent earlier.
              for (int cc = 110; cc <= 114; ++cc)
                  d.run (controller (4, cc, cc - 109));
              d.run (mixer (4, K::MixerAux1Level, 40));
              d.run (mixer (4, K::MixerLevel, 6));
              d.run (controller (4, 118, 64));
              d.run (controller (4, 119, 3));
              d.run (mixer (4, K::MixerAux1Level, 41));
              d.run (controller (4, 119, 4));
          } },
        { "a mixer address on one instance, a lone 119 of its channel on another, with a switch", 2,
          [] (Driver& d)
          {
              backlog (d, 0, 2);
              d.run (mixer (2, K::MixerLevel, -1, 0));
              d.run (mixer (2, K::MixerPan, 30, 0));
              d.run (mixer (2, K::MixerLevel, -2, 0));
              // The address on channel 2 was named by instance 0, but this lone part comes from
              // instance 1. The instrument knows one address for a channel and not which instance
              // set it, so the order has to hold across both senders.
              d.run (controller (2, 119, 77, 1));
              d.run (Driver::of (Action::portSwitch, 0, 20.0));
              d.run (controller (2, 119, 78, 1));
              d.run (mixer (2, K::MixerPan, 31, 0));
              d.run (controller (2, 119, 79, 1));
          } },
        { "increment, decrement and data entries with nothing selected, then selected, a switch between", 1,
          [] (Driver& d)
          {
              backlog (d);
              // Steps and data entries are sent while the host has selected no parameter on
              // channel 9. They may not be tied to the selection of RPN 0/2 that follows, or that
              // parameter would receive values that were not meant for it.
              d.run (controller (9, 96, 1));
              d.run (controller (9, 97, 2));
              d.run (controller (9, 6, 50));
              d.run (controller (9, 38, 3));
              d.run (Driver::midi ({ b ({ 0x98, 60, 100 }), b ({ 0x88, 60, 0 }) }, { 0, 50 }));
              d.run (controller (9, 101, 0));
              d.run (controller (9, 100, 2));
              d.run (controller (9, 96, 4));
              d.run (Driver::of (Action::portSwitch, 0, 10.0));
              // The host does not repeat its selection after the switch. The decrement and the
              // data entry still mean RPN 0/2, so what was selected before the switch has to hold
              // after it.
              d.run (controller (9, 97, 5));
              d.run (controller (9, 6, 51));
              d.run (Driver::of (Action::removal, 0));
          } },
        { "a group set in a block's hand-over, a step, then a port switch before the next block", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({}));
              d.run (controller (10, 99, 3));
              d.run (controller (10, 98, 4));
              d.run (controller (10, 6, 90));
              // The group for NRPN 3/4 and this step are set with no block between them, and the
              // port switches before one runs. An increment adds to what is there, so sending it
              // twice, or sending the group again behind it, would leave a different value.
              d.run (controller (10, 96, 1));
              d.run (Driver::of (Action::portSwitch, 0, 10.0));
              d.run (Driver::midi ({}));
              d.run (controller (10, 97, 1));
              d.run (controller (10, 6, 91));
              d.run (Driver::of (Action::removal, 0));
          } },
        { "three instances on one output switching among each other, lone parts and groups", 3,
          [] (Driver& d)
          {
              for (int i = 0; i < 3; ++i)
              {
                  d.run (Driver::midi ({ b ({ 0x90 + i, 60, 100 }) }, {}, i));
                  backlog (d, i, 1);
                  d.run (mixer (1 + i, K::MixerLevel, -i * 3, i));
              }
              d.run (Driver::of (Action::portSwitch, 1, 10.0));
              // Instance 2 sends a lone part on channel 1, whose address was named by instance 0.
              // On the next line instance 1 does the same on channel 2, on its own address but
              // after its own switch.
              d.run (controller (1, 119, 20, 2));
              d.run (controller (2, 119, 21, 1));
              d.run (Driver::of (Action::portSwitch, 2, 10.0));
              d.run (controller (3, 99, 1, 0));
              d.run (controller (3, 98, 2, 0));
              d.run (controller (3, 6, 3, 0));
              d.run (Driver::of (Action::portSwitch, 0, 10.0));
              // NRPN 1/2 was selected on channel 3 before instance 0 switched, and the step comes
              // after. In between the instance has left the output, so it cannot take the
              // selection on the instrument for granted.
              d.run (controller (3, 96, 1, 0));
              for (int i = 0; i < 3; ++i)
                  d.run (Driver::midi ({ b ({ 0x80 + i, 60, 0 }) }, {}, i));
              d.run (Driver::of (Action::removal, 1));
          } },
    });
}

// The instrument keeps the address a channel's last parameter address sequence named, and a
// host's lone row of controller 119 commits its value there. Sequences of one channel may leave
// in another order than the host made them (a later value of an address takes an earlier one's
// place across another address; a close sends last values first), so the queue sends the
// host's last address again in front of the first lone part after a sequence. A port switch
// must not lose that: the lone part after it still acts where the host's order put it.
TEST (SendAttack, ALonePartAfterAPortSwitchCommitsAtTheAddressTheHostNamedLast)
{
    using K = Rows::MixerRow;
    runCases ({
        { "the channel's sequences carried over the switch behind an overload", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 0, 0, 3000));
              // These sequences stand behind the overload, so they are still waiting when the port
              // switches. Level is named last, with -21, and the lone part after the switch has to
              // act there even if the levels were merged ahead of pan.
              d.run (mixer (6, K::MixerLevel, -20));
              d.run (mixer (6, K::MixerPan, 10));
              d.run (mixer (6, K::MixerLevel, -21));
              d.run (Driver::of (Action::portSwitch, 0, 5.0));
              d.run (controller (6, 119, 12));
              d.run (mixer (6, K::MixerPan, 11));
              d.run (controller (6, 119, 13));
          } },
        { "the channel's sequences all sent, reordered behind a backlog, before the switch", 1,
          [] (Driver& d)
          {
              backlog (d, 0, 2);
              d.run (mixer (6, K::MixerLevel, -20));
              d.run (mixer (6, K::MixerPan, 10));
              d.run (mixer (6, K::MixerLevel, -21));
              // Two seconds give the backlog and the sequences time to leave, so nothing of them
              // waits when the switch comes. The address can then no longer be read from the queue
              // and has to have been remembered.
              d.run (Driver::of (Action::step, 0, 2000.0));
              d.run (Driver::of (Action::portSwitch, 0, 5.0));
              d.run (controller (6, 119, 12));
          } },
        { "the output's device vanishes and comes back after the sequences were sent", 1,
          [] (Driver& d)
          {
              backlog (d, 0, 2);
              d.run (mixer (6, K::MixerLevel, -20));
              d.run (mixer (6, K::MixerPan, 10));
              d.run (mixer (6, K::MixerLevel, -21));
              d.run (Driver::of (Action::step, 0, 2000.0));
              d.instrument().unplug (false, true);
              // The device list is checked after the unplugging and again after the plugging in,
              // so that each change is noticed on its own. With a single check at the end the
              // device would look as if it had been there all along.
              d.instrument().devices().checkDeviceList();
              d.run (Driver::of (Action::step, 0, 20.0));
              d.instrument().plugIn();
              d.instrument().devices().checkDeviceList();
              d.run (controller (6, 119, 12));
          } },
        { "a second instance stays on the output while the first switches away and back", 2,
          [] (Driver& d)
          {
              backlog (d, 1, 2);
              d.run (mixer (6, K::MixerLevel, -20, 0));
              // The pan comes from the other instance and lies between the two levels of the
              // first. When instance 0 returns, the lone part belongs to its own level, although
              // the instance that stayed may have been the last to send an address.
              d.run (mixer (6, K::MixerPan, 10, 1));
              d.run (mixer (6, K::MixerLevel, -21, 0));
              d.run (Driver::of (Action::portSwitch, 0, 5.0));
              d.run (controller (6, 119, 12, 0));
          } },
    });
}

// The instrument's output port leaves the system's list (a USB interface that resets) while
// notes and pedals it heard still sound on the instrument, and comes back. Whatever the host
// ends meanwhile cannot reach it then; the plug-in knows what it left sounding and releases it
// when the port is back, before anything later: no note rings on that the host ended, and the
// instrument ends on what the host said last.
TEST (SendAttack, WhatSoundedWhenThePortVanishedIsReleasedWhenItComesBack)
{
    struct Case
    {
        const char* what;
        int instances;
        bool backlogWhenGone;
    };
    for (const auto& c : { Case { "one instance, nothing waiting", 1, false },
                           Case { "one instance, a backlog lost with the port", 1, true },
                           Case { "two instances holding the same key", 2, false } })
    {
        SCOPED_TRACE (c.what);
        Driver d (c.instances);
        for (int i = 0; i < c.instances; ++i)
        {
            d.run (controller (1 + i, 64, 127, i));
            d.run (controller (1 + i, 67, 100, i));
            // Key 60 is struck on channel 1 by every instance, so with two of them it has two
            // holders. Each also strikes a key of its own: key 62 on channel 1 for instance 0 and
            // key 63 on channel 2 for instance 1.
            d.run (Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0x90 + i, 62 + i, 100 }) }, { 0, 1 }, i));
        }
        // The notes and pedals need time to reach the instrument, or nothing would be sounding
        // when the port goes. The backlog is queued only after this wait, so it is still there to
        // be lost.
        d.run (Driver::of (Action::step, 0, 300.0));
        if (c.backlogWhenGone)
            backlog (d, 0, 4);
        d.instrument().unplug (false, true);
        d.instrument().devices().checkDeviceList();
        for (int i = 0; i < c.instances; ++i)
        {
            // The device is gone, so none of these releases can be delivered now. They are the
            // host's last word on the notes and pedals, and the checks below expect them to have
            // taken effect after the return.
            d.run (Driver::midi ({ b ({ 0x80, 60, 0 }), b ({ 0x80 + i, 62 + i, 0 }) }, { 0, 1 }, i));
            d.run (controller (1 + i, 64, 0, i));
            d.run (controller (1 + i, 67, 0, i));
        }
        d.run (Driver::of (Action::step, 0, 30.0));
        d.instrument().plugIn();
        d.instrument().devices().checkDeviceList();
        // A new value on a channel that had nothing held. It shows that values set after the
        // return get through behind the releases that were owed.
        d.run (controller (3, 74, 30));
        d.settle();

        const auto got = d.got();
        std::vector<std::string> held;
        for (auto [channel, key] : got.sounding())
            held.push_back ("channel " + std::to_string (channel + 1) + " key " + std::to_string (key) + " sounds");
        // The instrument model counts channels from 0, and the messages add 1. A pedal with no
        // entry was not moved and passes; one with an entry has to be exactly 0, which is stricter
        // than just being below 64.
        for (int channel = 0; channel < 16; ++channel)
            for (int pedal = 64; pedal <= 69; ++pedal)
                if (auto found = got.channel (channel).find ("cc " + std::to_string (pedal));
                    found != got.channel (channel).end() && found->second != "0")
                    held.push_back ("channel " + std::to_string (channel + 1) + " cc " + std::to_string (pedal) +
                                    " = " + found->second);
        const auto cc74 = got.channel (2).find ("cc 74");
        EXPECT_TRUE (held.empty()) << listed (held);
        EXPECT_TRUE (cc74 != got.channel (2).end() && cc74->second == "30") << "a value set after the port came back";
    }
}

// A program still waiting behind other traffic when the instrument's device vanishes is not
// lost with the queue: once the device is back the instrument gets the channel's latest program
// (whichever instance on the output set it, before the pull or while the device was gone) and
// plays what the rows show.
TEST (SendAttack, AProgramWaitingWhenThePortVanishesReachesItWhenItComesBack)
{
    struct Case
    {
        const char* what;
        int instances;
        std::function<void (Driver&)> pick;
        // Empty unless a case gives it. The loop below tests it before the call, because calling
        // an empty std::function throws.
        std::function<void (Driver&)> whileGone = {};
    };
    const Case cases[] = {
        { "one instance, a program row behind its own backlog", 1,
          [] (Driver& d)
          {
              backlog (d, 0, 4);
              d.run (mixer (3, Rows::MixerProgramNumber, 40));
          } },
        { "a program row behind another instance's backlog", 2,
          [] (Driver& d)
          {
              backlog (d, 1, 4);
              d.run (mixer (3, Rows::MixerProgramNumber, 40, 0));
          } },
        { "two instances' programs of one channel, the later behind the earlier", 2,
          [] (Driver& d)
          {
              // The traffic of instance 1 comes first and fills the cable, so both programs are
              // still waiting when the device is pulled. The host said 40 and then 52, so channel
              // 3 has to end on 52, whichever instance sends again first.
              backlog (d, 1, 4);
              d.run (mixer (3, Rows::MixerProgramNumber, 40, 0));
              d.run (mixer (3, Rows::MixerProgramNumber, 52, 1));
          } },
        { "an arrangement's programs behind a backlog", 1,
          [] (Driver& d)
          {
              backlog (d, 0, 4);
              d.run (Driver::of (Action::arrangement, 0, 0, 12));
          } },
        // The later program stands, whichever instance notices the device back first.
        { "one instance's program waits at the pull, the other sets the channel while it is gone", 2,
          [] (Driver& d)
          {
              backlog (d, 1, 4);
              d.run (mixer (3, Rows::MixerProgramNumber, 40, 0));
          },
          [] (Driver& d) { d.run (mixer (3, Rows::MixerProgramNumber, 52, 1)); } },
        { "the same, the instances the other way round", 2,
          [] (Driver& d)
          {
              backlog (d, 0, 4);
              d.run (mixer (3, Rows::MixerProgramNumber, 40, 1));
          },
          [] (Driver& d) { d.run (mixer (3, Rows::MixerProgramNumber, 52, 0)); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Driver d (c.instances);
        // Clears what the instances send when they start, so that the program under test waits
        // behind the backlog of its own case and nothing else.
        d.settle();
        c.pick (d);
        d.instrument().unplug (false, true);
        d.instrument().devices().checkDeviceList();
        d.run (Driver::of (Action::step, 0, 30.0));
        if (c.whileGone)
            c.whileGone (d);
        d.instrument().plugIn();
        d.instrument().devices().checkDeviceList();
        d.run (Driver::of (Action::step, 0, 300.0));
        d.settle();

        const auto got = d.got();
        std::vector<std::string> wrong;
        for (int channel = 0; channel < 16; ++channel)
        {
            const auto& said = d.expected().channel (channel);
            const auto& held = got.channel (channel);
            const auto want = said.find ("program"), have = held.find ("program");
            // The host set no program for this channel, so there is nothing to compare. Where it
            // did set one, a missing program on the instrument counts as wrong just as a different
            // one does.
            if (want == said.end())
                continue;
            if (have == held.end() || have->second != want->second)
                wrong.push_back ("channel " + std::to_string (channel + 1) + " plays " +
                                 (have == held.end() ? std::string ("nothing") : have->second) + ", the host said " +
                                 want->second);
        }
        EXPECT_TRUE (wrong.empty()) << listed (wrong);
    }
}

// Two instances on one output set values while the instrument's device is gone, each after the
// other; each sends what it owes when it notices the device back, here the instance that set
// first last. What it owes that sets channels back (the playing mode and the setup every channel, a
// program its own) undoes nothing the other set after it: the instrument ends as the host said,
// in the order it was said.
TEST (SendAttack, WhatOneInstanceOwesTheDeviceUndoesNothingAnotherSetLater)
{
    // These three helpers do not set anything yet; they return a function that will, so that a
    // case can list its steps as data. The values are captured by copy, because the returned
    // function is run long after the parameters are gone. program and pan count channels from 1.
    const auto program = [] (int instance, int channel, int value)
    { return [=] (Driver& d) { d.run (mixer (channel, Rows::MixerProgramNumber, value, instance)); }; };
    const auto pan = [] (int instance, int channel, int value)
    { return [=] (Driver& d) { d.run (mixer (channel, Rows::MixerPan, value, instance)); }; };
    const auto row = [] (int instance, int r, int value)
    { return [=] (Driver& d) { d.run (Driver::setRow (r, value, instance)); }; };
    struct Case
    {
        const char* what;
        // The steps in before run while the device is present, those in whileGone after it is
        // unplugged. Both run in the order listed, and for the second list that order is the very
        // thing the case is about.
        std::vector<std::function<void (Driver&)>> before, whileGone;
    };
    // Instance 1 notices the device back first: what instance 0 owes goes out behind it.
    const Case cases[] = {
        { "instance 0's mode, then instance 1's program",
          {},
          { row (0, Rows::RowPlayingMode, 2), program (1, 3, 40) } },
        { "instance 0's setup, then instance 1's program",
          { row (0, Rows::RowPlayingMode, 2), row (1, Rows::RowPlayingMode, 2) },
          { row (0, Rows::RowRfuMulti, 5), program (1, 3, 40) } },
        { "instance 0's mode, then instance 1's program and pan of the channel",
          {},
          { row (0, Rows::RowPlayingMode, 2), program (1, 3, 40), pan (1, 3, 20) } },
        { "instance 0's program, then instance 1's pan of its channel", {}, { program (0, 3, 40), pan (1, 3, 20) } },
        { "instance 0's mode, then instance 1's setup and a program",
          { row (0, Rows::RowPlayingMode, 2), row (1, Rows::RowPlayingMode, 2) },
          { row (0, Rows::RowPlayingMode, 1), row (1, Rows::RowRfuMulti, 5), program (1, 3, 40) } },
        { "instance 0's mode and a program, then instance 1's pan of another channel",
          {},
          { row (0, Rows::RowPlayingMode, 2), program (0, 3, 40), pan (1, 5, 20) } },
        // A parameter's group, then a step of it: the step is not sent again, nor the group,
        // which would set the parameter back behind the step.
        { "instance 0's program, then instance 1's parameter and a step of it on the channel",
          {},
          { program (0, 3, 40), row (1, Rows::controllerRow (2, 99), 2), row (1, Rows::controllerRow (2, 98), 9),
            row (1, Rows::controllerRow (2, 6), 50), row (1, Rows::controllerRow (2, 96), 1) } },
        // What instance 0 owes was set last: it sets instance 1's values back, as said.
        { "instance 1's program and pan, then instance 0's mode",
          {},
          { program (1, 3, 40), pan (1, 3, 20), row (0, Rows::RowPlayingMode, 2) } },
        { "instance 1's pan, then instance 0's program of its channel", {}, { pan (1, 3, 20), program (0, 3, 40) } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Driver d (2);
        d.settle();
        for (const auto& set : c.before)
            set (d);
        // Time for the starting values to leave and for the instrument to come to rest, so that
        // whatever goes out later is owed from the time without a device.
        d.run (Driver::of (Action::step, 0, 2500.0));
        d.settle();
        d.instrument().unplug (false, true);
        d.instrument().devices().checkDeviceList();
        for (const auto& set : c.whileGone)
        {
            // A pause of 30 ms before each step keeps the steps apart in time, so there is no
            // doubt which instance spoke later.
            d.run (Driver::of (Action::step, 0, 30.0));
            set (d);
        }
        d.run (Driver::of (Action::step, 0, 30.0));
        d.instrument().plugIn();
        d.instrument().devices().checkDeviceList();
        d.run (Driver::of (Action::step, 0, 300.0));
        d.settle();

        const auto got = d.got();
        std::vector<std::string> wrong;
        for (const auto& key : { "playing mode", "setup" })
        {
            const auto& said = d.expected().global();
            const auto want = said.find (key), have = got.global().find (key);
            // A global value is compared only if the host set it. Most of the cases leave the
            // setup alone, and what the instrument holds there is then not judged.
            if (want != said.end() && (have == got.global().end() || have->second != want->second))
                wrong.push_back (std::string (key) + " is " +
                                 (have == got.global().end() ? std::string ("nothing") : have->second) +
                                 ", the host said " + want->second);
        }
        for (int channel = 0; channel < 16; ++channel)
        {
            const auto& said = d.expected().channel (channel);
            const auto& held = got.channel (channel);
            // The program, the pan and the parameters' values.
            std::set<std::string> keys { "program", "pan" };
            // The parameter keys are gathered from both sides. One that the instrument holds and
            // the host did not set is included too, which would show a value sent to the wrong
            // parameter. rfind with position 0 tests the start of the key, and both prefixes are
            // needed, since a key starting with nrpn does not start with rpn.
            for (const auto* values : { &said, &held })
                for (const auto& [key, value] : *values)
                    if (key.rfind ("nrpn ", 0) == 0 || key.rfind ("rpn ", 0) == 0)
                        keys.insert (key);
            for (const auto& key : keys)
            {
                const auto want = said.find (key), have = held.find (key);
                if (want == said.end() && have == held.end())
                    continue;
                // A value on one side alone counts as wrong, in either direction. For these keys
                // that is stricter than the test of the mode and the setup above, which ignores
                // what the host did not say.
                if (want == said.end() || have == held.end() || have->second != want->second)
                    wrong.push_back ("channel " + std::to_string (channel + 1) + "'s " + key + " is " +
                                     (have == held.end() ? std::string ("nothing") : have->second) +
                                     ", the host said " +
                                     (want == said.end() ? std::string ("nothing") : want->second));
            }
        }
        EXPECT_TRUE (wrong.empty()) << listed (wrong) << "after:\n" << listed (d.trace(), 60);
    }
}

// One track's output is switched off while its host changes the playing mode (owed to the
// device); the other track chooses a program for channel 3, and then the player chooses another
// on the instrument's panel. When the first track's output comes back, its mode goes out, and
// the values set after that mode that it would undo go again behind it: the player's choice is
// the channel's last program, so the track's program that came before it is not among them.
TEST (SendAttack, AProgramThePlayerChoseOverIsNotSentAgainBehindWhatAnotherTrackOwed)
{
    Driver d (2);
    d.settle();
    auto& first = d.processor (0)->engine;
    const int output = first.ports->selectedOutput.load();
    // The number of the output is kept above, because closing with -1 loses it and the same output
    // has to be opened again later. The mode set next then finds no device and stays owed.
    first.openMidiPort (false, -1);
    d.run (Driver::setRow (Rows::RowPlayingMode, 2, 0));
    d.run (Driver::of (Action::step, 0, 30.0));
    d.run (mixer (3, Rows::MixerProgramNumber, 40, 1));
    d.run (Driver::of (Action::step, 0, 2500.0));
    d.settle();
    // Counts what the instrument had received before the player's choice. Program 40 was sent
    // rightly before this point, and only messages after it are searched.
    const auto mark = d.instrument().receivedCount();
    Action choice = Driver::of (Action::panel, 0, 0, Driver::firstPanelProgram + 7);
    // row carries the channel for this action, counted from 0, so 2 is the channel 3 on which the
    // other track set program 40.
    choice.row = 2;
    d.run (choice);
    d.run (Driver::of (Action::step, 0, 300.0));
    first.openMidiPort (false, output);
    d.run (Driver::of (Action::step, 0, 2500.0));
    d.settle();

    const auto received = d.instrument().received();
    std::vector<std::string> over;
    for (auto i = mark; i < received.size(); ++i)
    {
        const auto& m = received[i].bytes;
        // A program for channel 3 can come as a message of ten bytes or as a plain program change,
        // and either would overrule the player. The length is tested first, so the bytes behind it
        // can be read, and the low four bits of the seventh byte have to be 2, the channel counted
        // from 0.
        const bool makerProgram = m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20 && (m[6] & 15) == 2;
        const bool programChange = m.size() == 2 && m[0] == 0xC2;
        if (makerProgram || programChange)
            over.push_back (InstrumentModel::hex (m));
    }
    // If nothing had been sent after the mark, the list of programs would be empty and the test
    // would pass without having tested anything.
    EXPECT_GT (received.size(), mark) << "the first track's mode never reached the instrument";
    EXPECT_TRUE (over.empty()) << "programs of channel 3 sent over the player's choice:\n"
                               << listed (over) << "after:\n"
                               << listed (d.trace(), 60);
}

namespace
{
// A transfer action takes its first program from row and the number of programs from the value.
// receive (first, 3) therefore asks for first, first + 1 and first + 2.
Action receive (int from, int count, int instance = 0)
{
    auto a = Driver::of (Action::transfer, instance, 0, count);
    a.row = from;
    return a;
}
} // namespace

TEST (SendAttack, AReceiveBehindTheHostsTrafficWaitsForItsRequestToLeave)
{
    // The editor's receive shares the output with everything the host sends. Its requests wait
    // their turn there; each must still be answered, and every program stored.
    runCases ({
        { "just after the host changed the playing mode from its own thread (the instrument's burst "
          "after a change is ignored for a while; the receive's answers are not part of it)",
          1,
          [] (Driver& d)
          {
              d.run (Driver::setRow (Rows::RowPlayingMode, 2, 0, true));
              d.run (receive (Driver::firstReceivable, 3));
          } },
        { "behind seconds of (N)RPN groups, with the output stalled while the request waits", 1,
          [] (Driver& d)
          {
              for (int k = 0; k < 3; ++k)
                  d.run (Driver::of (Action::overflow, 0, 0, 700));
              // The request is queued behind three overloads and then waits through three stalls
              // of 1500 ms each. A reply timer started when the request is queued would run for
              // 4.5 s before the instrument could even have heard it.
              d.run (receive (Driver::firstReceivable + 1, 3));
              for (int k = 0; k < 3; ++k)
                  d.run (Driver::of (Action::stall, 0, 1500));
          } },
        { "on one output with another instance that floods it and switches its port meanwhile", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 1, 0, 700));
              backlog (d, 1, 4);
              d.run (receive (Driver::firstReceivable + 4, 2, 0));
              d.run (Driver::of (Action::stall, 0, 1200));
              d.run (Driver::of (Action::overflow, 1, 0, 500));
              // The port that switches belongs to instance 1, so the receive of instance 0 has to
              // go on. The mode change that follows also comes from the other instance and falls
              // while answers may be under way.
              d.run (Driver::of (Action::portSwitch, 1, 150));
              d.run (Driver::of (Action::step, 0, 40));
              d.run (Driver::setRow (Rows::RowPlayingMode, 2, 1, true));
          } },
    });
}

TEST (SendAttack, ReceivesBesideSessionsArrangementsAndOtherInstances)
{
    // What a user does with the host while the receive dialog runs: each receive ends, and one
    // that no switch or removal of its own instance went through stores every program.
    runCases ({
        { "a burst of arrangements (playing mode and 16 programs each) around the receive", 1,
          [] (Driver& d)
          {
              // One arrangement goes out before the receive and three after it. The request thus
              // has the programs of the first in front of it, and its answers arrive while those
              // of the others are being sent.
              d.run (Driver::of (Action::arrangement, 0, 0, 3));
              d.run (receive (Driver::firstReceivable, 4));
              d.run (Driver::of (Action::arrangement, 0, 0, 7));
              d.run (Driver::of (Action::arrangement, 0, 0, 9));
              d.run (Driver::of (Action::step, 0, 40));
              d.run (Driver::of (Action::arrangement, 0, 0, 11));
          } },
        { "sessions in the other playing mode restored twice while the receive runs", 1,
          [] (Driver& d)
          {
              d.run (Driver::setRow (Rows::RowPlayingMode, 2, 0));
              // The session is saved in mode 2 and the mode is then set to 1, so the first restore
              // below changes the mode in the middle of the receive. The second finds mode 2
              // already set.
              d.run (Driver::of (Action::save, 0));
              d.run (Driver::setRow (Rows::RowPlayingMode, 1, 0));
              backlog (d, 0, 2);
              d.run (receive (Driver::firstReceivable + 1, 3));
              d.run (Driver::of (Action::step, 0, 20));
              d.run (Driver::of (Action::restore, 0));
              d.run (Driver::of (Action::step, 0, 500));
              d.run (Driver::of (Action::restore, 0));
          } },
        { "the host's system exclusive holds the request longer than the longest reply wait", 1,
          [] (Driver& d)
          {
              // Ten dumps of 8000 bytes need about 25.6 s on the cable, all of it ahead of the
              // request. The second argument differs from dump to dump, and one more dump follows
              // behind the request.
              for (int k = 0; k < 10; ++k)
                  d.run (Driver::midi ({ foreignSysex (8000, 3 + k) }));
              d.run (receive (Driver::firstReceivable, 3));
              d.run (Driver::midi ({ foreignSysex (8000, 2) }));
              d.run (Driver::setRow (Rows::RowPlayingMode, 2, 0));
          } },
        { "two instances receive overlapping ranges at once, each hearing the other's answers", 2,
          [] (Driver& d)
          {
              backlog (d, 1, 3);
              // This range is the first three programs and the next starts one later, so the
              // second and third program are asked for twice. Each instance hears answers to
              // requests it did not make and has to finish its own receive all the same.
              d.run (receive (Driver::firstReceivable, 3, 0));
              d.run (receive (Driver::firstReceivable + 1, 3, 1));
              d.run (Driver::of (Action::overflow, 0, 0, 300));
          } },
        { "both receive; the second is removed mid-way while the first waits behind its traffic", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 1, 0, 900));
              d.run (receive (Driver::firstReceivable + 3, 3, 1));
              d.run (receive (Driver::firstReceivable, 4, 0));
              d.run (Driver::of (Action::overflow, 1, 0, 900));
              // After 2.5 s both receives are under way or waiting behind the two overloads. The
              // removal takes away the sender of that traffic together with its own receive, and
              // the receive of instance 0 has to carry on.
              d.run (Driver::of (Action::step, 0, 2500));
              d.run (Driver::of (Action::removal, 1));
          } },
        { "three instances: one receives, one is removed and one switched while it waits", 3,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 1, 0, 400));
              d.run (Driver::of (Action::overflow, 2, 0, 400));
              d.run (receive (Driver::firstReceivable + 2, 3, 0));
              d.run (Driver::of (Action::step, 0, 700));
              d.run (Driver::of (Action::removal, 1));
              d.run (Driver::of (Action::portSwitch, 2, 100));
              d.run (Driver::of (Action::overflow, 2, 0, 300));
          } },
        { "a receive cut by its own port switch, then the same range again under a backlog", 1,
          [] (Driver& d)
          {
              backlog (d, 0, 4);
              d.run (receive (Driver::firstReceivable, 4));
              d.run (Driver::of (Action::step, 0, 300));
              d.run (Driver::of (Action::portSwitch, 0, 20));
              // Eight seconds leave the interrupted receive time to end by itself. The same range
              // is then asked for again, which fails if anything of the first attempt is left
              // over.
              d.run (Driver::of (Action::step, 0, 8000));
              d.run (receive (Driver::firstReceivable, 4));
              backlog (d, 0, 2);
          } },
        { "receives back to back with the playing mode changed between and during them", 1,
          [] (Driver& d)
          {
              backlog (d, 0, 2);
              d.run (receive (Driver::firstReceivable, 2));
              d.run (Driver::of (Action::step, 0, 6000));
              d.run (Driver::setRow (Rows::RowPlayingMode, 2, 0, true));
              d.run (receive (Driver::firstReceivable, 6));
              d.run (Driver::setRow (Rows::RowPlayingMode, 1, 0, true));
              d.run (Driver::of (Action::step, 0, 100));
              d.run (Driver::setRow (Rows::RowPlayingMode, 2, 0, true));
          } },
        { "the host's channel holds a program the receive stores, its mixer rows moved around it", 1,
          [] (Driver& d)
          {
              // programRow counts channels from 0 and mixer from 1, so both mean channel 3. The
              // channel is playing the second of the three programs being received, so storing it
              // touches a program in use while its level and pan are being moved.
              d.run (Driver::setRow (Rows::programRow (2), Driver::firstReceivable + 1, 0));
              d.run (mixer (3, Rows::MixerLevel, -20));
              d.run (receive (Driver::firstReceivable, 3));
              d.run (mixer (3, Rows::MixerLevel, -10));
              d.run (Driver::of (Action::step, 0, 30));
              d.run (mixer (3, Rows::MixerPan, 12));
          } },
        { "the playing mode flipped again and again from both threads while the receive runs", 1,
          [] (Driver& d)
          {
              d.run (receive (Driver::firstReceivable, 6));
              for (int k = 0; k < 12; ++k)
              {
                  // The mode goes 2, 1, 2, 1 and so on. Every third change, k = 0, 3, 6 and 9,
                  // comes from the host's thread.
                  d.run (Driver::setRow (Rows::RowPlayingMode, 1 + (k + 1) % 2, 0, k % 3 == 0));
                  // The pauses grow from 150 to 1140 ms and add up to about 7.7 s. The mode
                  // changes therefore do not keep step with the requests and meet the receive at
                  // different points.
                  d.run (Driver::of (Action::step, 0, 150 + 90 * k));
                  if (k % 4 == 1)
                      backlog (d, 0, 1);
              }
          } },
        { "three instances on one output receive at once, each a different range", 3,
          [] (Driver& d)
          {
              for (int i = 0; i < 3; ++i)
                  backlog (d, i, 2);
              d.run (receive (Driver::firstReceivable, 3, 0));
              // Neighbouring ranges share one program: the third belongs to the first two receives
              // and the fifth to the last two. An answer to one instance can thus look like the
              // answer another is waiting for.
              d.run (receive (Driver::firstReceivable + 2, 3, 1));
              d.run (receive (Driver::firstReceivable + 4, 2, 2));
              d.run (Driver::of (Action::overflow, 2, 0, 500));
              d.run (Driver::setRow (Rows::RowPlayingMode, 2, 1, true));
          } },
        { "the transport plays, the editor's keyboard and the host's notes and pedal sound", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::transport, 0, 0, 1));
              d.run (receive (Driver::firstReceivable, 3));
              // The note from the editor and the notes from the host are struck and released while
              // the receive runs. Three kinds of live traffic, with the clock of the running
              // transport, share the output with the requests.
              d.run (Driver::editor ({ 0x90, 60, 100 }));
              d.run (Driver::midi ({ b ({ 0x90, 62, 100 }), b ({ 0xB0, 64, 127 }) }));
              backlog (d, 0, 3);
              d.run (Driver::editor ({ 0x80, 60, 0 }));
              d.run (Driver::midi ({ b ({ 0x80, 62, 0 }), b ({ 0xB0, 64, 0 }) }));
              d.run (Driver::of (Action::step, 0, 1500));
              d.run (Driver::of (Action::transport, 0, 0, 0));
          } },
    });
}

namespace
{
/** The user's MIDI latency, in ms, for every instance of the driver (every rate's entry). */
void withLatency (Driver& d, int ms)
{
    // All seven entries get the same latency, so the delay does not depend on the rate at which
    // the driver runs.
    for (int i = 0; i < d.instances(); ++i)
        d.processor (i)->engine.userLatencies = { ms, ms, ms, ms, ms, ms, ms };
}

/** In each of the blocks (10 ms) from first to first + count - 1, the instance sets its channel's
    controller cc to a value of the block's own and plays notes short notes after it on that
    channel. */
void valuesAndNotes (Driver& d, int first, int count, int channel, int cc, int notes, int instance = 0)
{
    for (int block = first; block < first + count; ++block)
    {
        // The values are odd and rise by 2: 1, 3, 5 and so on. Neighbouring blocks therefore
        // differ, and no value can be left out as a repeat of the last. They start again at 1
        // after 64 blocks.
        d.run (controller (channel, cc, (block * 2 + 1) % 128, instance));
        std::vector<std::vector<std::uint8_t>> midi;
        std::vector<int> offsets;
        for (int n = 0; n < notes; ++n)
        {
            const int key = 30 + (block * notes + n) % 70;
            midi.push_back (b ({ 0x90 + channel - 1, key, 100 }));
            midi.push_back (b ({ 0x80 + channel - 1, key, 0 }));
            // Each note lasts 10 samples and the next starts 20 samples after it. With ten notes
            // the last one ends at sample 230, still inside a block of 480.
            offsets.push_back (40 + n * 20);
            offsets.push_back (50 + n * 20);
        }
        d.run (Driver::midi (midi, offsets, instance));
    }
}

/** How many values of the channel's controller the instrument received. */
int valuesReceived (Driver& d, int channel, int cc)
{
    int count = 0;
    // Counts messages and not different values, so a value sent twice counts twice.
    for (const auto& r : d.instrument().received())
        count += r.bytes.size() == 3 && r.bytes[0] == 0xB0 + channel - 1 && r.bytes[1] == cc ? 1 : 0;
    return count;
}

std::string allValuesReached (Driver& d, int channel, int cc, int said)
{
    const int got = valuesReceived (d, channel, cc);
    // The count has to match exactly: too few means that values were merged, too many that some
    // were sent again. An empty string tells runCases that the check is satisfied.
    return got == said ? std::string()
                       : std::to_string (got) + " of the " + std::to_string (said) + " values of channel " +
                             std::to_string (channel) + "'s controller " + std::to_string (cc) +
                             " reached the instrument, though the cable never fell behind";
}
} // namespace

TEST (SendAttack, WhatWaitsForItsTimeIsNoBacklog)
{
    // With the MIDI latency the host's rows and notes wait in the queue until their time, up to
    // a second of them: that is no cable falling behind, so no value gives way across a note
    // (each note meets the value the host set before it, as the model holds them to). Where the
    // cable really is behind, values still give way across notes, latency or not.
    runCases ({
        { "latency 1 s: a brightness value and a note every 10 ms, a third of the cable", 1,
          [] (Driver& d)
          {
              withLatency (d, 1000);
              // A value takes 3 bytes and a note with its note-off 6, so each 10 ms bring 9 bytes,
              // while the cable carries about 31. A full second of this is waiting at a time, but
              // only because it is not yet due, so all 60 values have to arrive.
              valuesAndNotes (d, 0, 60, 1, 74, 1);
          },
          [] (Driver& d) { return allValuesReached (d, 1, 74, 60); } },
        { "latency 500 ms: two instances on one output, each a value and two notes every 10 ms", 2,
          [] (Driver& d)
          {
              withLatency (d, 500);
              // The two instances take turns block by block, so that their traffic overlaps. Each
              // brings 3 + 2 * 6 = 15 bytes, together 30 in 10 ms, which is just under what the
              // cable can carry. A slightly stricter idea of falling behind would already drop
              // values here.
              for (int round = 0; round < 40; ++round)
              {
                  valuesAndNotes (d, round, 1, 1, 74, 2, 0);
                  valuesAndNotes (d, round, 1, 2, 71, 2, 1);
              }
          },
          [] (Driver& d)
          {
              const auto first = allValuesReached (d, 1, 74, 40);
              return first.empty() ? allValuesReached (d, 2, 71, 40) : first;
          } },
        { "latency 1 s, the notes over the cable's pace: values give way across them", 1,
          [] (Driver& d)
          {
              withLatency (d, 1000);
              // Ten notes and a value are 63 bytes in 10 ms, about twice what the cable carries.
              // The queue falls further behind with each block, so the wait is now a real backlog
              // and not just the latency.
              valuesAndNotes (d, 0, 100, 1, 74, 10);
          },
          [] (Driver& d)
          {
              const int got = valuesReceived (d, 1, 74);
              // The check is turned round here: it is satisfied when values are missing. If all
              // 100 came through, the values would have been kept in line behind notes that were
              // already late.
              return got < 100 ? std::string()
                               : "all 100 values reached the instrument behind notes that fell seconds behind";
          } },
    });
}
