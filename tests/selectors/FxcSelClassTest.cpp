// The FX-chain selector on its own, over a small FX-chain store: the slot header, where the
// panel and its buttons go for a width, the keyword buttons, the keypad and steps, and the
// words SELECT NONE and CLOSE leave for the owner.

#include "selectors/FxcSelClass.h"

#include "engine/EngineTypes.h"
#include "engine/MidiCntrState.h"
#include "objects/ObjectTestBanks.h"
#include "support/BridgeOverEngine.h"
#include "support/HeadlessEngine.h"
#include "support/MouseEvents.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsGrid.h"

#include <gtest/gtest.h>

namespace
{
namespace Gen = FactoryBankGenerator;

Gen::Bytes chain (const std::string& name, std::vector<int> effectIds)
{
    Gen::FxChainRecipe r;
    r.name = name;
    for (int id : effectIds)
        r.effects.push_back ({ id, 3 });
    r.names = { { 60, 1, "Mix" } };
    return Gen::makeFxChain (r);
}

// Effect ids: 4 a reverb, 150 a delay, 403 chorus and reverb, 330 a compressor.
constexpr int reverb = 4, delay = 150, chorusReverb = 403, compressor = 330;

/** A selector over a store of six chains: 2 "Hall" (reverb), 5 "Tape" (delay), 9 "Wash"
    (chorus and reverb), 40 "Squash" (compressor), 1234 "Echoes" (delay and reverb) and 4100
    "Upper" (compressor). The Reverb list is 2, 9, 1234. */
struct FxSelector : ::testing::Test
{
    HeadlessEngine link { false };
    MidiCntrState& engine = *link.engine;
    BridgeOverEngine door { engine };
    std::unique_ptr<FxcSelClass> selector;

    FxSelector()
    {
        auto& fx = engine.objectSet.fxChainBank;
        ObjectTestBanks::fill (fx.store, ObjectType::FxChain,
                               { { 2, chain ("Hall", { reverb }) },
                                 { 5, chain ("Tape", { delay }) },
                                 { 9, chain ("Wash", { chorusReverb }) },
                                 { 40, chain ("Squash", { compressor }) },
                                 { 1234, chain ("Echoes", { delay, reverb }) },
                                 { 4100, chain ("Upper", { compressor }) } });
        fx.indexBuilt = false;
        open (0, FxcSelClass::slotInsert, 1010, 0);
    }

    /** Built anew and opened as the shell does it. */
    void open (int channel, int slot, int width, int chainNumber)
    {
        selector = std::make_unique<FxcSelClass> (door.bridge);
        selector->slotKind = slot;
        selector->setList (FxcSelClass::makeChainList (door.bridge, slot, channel));
        selector->list->setFilter (GridNonEmpty, 0);
        selector->openForSlot (channel, slot, 16, 64, width, 626, chainNumber);
    }

    StsGrid& list() { return *selector->list; }
    LCD_Comp& lcd() { return *selector->lcd; }

    void click (StsBut* b)
    {
        ASSERT_NE (b, nullptr);
        b->mouseDown (mouseAt (*b, 5, 5));
        b->mouseUp (mouseAt (*b, 5, 5));
    }
    void click (const juce::String& caption)
    {
        auto* b = selector->keypadButton (caption);
        if (b == nullptr)
            for (auto* c : selector->categoryButtons)
                if (c->text == caption)
                    b = c;
        click (b);
    }

    /** The words the selector queued, after the list's change message arrived; emptied. */
    juce::Array<juce::uint64> takeWords()
    {
        list().dispatchPendingMessages();
        auto words = selector->pendingEvents;
        selector->pendingEvents.clearQuick();
        return words;
    }

    juce::Array<int> nonEmptyChains() { return { 2, 5, 9, 40, 1234, 4100 }; }
};

juce::uint64 listWord (int kind, int slot, int channel, int value)
{
    return ((juce::uint64) kind << 48) | ((juce::uint64) slot << 32) | ((juce::uint64) (slot * 16 + channel) << 16) |
           (juce::uint64) value;
}
} // namespace

