#pragma once

// What the send path's tables of cases share: a case (what the host did, on how many instances,
// and what must hold beyond the model's agreement), the shorthands their scripts are written
// in, and the run that compares what the instrument received with what the host said.

#include "support/SendPathDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace SendCases
{
using Rows = AutomationParamTable;
using Action = SendPathDriver::Action;
using Driver = SendPathDriver;

inline std::vector<std::uint8_t> b (std::initializer_list<int> list)
{
    std::vector<std::uint8_t> out;
    for (int v : list)
        out.push_back ((std::uint8_t) v);
    return out;
}

/** The host's system exclusive for another device (the non-commercial id 7D), size bytes with
    F0 and F7, its data a pattern of step. */
inline std::vector<std::uint8_t> foreignSysex (int size, int step)
{
    std::vector<std::uint8_t> sysex { 0xF0, 0x7D };
    for (int i = 2; i < size - 1; ++i)
        sysex.push_back ((std::uint8_t) ((i * step + size) & 0x7F));
    sysex.push_back (0xF7);
    return sysex;
}

/** A controller row of a channel counted from 1. */
inline Action controller (int channel, int cc, int value, int instance = 0)
{
    return Driver::setRow (Rows::controllerRow (channel - 1, cc), value, instance);
}

/** A mixer row of a channel counted from 1. */
inline Action mixer (int channel, int k, int value, int instance = 0)
{
    return Driver::setRow (Rows::mixerRow (channel - 1, k), value, instance);
}

/** Lines for a failure message: the first most of them (all when one seed is looked at). */
inline std::string listed (const std::vector<std::string>& lines, std::size_t most = 40)
{
    if (std::getenv ("SEND_MODEL_SEED") != nullptr)
        most = lines.size();
    std::ostringstream out;
    for (std::size_t i = 0; i < lines.size() && i < most; ++i)
        out << "  " << lines[i] << "\n";
    if (lines.size() > most)
        out << "  ... and " << lines.size() - most << " more\n";
    return out.str();
}

/** One of the cases a user met: what the host did, and what must hold afterwards beyond the
    model's agreement. */
struct Case
{
    const char* what;
    int instances;
    std::function<void (Driver&)> script;
    /** Extra checks after the run; returns what fails, empty when it holds. */
    std::function<std::string (Driver&)> holds = {};
    /** False where the host's meaning is the engine's own (sessions restored while it plays):
        only the extra checks apply. */
    bool compareWithTheModel = true;
};

/** Runs each case on fresh instances until everything sent has reached the instrument, then
    compares the instrument with what the host said and runs the case's own checks. */
inline void runCases (const std::vector<Case>& cases)
{
    // SEND_CASE=<part of a case's name> runs only the cases it names (to trace one of them).
    const char* only = std::getenv ("SEND_CASE");
    for (const auto& c : cases)
    {
        if (only != nullptr && std::string (c.what).find (only) == std::string::npos)
            continue;
        SCOPED_TRACE (c.what);
        Driver driver (c.instances);
        c.script (driver);
        driver.settle();
        const auto differences = c.compareWithTheModel ? driver.differences() : std::vector<std::string>();
        EXPECT_TRUE (differences.empty()) << c.what << ":\n"
                                          << listed (differences) << "after:\n"
                                          << listed (driver.trace(), 60);
        if (c.holds)
            if (const auto failure = c.holds (driver); ! failure.empty())
                ADD_FAILURE() << c.what << ": " << failure;
    }
}
} // namespace SendCases
