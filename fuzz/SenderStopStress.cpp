// Destroys the MIDI-out sender many times while its word ring is full of "All Notes Off" and
// the instrument floods the input. Built with the address sanitizer: a sender thread that
// outlives its owner's destructor touches freed rings and ends the run with a report.

#include "support/SenderFlood.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi (argv[1]) : 50;
    TempHome runHome;
    juce::ScopedJuceInitialiser_GUI juce;
    int failures = 0;
    {
        HeadlessEngine link;
        for (int round = 0; round < rounds; ++round)
            if (senderflood::destroySenderUnderFlood (link) != 0)
            {
                std::printf ("round %d: the sender's thread was still posting after its destructor\n", round);
                ++failures;
            }
    }
    juce::DeletedAtShutdown::deleteAll();
    std::printf ("%d passed, %d failed\n", rounds - failures, failures);
    return failures == 0 ? 0 : 1;
}
