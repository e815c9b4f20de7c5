#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <iterator>
#include <vector>

/** The controller changes of one parameter edit as the instrument receives them: the seven
    address and value parts go out on controllers 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x76 and
    0x77 of status, one three-byte message each, in that order. */
inline std::vector<std::vector<juce::uint8>> controllerSequence (int status, std::initializer_list<int> addressAndValue)
{
    static const int controllers[] = { 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x76, 0x77 };
    std::vector<std::vector<juce::uint8>> out;
    size_t i = 0;
    for (int v : addressAndValue)
    {
        jassert (i < std::size (controllers)); // an edit has seven parts
        if (i == std::size (controllers))
            break;
        out.push_back ({ (juce::uint8) status, (juce::uint8) controllers[i++], (juce::uint8) v });
    }
    return out;
}
