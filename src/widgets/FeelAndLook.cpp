#include "widgets/FeelAndLook.h"

#include "BinaryData.h"
#include "engine/MidiCntrState.h"

FeelAndLook::FeelAndLook()
{
    setDefaultSansSerifTypefaceName ("Arial");
}

namespace
{
// The two faces, made once per process from the embedded font files and shared by every
// instance. They go with JUCE's other shared objects at shutdown, before the leak checks run
// (a plain static would outlive them and be reported with every glyph it cached).
struct EmbeddedArial : juce::DeletedAtShutdown
{
    EmbeddedArial()
        : regular (juce::Typeface::createSystemTypefaceFor (VeltAssets::LiberationSansRegular_ttf,
                                                            (size_t) VeltAssets::LiberationSansRegular_ttfSize)),
          bold (juce::Typeface::createSystemTypefaceFor (VeltAssets::LiberationSansBold_ttf,
                                                         (size_t) VeltAssets::LiberationSansBold_ttfSize))
    {
    }
    ~EmbeddedArial() override { clearSingletonInstance(); }

    juce::Typeface::Ptr regular, bold;

    JUCE_DECLARE_SINGLETON (EmbeddedArial, false)
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedArial)
} // namespace

juce::Typeface::Ptr FeelAndLook::arialTypeface (bool bold)
{
    auto* faces = EmbeddedArial::getInstance();
    return bold ? faces->bold : faces->regular;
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
