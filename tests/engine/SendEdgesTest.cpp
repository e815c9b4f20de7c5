// The send path at the edges a random sequence seldom reaches: an output's last close with
// notes sounding and a backlog waiting, a queue past its bound with pedals and programs waiting,
// a waiting value that gives way to another instance's, and the mixer a program's bytes give its
// channel. Each case runs through the host's doors against the simulated instrument and is
// compared with what the host said (SendPathDriver); the driver reads a program's mixer from
// the program's own bytes and checks the order of a last close's releases.

#include "engine/send/SendRule.h"
#include "support/SendCases.h"

#include <gtest/gtest.h>

namespace
{
using namespace SendCases;

/** About 600 bytes of row changes waiting on channels 9-16. */
void backlog (Driver& d, int instance = 0)
{
    for (int round = 0; round < 3; ++round)
        d.run (Driver::of (Action::backlog, instance, 0, round * 37));
}

/** Notes sounding on two channels, one of them held on by the sustain pedal, and a switch down. */
void notesAndPedalsSounding (Driver& d, int instance = 0)
{
    d.run (controller (2, 64, 127, instance));
    d.run (controller (3, 66, 100, instance));
    d.run (
        Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0x91, 62, 90 }), b ({ 0x92, 64, 80 }) }, { 0, 10, 20 }, instance));
    d.run (Driver::midi ({ b ({ 0x81, 62, 0 }) }, { 0 }, instance)); // sustained by the pedal
}

/** The host's own system exclusive in blocks of 1,000 bytes, one block after another: each block
    adds more than the cable carries meanwhile. */
void sysexBlocks (Driver& d, int blocks, int instance = 0)
{
    for (int n = 0; n < blocks; ++n)
        d.run (Driver::midi ({ foreignSysex (1000, 3 + n % 40) }, { 0 }, instance));
}

