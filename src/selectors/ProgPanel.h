#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EditorBridge;
class StsBut;
class StsGrid;

/** The program chooser that covers the channel program page: the list of the program store,
    the bank buttons ("FACTORY", "USER", "ALL"), a button per program category, a keypad with
    two step buttons and "CLOSE". It only builds, places and paints these; its owner, the
    program page, listens to every button and to the list and acts on them. Message thread. */
class ProgPanel : public juce::Component
{
public:
    explicit ProgPanel (EditorBridge& bridge);
    ~ProgPanel() override;

    /** Shows the chooser over its owner (0, 0, width, height) for a channel, every button at
        its home position. */
    void openPanel (int channel, int width, int height);

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

    /** A line under the keypad telling why a typed number was refused; empty hides it. */
    void showMessage (const juce::String& text);
    /** Where that line is drawn: under the keypad, as wide as it. */
    juce::Rectangle<int> messageArea() const;

    /** The button of a category code 0..14, or nullptr. */
    StsBut* categoryButton (int code) const;

    EditorBridge& bridge;
    bool shown = false;
    juce::OwnedArray<StsBut> bankButtons;
    juce::OwnedArray<StsBut> categoryButtons;
    juce::OwnedArray<StsBut> keypadButtons;
    std::unique_ptr<StsGrid> list;
    int litBank = 0;
    int litCategory = 0;
    std::unique_ptr<StsBut> closeButton;
    /** The smallest size that holds every button and the list at their home places (CLOSE
        ends at 898 x 554, the keypad at 935 across); where the owner has less room the
        chooser is drawn smaller (see DialogFit). */
    static constexpr int leastWidth = 945, leastHeight = 564;

    /** The program page code: the owner filters categories with GridCategory for it. */
    int kind = 11;
    int channel = 0;
    int filterMode = 0, filterArg = 0;
    juce::Rectangle<int> listLayout;
    juce::String message;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgPanel)
};
