#pragma once

#include <juce_events/juce_events.h>

/** The receive side of the object transfer: a one-message mailbox. The MIDI input thread puts
    the latest maker message into lastMessage (under the engine lock) and triggers the change
    message; the transfer engine takes it on the message thread. */
class FIFO_Class : public juce::ChangeBroadcaster
{
public:
    FIFO_Class() = default;

    /** The last maker message handed to the transfer, without its leading F0, F7 last. */
    juce::MemoryBlock lastMessage;
    /** 2012 while a message waits for the transfer engine; 13 when a transfer has ended. */
    int transferEventCode = 0;
    bool transferActive = false;
    int firstId = 0;
    int lastId = 0;
    int currentId = 0;
    /** The ObjectType code of the object being transferred. */
    int currentType = 0;
    int chunkOffset = 0;
    /** 786 range transfer, 787 single-object transfer. */
    int transferMode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FIFO_Class)
};
