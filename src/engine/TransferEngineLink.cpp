#include "engine/MidiCntrState.h"
#include "objects/BankIndex.h"

void MidiCntrState::connectObjectTransfer()
{
    TransferLink link;
    link.sendBody = [this] (const juce::MemoryBlock& buffer)
    { sendSysexBody (buffer.getData(), (int) buffer.getSize()); };
    link.storeObject = [this] (int type, int id, const juce::MemoryBlock& body, const juce::MemoryBlock& head)
    {
        // Only records that exist are replaced; objects of types without a filled store are dropped.
        auto* store = objectSet.storeFor (type);
        return store != nullptr && store->replaceObject (id, body, head.getData(), head.getSize());
    };
    link.eraseObject = [this] (int type, int id)
    {
        if (auto* store = objectSet.storeFor (type))
            store->replaceObject (id, {}, nullptr, 0);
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
