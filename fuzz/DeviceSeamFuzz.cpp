// libFuzzer target: bytes from the cable as a test host hands them to the plug-in through the
// hosted device seam (engine/DeviceSeam.h). The seam cuts them into whole messages for the
// engine's open input, which takes each as the MIDI input thread's delivery; what the engine
// sends back is served on a held clock that moves a millisecond per input.

#define VELTMORE_DEVICE_SEAM_EXPORTS 1 // the entry points, linked from the core
#include "engine/DeviceSeam.h"

#include "engine/MIDI_PORTS_Control.h"
#include "engine/MidiCntrState.h"
#include "support/EngineQueueHelpers.h"

#include <cstdint>
#include <cstdlib>

namespace
{
constexpr const char* portName = "SEAM FUZZ";
constexpr const char* portIdentifier = "seam-fuzz";
std::atomic<double> clockMs { 10000.0 };

void listPorts (void*, int, VeltmoreSeamAddPort add, void* sink)
{
    add (sink, portName, portIdentifier);
}

void send (void*, const char*, const uint8_t*, int, double) {}

double now (void*)
{
    return clockMs.load();
}

MidiCntrState& engine()
{
    // Kept for the whole process and never destroyed: JUCE's shutdown must not run among the
    // static destructors at exit, after its own singletons are gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* state = new MidiCntrState();
    juce::ignoreUnused (juce);
    return *state;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The engine reads and writes its data folder under HOME: a scratch folder whose ports file
    // names the seam's port for both directions.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("veltmore-fuzz-seam");
    const auto folder = home.getChildFile ("Tovira T4816");
    folder.createDirectory();
    const juce::String names = juce::String (portName) + "\x0f" + portName + "\x10NONE\x11";
    folder.getChildFile ("t4816ports.dat").replaceWithText (names, false, false, nullptr);
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    VeltmoreDeviceSeam table {};
    table.version = VELTMORE_DEVICE_SEAM_VERSION;
    table.listPorts = &listPorts;
    table.send = &send;
    table.now = &now;
    table.handOverLeadMs = MidiOutputHandle::systemLeadMs;
    if (veltmore_device_seam_attach (&table) != 1 || ! engine().ports->inputOpen.load())
    {
        std::fprintf (stderr, "the engine did not open the seam's input\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    auto& e = engine();
    veltmore_device_seam_deliver (portIdentifier, data, (int) size);
    clockMs = clockMs.load() + 1.0;
    veltmore_device_seam_serve();
    // The engine's queues are drained by the editor and the host, and its change messages
    // by the message loop; here nobody does, so the target does it now and then.
    static int runs = 0;
    if (++runs % 256 == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    clearEngineQueues (e);
    return 0;
}
