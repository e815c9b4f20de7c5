// (N)RPN rows a host sets from a thread of its own while the plug-in's sender thread is held (a
// drain of a long backlog holds it): RPN and NRPN selected in turn, 14-bit data, steps. Each data
// value leaves with the numbers the host had set when it set it, and each parameter ends on what
// the host gave it, however late the sender thread hands the rows over.

#include "support/SendCases.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace SendCases;

struct Step
{
    std::vector<std::pair<int, int>> rows; // controller, value
};

const std::vector<Step> switching {
    { { { 101, 0 }, { 100, 0 }, { 6, 2 } } },             // RPN 0/0 = 2
    { { { 99, 1 }, { 98, 2 }, { 6, 10 } } },              // NRPN 1/2 = 10
    { { { 101, 0 }, { 100, 1 }, { 6, 64 }, { 38, 5 } } }, // RPN 0/1 = 64/5
    { { { 99, 3 }, { 98, 4 }, { 6, 20 } } },              // NRPN 3/4 = 20
    { { { 100, 0 }, { 6, 3 } } },                         // RPN 0/0 = 3
    { { { 96, 1 } } },                                    // RPN 0/0 steps up: 4
    { { { 99, 5 }, { 98, 6 }, { 6, 30 }, { 38, 40 } } },  // NRPN 5/6 = 30/40
    { { { 97, 1 } } },                                    // NRPN 5/6 steps down: 29
    { { { 101, 0 }, { 100, 1 }, { 38, 7 } } },            // RPN 0/1 lsb = 7
    { { { 99, 1 }, { 98, 2 }, { 6, 11 }, { 38, 12 } } },  // NRPN 1/2 = 11/12
};

/** What each parameter holds at the end (RPN 0/1's high half is 64, or 30 when the lone 38 went
    with data entry 6 as the rows then held it). */
std::string endsOnTheHostsValues (Driver& d)
{
    d.settle();
    const auto model = d.got();
    const auto& held = model.channel (1);
    std::string wrong;
    const std::vector<std::pair<std::string, std::string>> end {
        { "rpn 0/0 msb", "4" },   { "nrpn 1/2 msb", "11" }, { "nrpn 1/2 lsb", "12" }, { "rpn 0/1 lsb", "7" },
        { "nrpn 3/4 msb", "20" }, { "nrpn 5/6 msb", "29" }, { "nrpn 5/6 lsb", "40" },
    };
    for (const auto& [parameter, value] : end)
        if (const auto found = held.find (parameter); found == held.end() || found->second != value)
            wrong += " " + parameter + " holds " + (found == held.end() ? std::string ("nothing") : found->second) +
                     ", the host left " + value + ";";
    if (const auto found = held.find ("rpn 0/1 msb");
        found == held.end() || (found->second != "64" && found->second != "30"))
        wrong += " rpn 0/1 msb holds " + (found == held.end() ? std::string ("nothing") : found->second) +
                 ", the host left 64 (30 with the lone 38);";
    return wrong;
}

void setRows (Driver& d, const Step& step)
{
    auto* p = d.processor (0);
    for (auto [cc, value] : step.rows)
    {
        const int row = Rows::controllerRow (1, cc);
        p->getParameters()[row]->setValue (p->hostParameters->normalised (row, value));
    }
}

std::vector<Case> hostThreadCases()
{
    return {
        { "the host's thread switches between RPN and NRPN with 14-bit data and steps while the sender thread is held",
          1,
          [] (Driver& d)
          {
              auto* p = d.processor (0);
              d.run (Driver::midi ({}));
              {
                  const juce::ScopedLock held (p->engine.sendOrderLock);
                  std::thread hostThread (
                      [&]
                      {
                          for (const auto& step : switching)
                              setRows (d, step);
                      });
                  hostThread.join();
              }
              d.run (Driver::of (Action::step, 0, 100.0));
          },
          endsOnTheHostsValues, false },
        { "the same from the host's thread, the sender thread free", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({}));
              for (const auto& step : switching)
              {
                  for (auto [cc, value] : step.rows)
                      d.run (Driver::setRow (Rows::controllerRow (1, cc), value, 0, true));
                  d.run (Driver::of (Action::step, 0, 20.0));
              }
          },
          endsOnTheHostsValues, false },
    };
}
} // namespace

TEST (SendAttack, HostThreadRowsSwitchingBetweenRpnAndNrpnKeepTheirValues)
{
    runCases (hostThreadCases());
}
