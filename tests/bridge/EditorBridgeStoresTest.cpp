// The editor's narrow roads to the object set: the FX chains of an effect category, copied
// out of the chains' own index, and the transfer handle through which the transfer and write
// dialogs follow the engine's transfer and tell their own read-back from any other transfer.

#include "objects/FxChainCategories.h"
#include "objects/ObjectType.h"
#include "objects/SysexPacking.h"
#include "support/BridgeOverEngine.h"
#include "support/HeadlessEngine.h"
#include "support/PumpUntil.h"
#include "support/SimulatedT4816Objects.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
/** Counts the change messages a broadcaster sends to the dialogs. */
struct ChangeCount final : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        ++count;
        lastSource = source;
    }
    int count = 0;
    juce::ChangeBroadcaster* lastSource = nullptr;
};
} // namespace

TEST (EditorBridgeStores, TheChainsOfACategoryAreTheIndexsOwnListAndNoneOutsideTheCategories)
{
    HeadlessEngine rig;
    BridgeOverEngine door { *rig.engine };
    auto& chains = rig.engine->objectSet.fxChainBank;
    ASSERT_FALSE (chains.indexBuilt); // the first question builds it

    // The factory library's chains: many reverbs, no echo and no drums.
    const struct
    {
        const char* name;
        int category;
        int least, most;
    } rows[] = {
        { "reverb", FxChainCategory::Reverb, 100, INT_MAX },
        { "echo", FxChainCategory::Echo, 0, 0 },
        { "drums", FxChainCategory::Drums, 0, 0 },
        { "the last category", FxChainCategory::EQ, 0, INT_MAX },
        { "below the first", -1, 0, 0 },
        { "one past the last", FxChainCategory::count, 0, 0 },
        { "far past the last", 1 << 20, 0, 0 },
    };
    for (const auto& row : rows)
    {
        const auto listed = door.bridge.fxChainsOfCategory (row.category);
        EXPECT_GE (listed.size(), row.least) << row.name;
        EXPECT_LE (listed.size(), row.most) << row.name;
        // Each chain once, in record order, and all of them the index's.
        for (int i = 1; i < listed.size(); ++i)
            EXPECT_LT (listed[i - 1], listed[i]) << row.name;
        if (juce::isPositiveAndBelow (row.category, (int) FxChainCategory::count))
        {
            const juce::ScopedLock sl (chains.measureLock);
            EXPECT_EQ (listed, chains.categoryLists[(size_t) row.category]) << row.name;
        }
    }
    EXPECT_TRUE (chains.indexBuilt);
}

TEST (EditorBridgeStores, TheTransferHandleTellsAReadBackOfOneObjectFromAnyOtherTransfer)
{
    HeadlessEngine rig;
    BridgeOverEngine door { *rig.engine };
    SimulatedT4816Objects objects { rig.instrument };
    auto& fifo = rig.engine->objectSet.fifo;
    objects.deliverTo = [&fifo] (const SimulatedT4816Objects::Bytes& reply)
    {
        fifo.noteLinkActivity();
        fifo.pushMessage (reply.data() + 1, reply.size() - 1);
    };
    objects.put (ObjectType::Program, 4100, "Read Back", 600);
    objects.put (ObjectType::Program, 4101, "Next One", 600);

    auto& transfer = door.bridge.transfer();
    ChangeCount heard;
    transfer.changes().addChangeListener (&heard);

    const struct
    {
        const char* name;
        int type, id;
        bool ours;
    } asked[] = {
        { "the object asked for", ObjectType::Program, 4100, true },
        { "the next id", ObjectType::Program, 4101, false },
        { "the same id of another type", ObjectType::Setup, 4100, false },
    };
    const auto expectVerdicts = [&] (const char* when)
    {
        for (const auto& a : asked)
            EXPECT_EQ (transfer.isSingleTransferOf (a.type, a.id), a.ours) << when << ": " << a.name;
    };

    // The write dialog's read-back of program 4100, the instrument's answers held back
    // until the test lets them go: it runs.
    objects.faults.holdReplies = 100;
    door.bridge.requestObject (ProgramNumber::fromId (4100));
    ASSERT_TRUE (transfer.isActive());
    expectVerdicts ("running");

    // Answered, it ends by itself, and the state still says whose it was and that it stored.
    PumpUntil::messagesUntil (
        [&]
        {
            objects.releaseHeld();
            return ! transfer.isActive();
        });
    ASSERT_FALSE (transfer.isActive());
    EXPECT_EQ (transfer.state().endReason, ObjectTransfer::EndReason::Completed);
    EXPECT_EQ (transfer.state().counts.stored, 1);
    expectVerdicts ("ended");
    door.bridge.finishObjectRequest();

    EXPECT_GT (heard.count, 0);

    // A range from the same id is no read-back of it; CANCEL ends it at once, and the dialogs
    // hear of it through the handle's broadcaster.
    transfer.startRange (ObjectType::Program, 4100, 4101);
    ASSERT_TRUE (transfer.isActive());
    EXPECT_FALSE (transfer.isSingleTransferOf (ObjectType::Program, 4100));
    ASSERT_TRUE (PumpUntil::messagesDelivered());
    heard.count = 0;
    transfer.cancel();
    EXPECT_FALSE (transfer.isActive());
    EXPECT_EQ (transfer.state().endReason, ObjectTransfer::EndReason::Cancelled);
    PumpUntil::messagesUntil ([&] { return heard.count > 0; });
    EXPECT_GT (heard.count, 0);
    EXPECT_EQ (heard.lastSource, &transfer.changes());
    transfer.changes().removeChangeListener (&heard);
    objects.deliverTo = nullptr;
}
