#include "objects/ObjectTestBanks.h"

#include "objects/QN6ObjectNames.h"
#include "parameters/ValueTexts.h"
#include "widgets/ValueMenuPresenter.h"

#include <gtest/gtest.h>

namespace
{
namespace Banks = ObjectTestBanks;

/** An object whose 20-byte name is text followed by zero bytes (which names skip). */
Banks::Gen::Bytes objectNamed (const std::string& text)
{
    auto bytes = Banks::plainObject (64);
    for (size_t i = 0; i < 20; ++i)
        bytes[i] = i < text.size() ? (uint8_t) text[i] : 0;
    return bytes;
}

/** An object set whose program, FX-chain and setup stores hold a few named objects. */
struct NamedStores : ::testing::Test
{
    NamedStores()
    {
        Banks::fill (set.programBank.store, ObjectType::Program,
                     { { 1, objectNamed ("Grand Piano") },
                       { 2, objectNamed ("*/*") },
                       { 3, objectNamed ("Strings") },
                       { 4, Banks::plainObject (10) } },
                     8);
        Banks::fill (set.fxChainBank.store, ObjectType::FxChain, { { 39, objectNamed ("Hall Chain") } }, 41);
        Banks::fill (set.setupBank.store, ObjectType::Setup, { { 1, objectNamed ("Split Bass") } }, 3);
    }

    juce::String text (int format, int value) const
    {
        juce::String out;
        formatParameterValue (out, set, format, value);
        return out;
    }

    QN6Class set;
};
} // namespace

TEST_F (NamedStores, NameFormatsReadTheEnginesStores)
{
    EXPECT_EQ (text (2100, 1), "1 Grand Piano");
    EXPECT_EQ (text (2101, 1), "Grand Piano");
    EXPECT_EQ (text (2102, 3), "3 Strings");
    EXPECT_EQ (text (2100, 4), "4 ");       // too short to carry a name
    EXPECT_EQ (text (2100, 7), "7 ");       // empty slot
    EXPECT_EQ (text (2100, 9000), "9000 "); // beyond the store
    EXPECT_EQ (text (2200, 39), "39 Hall Chain");
    EXPECT_EQ (text (2800, 1), "1 Split Bass");
    EXPECT_EQ (text (2700, 3), "3 "); // the keymap store is never filled
    EXPECT_EQ (text (2701, 3), "");
}

TEST_F (NamedStores, TheProgramMenuLeavesOutUnnamedObjects)
{
    ScopedValueMenuPresenter presenter (
        [] (juce::PopupMenu& menu)
        {
            juce::StringArray texts;
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                texts.add (it.getItem().text);
            EXPECT_EQ (texts, juce::StringArray ({ "Grand Piano", "Strings", "", "" }));
            return 1003;
        });
    EXPECT_EQ (chooseParameterValue (QN6ObjectNames (set), 2101, 1, 5), 3);
}
