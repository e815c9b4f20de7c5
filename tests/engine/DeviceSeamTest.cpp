// The hosted device seam: the plain-C table a test host attaches in place of MIDI hardware,
// here with its entry points linked in rather than found in a loaded bundle. The same
// SeamInstrument serves the console host (tests/host).

#define VELTMORE_DEVICE_SEAM_EXPORTS 1 // the entry points' declarations, linked from the core
#include "engine/DeviceSeam.h"

#include "MidiLinkFixture.h"
#include "support/SeamInstrument.h"

#include <algorithm>

namespace
{
SeamInstrument::EntryPoints linkedEntryPoints()
{
    SeamInstrument::EntryPoints entry;
    entry.attach = &veltmore_device_seam_attach;
    entry.deliver = &veltmore_device_seam_deliver;
    entry.serve = &veltmore_device_seam_serve;
    entry.detach = &veltmore_device_seam_detach;
    return entry;
}

/** Every whole message an input hands on. */
struct Recorder final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        got.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
    }
    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override { ++partials; }
    std::vector<Bytes> got;
    int partials = 0;
};

/** HOME of its own, the seam attached with the instrument's ports named in the ports file. */
struct SeamRig
{
    explicit SeamRig (double handOverLeadMs = MidiOutputHandle::systemLeadMs)
    {
        writePortNames (SimulatedT4816::portName, SimulatedT4816::portName);
        attached = far.attach (linkedEntryPoints(), handOverLeadMs);
    }
    ~SeamRig() { EXPECT_TRUE (far.detach()); }

    TempHome home;
    SeamInstrument far;
    bool attached = false;
};
} // namespace

