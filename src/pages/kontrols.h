#pragma once

#include "pages/PrescaledPicture.h"
#include "widgets/FeelAndLook.h"
#include "widgets/StsBut.h"
#include "widgets/StsCont.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class ChannelCntrClass;
class EditorBridge;
class StsLabel;
class WheelCnt;

/** The CONTROLS page: the instrument's front-panel controllers for one chosen channel (nine
    knobs, nine faders as organ drawbars and nine switches, each bound to one controller row)
    over 16 small strips that show every channel's drawbar values, pitch bend and
    modulation. A 4 x 4 grid of channel buttons, or a click on a strip, chooses the channel.
    Moving a control sends the controller through the bridge (instrument and host); the
    editor shell reports the controller rows and wheel movements that arrive from elsewhere.
    When the page is shorter than the panel and the four rows of strips, everything is drawn
    smaller so that all 16 strips stay in view. Message thread. */
class kontrols : public juce::Component,
                 public StsContListener,
                 public stsbutListener,
                 public juce::ChangeListener,
                 public juce::ChangeBroadcaster
{
public:
    static constexpr int numChannels = 16;
    static constexpr int panelWidth = 950, panelHeight = 420;
    /** Panel y of the page plus the bottom of the last row of strips. */
    static constexpr int contentHeight = 814;

    /** bridge: the instrument the page plays, or nullptr for a page on its own (it then shows
        and sends nothing). */
    explicit kontrols (EditorBridge* bridge);
    ~kontrols() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    /** Places the page, the panel (centred) and every child. */
    void layoutControls (int x, int y, int width, int height);
    /** Binds the 27 controls to channel c's rows, shows their stored values and lights the
        channel's button; the hidden wheels take the channel's strip positions. */
    void selectChannel (int channel);
    /** Shows a controller row's value where the page shows it: on the controls when it is a
        row of the selected channel, on its channel's strip when it is a drawbar row. */
    void showControllerValue (int row, int value);
    /** Shows the stored values of all 16 x 27 rows. */
    void refreshAllChannels();
    /** The 950 x 420 panel picture: background, header, labels and brackets. */
    juce::Image buildPanelLabels() const;

    void stsContChanged (StsCont* control, juce::uint64 word) override;
    void stsbutClicked (StsBut* button, int buttonId) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The control of list entry e: 0..8 faders, 9..17 knobs, 18..26 switches. */
    StsCont* controlForEntry (int entry) const;
    /** The scale everything is drawn at to fit the page's height (1 when it fits). */
    float fitScale() const noexcept { return fit; }
    /** The panel picture the page draws (built at construction). */
    const juce::Image& panelPicture() const noexcept { return panelImage; }
    /** The panel picture as it is drawn: resampled once per device size. */
    PrescaledPicture& panelDrawing() noexcept { return panelDrawn; }
    /** The component that holds the panel and every control, strip and button. */
    juce::Component& content() const noexcept;

    EditorBridge* const bridge;
    SharedSkin skin;
    WheelCnt* modWheel = nullptr;
    WheelCnt* pitchWheel = nullptr;
    StsLabel* valueLabel = nullptr;
    int selectedChannel = 0;
    float scale = 1.0f;
    int panelX = 0, panelY = 20;
    int layoutWidth = 0, layoutHeight = 0;
    std::array<ChannelCntrClass*, numChannels> strips {};
    std::array<StsBut*, numChannels> channelButtons {};
    std::array<StsCont*, 9> faders {}, switches {}, knobs {};
    juce::Rectangle<int> savedBounds;

private:
    class Holder;
    std::unique_ptr<Holder> holder;
    juce::OwnedArray<juce::Component> owned;
    /** Built once: its size never changes. */
    juce::Image panelImage;
    PrescaledPicture panelDrawn;
    void paintPanel (juce::Graphics&);
    float fit = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (kontrols)
};
