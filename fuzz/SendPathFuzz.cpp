// libFuzzer target: the send path driven by the fuzzer's bytes. Each input is a sequence of the
// host's actions (rows of every kind, MIDI blocks, arrangements, a session, a port switch, a
// removal, floods and stalls) run on the real plug-in and the simulated instrument, as the
// seeded search of the unit tests runs them; any way the instrument ends other than the host
// said (its held values, what a note met, a note left sounding) ends the run.
//
// The first byte picks one or two instances on the port; the rest are the sequence's choices.
// VELTMORE_SEND_FUZZ_CRASHES_ONLY=1 reports differences without ending the run, so the
// sanitizers alone decide (for hunting memory and thread faults while differences are known).

#include "support/SendPathDriver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void startJuce()
{
    // Kept for the whole process and never destroyed: JUCE's shutdown must not run among the
    // static destructors at exit, after its own singletons are gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    startJuce();
    const int instances = 1 + data[0] % 2;
    ByteChoices choices (data + 1, size - 1);
    const auto actions = SendPathDriver::randomActions (choices, 200, instances);
    std::vector<std::string> differences;
    std::vector<std::string> trace;
    {
        SendPathDriver driver (instances);
        driver.runAll (actions);
        driver.settle();
        differences = driver.differences();
        trace = driver.trace();
    }
    static const bool crashesOnly = std::getenv ("VELTMORE_SEND_FUZZ_CRASHES_ONLY") != nullptr;
    if (differences.empty() || crashesOnly)
        return 0;
    std::fprintf (stderr, "%d instance(s), %zu actions:\n", instances, actions.size());
    for (auto& line : trace)
        std::fprintf (stderr, "  %s\n", line.c_str());
    std::fprintf (stderr, "the instrument differs from what the host said:\n");
    for (auto& line : differences)
        std::fprintf (stderr, "  %s\n", line.c_str());
    __builtin_trap();
}
