// The send path attacked from a user's doors with cases of our own: pedals around notes under a
// backlog and an overload, removal and port switches with several instances on one output,
// (N)RPN rows and data-entry floods, program bursts from two instances and the host's MIDI of
// every status. Each case is run on the held clock, and what the instrument received is compared
// with what the host said (InstrumentModel): the instrument ends on what the host and the editor
// last said, each note meets what was said before it, and no note rings on that the host ended.

#include "support/SendPathDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace
{
using Rows = AutomationParamTable;
using Action = SendPathDriver::Action;
using Driver = SendPathDriver;

std::vector<std::uint8_t> b (std::initializer_list<int> list)
{
    std::vector<std::uint8_t> out;
    for (int v : list)
        out.push_back ((std::uint8_t) v);
    return out;
}

std::vector<std::uint8_t> otherDeviceSysex (int size)
{
    std::vector<std::uint8_t> sysex { 0xF0, 0x7D };
    for (int i = 2; i < size - 1; ++i)
        sysex.push_back ((std::uint8_t) ((i * 13 + size) & 0x7F));
    sysex.push_back (0xF7);
    return sysex;
}

Action controller (int channel, int cc, int value, int instance = 0)
{
    return Driver::setRow (Rows::controllerRow (channel - 1, cc), value, instance);
}

Action mixer (int channel, int k, int value, int instance = 0)
{
    return Driver::setRow (Rows::mixerRow (channel - 1, k), value, instance);
}

void backlog (Driver& d, int instance = 0, int rounds = 3)
{
    for (int round = 0; round < rounds; ++round)
        d.run (Driver::of (Action::backlog, instance, 0, round * 37 + instance * 11));
}

std::string listed (const std::vector<std::string>& lines, std::size_t most = 40)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < lines.size() && i < most; ++i)
        out << "  " << lines[i] << "\n";
    if (lines.size() > most)
        out << "  ... and " << lines.size() - most << " more\n";
    return out.str();
}

struct Case
{
    const char* what;
    int instances;
    std::function<void (Driver&)> script;
};

void runCases (const std::vector<Case>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Driver driver (c.instances);
        c.script (driver);
        driver.settle();
        const auto differences = driver.differences();
        EXPECT_TRUE (differences.empty()) << c.what << ":\n"
                                          << listed (differences) << "after:\n"
                                          << listed (driver.trace(), 60);
    }
}
} // namespace

