#include "engine/MidiCntrState.h"
#include "objects/BankIndex.h"

void MidiCntrState::connectObjectTransfer()
{
    TransferLink link;
    // The mark of the last request: what the output held up to it, taken once it is queued.
    auto requestMark = std::make_shared<MIDI_PORTS_Control::SendMark>();
    link.sendBody = [this, requestMark] (const juce::MemoryBlock& buffer)
    {
        sendSysexBody (buffer.getData(), (int) buffer.getSize());
        *requestMark = ports != nullptr ? ports->sendMark() : MIDI_PORTS_Control::SendMark {};
    };
    link.requestWaiting = [this, requestMark] { return ports != nullptr && ports->waitsBefore (*requestMark); };
    link.storeObject = [this] (int type, int id, const juce::MemoryBlock& body, const juce::MemoryBlock& head)
    {
        // Only records that exist are replaced; objects of types without a filled store are dropped.
        auto* store = objectSet.storeFor (type);
        if (store == nullptr)
            return false;
        const auto before = store->recordContent (id);
        if (! store->replaceObject (id, body, head.getData(), head.getSize()))
            return false;
        if (store->recordContent (id) != before)
            storedObjectChanged (type, id);
        return true;
    };
    link.eraseObject = [this] (int type, int id)
    {
        auto* store = objectSet.storeFor (type);
        if (store == nullptr)
            return;
        const auto before = store->recordContent (id);
        store->replaceObject (id, {}, nullptr, 0);
        if (store->recordContent (id) != before)
            storedObjectChanged (type, id);
    };
    link.isFactoryObject = [] (int type, int id)
    {
        // The factory library's own record, not the store's: a store may show a cache in
        // which an earlier receive emptied the record.
        const auto library = SharedBanks::embeddedLibrary (type);
        if (library == nullptr || id < 1 || (size_t) id + 1 >= library->offsets.size())
            return false;
        const int at = library->offsets[(size_t) id], next = library->offsets[(size_t) id + 1];
        return at != 0 && next != 0 && next + library->spanAdd - (at + library->spanSubtract) > 0;
    };
    // The device layer's clock: the one outgoing messages are stamped with, which tests can hold.
    link.now = [] { return (juce::uint32) MidiDeviceLayer::current().millisecondCounter(); };
    objectSet.fifo.connect (std::move (link));

    // The dispatcher reads the engine's flag to hand every maker message to a running
    // transfer; what a range stored is written to the data folder as soon as it ends.
    objectSet.fifo.onRunningChanged = [this] (bool running)
    {
        transferActive = running;
        if (! running)
            transferEnded();
    };
}

void MidiCntrState::storedObjectChanged (int objectType, int id)
{
    if (objectType == ObjectType::Program)
    {
        for (int channel = 0; channel < 16; ++channel)
        {
            {
                // The selection skips a program the channel has already; this one is taken again.
                const juce::ScopedLock sl (lock);
                if (selectedProgram[channel] != id)
                    continue;
                selectedProgram.set (channel, 0);
            }
            // The rows stay as the instrument and the host have them; the copy, its name and
            // its structure are the stored program's.
            selectChannelProgram (id, channel, true);
        }
    }
    else if (objectType == ObjectType::FxChain)
    {
        {
            // The chain may be of another effect category now: the selector's index is
            // built again when next asked for.
            const juce::ScopedLock sl (objectSet.fxChainBank.measureLock);
            objectSet.fxChainBank.indexBuilt = false;
        }
        for (int channel = 0; channel < 16; ++channel)
            for (const int k : { AutomationParamTable::MixerInsertChain, AutomationParamTable::MixerAux1Chain,
                                 AutomationParamTable::MixerAux2Chain })
                if (const int row = AutomationParamTable::mixerRow (channel, k); currentValue (row) == id)
                {
                    readStructureWithChain (row, id);
                    break;
                }
    }
    objectSet.announceStoreChange (objectType);
}
