// Redraws every skin image into the given folder (resources/images of the source tree):
// the files are committed, so the plug-in build needs no drawing step.

#include "SkinArt.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: veltmore_make_skin_images <output folder>\n";
        return 2;
    }

    // Drawing touches JUCE's shared font and image state, which wants a JUCE session.
    juce::ScopedJuceInitialiser_GUI juceSession;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // Pictures that are no longer in the table would still be embedded: remove them.
    for (auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.png"))
        if (SkinArt::find (old.getFileName().toRawUTF8()) == nullptr)
            old.deleteFile();

    juce::PNGImageFormat png;
    for (auto& spec : SkinArt::inventory())
    {
        const auto file = folder.getChildFile (spec.fileName);
        const auto image = SkinArt::draw (spec);
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    juce::DeletedAtShutdown::deleteAll();
    std::cout << "wrote " << SkinArt::inventory().size() << " images to " << folder.getFullPathName() << "\n";
    return 0;
}
