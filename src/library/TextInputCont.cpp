/*
 * Shows a prompt laid over a view: a title, then either a text editor or a detail text, and up to
 * three buttons. The static functions create the prompt on first use and reuse it afterwards, and
 * setup fills in the captions and the id for each showing. A button click is passed on to the
 * registered listeners as the prompt's id together with the button's id. Hiding keeps the object
 * and its listeners for the next showing.
 */
#include "library/TextInputCont.h"

TextInputCont::TextInputCont()
{
    titleLabel.setFont (juce::Font (27.0f, juce::Font::plain));
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    titleLabel.setEditable (false);
    addAndMakeVisible (titleLabel);

    detailLabel.setFont (juce::Font (16.0f, juce::Font::plain));
    detailLabel.setJustificationType (juce::Justification::centredTop);
    detailLabel.setColour (juce::Label::textColourId, juce::Colour (0xffdddddd));
    detailLabel.setEditable (false);
    // A minimum scale of 1.0 keeps long text from being squeezed horizontally to fit the label.
    detailLabel.setMinimumHorizontalScale (1.0f);
    addChildComponent (detailLabel);

    editor.setMultiLine (false);
    editor.setReturnKeyStartsNewLine (false);
    editor.setCaretVisible (true);
    editor.setReadOnly (false);
    addAndMakeVisible (editor);

    for (auto* button : { &okButton, &cancelButton, &noButton })
    {
        button->addListener (this);
        addChildComponent (button);
    }
    okButton.setVisible (true);
    setSize (600, 400);
}

TextInputCont::~TextInputCont()
{
    for (auto* button : { &okButton, &cancelButton, &noButton })
        button->removeListener (this);
}

// Clears and hides the detail text of the previous showing, so setDetail has to be called after
// this, not before.
void TextInputCont::setup (const juce::String& title, const juce::String& text, const juce::String& cancelCaption,
                           const juce::String& okCaption, const juce::String& noCaption, int id)
{
    titleLabel.setText (title, juce::dontSendNotification);
    detailLabel.setText ({}, juce::dontSendNotification);
    detailLabel.setVisible (false);
    editor.setText (text, false);
    const std::pair<LibBut*, juce::String> captions[] = { { &cancelButton, cancelCaption },
                                                          { &okButton, okCaption },
                                                          { &noButton, noCaption } };
    // An empty caption hides its button.
    for (const auto& [button, caption] : captions)
    {
        button->setCaption (caption);
        button->setVisible (caption.isNotEmpty());
    }
    promptId = id;
    // The button positions depend on whether noButton is visible, and setting unchanged bounds
    // would not lay them out again.
    resized();
}

void TextInputCont::setDetail (const juce::String& text)
{
    detailLabel.setText (text, juce::dontSendNotification);
    detailLabel.setVisible (text.isNotEmpty());
}

void TextInputCont::addListener (textmsgListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void TextInputCont::removeListener (textmsgListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

void TextInputCont::libButClicked (LibBut*, int id)
{
    // The listeners are called from a copy and outside the lock, so a callback may add or remove
    // listeners. The id is copied too: a listener that sets up the next prompt does not change
    // what the remaining ones receive.
    juce::Array<textmsgListener*> toCall;
    {
        const juce::ScopedLock sl (listenerLock);
        toCall = listeners;
    }
    const int prompt = promptId;
    for (int i = toCall.size(); --i >= 0;)
        toCall.getUnchecked (i)->textMessage (prompt, id);
}

void TextInputCont::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void TextInputCont::resized()
{
    const int w = getWidth();
    editor.setBounds ((w - 280) / 2, 64, 280, 24);
    titleLabel.setBounds (20, 24, w - 40, 30);
    // Overlaps the editor's area (58 to 110 against 64 to 88), so only one of the two should be
    // visible at a time.
    detailLabel.setBounds (20, 58, w - 40, 52);
    if (noButton.isVisible())
    {
        // Three buttons of 100 with two gaps of 20 take 340: at a width of 600 they start at 130,
        // 250 and 370.
        const int b = (w - 340) / 2;
        cancelButton.setBounds (b, 116, 100, 34);
        noButton.setBounds (b + 120, 116, 100, 34);
        okButton.setBounds (b + 240, 116, 100, 34);
    }
    else
    {
        // Two buttons take 220, starting at 190 and 310 for a width of 600. OK keeps the
        // right-hand place even when it is shown alone.
        const int b = (w - 220) / 2;
        cancelButton.setBounds (b, 116, 100, 34);
        okButton.setBounds (b + 120, 116, 100, 34);
    }
}

void TextInputCont::showOver (std::unique_ptr<TextInputCont>& prompt, juce::Component& view, textmsgListener& listener,
                              const juce::String& title, const juce::String& cancelCaption,
                              const juce::String& okCaption, const juce::String& noCaption, int id)
{
    // The view and the listener are attached only on creation, so one prompt pointer must stay
    // with the same pair.
    if (prompt == nullptr)
    {
        prompt = std::make_unique<TextInputCont>();
        view.addChildComponent (*prompt);
        prompt->addListener (&listener);
    }
    prompt->editor.setVisible (false);
    prompt->setBounds (view.getLocalBounds());
    prompt->setVisible (true);
    prompt->toFront (false);
    prompt->setup (title, {}, cancelCaption, okCaption, noCaption, id);
}

void TextInputCont::askNameOver (std::unique_ptr<TextInputCont>& prompt, juce::Component& view,
                                 textmsgListener& listener, const juce::String& title, const juce::String& text,
                                 const juce::String& cancelCaption, const juce::String& okCaption, int id)
{
    showOver (prompt, view, listener, title, cancelCaption, okCaption, {}, id);
    prompt->editor.setVisible (true);
    // showOver has just emptied the editor through setup, so the text goes in afterwards.
    prompt->editor.setText (text, false);
    // JUCE expects a component to be showing on screen when it takes the keyboard focus.
    if (prompt->isShowing())
        prompt->editor.grabKeyboardFocus();
}

void TextInputCont::hide (TextInputCont* prompt)
{
    if (prompt == nullptr)
        return;
    prompt->setVisible (false);
    prompt->setBounds (-100, -100, 50, 50);
}
