#pragma once

#include "app/core/Singleton.h"
#include "uilibrary/base/SmartComponentAttributes.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>

namespace Velmora::JuceVelmoraLib
{
// The UI library's colours: nineteen named colours with defaults that a look-and-feel
// description may re-colour, the skins (style name to colour, per skin), and the one reader of
// colour texts in UI descriptions. Used on the message thread.
class AColour : public CSingleton<AColour>
{
public:
    AColour();
    ~AColour() override = default;

    // Opaque red and an error line for a name that is not one of the nineteen.
    juce::Colour GetColour(const std::string& name) const;
    // Only the nineteen names exist; any other throws and changes nothing.
    void SetColour(const std::string& name, juce::Colour colour);

    // One "skin" node: its first "style" child and every sibling after it.
    void ReadSkin(const DeclarativeUI::XmlNode* skin, const DeclarativeUI::SmartComponentAttributes& context);
    juce::Colour GetSkinStyleColour(const std::string& skin, const std::string& style) const;

    // A JUCE colour name, exactly "white", or a hexadecimal ARGB number after the string constants
    // are substituted. Throws for an absent attribute; the number reader's exceptions pass through.
    static juce::Colour ParseColourValue(const DeclarativeUI::XmlAttribute* attribute,
                                         const DeclarativeUI::SmartComponentAttributes& context);
    // A hexadecimal ARGB text; transparent white when no number reads or it is out of range.
    static juce::Colour ParseColourOrDefault(const std::string& text);

private:
    std::map<std::string, juce::Colour> mColours;
    std::map<std::string, std::map<std::string, juce::Colour>> mSkins;
};
} // namespace Velmora::JuceVelmoraLib
