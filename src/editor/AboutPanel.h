#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class EditorBridge;

/** The dark overlay over the whole editor with the about picture, the credit lines and the
    version. It asks to be closed (a change message) when clicked or when its interval runs
    out; the main component closes it. The interval counts from the moment the overlay is
    first on screen: a host may build an editor long before it shows it, or build one only to
    ask whether there is a view, and never show it. */
class AboutPanel : public juce::Component,
                   public juce::ChangeListener,
                   public juce::ChangeBroadcaster,
                   public juce::Timer
{
public:
    /** intervalMs <= 0: no automatic closing. */
    AboutPanel (EditorBridge& bridge, int intervalMs);
    ~AboutPanel() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    static constexpr const char* versionText = "1.0.2 - 0 3 8";

    /** Looks whether the overlay is on screen now; the first time it is, starts the interval
        and calls onFirstShown. Called by the owner after adding it, and by the overlay itself
        whenever it or an enclosing component is shown, hidden or put on the desktop. */
    void checkShowing();

    EditorBridge& bridge;
    juce::Label versionLabel;
    bool timerRunning = false;
    /** True once the overlay has been on screen. */
    bool seen = false;
    /** Called once, when the overlay is first on screen. */
    std::function<void()> onFirstShown;
    /** While the overlay holds the editor, the components outside it that a press may still
        reach (the window around the editor); none when empty. */
    std::function<bool (const juce::Component*)> reachableWhileModal;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    juce::Image picture;

private:
    /** Tells the overlay when it or a component enclosing it is shown, hidden or gets a window. */
    struct ShowingWatcher : juce::ComponentMovementWatcher
    {
        explicit ShowingWatcher (AboutPanel& o) : juce::ComponentMovementWatcher (&o), owner (o) {}
        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override { owner.checkShowing(); }
        void componentVisibilityChanged() override { owner.checkShowing(); }
        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;
        AboutPanel& owner;
    };

    int interval = 0;
    std::unique_ptr<ShowingWatcher> watcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
