// Data entry on the send path: a host that moves the (N)RPN data rows of every channel in every
// block, 14-bit values (data entry 6 and 38) with a pair selected or none, beside notes; and a
// data value set with one pair and then another while the plug-in's sender thread is held.

#include "support/NextPluginFormat.h"
#include "support/SendCases.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace SendCases;

/** blocks of 10 ms: each sets data entry 6 and 38 of all 16 channels to new values; every 9th
    block strikes a note on channel 1. With pairSelected each channel selects its NRPN 1/channel
    first; with switching each block also moves each channel between NRPN 1/channel and
    2/channel (the MSB number 99 alternates, so every block's data is a whole group of the other
    parameter than the block before), and channel 3's Program No. row is set half way. */
void fourteenBitDataEveryBlock (Driver& d, bool pairSelected, int blocks, bool switching = false)
{
    d.run (Driver::midi ({}));
    if (pairSelected)
    {
        for (int ch = 1; ch <= 16; ++ch)
        {
            d.run (controller (ch, 99, 1));
            d.run (controller (ch, 98, ch));
        }
        d.run (Driver::midi ({}));
    }
    for (int block = 0; block < blocks; ++block)
    {
        for (int ch = 1; ch <= 16; ++ch)
        {
            if (switching)
                d.run (controller (ch, 99, 1 + (block + ch) % 2));
            d.run (controller (ch, 6, (block * 3 + ch * 11 + 1) % 128));
            d.run (controller (ch, 38, (block * 7 + ch * 5 + 2) % 128));
        }
        if (switching && block == blocks / 2)
            d.run (Driver::setRow (Rows::programNumberRow (2), 9, 0));
        if (block % 9 == 0)
            d.run (Driver::midi ({ b ({ 0x90, 48 + block / 9 % 24, 100 }), b ({ 0x80, 48 + block / 9 % 24, 0 }) },
                                 { 0, 400 }));
        else
            d.run (Driver::midi ({}));
        d.run (Driver::of (Action::step, 0, 10.0));
    }
}

/** The queue stays within half a second of cable, and the last note reaches the instrument within
    half a second of its block. */
std::string notesStayNearTheirTime (Driver& d)
{
    const double halfASecond = SendPathDriver::cableBytesPerSecond / 2.0;
    if (d.mostBytesOwed() > halfASecond)
        return std::to_string ((int) d.mostBytesOwed()) + " bytes waited at most, more than half a second of cable";
    return {};
}

