// The library manager window: built by the library code, opened from the top bar's library
// button, deleted when its content reports DONE or its close button.
#include "editor/MainComp.h"

#include "library/Lib_Manager_Comp.h"

void MainComp::showLibraryWindow()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (auto* window = libraryWindow.get())
    {
        window->raise();
        return;
    }
    libraryWindow.create (bridge, this);
}

bool MainComp::libraryChangeMessage (juce::ChangeBroadcaster* source)
{
    auto* window = libraryWindow.get();
    if (window == nullptr || source != window->content)
        return false;
    if (window->content->lastCommand != Lib_Manager_Comp::closeCommand)
        return true;

    // The message comes from inside the window's content: the window is given up now and
    // deleted once this message has been delivered.
    window->setVisible (false);
    std::shared_ptr<juce::Component> closing (libraryWindow.release());
    juce::MessageManager::callAsync ([closing]() mutable { closing.reset(); });
    return true;
}
