#pragma once

#include "bridge/EditorBridge.h"
#include "engine/MidiCntrState.h"

#include <utility>
#include <vector>

/** The plug-in's side as a page test sees it without a processor: rows the editor changes go
    into the engine's value column and are recorded, playing modes are recorded, and the
    state calls do nothing. */
struct RecordingHostSide final : HostSide
{
    explicit RecordingHostSide (MidiCntrState& e) : engine (e) {}

    void setParameterValue (int row, int value) override
    {
        engine.setParameterCurrentValue (row, value);
        rows.emplace_back (row, value);
    }
    void setPlayingMode (int mode) override { modes.push_back (mode); }
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override { currentProgram = index; }
    void getStateInformation (juce::MemoryBlock&) override {}
    void getCurrentProgramStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    void setCurrentProgramStateInformation (const void*, int) override {}

    MidiCntrState& engine;
    std::vector<std::pair<int, int>> rows;
    std::vector<int> modes;
    int currentProgram = 0;
};

/** The editor's door over an engine with no processor around it (page and widget tests). */
struct BridgeOverEngine
{
    explicit BridgeOverEngine (MidiCntrState& e) : host (e), bridge (e, host, settings) {}

    EditorSettings settings;
    RecordingHostSide host;
    EditorBridge bridge;
};
