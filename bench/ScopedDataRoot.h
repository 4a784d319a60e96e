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
} // namespace nrv::bench
