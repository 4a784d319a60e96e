#pragma once

#include "app/core/Singleton.h"
#include "uilibrary/base/SmartComponentAttributes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <string>

namespace Velmora::JuceVelmoraLib
{
// The UI library's look and feel: named numeric attributes, JUCE colours taken from the skin
// colours, the default and icon fonts, the reader of a description's "lookandfeel" node. It is
// installed on no component: views draw with the program's own look.
class ALookAndFeel : public juce::LookAndFeel_V3, public CSingleton<ALookAndFeel>
{
public:
    // Needs the default font (throws when it cannot be loaded).
    ALookAndFeel();
    // Releases the colour and font services too.
    ~ALookAndFeel() override;

    // Reads the node's children in order (the node may be null), then applies the colours.
    virtual bool InitFromXML(const DeclarativeUI::XmlNode* node, const DeclarativeUI::SmartComponentAttributes& context);
    // The icon font, or a plain font of height 15 (and an error line) when it cannot be loaded.
    virtual juce::Font GetIconFont();
    virtual juce::Font GetDefaultFont();
    virtual void SetDefaultFont(const juce::Font& font);
    // Four fading halos, then the path itself.
    virtual void DrawGlowPath(juce::Graphics& g, const juce::Path& path, float thickness, float glowWidth,
                              juce::Colour colour);
    virtual void ApplyColours();

    float GetAttribute(const std::string& name) const { return mAttributes.at(name); }
    bool IsJuceToggleDrawing() const { return mJuceToggleDrawing; }
    const juce::Font& GetStoredDefaultFont() const { return mDefaultFont; }

private:
    bool mJuceToggleDrawing = true;
    std::map<std::string, float> mAttributes;
    juce::Font mDefaultFont;
};
} // namespace Velmora::JuceVelmoraLib