std::vector<Case> edgeCases()
{
    return {
        // The last instance removed with notes and pedals sounding and a backlog and a dump
        // waiting: the releases leave right after the message under way (the driver checks the
        // order), not behind what waited.
        { "the last removal behind a backlog and a dump, notes and pedals sounding", 1,
          [] (Driver& d)
          {
              notesAndPedalsSounding (d);
              d.run (Driver::of (Action::step, 0, 200.0));
              backlog (d);
              d.run (Driver::midi ({ foreignSysex (2000, 11) }, { 0 }));
              d.run (controller (4, 74, 30));
              d.run (Driver::of (Action::removal, 0));
          } },
        // The same when the last of two instances goes: the first removed sent its releases
        // behind what it sent; the second, the last, sends the releases of what still sounds
        // (its notes and the pedal) ahead of what waits.
        { "the last of two instances removed behind a backlog", 2,
          [] (Driver& d)
          {
              notesAndPedalsSounding (d, 1);
              d.run (Driver::midi ({ b ({ 0x95, 70, 100 }) }, { 0 }, 0));
              d.run (Driver::of (Action::step, 0, 200.0));
              d.run (Driver::of (Action::removal, 0));
              backlog (d, 1);
              d.run (Driver::midi ({ foreignSysex (1500, 5) }, { 0 }, 1));
              d.run (Driver::of (Action::removal, 1));
          } },
        // The same at a port switch of the last instance on its output.
        { "the last instance's output switched behind a backlog", 1,
          [] (Driver& d)
          {
              notesAndPedalsSounding (d);
              d.run (Driver::of (Action::step, 0, 200.0));
              backlog (d);
              d.run (Driver::of (Action::portSwitch, 0, 40.0));
              d.run (Driver::midi ({ b ({ 0x91, 67, 100 }), b ({ 0x81, 67, 0 }) }, { 0, 100 }));
          } },
        // Past the queue's bound (256 KB of the host's dumps waiting) with a pedal pressed and a
        // program waiting among notes that have not started: the notes may go, the pedal's press
        // and the program never (the next notes are held by that pedal and play that program).
        { "past the bound with a pedal press and a program waiting among notes", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }) }, { 0 }));
              sysexBlocks (d, 140);
              d.run (controller (2, 64, 127));
              d.run (controller (3, 67, 127));
              d.run (Driver::midi ({ b ({ 0x91, 62, 90 }), b ({ 0xC1, 5 }), b ({ 0x91, 64, 90 }), b ({ 0x81, 62, 0 }) },
                                   { 0, 10, 20, 30 }));
              sysexBlocks (d, 150);
              d.run (Driver::midi ({ b ({ 0x91, 65, 90 }), b ({ 0x81, 65, 0 }), b ({ 0x80, 60, 0 }) }, { 0, 10, 20 }));
              d.run (controller (3, 67, 0));
          },
          [] (Driver& d) -> std::string
          {
              if (d.mostBytesOwed() <= PortQueue::boundBytes)
                  return "the queue never passed its bound (" + std::to_string ((int) d.mostBytesOwed()) +
                         " bytes waited at most)";
              return {};
          } },
        // A key struck and sounding, struck again behind a backlog and released once: past the
        // bound the second strike (not started) goes, but the release ends the key that sounds
        // and stays (else the first note hangs).
        { "past the bound with a sounding key struck again and released", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x90, 61, 100 }), b ({ 0x99, 62, 100 }) }, { 0, 10 }));
              d.run (Driver::of (Action::step, 0, 100.0));
              sysexBlocks (d, 140);
              d.run (Driver::midi ({ b ({ 0x90, 61, 90 }), b ({ 0x99, 62, 80 }) }, { 0, 10 }));
              d.run (Driver::midi ({ b ({ 0x80, 61, 0 }), b ({ 0x99, 62, 0 }) }, { 0, 10 }));
              sysexBlocks (d, 150);
          },
          [] (Driver& d) -> std::string
          {
              if (d.mostBytesOwed() <= PortQueue::boundBytes)
                  return "the queue never passed its bound";
              return {};
          } },
        // Past the bound an older value of a key gives way to its last one whatever stands between
        // (here the channel's program change): the NRPN's low half (data entry 38) the later
        // group does not set goes along with it, or the parameter ends on half the host's value.
        { "past the bound, a 14-bit NRPN value and a later high half alone with a program between", 1,
          [] (Driver& d)
          {
              sysexBlocks (d, 140);
              d.run (controller (2, 99, 3));
              d.run (controller (2, 98, 7));
              d.run (controller (2, 6, 50));
              d.run (controller (2, 38, 20));
              d.run (Driver::midi ({ b ({ 0xC1, 5 }) }, { 0 }));
              d.run (controller (2, 6, 60));
              sysexBlocks (d, 150);
          },
          [] (Driver& d) -> std::string
          {
              if (d.mostBytesOwed() <= PortQueue::boundBytes)
                  return "the queue never passed its bound";
              const auto& held = d.got().channel (1);
              const auto low = held.find ("nrpn 3/7 lsb");
              if (low == held.end() || low->second != "20")
                  return "NRPN 3/7's low half is " + (low == held.end() ? std::string ("unset") : low->second) +
                         ", the host set 20";
              return {};
          } },
        // A session restored behind a dump waits whole; it sends a controller its channel's
        // program assigns, at the row's value, which the program's own value would not be. The
        // host then sets that row to the program's own value, which takes the waiting value's
        // place and is no part of the session any more; the next session (holding the program's
        // value, which its programs bring, so it sends none) makes the waiting one give way. The
        // host's value must still reach the instrument, not leave it on the value from before.
        { "a session waiting behind a dump, the host's row over its value, then the next session", 1,
          [] (Driver& d)
          {
              // A controller the program of channel 1 assigns a value to (a fixture found in the
              // factory library through the instance that plays it).
              int cc = -1, given = 0;
              for (int c = 1; c < 120 && cc < 0; ++c)
                  if (! SendRule::isGroupController (c) && ! (c >= 64 && c <= 69) && c != 7 && c != 10 &&
                      d.processor (0)->engine.programGivenValue (Rows::controllerRow (0, c), given))
                      cc = c;
              ASSERT_GE (cc, 0) << "no controller of channel 1's program has a value of its own";
              const int row = Rows::controllerRow (0, cc), other = (given + 40) % 128;
              d.run (Driver::setRow (row, other));
              d.run (Driver::of (Action::save));
              d.run (Driver::of (Action::step, 0, 2500.0));
              d.run (Driver::midi ({ foreignSysex (3000, 7) }, { 0 }));
              d.run (Driver::of (Action::restore));
              d.run (Driver::setRow (row, given, 0, true));
              d.run (Driver::of (Action::save));
              d.run (Driver::of (Action::restore));
          } },
        // A pedal press of one instance waiting behind a backlog gives way to the other's later
        // press of the same pedal: the press that leaves is the other's, so the first one's
        // removal leaves the pedal down (the other still holds it).
        { "a waiting pedal press giving way to another instance's, then the first removed", 2,
          [] (Driver& d)
          {
              backlog (d, 0);
              d.run (controller (1, 64, 127, 0));
              d.run (controller (1, 64, 100, 1));
              d.run (controller (2, 66, 127, 1));
              d.run (controller (2, 66, 90, 0));
              d.run (Driver::of (Action::step, 0, 3000.0));
              d.run (Driver::of (Action::removal, 0));
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0x80, 60, 0 }) }, { 0, 100 }, 1));
          } },
        // Arrangements, a session saved and restored, and edits between: the host sees each
        // channel's mixer rows as the programs' own bytes give them and the host set them
        // (the driver reads the programs' headers itself).
        { "arrangements and a session: the mixer rows a program's bytes give", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::arrangement, 0, 0, 9));
              d.run (mixer (3, Rows::MixerLevel, -20));
              d.run (Driver::of (Action::save));
              d.run (Driver::of (Action::arrangement, 0, 0, 21));
              d.run (mixer (5, Rows::MixerPan, 30));
              d.run (Driver::midi ({ b ({ 0x92, 60, 100 }), b ({ 0x82, 60, 0 }) }, { 0, 200 }));
              d.run (Driver::of (Action::restore));
              d.run (Driver::of (Action::arrangement, 0, 0, 9));
          } },
    };
}
} // namespace

TEST (SendModel, WhatTheSearchSeldomReaches)
{
    runCases (edgeCases());
}
