#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Words and listener interfaces shared by the engine, the processor and the editor.

/** The controllers each channel's program assigns, by sub system (blocks 0-3): counts holds
    one entry count per channel (16 bytes), tables 128 controller numbers per channel
    (16 x 128 bytes) in the program's order. The engine writes them when a program's structure
    is read; readers get copies. */
struct StructureTables
{
    juce::MemoryBlock counts[4];
    juce::MemoryBlock tables[4];
};

/** Codes of an EngineEvent word beside plain MIDI status bytes. */
namespace EngineEventCode
{
enum Code : int
{
    InstrumentOnline = 3,
    InstrumentOffline = 4,
    ArrangementSent = 11,
    /** The system's MIDI devices changed without the instrument's ports coming or going. */
    DevicesChanged = 12
};
} // namespace EngineEventCode

/** Fields of the settings list: field n is entry n of MidiCntrState::settings, kept as text
    and read as the number its leading digits give. Fields 1 to 5, 9 and the others not named
    here are stored and written back but read by nothing. */
namespace SettingsField
{
enum Code : int
{
    Version = 0,
    EditorWidth = 6,
    EditorHeight = 7,
    ThruHostToMidiOut = 8,
    LatencyBlockMarker = 10, // "333" once the latency block 11..18 has been written
    FirstUserLatency = 11,   // 11..16: the user's latency in ms for sample-rate code 0..5
    LastUserLatency = 16,
    LatencyMode = 17,        // 0..99 the user's latencies by rate, 400 field 18, 401..403 a built-in table
    UserLatencyAnyRate = 18, // the user's latency for latency mode 400, whatever the rate
    MidiChannel = 42,
    ClockEnabled = 43,
    ThruMidiInToHost = 46,
    ProgramChangeAutomation = 47
};
} // namespace SettingsField

/** A 32-bit engine-to-editor event: code bits 24-31, channel bits 16-23, data below. */
namespace EngineEvent
{
inline int32_t make (int code, int channel, int data) noexcept
{
    return (int32_t) (((uint32_t) (code & 0xff) << 24) | ((uint32_t) (channel & 0xff) << 16) |
                      ((uint32_t) data & 0xffffu));
}
inline int code (int32_t word) noexcept
{
    return (int) (((uint32_t) word >> 24) & 0xff);
}
inline int channel (int32_t word) noexcept
{
    return (int) (((uint32_t) word >> 16) & 0xff);
}
inline int data (int32_t word) noexcept
{
    return (int) ((uint32_t) word & 0xffffu);
}
} // namespace EngineEvent

/** Kinds of a UiEventWord. Owners document the further kinds they handle. */
namespace UiEventKind
{
enum Code : int
{
    ValueChanged = 1,
    PointerEntered = 2,
    PointerLeft = 3,
    ValueMenuRequested = 4,
    SwitchToggled = 6,
    ValueCommitted = 7,
    ChannelPageRequested = 12,
    SelectorClosed = 13,
    ValueApplied = 14,
    /** The channel program page asks for the virtual parameter table of its channel. */
    ParameterTableRequested = 16,
    /** A value control's value changed: index, subKind (row) and channel of the control. */
    ControlValueChanged = 17,
    /** The mouse was released on a wide value field (the zone program box). */
    ControlReleased = 18,
    /** A value word that the parameter table popup passes on from its value field. */
    ParameterTableForwarded = 19,
    /** Open the write dialog to write a name (subKind = object kind, value = object number). */
    WriteNameRequested = 20,
    /** Open the write dialog to send a program's edits. */
    WriteEditsRequested = 21,
    WriteObjectRequested = 26,
    /** An object-list press with the pop-up modifiers (right button or ctrl) on column 2. */
    PopupPressOnColumn2 = 88,
    /** Any other object-list press with the pop-up modifiers. */
    PopupPress = 91
};
} // namespace UiEventKind

/** The 64-bit word that widgets, pages, the main component and the engine pass around:
    kind bits 48-63, index bits 32-47, subKind bits 20-31, channel bits 16-19, value bits 0-15 (signed). */
namespace UiEventWord
{
inline uint64_t make (int kind, int index, int subKind, int channel, int value) noexcept
{
    return ((uint64_t) (kind & 0xffff) << 48) | ((uint64_t) (index & 0xffff) << 32) |
           ((uint64_t) (subKind & 0xfff) << 20) | ((uint64_t) (channel & 0xf) << 16) | (uint64_t) (value & 0xffff);
}
inline int kind (uint64_t w) noexcept
{
    return (int) ((w >> 48) & 0xffff);
}
inline int index (uint64_t w) noexcept
{
    return (int) ((w >> 32) & 0xffff);
}
inline int subKind (uint64_t w) noexcept
{
    return (int) ((w >> 20) & 0xfff);
}
inline int channel (uint64_t w) noexcept
{
    return (int) ((w >> 16) & 0xf);
}
inline int value (uint64_t w) noexcept
{
    return (int) (int16_t) (w & 0xffff);
}
} // namespace UiEventWord

/** Editors that want to hear about engine events.

    engineStateChanged is called under the engine lock, on whichever thread posted the event:
    the MIDI input thread, the output sender thread, host threads or the message thread. A
    listener may only schedule work (triggerAsyncUpdate) and return: it must not take another
    lock, send MIDI, touch a component or call back into the engine. The work it schedules
    takes the queues on the message thread with takeEditorQueues. */
class stateListener
{
public:
    virtual ~stateListener() = default;
    virtual void engineStateChanged() = 0;
};

/** Registered with the engine by the processor; the engine keeps the list (under its lock)
    but calls nobody. */
class stateCable
{
public:
    /** The one kind a cable acts on: report value of parameter row index to the host. */
    enum Kind : int
    {
        ReportToHost = 96
    };

    virtual ~stateCable() = default;
    virtual void stateCableEvent (int kind, int index, int value) = 0;
};

/** Asked by the MIDI setup window to open a port. */
class MIDI_OUTListener
{
public:
    virtual ~MIDI_OUTListener() = default;
    virtual void openMidiPort (bool isInput, int deviceIndex) = 0;
    virtual void portIdle() {}
};

/** The host sample rate as an index of the latency tables: 48000 gives 1, 88200 2,
    96000 3, 176400 4, 192000 5, any other rate 0. */
inline int sampleRateCodeFor (double sampleRate) noexcept
{
    switch ((int64_t) sampleRate)
    {
    case 48000:
        return 1;
    case 88200:
        return 2;
    case 96000:
        return 3;
    case 176400:
        return 4;
    case 192000:
        return 5;
    default:
        return 0;
    }
}
