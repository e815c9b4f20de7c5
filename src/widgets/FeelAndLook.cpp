#include "widgets/FeelAndLook.h"

#include "BinaryData.h"
#include "engine/MidiCntrState.h"

FeelAndLook::FeelAndLook()
{
    setDefaultSansSerifTypefaceName ("Arial");
}

juce::Typeface::Ptr FeelAndLook::arialTypeface (bool bold)
{
    // Created once per process from the embedded font files and shared by every instance.
    static juce::Typeface::Ptr regular = juce::Typeface::createSystemTypefaceFor (
        VeltAssets::LiberationSansRegular_ttf, (size_t) VeltAssets::LiberationSansRegular_ttfSize);
    static juce::Typeface::Ptr boldFace = juce::Typeface::createSystemTypefaceFor (
        VeltAssets::LiberationSansBold_ttf, (size_t) VeltAssets::LiberationSansBold_ttfSize);
    return bold ? boldFace : regular;
}

juce::Typeface::Ptr FeelAndLook::getTypefaceForFont (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();
    if (name == "Arial" || name == juce::Font::getDefaultSansSerifFontName())
        return arialTypeface (font.isBold());
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

FeelAndLook& FeelAndLook::forEngine (MidiCntrState& engine)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (engine.skinPainter == nullptr)
        engine.skinPainter = UiOwned<FeelAndLook> (new FeelAndLook(), [] (FeelAndLook* look) { delete look; });
    return *engine.skinPainter;
}
