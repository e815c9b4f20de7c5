#include "editor/ToviraAudioProcessorEditor.h"

#include "engine/ToviraAudioProcessor.h"
#include "widgets/FeelAndLook.h"

void editorSizeLimits (juce::ComponentBoundsConstrainer& constrainer)
{
    constrainer.setMinimumWidth (452);
    constrainer.setMaximumWidth (1233);
    constrainer.setMinimumHeight (150);
    constrainer.setMaximumHeight (1092);
}

ToviraAudioProcessorEditor::ToviraAudioProcessorEditor (ToviraAudioProcessor& p)
    : juce::AudioProcessorEditor (p), owner (p)
{
    setLookAndFeel (skin);

    mainComp = std::make_unique<MainComp> (owner.editorBridge);
    owner.editorBridge.setListener (mainComp.get());
    // The first poll's "OFF-LINE" was queued before the main component listened: show it now
    // (or as soon as the message thread runs, for hosts that build editors elsewhere).
    if (juce::MessageManager::existsAndIsCurrentThread())
        owner.editorBridge.deliverNews();
    else
        owner.editorBridge.deliverNewsSoon();
    mainComp->setVisible (true);
    addAndMakeVisible (*mainComp);
    mainComp->setBounds (0, 0, 10, 10);
    mainComp->addChangeListener (this);

    corner = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    addAndMakeVisible (*corner);
    editorSizeLimits (constrainer);
    setConstrainer (&constrainer);
    setResizable (true, false);
    setSize (owner.editorSettings.width, owner.editorSettings.height);

    owner.addChangeListener (this);
    // The host now runs the plug-in's messages on its own thread (or does once the editor is
    // in its window): the renames that waited for it are told.
    owner.editorOpened (true);
}

ToviraAudioProcessorEditor::~ToviraAudioProcessorEditor()
{
    owner.editorOpened (false);
    owner.removeChangeListener (this);
    mainComp->removeChangeListener (this);
    mainComp.reset();
    setLookAndFeel (nullptr);
}

bool ToviraAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // From inside the main component they came through it already.
    return mainComp != nullptr && ! mainComp->hasKeyboardFocus (true) && mainComp->keyPressed (key);
}

bool ToviraAudioProcessorEditor::keyStateChanged (bool isKeyDown)
{
    return mainComp != nullptr && ! mainComp->hasKeyboardFocus (true) && mainComp->keyStateChanged (isKeyDown);
}

void ToviraAudioProcessorEditor::resized()
{
    if (mainComp != nullptr)
        mainComp->setBounds (0, 0, getWidth(), getHeight());
    if (corner != nullptr)
        corner->setBounds (getWidth() - 16, getHeight() - 16, 16, 16);
    owner.editorSettings.width = getWidth();
    owner.editorSettings.height = getHeight();
}
