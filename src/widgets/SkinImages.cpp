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
    return juce::ImageCache::getFromMemory (data, size);
}
