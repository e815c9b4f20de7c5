#pragma once

#include "widgets/StsBut.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The dark panel that holds the write dialog's rename box: a text editor and the OK and
    Cancel buttons, which the dialog creates, places and hands to the panel. */
class RenameCnt : public juce::Component
{
public:
    RenameCnt() = default;
    ~RenameCnt() override { deleteAllChildren(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff221414)); }
    void resized() override {}

    StsBut* okButton = nullptr;
    StsBut* cancelButton = nullptr;
    juce::TextEditor* editor = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenameCnt)
};
