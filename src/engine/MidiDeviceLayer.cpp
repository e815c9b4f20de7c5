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
    explicit SystemMidiOutput (std::unique_ptr<juce::MidiOutput> out) : output (std::move (out)) { output->startBackgroundThread(); }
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

juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (auto& d : devices)
        names.add (d.name);
    return names;
}

class SystemMidiDevices final : public MidiDeviceLayer
{
public:
    juce::StringArray inputNames() override { return namesOf (juce::MidiInput::getAvailableDevices()); }
    juce::StringArray outputNames() override { return namesOf (juce::MidiOutput::getAvailableDevices()); }

    std::unique_ptr<MidiInputHandle> openInput (int index, juce::MidiInputCallback& callback) override
    {
        auto devices = juce::MidiInput::getAvailableDevices();
        if (! juce::isPositiveAndBelow (index, devices.size()))
            return {};
        if (auto in = juce::MidiInput::openDevice (devices[index].identifier, &callback))
            return std::make_unique<SystemMidiInput> (std::move (in));
        return {};
    }

    std::unique_ptr<MidiOutputHandle> openOutput (int index) override
    {
        auto devices = juce::MidiOutput::getAvailableDevices();
        if (! juce::isPositiveAndBelow (index, devices.size()))
            return {};
        if (auto out = juce::MidiOutput::openDevice (devices[index].identifier))
            return std::make_unique<SystemMidiOutput> (std::move (out));
        return {};
    }
};

std::atomic<MidiDeviceLayer*> installedLayer { nullptr };
} // namespace

MidiDeviceLayer& MidiDeviceLayer::current()
{
    if (auto* layer = installedLayer.load())
        return *layer;
    static SystemMidiDevices system;
    return system;
}

void MidiDeviceLayer::install (MidiDeviceLayer* layer)
{
    installedLayer.store (layer);
}
