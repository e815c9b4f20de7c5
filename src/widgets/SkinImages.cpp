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

// One decode of each picture per process, kept until JUCE shuts down. Not juce::ImageCache:
// its purge timer would still run when a plug-in host unloads the last instance on a thread
// other than the plug-in's message thread, and a timer may not be destroyed running there.
struct DecodedSkin : juce::DeletedAtShutdown
{
    ~DecodedSkin() override { clearSingletonInstance(); }

    juce::Image get (const char* data, int size)
    {
        const juce::ScopedLock sl (lock);
        auto& image = images[data];
        if (image.isNull())
            image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        return image;
    }

    juce::CriticalSection lock;
    std::map<const char*, juce::Image> images;

    JUCE_DECLARE_SINGLETON (DecodedSkin, false)
};

JUCE_IMPLEMENT_SINGLETON (DecodedSkin)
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
    return DecodedSkin::getInstance()->get (data, size);
}