TEST (SendAttack, PedalsAroundNotesUnderBacklogAndOverload)
{
    runCases ({
        { "sustain pressed and lifted around each of many notes, a backlog waiting", 1,
          [] (Driver& d)
          {
              backlog (d);
              for (int n = 0; n < 12; ++n)
              {
                  d.run (controller (2, 64, 127 - n));
                  d.run (Driver::midi ({ b ({ 0x91, 48 + n, 90 }), b ({ 0x81, 48 + n, 0 }) }, { 0, 240 }));
                  d.run (controller (2, 64, n));
              }
          } },
        { "each pedal 64-69 crossing 64 both ways around notes, with the overload", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 0, 0, 5600));
              for (int cc = 64; cc <= 69; ++cc)
              {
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
              d.run (Driver::midi ({ b ({ 0x94, 60, 100 }) }));
              d.run (controller (5, 66, 127));
              d.run (Driver::midi ({ b ({ 0x84, 60, 0 }), b ({ 0x94, 62, 100 }), b ({ 0x84, 62, 0 }) }, { 0, 10, 20 }));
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
              d.run (controller (6, 123, 0));
              d.run (controller (6, 64, 0));
              d.run (Driver::midi ({ b ({ 0x95, 62, 100 }) }));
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
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }) }, {}, 1));
              d.run (controller (1, 64, 127, 1));
              d.run (Driver::midi ({ otherDeviceSysex (6000) }, {}, 0));
              d.run (Driver::of (Action::step, 0, 30.0));
              d.run (Driver::of (Action::removal, 1));
              d.run (Driver::midi ({ b ({ 0x90, 62, 100 }), b ({ 0x80, 62, 0 }) }, { 0, 200 }, 0));
          } },
        { "the last instance removed while 4 KB of system exclusive is under way", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0x91, 61, 100 }) }));
              d.run (controller (1, 64, 127));
              d.run (controller (2, 67, 100));
              d.run (Driver::midi ({ otherDeviceSysex (2500) }));
              d.run (Driver::of (Action::step, 0, 30.0));
              d.run (Driver::of (Action::removal, 0));
          } },
        { "three instances, the middle one switched away and back while all hold notes", 3,
          [] (Driver& d)
          {
              for (int i = 0; i < 3; ++i)
              {
                  d.run (Driver::midi ({ b ({ 0x90 + i, 60, 100 }), b ({ 0x93, 70, 90 }) }, { 0, 5 }, i));
                  d.run (controller (1 + i, 64, 127, i));
                  backlog (d, i, 1);
              }
              d.run (Driver::of (Action::portSwitch, 1, 40.0));
              d.run (Driver::midi ({ b ({ 0x81, 60, 0 }), b ({ 0x91, 61, 80 }) }, { 0, 10 }, 1));
              d.run (Driver::of (Action::portSwitch, 0, 10.0));
              d.run (Driver::midi ({ b ({ 0x80, 60, 0 }), b ({ 0x83, 70, 0 }) }, {}, 0));
              d.run (Driver::of (Action::removal, 2));
          } },
        { "both instances strike a key; the first switched away; the second releases it", 2,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x90, 64, 100 }) }, {}, 0));
              d.run (Driver::midi ({ b ({ 0x90, 64, 90 }) }, {}, 1));
              backlog (d, 0, 2);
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
              d.run (controller (7, 6, 33));
              d.run (controller (7, 99, 2));
              d.run (controller (7, 98, 9));
              d.run (controller (7, 6, 33));
              d.run (controller (7, 38, 5));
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
                  d.run (Driver::setRow (Rows::controllerRow (ch - 1, r % 2 ? 101 : 99), r % 3, 0, true));
                  d.run (Driver::setRow (Rows::controllerRow (ch - 1, r % 2 ? 100 : 98), r % 7, 0, true));
                  d.run (Driver::setRow (Rows::controllerRow (ch - 1, 6), r, 0, true));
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
                  d.run (controller (8, 6, v % 128));
                  if (v % 17 == 0)
                      d.run (
                          Driver::midi ({ b ({ 0x97, 50 + v % 30, 60 }), b ({ 0x87, 50 + v % 30, 0 }) }, { 0, 100 }));
              }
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
                  d.run (mixer (4, Rows::MixerProgramNumber, 10 + n, n % 2));
                  d.run (Driver::midi ({ b ({ 0xC3, 40 + n }) }, {}, 1 - n % 2));
                  if (n % 3 == 0)
                      d.run (Driver::midi ({ b ({ 0x93, 60, 100 }), b ({ 0x83, 60, 0 }) }, { 0, 100 }, n % 2));
              }
              d.run (Driver::of (Action::arrangement, 1, 0, 12));
              d.run (Driver::midi ({ b ({ 0xB3, 0, 1 }), b ({ 0xB3, 32, 3 }), b ({ 0xC3, 99 }) }, {}, 0));
          } },
        { "the host's MIDI of every status between notes", 1,
          [] (Driver& d)
          {
              backlog (d);
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0xA0, 60, 50 }), b ({ 0xD0, 40 }), b ({ 0xE0, 0, 70 }),
                                     b ({ 0xB0, 1, 99 }), b ({ 0xF1, 0x10 }), b ({ 0xF2, 0, 4 }), b ({ 0xF3, 2 }),
                                     b ({ 0xF6 }), b ({ 0xF8 }), b ({ 0xFA }), b ({ 0xFB }), b ({ 0xFC }), b ({ 0xFE }),
                                     b ({ 0x90, 62, 0 }), b ({ 0x80, 60, 64 }) },
                                   { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }));
              d.run (Driver::midi ({ b ({ 0xB0, 64, 127 }), b ({ 0xB0, 7, 20 }), b ({ 0xB0, 121, 0 }),
                                     b ({ 0x90, 61, 1 }), b ({ 0xB0, 123, 0 }), b ({ 0xFF }), b ({ 0x80, 61, 0 }) }));
          } },
    });
}