std::vector<Case> dataEntryCases()
{
    return {
        { "14-bit data of a selected NRPN on 16 channels in every block, a note every 9 blocks", 1,
          [] (Driver& d) { fourteenBitDataEveryBlock (d, true, 150); }, notesStayNearTheirTime },
        { "14-bit data with no pair selected on 16 channels in every block, a note every 9 blocks", 1,
          [] (Driver& d) { fourteenBitDataEveryBlock (d, false, 150); }, notesStayNearTheirTime },
        // Each group has the other parameter's group between it and the next of its own: it
        // gives way across that one (each carries its numbers), or the queue falls seconds behind.
        { "two NRPNs a channel switching every block with both halves, a note every 9 blocks, a Program No. row", 1,
          [] (Driver& d) { fourteenBitDataEveryBlock (d, true, 150, true); }, notesStayNearTheirTime },
        { "the host's thread sets one half of a 14-bit value, then the other, then the first again", 1,
          [] (Driver& d)
          {
              d.run (controller (2, 99, 4));
              d.run (controller (2, 98, 9));
              for (int round = 0; round < 3; ++round)
              {
                  d.run (Driver::setRow (Rows::controllerRow (1, 6), 20 + round, 0, true));
                  d.run (Driver::setRow (Rows::controllerRow (1, 38), 40 + round, 0, true));
              }
              d.run (Driver::setRow (Rows::controllerRow (1, 6), 90, 0, true));
              d.run (Driver::midi ({ b ({ 0x91, 60, 100 }), b ({ 0x81, 60, 0 }) }, { 0, 200 }));
          },
          // The first value leaves at once with its numbers (one half, or both when the sender
          // thread took them together); the halves that waited behind it are one value, which
          // leaves once: its numbers and both halves, then the note.
          [] (Driver& d) -> std::string
          {
              const auto fed = d.got().messagesFed();
              return fed <= 4 + 4 + 2 ? std::string()
                                      : std::to_string (fed) + " messages reached the instrument, more than the one "
                                                               "value the waiting halves make (10 with the note)";
          } },
        // A 14-bit value waits behind a backlog when the host sets one half of it again, then
        // the other: each later group takes the waiting one's place with the half it does not
        // set. The coarse half (6) stays ahead of the fine half (38): an instrument takes a 6 as
        // a new coarse value and clears the fine half with it.
        { "a waiting 14-bit value set again half by half behind a backlog keeps data entry 6 ahead of 38", 1,
          [] (Driver& d)
          {
              for (int round = 0; round < 2; ++round)
              {
                  d.run (Driver::of (Action::backlog, 0, 0.0, round * 11));
                  d.run (controller (3, 99, 1 + round));
                  d.run (controller (3, 98, 1));
                  d.run (controller (3, 6, 10 + round));
                  d.run (controller (3, 38, 20 + round));
                  d.run (Driver::midi ({}));
                  d.run (controller (3, round == 0 ? 6 : 38, 30 + round));
                  d.run (Driver::midi ({}));
                  d.run (controller (3, round == 0 ? 38 : 6, 40 + round));
                  d.run (Driver::midi ({}));
                  d.run (controller (3, 6, 50 + round));
                  d.run (Driver::midi ({}));
                  d.run (Driver::of (Action::step, 0, 400.0));
              }
          },
          [] (Driver& d) -> std::string
          {
              d.settle();
              std::string wrong;
              int fine = -1;
              for (const auto& m : d.instrument().receivedBytes())
              {
                  if (m.size() != 3 || m[0] != 0xB2)
                      continue;
                  if (m[1] == 6 && fine >= 0)
                      wrong += " 38=" + std::to_string (fine) + " then 6=" + std::to_string (m[2]) + ";";
                  fine = m[1] == 38 ? m[2] : -1;
              }
              return wrong.empty() ? wrong : "a fine half left ahead of the coarse half of its group:" + wrong;
          } },
        // Two tracks on one output: the first sets data entry with no pair selected on its
        // rows, the second selects NRPN 3/7 and sets it, the first sets data entry again, all
        // behind a backlog. The later lone value sets whatever the instrument selected last, the
        // second track's NRPN: it may not take the first lone one's place across that group.
        { "a lone data entry, another track's NRPN group, a later lone data entry, behind a backlog", 2,
          [] (Driver& d)
          {
              for (int round = 0; round < 3; ++round)
                  d.run (Driver::of (Action::backlog, 0, 0, round * 37));
              d.run (Driver::setRow (Rows::controllerRow (0, 6), 10, 0, true));
              d.run (Driver::setRow (Rows::controllerRow (0, 99), 3, 1, true));
              d.run (Driver::setRow (Rows::controllerRow (0, 98), 7, 1, true));
              d.run (Driver::setRow (Rows::controllerRow (0, 6), 50, 1, true));
              d.run (Driver::setRow (Rows::controllerRow (0, 6), 20, 0, true));
          },
          [] (Driver& d) -> std::string
          {
              const auto& held = d.got().channel (0);
              const auto found = held.find ("nrpn 3/7 msb");
              if (found == held.end() || found->second != "20")
                  return "NRPN 3/7 holds " + (found == held.end() ? std::string ("nothing") : found->second) +
                         ", the last lone data entry set 20";
              return {};
          } },
        // Blocks come while the sender thread waits for the send order (held here, as a drain
        // of a long backlog holds it): the first block selects NRPN 1/2 and sets its data, the
        // second NRPN 3/4 and its data. Each value leaves with the numbers set with it.
        { "two blocks select two NRPNs and set their data while the sender thread is held", 1,
          [] (Driver& d)
          {
              auto* p = d.processor (0);
              juce::AudioBuffer<float> audio (2, 480);
              const auto setRow = [p] (int cc, int value)
              {
                  const int row = Rows::controllerRow (1, cc);
                  p->getParameters()[row]->setValue (p->hostParameters->normalised (row, value));
              };
              {
                  const juce::ScopedLock held (p->engine.sendOrderLock);
                  std::thread audioThread (
                      [&]
                      {
                          juce::MidiBuffer none;
                          p->processBlock (audio, none);
                          setRow (99, 1);
                          setRow (98, 2);
                          setRow (6, 10);
                          p->processBlock (audio, none);
                          setRow (99, 3);
                          setRow (98, 4);
                          setRow (6, 20);
                          p->processBlock (audio, none);
                      });
                  audioThread.join();
              }
              d.run (Driver::of (Action::step, 0, 100.0));
          },
          [] (Driver& d) -> std::string
          {
              d.settle();
              const auto model = d.got();
              const auto& held = model.channel (1);
              std::string wrong;
              for (auto [parameter, value] : { std::pair { "nrpn 1/2 msb", "10" }, std::pair { "nrpn 3/4 msb", "20" } })
                  if (const auto found = held.find (parameter); found == held.end() || found->second != value)
                      wrong += std::string (" ") + parameter + " holds " +
                               (found == held.end() ? std::string ("nothing") : found->second) + ", the host set " +
                               value + ";";
              return wrong;
          },
          false },
    };
}
} // namespace

