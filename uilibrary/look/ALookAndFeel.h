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

    // The look if one exists, without making it.
    static ALookAndFeel* GetExisting() { return sHolder.instance.load(std::memory_order_acquire); }

    // Reads the node's children in order (the node may be null), then applies the colours.
    virtual bool InitFromXML(const DeclarativeUI::XmlNode* node,
                             const DeclarativeUI::SmartComponentAttributes& context);
    // The icon font, or a plain font of height 15 (and an error line) when it cannot be loaded.
    virtual juce::Font GetIconFont();
    virtual juce::Font GetDefaultFont();
    virtual void SetDefaultFont(const juce::Font& font);
    // Four fading halos, then the path itself.
    virtual void DrawGlowPath(juce::Graphics& g, const juce::Path& path, float thickness, float glowWidth,
                              juce::Colour colour);
    virtual void ApplyColours();

    // JUCE drawing: the library's dark look for components given this look and feel.
    void drawScrollbarButton(juce::Graphics& g, juce::ScrollBar& bar, int width, int height, int buttonDirection,
                             bool isScrollbarVertical, bool isMouseOver, bool isButtonDown) override;
    void drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                       bool isMouseDown) override;
    int getMinimumScrollbarThumbSize(juce::ScrollBar& bar) override;
    int getDefaultScrollbarWidth() override;
    int getScrollbarButtonSize(juce::ScrollBar& bar) override;
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool isMouseOver, bool isButtonDown) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOver, bool isButtonDown) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver, bool isButtonDown) override;
    void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                     bool isEnabled, bool isMouseOver, bool isButtonDown) override;
    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTreeviewPlusMinusBox(juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                  bool isOpen, bool isMouseOver) override;
    void drawBubble(juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                    const juce::Rectangle<float>& body) override;
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& layout) override;
    int getAlertBoxWindowFlags() override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowFont() override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent& bar) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawCornerResizer(juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableWindowBorder(juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border,
                                   juce::ResizableWindow& window) override;
    void drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h, int titleSpaceX,
                                    int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton(int buttonType) override;
    // Tooltips are not drawn; each call leaves an error line.
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

    float GetAttribute(const std::string& name) const { return mAttributes.at(name); }
    bool IsJuceToggleDrawing() const { return mJuceToggleDrawing; }
    const juce::Font& GetStoredDefaultFont() const { return mDefaultFont; }

private:
    bool mJuceToggleDrawing = true;
    std::map<std::string, float> mAttributes;
    juce::Font mDefaultFont;
};
} // namespace Velmora::JuceVelmoraLib
