#include "widgets/SkinImages.h"

#include "BinaryData.h"

#include <map>
#include <string>

namespace
{
// The embedded resources are named after their files with the characters C++ names cannot
// hold removed; look them up by their original file names instead of guessing that rule.
const std::map<std::string, const char*>& resourcesByFileName()
{
    static const std::map<std::string, const char*> byFileName = []
    {
        std::map<std::string, const char*> m;
        for (int i = 0; i < VeltAssets::namedResourceListSize; ++i)
            if (auto* original = VeltAssets::getNamedResourceOriginalFilename (VeltAssets::namedResourceList[i]))
                m[original] = VeltAssets::namedResourceList[i];
        return m;
    }();
    return byFileName;
}

// One decode per picture for the life of the plug-in's JUCE. juce::ImageCache would do the
// same but keeps a purge timer running while it holds images, and a host that unloads the
// plug-in from a thread of its own then stops JUCE with that timer still running. This
// cache has no timer; JUCE deletes it at shutdown, while the leak checks are still alive.
class DecodedSkinImages : private juce::DeletedAtShutdown
{
public:
    ~DecodedSkinImages() override { clearSingletonInstance(); }

    juce::Image get (const char* key, const char* data, int size)
    {
        const juce::ScopedLock sl (lock);
        auto& image = images[key];
        if (! image.isValid())
            image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        return image;
    }

    JUCE_DECLARE_SINGLETON (DecodedSkinImages, false)

private:
    juce::CriticalSection lock;
    std::map<std::string, juce::Image> images;
};

JUCE_IMPLEMENT_SINGLETON (DecodedSkinImages)
} // namespace

juce::Image skinImage (const char* fileName)
{
    if (fileName == nullptr)
        return {};
    const auto& resources = resourcesByFileName();
    const auto found = resources.find (fileName);
    if (found == resources.end())
        return {};
    int size = 0;
    const char* data = VeltAssets::getNamedResource (found->second, size);
    if (data == nullptr || size <= 0)
        return {};
    return DecodedSkinImages::getInstance()->get (found->second, data, size);
}
