#pragma once

#include "app/core/Resources.h"
#include "tests/support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace nrv::test
{
// A fresh resource folder inside the test's data root, made the first search folder.
inline juce::File MakeResourceFolder(const std::string& name = "res")
{
    const juce::File folder = DataRoot().getChildFile(name);
    folder.createDirectory();
    Velmora::Resources::GetInstance()->AddNewResourcesPath(folder.getFullPathName().toStdString() + "/");
    return folder;
}

// A PNG of one colour, written by JUCE.
inline void WritePng(const juce::File& file, int width, int height, juce::Colour colour)
{
    file.getParentDirectory().createDirectory();
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), colour);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

// The shipped fonts in the folder's "fonts/": our icon font and Debian's DejaVu Sans.
inline void InstallFonts(const juce::File& folder)
{
    const juce::File fonts = folder.getChildFile("fonts");
    fonts.createDirectory();
    juce::File(NRV_RESOURCES_DIR).getChildFile("fonts/NorvaneIcons.ttf").copyFileTo(fonts.getChildFile("NorvaneIcons.ttf"));
    juce::File("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").copyFileTo(fonts.getChildFile("DejaVuSans.ttf"));
}
} // namespace nrv::test
