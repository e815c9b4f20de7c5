#include "engine/MidiDeviceLayer.h"

#include <atomic>

namespace
{
class SystemMidiInput final : public MidiInputHandle
{
public:
    explicit SystemMidiInput (std::unique_ptr<juce::MidiInput> in) : input (std::move (in)) { input->start(); }
    ~SystemMidiInput() override { input->stop(); }
    juce::String getName() const override { return input->getName(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class SystemMidiOutput final : public MidiOutputHandle
{
public:
    explicit SystemMidiOutput (std::unique_ptr<juce::MidiOutput> out) : output (std::move (out))
    {
        output->startBackgroundThread();
    }
    ~SystemMidiOutput() override { output->stopBackgroundThread(); }
    juce::String getName() const override { return output->getName(); }
    void sendMessageNow (const juce::MidiMessage& m) override { output->sendMessageNow (m); }
    void sendBlockOfMessages (const juce::MidiBuffer& b, double start, double rate) override
    {
        output->sendBlockOfMessages (b, start, rate);
    }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

class SystemMidiDevices final : public MidiDeviceLayer
{
public:
    juce::Array<juce::MidiDeviceInfo> inputDevices() override { return juce::MidiInput::getAvailableDevices(); }
    juce::Array<juce::MidiDeviceInfo> outputDevices() override { return juce::MidiOutput::getAvailableDevices(); }

    std::unique_ptr<MidiInputHandle> openInputDevice (const juce::String& identifier,
                                                      juce::MidiInputCallback& callback) override
    {
        if (auto in = juce::MidiInput::openDevice (identifier, &callback))
            return std::make_unique<SystemMidiInput> (std::move (in));
        return {};
    }

    std::unique_ptr<MidiOutputHandle> openOutputDevice (const juce::String& identifier) override
    {
        if (auto out = juce::MidiOutput::openDevice (identifier))
            return std::make_unique<SystemMidiOutput> (std::move (out));
        return {};
    }
};

juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (auto& d : devices)
        names.add (d.name);
    return names;
}

std::atomic<MidiDeviceLayer*> installedLayer { nullptr };
} // namespace

juce::StringArray MidiDeviceLayer::inputNames()
{
    return namesOf (inputDevices());
}
juce::StringArray MidiDeviceLayer::outputNames()
{
    return namesOf (outputDevices());
}

std::unique_ptr<MidiInputHandle> MidiDeviceLayer::openInput (int index, juce::MidiInputCallback& callback)
{
    const auto devices = inputDevices();
    if (! juce::isPositiveAndBelow (index, devices.size()))
        return {};
    return openInputDevice (devices.getReference (index).identifier, callback);
}

std::unique_ptr<MidiOutputHandle> MidiDeviceLayer::openOutput (int index)
{
    const auto devices = outputDevices();
    if (! juce::isPositiveAndBelow (index, devices.size()))
        return {};
    return openOutputDevice (devices.getReference (index).identifier);
}

MidiDeviceLayer& MidiDeviceLayer::current()
{
    if (auto* layer = installedLayer.load())
        return *layer;
    static SystemMidiDevices system;
    return system;
}

MidiDeviceLayer* MidiDeviceLayer::installed()
{
    return installedLayer.load();
}

void MidiDeviceLayer::install (MidiDeviceLayer* layer)
{
    installedLayer.store (layer);
}
