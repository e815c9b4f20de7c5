#include "objects/QN6Class.h"

#include "objects/BankIndex.h"

#include "files/DataFolder.h"
#include "objects/FactoryBankTags.h"
#include "objects/FactoryBanks.h"

#include <cstring>

QN6Class::QN6Class()
{
    for (int channel = 0; channel < 16; ++channel)
        channelPrograms.add (new ObjProgramEditClass());
}

QN6Class::~QN6Class()
{
    // The channel copies go first, the last first.
    while (! channelPrograms.isEmpty())
        channelPrograms.removeLast();
}

ObjectStore* QN6Class::storeFor (int objectType) noexcept
{
    switch (objectType)
    {
    case ObjectType::Program:
        return &programBank.store;
    case ObjectType::Setup:
        return &setupBank.store;
    case ObjectType::FxChain:
        return &fxChainBank.store;
    case ObjectType::Keymap:
        return &keymaps.store;
    case ObjectType::Arpeggiator:
        return &arpeggiators.store;
    case ObjectType::IntonationTable:
        return &intonationTables.store;
    case ObjectType::ShiftPattern:
        return &shiftPatterns.store;
    case ObjectType::VelocityPattern:
        return &velocityPatterns.store;
    case ObjectType::Algorithm:
        return &algorithms.store;
    case ObjectType::Sample:
        return &samples.store;
    case ObjectType::Song:
        return &songs.store;
    default:
        return nullptr;
    }
}

juce::ChangeBroadcaster* QN6Class::changesOf (int objectType) noexcept
{
    switch (objectType)
    {
    case ObjectType::Program:
        return &programBank;
    case ObjectType::Setup:
        return &setupBank;
    case ObjectType::FxChain:
        return &fxChainBank;
    default:
        return nullptr;
    }
}

void QN6Class::announceStoreChange (int objectType)
{
    if (auto* changes = changesOf (objectType))
        changes->sendChangeMessage();
}

bool QN6Class::isBankOfType (int objectType, const void* text, size_t size) noexcept
{
    const auto* tags = FactoryBankTags::forType (objectType);
    if (tags == nullptr || text == nullptr || size < 20)
        return false;
    char open[10], close[10];
    FactoryBankTags::bankOpenTag (*tags, open);
    FactoryBankTags::bankCloseTag (*tags, close);
    const auto* bytes = static_cast<const char*> (text);
    return std::memcmp (bytes, open, 10) == 0 && std::memcmp (bytes + size - 10, close, 10) == 0;
}

bool QN6Class::loadBankText (int objectType, const void* text, size_t size)
{
    auto* store = storeFor (objectType);
    if (store == nullptr || ! isBankOfType (objectType, text, size))
        return false;
    store->parseTaggedBank (objectType, text, size, maxRecordFor (objectType));
    announceStoreChange (objectType);
    if (store->foundRecordCount() > 0)
        return true;
    // No record tag of the type in it: not a bank of ours after all.
    store->parseTaggedBank (objectType, nullptr, 0, maxRecordFor (objectType));
    return false;
}

LibraryCache* QN6Class::cacheFor (int objectType) noexcept
{
    switch (objectType)
    {
    case ObjectType::Program:
        return &programCache;
    case ObjectType::Setup:
        return &setupCache;
    case ObjectType::FxChain:
        return &fxChainCache;
    default:
        return nullptr;
    }
}

void QN6Class::loadFactoryBank (int objectType)
{
    auto* cache = cacheFor (objectType);
    if (cache == nullptr)
        return;

    // The cache of the previous run holds every object received since the factory state. A
    // cache that is missing, empty, truncated or not a bank of this type is passed over for
    // the embedded library rather than emptying the store; one that is there but unusable is
    // set aside first, so that its bytes survive the next save. Both are shared with the other
    // instances of the process: the library is indexed where it lies in the plug-in's
    // read-only data, and a cache file is read once while it stays the same.
    auto* store = storeFor (objectType);
    if (auto cached = cache->readShared())
    {
        store->showBank (std::move (cached));
        return;
    }
    if (auto library = SharedBanks::embeddedLibrary (objectType))
        store->showBank (std::move (library));
    else
        store->parseTaggedBank (objectType, nullptr, 0, maxRecordFor (objectType));
}

bool QN6Class::saveChangedStores (juce::String& problem, bool lastChance)
{
    bool saved = true;
    juce::StringArray problems;
    for (const int type : { ObjectType::Program, ObjectType::Setup, ObjectType::FxChain })
    {
        juce::String why;
        if (! cacheFor (type)->save (*storeFor (type), why, lastChance))
        {
            saved = false;
            problems.add (why);
        }
    }
    problem = problems.joinIntoString ("; ");
    return saved;
}

void QN6Class::extractProgramForWrite (int n, juce::MemoryBlock& out) const
{
    out = programBank.controllerNameBlock (n);
}
