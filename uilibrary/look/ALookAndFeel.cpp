/*
 * Fills a JUCE look and feel with colours, numeric attributes and fonts, first from built-in
 * defaults and then from the XML node handed to InitFromXML. Skin colours are kept in AColour;
 * ApplyColours copies them into JUCE's colour ids, so a later change in AColour reaches those ids
 * only through another call. The attribute names set up in the constructor are the ones the
 * drawing methods and the XML reader look up.
 */
#include "uilibrary/look/ALookAndFeel.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/AFont.h"

namespace Velmora::JuceVelmoraLib
{
ALookAndFeel::ALookAndFeel()
{
    setUsingNativeAlertWindows(true);
    // During construction the virtual calls to ApplyColours and GetDefaultFont run this class's
    // versions, even when a derived class overrides them.
    ApplyColours();
    // This list fixes which names a "constants" node may set: InitFromXML changes existing entries
    // and throws on others, and GetAttribute throws through at() for a name not listed. A new
    // attribute therefore needs a default here first.
    mAttributes = {
        {"combo-roundedcorner", 5.0f},     {"combo-two-triangles", 0.0f},   {"combo-txt-padding", 2.0f},
        {"scrollbar-roundedcorner", 0.0f}, {"scrollbar-thumbindent", 2.0f},
    };
    mDefaultFont = GetDefaultFont();
}

ALookAndFeel::~ALookAndFeel()
{
    AColour::ReleaseInstance();
    AFont::ReleaseInstance();
}

bool ALookAndFeel::InitFromXML(const DeclarativeUI::XmlNode* node,
                               const DeclarativeUI::SmartComponentAttributes& context)
{
    AColour* colours = AColour::GetInstance();
    // A null node gives no children, so the loop is skipped and the colours are still applied. An
    // exception part way leaves the earlier children's values in place, and ApplyColours is not
    // reached.
    for (const DeclarativeUI::XmlNode* child = node != nullptr ? node->first_node() : nullptr; child != nullptr;
         child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        // The length is passed because rapidxml names need not end in a zero byte, depending on
        // the parse flags.
        const std::string name(child->name(), child->name_size());
        if (name == "constants")
        {
            const std::string attribute = xml_tools::Text(xml_tools::RequiredAttribute(child, "name"));
            const std::string value = xml_tools::Text(xml_tools::RequiredAttribute(child, "value"));
            const auto found = mAttributes.find(attribute);
            if (found == mAttributes.end())
                throw CException("Attribute " + attribute + " not initialized on lookandfeel CTOR",
                                 "Velmora::JuceVelmoraLib::ALookAndFeel::InitFromXML", __LINE__);
            found->second = static_cast<float>(Numbers::Atof(value.c_str()));
        }
        else if (name == "colour")
        {
            const std::string colourName = xml_tools::Text(xml_tools::RequiredAttribute(child, "name"));
            colours->SetColour(colourName,
                               AColour::ParseColourValue(xml_tools::RequiredAttribute(child, "value"), context));
        }
        else if (name == "skin")
            colours->ReadSkin(child, context);
        else if (name == "user_togglebutton")
            mJuceToggleDrawing = false;
        else
            NRV_THROW("[XML] Invalid Node in LookAndFeel: " + name);
    }
    ApplyColours();
    return true;
}

juce::Font ALookAndFeel::GetIconFont()
{
    try
    {
        return AFont::GetInstance()->GetFont("fontawesome-webfont.ttf");
    }
    catch (const CException& error)
    {
        CSingleton<CLog>::GetInstance()->Log("description", CLog::kError, error.what());
        return juce::Font(15.0f);
    }
}

// Builds the font anew from AFont and ignores what SetDefaultFont stored; the popup menu uses the
// stored one. Unlike GetIconFont it has no fallback, so a load failure passes to the caller.
juce::Font ALookAndFeel::GetDefaultFont()
{
    return AFont::GetInstance()->GetFont("ITCAvantGardeStd-Bk.ttf").withHeight(22.0f);
}

void ALookAndFeel::SetDefaultFont(const juce::Font& font)
{
    mDefaultFont = font;
}

void ALookAndFeel::DrawGlowPath(juce::Graphics& g, const juce::Path& path, float thickness, float glowWidth,
                                juce::Colour colour)
{
    // Width factors and opacities, widest first. With a glowWidth of 10 the strokes are 10, 8, 6.5
    // and 4 wide; they overlap on the path's centre line, where their opacities add up to about
    // 0.2, and only the faintest one reaches the outer edge. withAlpha replaces the colour's own
    // alpha in the halos, while the final stroke keeps it.
    const std::pair<float, float> halos[] = {{1.0f, 0.02f}, {0.8f, 0.04f}, {0.65f, 0.06f}, {0.4f, 0.1f}};
    for (const auto& [width, alpha] : halos)
    {
        g.setColour(colour.withAlpha(alpha));
        g.strokePath(
            path, juce::PathStrokeType(glowWidth * width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void ALookAndFeel::ApplyColours()
{
    const AColour* colours = AColour::GetInstance();
    const std::pair<int, const char*> named[] = {
        {juce::PopupMenu::backgroundColourId, "popupmenu-bg"},
        {juce::PopupMenu::headerTextColourId, "popupmenu-text"},
        {juce::PopupMenu::textColourId, "popupmenu-text"},
        {juce::PopupMenu::highlightedBackgroundColourId, "popupmenu-active-bg"},
        {juce::PopupMenu::highlightedTextColourId, "popupmenu-active-text"},
    };
    for (const auto& [id, name] : named)
        setColour(id, colours->GetColour(name));
    setColour(juce::TextButton::buttonColourId, juce::Colour(0xff111111));
    setColour(juce::TextButton::textColourOffId, juce::Colour(0xffffffff));
    setColour(juce::TextButton::textColourOnId, juce::Colour(0xff99b9e7));
    setColour(juce::ComboBox::outlineColourId, juce::Colour(0x00000000));
    setColour(juce::ComboBox::backgroundColourId, colours->GetColour("combobox-bg"));
    setColour(juce::ComboBox::textColourId, colours->GetColour("combobox-text"));
    setColour(juce::ComboBox::buttonColourId, colours->GetColour("combobox-text"));
    setColour(juce::ComboBox::arrowColourId, colours->GetColour("combobox-text"));
    const std::pair<int, juce::uint32> fixed[] = {
        {juce::Label::textColourId, 0xffd3d3d3},
        {juce::TextEditor::backgroundColourId, 0xff000000},
        {juce::TextEditor::outlineColourId, 0xff808080},
        {juce::TextEditor::focusedOutlineColourId, 0xffd3d3d3},
        {juce::TextEditor::shadowColourId, 0xff555555},
        {juce::TextEditor::highlightColourId, 0xffffffff},
        {juce::TextEditor::highlightedTextColourId, 0xff000000},
        {juce::TextEditor::textColourId, 0xffffffff},
        {juce::CaretComponent::caretColourId, 0xffffffff},
        {juce::TooltipWindow::backgroundColourId, 0xff103d6a},
        {juce::TooltipWindow::textColourId, 0xffd3d3d3},
        {juce::TooltipWindow::outlineColourId, 0xff9ae6ff},
        {juce::ScrollBar::backgroundColourId, 0xff0a0a0a},
        {juce::ScrollBar::thumbColourId, 0xff5a5a5a},
        {juce::ScrollBar::trackColourId, 0xff000000},
        {juce::Slider::textBoxOutlineColourId, 0x00000000},
    };
    for (const auto& [id, argb] : fixed)
        setColour(id, juce::Colour(argb));
}
} // namespace Velmora::JuceVelmoraLib
