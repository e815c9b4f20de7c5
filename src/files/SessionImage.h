#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** What a host session holds beyond the arrangement bank: the current arrangement's index,
    its record as captured from the current values, and the value of every parameter row, so
    that a session reopens with the settings the user had, also those never stored into an
    arrangement.

    The host's state image is the bank image (19,227 bytes, unchanged, so older sessions and
    the bank file load as before) followed by this block:

      0   18   "T4816PluginSession"
      18   4   format version, big-endian (1)
      22   4   current arrangement index, big-endian
      26 300   the current arrangement record
      326  4   number of rows n, big-endian
      330 4n   the value of row 0..n-1, big-endian two's complement
      330+4n 4   "Pair"
      334+4n 16  the (N)RPN pair each channel's rows selected last: 0 none yet, 1 the NRPN,
                 2 the RPN (the rows hold both pairs' numbers)

    A block that is cut short, carries another tag or version, or more rows than the table
    has, is ignored as a whole: the bank in front of it still loads. The pairs came later and
    are read only when they are there whole: a session without them (or with them malformed)
    restores its rows, each channel selecting in row order as before, and an older plug-in
    reads the rows and leaves what follows them alone. */
struct SessionImage
{
    static constexpr int tagSize = 18;
    static constexpr int headerSize = tagSize + 4 + 4 + 300 + 4;
    static constexpr int formatVersion = 1;

    int arrangement = 0;
    juce::MemoryBlock record;
    std::vector<int> values;
    /** The pair each channel's (N)RPN rows selected last (1 NRPN, 2 RPN, 0 none yet); empty when
        the session does not say. */
    std::vector<int> pairsSelected;

    /** Appends the block. */
    void appendTo (juce::MemoryBlock& dest) const;

    /** Reads a block from data; false (and this left alone) when it is not a whole block of
        this format with at most maxRows rows. */
    bool readFrom (const void* data, size_t size, int maxRows);
};