TEST (SendModel, DataEntriesGiveWayAsOneValueAndKeepTheirNumbers)
{
    runCases (dataEntryCases());
}

// An LV2 wrapper hands the host's rows over inside its block call, on the thread that runs the
// block, in row order: data entry 6 and 38 before the numbers 98 and 99 the host set with them.
// In a new instance's first block, and in the first block on a thread the host has just moved its
// processing to, the plug-in has not yet seen that thread run a block; the data still leaves
// behind the numbers set with it, so each parameter the host selected gets its own value. A host's
// own thread (a VST3 host's, with no block behind it) keeps its road: the numbers select as they
// are set, and each data entry leaves at once with them.
TEST (SendModel, DataEntriesOfAFirstBlockLeaveWithTheNumbersSetWithThem)
{
    struct FirstBlock
    {
        const char* what;
        juce::AudioProcessor::WrapperType format;
        bool blockOnAnotherThreadBefore; // the host ran a block on another thread first
        bool inRowOrder;                 // 6, 38, 98, 99 (a wrapper's order); else 99, 98, 6, 38
        bool blockBehind;                // the thread runs a block right after setting the rows
    };
    const FirstBlock cases[] = {
        { "an LV2 instance's first block", juce::AudioProcessor::wrapperType_LV2, false, true, true },
        { "an LV2 block on a thread the host has just moved to", juce::AudioProcessor::wrapperType_LV2, true, true,
          true },
        { "a VST3 host's own thread, no block behind", juce::AudioProcessor::wrapperType_VST3, false, false, false },
    };
    const int channels[] = { 1, 6, 11 };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<Driver> driver;
        {
            const NextPluginFormat format (c.format);
            driver = std::make_unique<Driver> (1);
        }
        auto& d = *driver;
        auto* p = d.processor (0);
        juce::AudioBuffer<float> audio (2, 480);
        audio.clear();
        const auto block = [p, &audio]
        {
            juce::MidiBuffer none;
            p->processBlock (audio, none);
        };
        const auto setRow = [p] (int channel, int cc, int value)
        {
            const int row = Rows::controllerRow (channel, cc);
            p->getParameters()[row]->setValueNotifyingHost (p->hostParameters->normalised (row, value));
        };
        // The thread that ran the earlier block stays alive while the host moves on, so the next
        // one is another thread (an ended thread's id may be given to the next one).
        juce::WaitableEvent ran, moved;
        std::thread earlierThread (
            [&]
            {
                if (c.blockOnAnotherThreadBefore)
                    block();
                ran.signal();
                moved.wait (10000);
            });
        ran.wait (10000);
        std::thread hostThread (
            [&]
            {
                for (int channel : channels)
                {
                    const int order[] = { 6, 38, 98, 99 }, hostOrder[] = { 99, 98, 6, 38 };
                    for (int cc : c.inRowOrder ? order : hostOrder)
                        setRow (channel, cc,
                                cc == 99   ? 3 + channel
                                : cc == 98 ? 7 + channel
                                : cc == 6  ? 20 + channel
                                           : 40 + channel);
                }
                if (c.blockBehind)
                    block();
            });
        hostThread.join();
        moved.signal();
        earlierThread.join();
        d.run (Driver::of (Action::step, 0, 100.0));
        d.settle();

        const auto model = d.got();
        for (int channel : channels)
        {
            const auto& held = model.channel (channel);
            const auto parameter = "nrpn " + std::to_string (3 + channel) + "/" + std::to_string (7 + channel);
            const auto msb = held.find (parameter + " msb"), lsb = held.find (parameter + " lsb");
            EXPECT_TRUE (msb != held.end() && msb->second == std::to_string (20 + channel))
                << "channel " << channel + 1 << " " << parameter << " msb holds "
                << (msb == held.end() ? std::string ("nothing") : msb->second);
            EXPECT_TRUE (lsb != held.end() && lsb->second == std::to_string (40 + channel))
                << "channel " << channel + 1 << " " << parameter << " lsb holds "
                << (lsb == held.end() ? std::string ("nothing") : lsb->second);
            EXPECT_EQ (held.count ("unselected msb") + held.count ("unselected lsb"), 0u)
                << "channel " << channel + 1 << " got a data entry with no parameter selected";
        }
    }
}
