#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace nrv::bench
{
// A fresh data folder for one bench run, named in NORVANE_DATA_ROOT so that the program folders
// follow it, and removed when the run ends.
class ScopedDataRoot
{
public:
    explicit ScopedDataRoot(const juce::String& prefix = {})
        : mRoot(juce::File::createTempFile(prefix))
    {
        mRoot.createDirectory();
        ::setenv("NORVANE_DATA_ROOT", mRoot.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedDataRoot() { mRoot.deleteRecursively(); }

    ScopedDataRoot(const ScopedDataRoot&) = delete;
    ScopedDataRoot& operator=(const ScopedDataRoot&) = delete;

private:
    const juce::File mRoot;
};

// The look's font, the system's DejaVu Sans (the build's stand-in), copied into a resource folder:
// without it no view builds.
inline void CopyLookFont(const juce::File& folder)
{
    folder.getChildFile("fonts").createDirectory();
    juce::File("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
        .copyFileTo(folder.getChildFile("fonts/DejaVuSans.ttf"));
}

// The fonts the views use, copied into a resource folder: the look's font and our icon font from
// `resourcesDir`.
inline void CopyViewFonts(const juce::File& folder, const juce::File& resourcesDir)
{
    CopyLookFont(folder);
    resourcesDir.getChildFile("fonts/NorvaneIcons.ttf").copyFileTo(folder.getChildFile("fonts/NorvaneIcons.ttf"));
}
} // namespace nrv::bench