TEST (DeviceSeam, EveryWholeMessageInTheDeliveredBytesReachesTheOpenInputsAndNothingElse)
{
    SeamRig rig;
    ASSERT_TRUE (rig.attached);
    Recorder first, second;
    auto& layer = MidiDeviceLayer::current();
    auto a = layer.openSharedInput (SimulatedT4816::portIdentifier, first);
    auto b = layer.openSharedInput (SimulatedT4816::portIdentifier, second);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    struct Case
    {
        const char* what;
        Bytes bytes;
        std::vector<Bytes> expected;
    };
    const Case cases[] = {
        { "nothing", {}, {} },
        { "three messages of one, two and three bytes",
          bytesOf ({ 0xF8, 0xC3, 0x05, 0x90, 0x3C, 0x40 }),
          { bytesOf ({ 0xF8 }), bytesOf ({ 0xC3, 0x05 }), bytesOf ({ 0x90, 0x3C, 0x40 }) } },
        { "a system-exclusive message whole",
          bytesOf ({ 0xF0, 0x7E, 0x00, 0x06, 0x02, 0xF7 }),
          { bytesOf ({ 0xF0, 0x7E, 0x00, 0x06, 0x02, 0xF7 }) } },
        { "a clock tick inside a system-exclusive message goes first, on its own",
          bytesOf ({ 0xF0, 0x43, 0xF8, 0x10, 0xF7 }),
          { bytesOf ({ 0xF8 }), bytesOf ({ 0xF0, 0x43, 0x10, 0xF7 }) } },
        { "a system-exclusive message cut short by a status is dropped, the status read",
          bytesOf ({ 0xF0, 0x43, 0x10, 0x90, 0x3C, 0x40 }),
          { bytesOf ({ 0x90, 0x3C, 0x40 }) } },
        { "a system-exclusive message that never ends", bytesOf ({ 0xF0, 0x43, 0x10, 0x4C }), {} },
        { "stray data bytes and a stray end",
          bytesOf ({ 0x3C, 0x40, 0xF7, 0xB0, 0x07, 0x64, 0x11 }),
          { bytesOf ({ 0xB0, 0x07, 0x64 }) } },
        { "a note cut short by a controller",
          bytesOf ({ 0x90, 0x3C, 0xB1, 0x0A, 0x40 }),
          { bytesOf ({ 0xB1, 0x0A, 0x40 }) } },
        { "a message missing its last byte at the end",
          bytesOf ({ 0xE0, 0x00, 0x40, 0x90, 0x3C }),
          { bytesOf ({ 0xE0, 0x00, 0x40 }) } },
        { "a song position and a lone status of the system",
          bytesOf ({ 0xF2, 0x10, 0x20, 0xF6 }),
          { bytesOf ({ 0xF2, 0x10, 0x20 }), bytesOf ({ 0xF6 }) } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        first.got.clear();
        second.got.clear();
        EXPECT_EQ (rig.far.deliver (c.bytes), (int) c.expected.size());
        EXPECT_EQ (first.got, c.expected);
        EXPECT_EQ (second.got, c.expected);
    }
    EXPECT_EQ (first.partials, 0);

    // Bytes for a device nobody opened, or with no table attached, reach nobody.
    const juce::uint8 note[] = { 0x90, 0x3C, 0x40 };
    EXPECT_EQ (veltmore_device_seam_deliver ("no-such-port", note, 3), -1);
    EXPECT_EQ (veltmore_device_seam_deliver (nullptr, note, 3), -1);
    EXPECT_EQ (veltmore_device_seam_deliver (SimulatedT4816::portIdentifier, nullptr, 3), -1);

    // Closed inputs are not called any more, and the seam can go once they are.
    a.reset();
    b.reset();
    first.got.clear();
    EXPECT_EQ (rig.far.deliver (bytesOf ({ 0x90, 0x3C, 0x40 })), -1);
    EXPECT_TRUE (first.got.empty());
}

TEST (DeviceSeam, TheEngineOpensTheSeamsPortsByNameAndIsIdentifiedThroughThem)
{
    SeamRig rig;
    ASSERT_TRUE (rig.attached);
    {
        MidiCntrState engine;
        ASSERT_TRUE (engine.ports->inputOpen.load());
        ASSERT_TRUE (engine.ports->outputOpen.load());
        // The engine's clock is the seam's.
        EXPECT_DOUBLE_EQ (engine.ports->nowHiRes(), 10000.0);

        engine.sendIdentityRequest();
        rig.far.serve(); // the request goes out, the reply comes back
        ASSERT_EQ (rig.far.instrument.receivedCount(), 1u);
        EXPECT_EQ (rig.far.instrument.received()[0].bytes, bytesOf ({ 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }));
        EXPECT_DOUBLE_EQ (rig.far.instrument.received()[0].dueMs, 10000.0);
        EXPECT_EQ (engine.deviceNameForDisplay(), "VELTMORE T4816");

        // While a port of the seam is open it stays attached.
        EXPECT_EQ (veltmore_device_seam_detach(), 0);
    }
}

TEST (DeviceSeam, AHeldClockLetsWhatWaitsOutOnlyAsItIsServedAtTheCablesPace)
{
    SeamRig rig;
    ASSERT_TRUE (rig.attached);
    MidiCntrState engine;
    ASSERT_TRUE (engine.ports->outputOpen.load());

    // 192 controllers, each a value of its own: 576 bytes, some 184 ms of cable.
    std::vector<Bytes> sent;
    for (int channel = 0; channel < 16; ++channel)
        for (int controller = 20; controller < 32; ++controller)
        {
            sent.push_back (bytesOf ({ 0xB0 | channel, controller, 64 }));
            engine.ports->sendRawBytes (sent.back().data(), 3);
        }
    const double start = rig.far.now();
    const double next = rig.far.serve();
    // What leaves now is due within the lead the table gave; the rest waits on the clock.
    const auto early = rig.far.instrument.received();
    EXPECT_LT (early.size(), sent.size());
    for (auto& r : early)
        EXPECT_LE (r.dueMs, start + MidiOutputHandle::systemLeadMs + cableMsPerByte * 3.0);
    EXPECT_GT (next, start);

    for (double ms = start; ms <= start + 400.0; ms += 1.0)
    {
        rig.far.setClock (ms);
        rig.far.serve();
    }
    EXPECT_LT (rig.far.serve(), 0.0); // nothing waits
    EXPECT_EQ (rig.far.instrument.receivedBytes(), sent);
    const auto all = rig.far.instrument.received();
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_GE (all[i].dueMs - all[i - 1].dueMs, 3.0 * cableMsPerByte - 1.0e-6) << i;
}

TEST (DeviceSeam, AttachAndDetachRefuseWhatWouldLeaveAPortOnAGoneTable)
{
    TempHome home;
    SeamInstrument far;
    auto table = far.table();
    auto refused = [] (VeltmoreDeviceSeam t) { return veltmore_device_seam_attach (&t) == 0; };
    auto wrongVersion = table;
    wrongVersion.version = VELTMORE_DEVICE_SEAM_VERSION + 1;
    auto noSend = table;
    noSend.send = nullptr;
    auto noClock = table;
    noClock.now = nullptr;
    auto noList = table;
    noList.listPorts = nullptr;
    EXPECT_TRUE (refused (wrongVersion));
    EXPECT_TRUE (refused (noSend));
    EXPECT_TRUE (refused (noClock));
    EXPECT_TRUE (refused (noList));
    EXPECT_EQ (veltmore_device_seam_attach (nullptr), 0);
    EXPECT_EQ (MidiDeviceLayer::installed(), nullptr);
    EXPECT_LT (veltmore_device_seam_serve(), 0.0);
    EXPECT_EQ (veltmore_device_seam_detach(), 1); // nothing attached

    ASSERT_TRUE (far.attach (linkedEntryPoints()));
    auto* seamLayer = MidiDeviceLayer::installed();
    EXPECT_NE (seamLayer, nullptr);
    EXPECT_TRUE (refused (table)); // one at a time
    {
        Recorder recorder;
        auto input = MidiDeviceLayer::current().openSharedInput (SimulatedT4816::portIdentifier, recorder);
        ASSERT_NE (input, nullptr);
        EXPECT_EQ (veltmore_device_seam_detach(), 0);
        // A port the table does not list cannot be opened.
        EXPECT_EQ (MidiDeviceLayer::current().openSharedInput ("no-such-port", recorder), nullptr);
        EXPECT_EQ (MidiDeviceLayer::current().openOutputDevice ("no-such-port"), nullptr);
    }
    EXPECT_TRUE (far.detach());
    EXPECT_EQ (MidiDeviceLayer::installed(), nullptr); // the system's devices again
}

TEST (DeviceSeam, WorkRegisteredWithTheSeamRunsAtEachServeWhileItLives)
{
    SeamRig rig;
    ASSERT_TRUE (rig.attached);
    int runs = 0;
    {
        DeviceSeam::ServedWork work ([&runs] { ++runs; });
        rig.far.serve();
        rig.far.serve();
        EXPECT_EQ (runs, 2);
    }
    rig.far.serve();
    EXPECT_EQ (runs, 2);
}
