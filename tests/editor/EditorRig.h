#pragma once

#include "editor/MainComp.h"
#include "editor/ToviraAudioProcessorEditor.h"
#include "support/HeadlessProcessor.h"
#include "support/MouseEvents.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

#include <vector>

/** A connected plug-in (simulated T4816 on virtual ports) and its editor, opened and closed
    as a host does. */
struct EditorRig : ::testing::Test
{
    EditorRig() = default;
    /** connect false: a first start, no port-name file, both ports NONE. */
    explicit EditorRig (bool connect) : rig (connect) {}

    HeadlessProcessor rig;
    std::unique_ptr<ToviraAudioProcessorEditor> editor;

    MidiCntrState& engine() { return rig.engine(); }

    MainComp& open()
    {
        editor.reset (dynamic_cast<ToviraAudioProcessorEditor*> (rig.processor->createEditor()));
        return editor->getMainComp();
    }

    void close()
    {
        if (editor == nullptr)
            return;
        rig.processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    void TearDown() override
    {
        close();
        pump (5);
    }

    MainComp& main() { return editor->getMainComp(); }

    /** Delivers the messages queued so far (and those they post), then runs the loop ms more. */
    static void pump (int ms = 20)
    {
        PumpUntil::messagesDelivered();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    /** The channel messages the instrument received (system-exclusive left out), cleared. */
    std::vector<std::vector<int>> takeChannelMessages()
    {
        std::vector<std::vector<int>> out;
        for (const auto& bytes : rig.instrument.receivedBytes())
            if (! bytes.empty() && bytes[0] != 0xF0)
                out.push_back (std::vector<int> (bytes.begin(), bytes.end()));
        rig.instrument.clearReceived();
        return out;
    }
};

using Msg = std::vector<int>;
