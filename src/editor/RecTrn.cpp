#include "editor/RecTrn.h"

#include "engine/MidiCntrState.h"
#include "objects/transfer/ProgBar.h"

RecTrn::RecTrn (MidiCntrState& e, int dir) : engine (e), direction (dir)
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
    engine.transferActive = false;
}

void RecTrn::openTransferDialog (int objectType, int dir)
{
    if (dialog == nullptr)
    {
        dialog = std::make_unique<ProgBar> (engine, getWidth(), getHeight());
        addChildComponent (*dialog);
    }
    engine.transferActive = true;
    dialog->progressFill().setSize (1, dialog->progressFill().getHeight());
    dialog->setAlwaysOnTop (false);
    dialog->setAlwaysOnTop (true);
    dialog->cancelButton().addListener (this);
    dialog->setVisible (true);
    dialog->enterModalState (dialog->isShowing(), nullptr, false);
    dialog->prepareTransfer (objectType, dir, 0);
    closeButton().setVisible (false);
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
    engine.transferActive = false;
    closeButton().setVisible (true);
    closeDialog();
}

void RecTrn::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff191919));
}
