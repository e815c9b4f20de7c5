#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LibBut;

/** Told of every press of a library manager button. */
class LibButListener
{
public:
    virtual ~LibButListener() = default;
    virtual void libButClicked (LibBut* button, int id) = 0;
};

/** The library manager's push button: a picture body with a right cap and a caption. A press
    (mouse down) tells every listener, the last registered first. */
class LibBut : public juce::Component
{
public:
    LibBut (const juce::String& caption, int id);

    /** Adds a listener once. */
    void addListener (LibButListener* listener);
    void removeListener (LibButListener* listener);

    void setCaption (const juce::String& text);

    /** The button of a set with an id, or null. */
    static LibBut* withId (const juce::OwnedArray<LibBut>& buttons, int id);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    juce::String caption;
    const int buttonId;
    int captionFontHeight = 12;

private:
    juce::CriticalSection listenerLock;
    juce::Array<LibButListener*> listeners;
    juce::Image body, cap;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibBut)
};
