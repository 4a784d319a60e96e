#pragma once

#include "app/core/Singleton.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>

namespace Velmora::JuceVelmoraLib
{
// Fonts by name: an installed family, or a font file of the resource folders' "fonts/" folder,
// each file loaded once. The font files descriptions name map to the ones we ship.
class AFont : public CSingleton<AFont>
{
public:
    AFont();
    ~AFont() override = default;

    juce::Font GetFont(const std::string& name);
    // Throws when the file is in no resource folder or cannot be read.
    juce::Font LoadFont(const std::string& fileName);

    // The shipped file standing for a font file a description or the look names.
    static std::string ShippedFontFile(const std::string& name);

private:
    std::map<std::string, juce::Font> mLoaded;
    juce::StringArray mInstalled;
};
} // namespace Velmora::JuceVelmoraLib
