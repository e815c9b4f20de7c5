#include "editor/RecTrn.h"

#include "bridge/EditorBridge.h"
#include "widgets/ProgBar.h"

RecTrn::RecTrn (EditorBridge& b, int dir) : bridge (b), direction (dir)
{
    struct Item
    {
        const char* text;
        int id;
    };
    // A kind button's id is the object type it receives.
    const Item items[] = { { "CLOSE", closeId }, { "Programs", 138 }, { "Multi", 155 }, { "FX Chains", 156 } };
    for (const auto& item : items)
    {
        auto* button = buttons.add (new StsBut (item.text, item.id, false, 20, 12.0f));
        addAndMakeVisible (button);
        button->addListener (this);
    }
    for (int i = 1; i <= 3; ++i)
        buttons[i]->setButtonBounds (100, 40 * i - 10, 140, 20);
    closeButton().setButtonBounds (400, 110, 100, 20);

    accountLabel.setFont (juce::Font ("Arial", 15.0f, juce::Font::plain));
    accountLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    accountLabel.setJustificationType (juce::Justification::topLeft);
    addChildComponent (accountLabel);
}

void RecTrn::resized()
{
    accountLabel.setBounds (100, 150, juce::jmax (0, juce::jmin (600, getWidth() - 110)), 120);
    if (dialog != nullptr)
        dialog->setBounds (getLocalBounds());
}

RecTrn::~RecTrn()
{
    stopTimer();
    if (dialog != nullptr)
    {
        dialog->exitModalState (0);
        dialog.reset();
    }
    // However the panel goes (CLOSE, the editor closing in the middle of a dialog), the
    // instrument's edit data must reach the engine again.
    bridge.endReceive();
}

void RecTrn::openTransferDialog (int objectType, int dir)
{
    if (dialog == nullptr)
    {
        dialog = std::make_unique<ProgBar> (bridge, getWidth(), getHeight());
        addChildComponent (*dialog);
    }
    bridge.startReceive();
    dialog->progressFill().setSize (1, dialog->progressFill().getHeight());
    dialog->setAlwaysOnTop (false);
    dialog->setAlwaysOnTop (true);
    dialog->cancelButton().addListener (this);
    dialog->reachableWhileModal = reachableWhileOpen;
    // Escape in a range field leaves the panel as it does elsewhere in it.
    for (auto* field : { &dialog->fromField(), &dialog->toField() })
        field->onEscapeKey = [this] { keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); };
    dialog->setVisible (true);
    // The dialog may still be showing the last range's account when another kind is chosen.
    if (! dialog->isCurrentlyModal (false))
        dialog->enterModalState (dialog->isShowing(), nullptr, false);
    dialog->prepareTransfer (objectType, dir, 0);
    if (rememberedRanges != nullptr)
    {
        // The range typed last time for this kind comes back.
        if (const auto it = rememberedRanges->find (objectType); it != rememberedRanges->end())
        {
            dialog->fromField().setText (juce::String (it->second.getStart()), false);
            dialog->toField().setText (juce::String (it->second.getEnd()), false);
        }
        dialog->onRangeAccepted = [ranges = rememberedRanges, objectType] (juce::Range<int> range)
        { (*ranges)[objectType] = range; };
    }
    closeButton().setVisible (false);
    accountLabel.setVisible (false);
}

void RecTrn::stsbutClicked (StsBut* button, int)
{
    if (button == &closeButton())
    {
        resultCode = closeId;
        sendChangeMessage();
        return;
    }
    for (int i = 1; i < buttons.size(); ++i)
    {
        if (button == buttons[i])
        {
            openTransferDialog (button->buttonId, direction);
            return;
        }
    }
    // The dialog's CANCEL, clicked or called at a range's end: close the dialog shortly after.
    if (dialog != nullptr && button == &dialog->cancelButton())
        startTimer (closeDelayMs);
}

bool RecTrn::transferRunning() const
{
    // START hides itself when the range begins; the mailbox is busy until the range ends.
    return dialog != nullptr && ! dialog->startButton().isVisible() && bridge.transfer().isActive();
}

void RecTrn::askToCancelFirst()
{
    if (dialog == nullptr)
        return;
    // Under the progress bar: the status line above it follows every reply.
    dialog->detailLabel().setText (cancelFirstText, juce::dontSendNotification);
}

bool RecTrn::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (transferRunning())
        askToCancelFirst();
    else if (resultCode != closeId)
    {
        resultCode = closeId;
        sendChangeMessage();
    }
    return true;
}

void RecTrn::closeDialog()
{
    if (dialog == nullptr)
        return;
    dialog->exitModalState (0);
    dialog.reset();
}

void RecTrn::timerCallback()
{
    stopTimer();
    bridge.endReceive();
    closeButton().setVisible (true);
    // What the range brought stays readable on the panel after its dialog has gone.
    if (dialog != nullptr && dialog->account.isNotEmpty())
    {
        accountLabel.setText (ProgBar::objectTypeName (dialog->transferType) + " " + dialog->account,
                              juce::dontSendNotification);
        accountLabel.setVisible (true);
    }
    closeDialog();
}

void RecTrn::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff191919));
}
