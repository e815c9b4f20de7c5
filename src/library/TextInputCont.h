#pragma once

#include "library/LibBut.h"

/** Told of the answer to a prompt: the prompt's id and the id of the button pressed. */
class textmsgListener
{
public:
    virtual ~textmsgListener() = default;
    virtual void textMessage (int promptId, int answerId) = 0;
};

/** The library manager's prompt overlay: a title, an optional text field and up to three
    buttons (cancel 1202, OK or YES 1201, NO 1200). A press tells the listeners the prompt id
    and the button; the owner hides the overlay. */
class TextInputCont : public juce::Component, public LibButListener, public juce::ChangeBroadcaster
{
public:
    static constexpr int noAnswer = 1200;
    static constexpr int okAnswer = 1201;
    static constexpr int cancelAnswer = 1202;

    TextInputCont();
    ~TextInputCont() override;

    /** Sets the title, the text, the captions (a button with an empty caption is hidden) and
        the prompt id, and lays the overlay out again. */
    void setup (const juce::String& title, const juce::String& text, const juce::String& cancelCaption,
                const juce::String& okCaption, const juce::String& noCaption, int id);

    /** A second, smaller line under the title that says more (why a file could not be read or
        written); shown where the text field would be, so only in a question. setup clears it. */
    void setDetail (const juce::String& text);

    /** Shows a view's prompt over the whole view, making it on first use with listener told of
        the answers: a question without the text field. */
    static void showOver (std::unique_ptr<TextInputCont>& prompt, juce::Component& view, textmsgListener& listener,
                          const juce::String& title, const juce::String& cancelCaption, const juce::String& okCaption,
                          const juce::String& noCaption, int id);
    /** The same with the text field, holding text and given the keyboard. */
    static void askNameOver (std::unique_ptr<TextInputCont>& prompt, juce::Component& view, textmsgListener& listener,
                             const juce::String& title, const juce::String& text, const juce::String& cancelCaption,
                             const juce::String& okCaption, int id);
    /** Hides a view's prompt (kept for the next question). */
    static void hide (TextInputCont* prompt);

    void addListener (textmsgListener* listener);
    void removeListener (textmsgListener* listener);

    void libButClicked (LibBut* button, int id) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label titleLabel;
    juce::Label detailLabel;
    juce::TextEditor editor;
    LibBut okButton { "OK", okAnswer };
    LibBut cancelButton { "Cancel", cancelAnswer };
    LibBut noButton { "NO", noAnswer };
    int promptId = 0;
    juce::Colour background { 0xff191919 };

private:
    juce::CriticalSection listenerLock;
    juce::Array<textmsgListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextInputCont)
};