TEST_F (FxSelector, TheHeaderNamesTheChannelAndTheSlotAndTheDisplayShowsTheChain)
{
    const struct
    {
        int channel, slot;
        const char* header;
    } rows[] = {
        { 0, FxcSelClass::slotInsert, "Ch. 1   Insert" },
        { 2, FxcSelClass::slotAux1, "Ch. 3   AUX 1" },
        { 15, FxcSelClass::slotAux2, "Ch. 16   AUX 2" },
        { 4, 1, "" },
        { 4, 11, "" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (FxcSelClass::slotHeaderText (r.channel, r.slot), juce::String (r.header)) << r.header;

    open (15, FxcSelClass::slotAux2, 1010, 9);
    EXPECT_EQ (lcd().topText, "Ch. 16   AUX 2");
    EXPECT_EQ (lcd().topTextX, 140);
    EXPECT_EQ (lcd().number, 9);
    EXPECT_EQ (lcd().name.trimEnd(), "Wash");
    EXPECT_TRUE (selector->isVisible());
    EXPECT_EQ (selector->getBounds(), juce::Rectangle<int> (16, 64, 1010, 626));

    // Another slot's chain is only recorded; the shown one is shown, ending a typed number.
    click ("4");
    selector->setSlotHeader (2, FxcSelClass::slotAux1, 40);
    EXPECT_EQ (selector->currentChain, 40);
    EXPECT_EQ (lcd().number, 9);
    EXPECT_TRUE (lcd().entryShown);
    selector->setSlotHeader (15, FxcSelClass::slotAux2, 5);
    EXPECT_EQ (lcd().number, 5);
    EXPECT_EQ (lcd().name.trimEnd(), "Tape");
    EXPECT_FALSE (lcd().entryShown);

    // Chain 0 (none) and a number beyond the store show no number and no name.
    selector->setSlotHeader (15, FxcSelClass::slotAux2, 0);
    EXPECT_EQ (lcd().numberText, "");
    selector->setSlotHeader (15, FxcSelClass::slotAux2, 8192);
    EXPECT_EQ (lcd().name.trim(), "");
}

TEST_F (FxSelector, ThePanelIsCentredAndEveryOpeningAtOneWidthPlacesTheButtonsAlike)
{
    // A page at least as wide as the parts (980) shows them 1:1, the panel centred (its frame
    // may be cut at the sides); a narrower one shows the selector scaled, laid out at 980.
    const struct
    {
        int width, panelX, lcdX;
        float scale;
    } rows[] = { { 1010, 0, 404, 1.0f },
                 { 1100, 45, 449, 1.0f },
                 { 996, -7, 397, 1.0f },
                 { 1011, 0, 404, 1.0f },
                 { 980, -15, 389, 1.0f },
                 { 900, -15, 389, 900.0f / 980.0f },
                 { 453, -15, 389, 453.0f / 980.0f } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.width);
        open (0, 0, r.width, 2);
        // The page area is 626 high: the panel ends a little above the bottom of the size the
        // selector is laid out at.
        EXPECT_EQ (selector->panel,
                   juce::Rectangle<int> (r.panelX, 0, 1010, juce::jmin (640, selector->getHeight() - 6)));
        const auto covered = selector->getBoundsInParent();
        EXPECT_NEAR (covered.getWidth(), r.width, 1);
        EXPECT_EQ (covered.getPosition(), juce::Point<int> (16, 64));
        EXPECT_NEAR (selector->getTransform().getScaleFactor(), r.scale, 0.01f);
        EXPECT_EQ (lcd().getBounds(), juce::Rectangle<int> (r.lcdX, 44, 212, 103));
        EXPECT_EQ (list().getBounds(), juce::Rectangle<int> (r.panelX + 36, 36, 274, 510));
        EXPECT_EQ (selector->categoryButton (101)->getPosition(), juce::Point<int> (r.panelX + 454, 300));
        EXPECT_EQ (selector->keypadButton ("Enter")->getPosition(), juce::Point<int> (r.panelX + 859, 136));

        std::vector<juce::Rectangle<int>> first;
        for (auto* c : selector->getChildren())
            first.push_back (c->getBounds());
        selector->openForSlot (0, 0, 16, 64, r.width, 626, 2);
        std::vector<juce::Rectangle<int>> second;
        for (auto* c : selector->getChildren())
            second.push_back (c->getBounds());
        EXPECT_EQ (first, second);
    }

    // No button covers another (a click must reach the button it lands on).
    juce::Array<StsBut*> all;
    for (auto* group : { &selector->categoryButtons, &selector->keypadButtons, &selector->commandButtons })
        all.addArray (*group);
    for (auto* a : all)
        for (auto* b : all)
            if (a != b)
                EXPECT_FALSE (a->getBounds().intersects (b->getBounds())) << a->text << " / " << b->text;
}

TEST_F (FxSelector, AKeywordShowsItsChainsAndLightsAlone)
{
    click ("Reverb");
    EXPECT_EQ (list().visibleIds, (juce::Array<int> { 2, 9, 1234 }));
    EXPECT_EQ (list().visibleCount, 3);
    EXPECT_EQ (list().selectedPosition, -1);
    EXPECT_EQ (list().topRow, 0);
    EXPECT_TRUE (selector->categoryButton (101)->lit);
    EXPECT_TRUE (takeWords().isEmpty()) << "showing a keyword's chains chooses nothing";

    // "+" takes the first listed chain.
    click ("+");
    EXPECT_EQ (takeWords(), (juce::Array<juce::uint64> { listWord (14, 0, 0, 2), listWord (7, 0, 0, 2) }));

    // "------" answers nothing.
    click ("------");
    EXPECT_EQ (list().visibleIds, (juce::Array<int> { 2, 9, 1234 }));
    EXPECT_TRUE (selector->categoryButton (101)->lit);
    EXPECT_FALSE (selector->categoryButton (100)->lit);

    click ("Compressor");
    EXPECT_EQ (list().visibleIds, (juce::Array<int> { 40, 4100 }));
    EXPECT_FALSE (selector->categoryButton (101)->lit);
    click ("Guitar");
    EXPECT_TRUE (list().visibleIds.isEmpty());
    click ("ALL");
    EXPECT_EQ (list().visibleIds, nonEmptyChains());
    EXPECT_TRUE (selector->categoryButton (200)->lit);
    EXPECT_FALSE (selector->categoryButton (116)->lit);
}

TEST_F (FxSelector, TheKeypadTypesANumberAndEnterChoosesIt)
{
    for (auto key : { "1", "2", "3", "4", "5" })
        click (key);
    EXPECT_TRUE (lcd().entryShown);
    EXPECT_EQ (lcd().entryText, "1234");
    click ("Compressor");
    click ("Enter");
    EXPECT_EQ (list().visibleIds, nonEmptyChains()) << "Enter lists every chain again";
    EXPECT_EQ (takeWords(), (juce::Array<juce::uint64> { listWord (14, 0, 0, 1234), listWord (7, 0, 0, 1234) }));

    // A number no chain has lists every chain and chooses nothing; Clear shows the chain again.
    click ("Clear");
    EXPECT_FALSE (lcd().entryShown);
    for (auto key : { "0", "0", "7" })
        click (key);
    EXPECT_EQ (lcd().entryText, "7");
    click ("Enter");
    EXPECT_TRUE (takeWords().isEmpty());
    EXPECT_EQ (list().selectedPosition, -1);

    // Steps past the start keep the selection and still commit it.
    list().selectObject (2, false);
    takeWords();
    click ("-");
    EXPECT_EQ (takeWords(), (juce::Array<juce::uint64> { listWord (7, 0, 0, 2) }));
}

TEST_F (FxSelector, SelectNoneAndCloseLeaveOneWordEach)
{
    open (7, FxcSelClass::slotAux1, 1010, 9);
    list().selectObject (9, false);
    takeWords();

    ChangeCounter changes (*selector);
    click (selector->selectNoneButton());
    EXPECT_EQ (takeWords(), (juce::Array<juce::uint64> { listWord (7, 3, 7, 0) }));
    EXPECT_EQ (list().selectedId, 9) << "the list keeps its highlighted chain";
    EXPECT_EQ (list().selectedPosition, 2);

    for (int i = 0; i < 2; ++i)
    {
        click (selector->closeButton());
        EXPECT_EQ (takeWords(), (juce::Array<juce::uint64> { 0x000D000000000000ull }));
    }
    EXPECT_GE (changes.deliver(), 1);
}
