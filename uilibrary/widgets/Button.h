#pragma once

#include "uilibrary/declarative/MidiAssignable.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/widgets/WidgetAttributes.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
// An image button with an optional text or icon, toggle or momentary. Its images are kept under
// "img-on", "img-off", "img-hover-on" and "img-hover-off"; the state colours apply to the
// drawable part as the state changes.
class Button : public DeclarativeUI::SmartComponent
{
public:
    Button(const std::string& name, bool toggleMode);
    ~Button() override;

    // "button" and "icon-button". Throws Velmora::CException.
    static Button* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                          DeclarativeUI::SmartComponentAttributes& context);
    // The toggle record of an element (or its predefined style). Throws Velmora::CException.
    static SToggleAttributes GetToggleAttribute(DeclarativeUI::XmlNode* element,
                                                DeclarativeUI::SmartComponentAttributes& context);
    // The icon record of an element (or its predefined style); has an icon always. Throws.
    static SIconAttributes GetIconAttribute(DeclarativeUI::XmlNode* element,
                                            DeclarativeUI::SmartComponentAttributes& context);

    // True while the pointer is over the button, children not counted.
    virtual bool IsHovered() const;
    virtual void SetToggleState(bool on);
    bool GetToggleState() const { return mToggleState; }
    bool IsToggleMode() const { return mToggleMode; }

    // The image of the current state, or nullptr when it is not loaded.
    juce::Image* GetCurrentImage();

    void SetIconAttributes(const SIconAttributes& icon);
    void SetIconText(const std::string& text);
    const SIconAttributes& GetIconAttributes() const { return mIcon; }
    // From now on the icon font's height is `ratio` times the button's width, as for an icon the
    // description sized.
    void SetIconFontRatio(float ratio);
    bool IsIconSizeFraction() const { return mIconSizeIsFraction; }

    void SetTextColourActive(juce::Colour colour) { mTextColourActive = colour; }
    void SetTextColourInactive(juce::Colour colour) { mTextColourInactive = colour; }
    void SetTextColourHover(juce::Colour colour) { mTextColourHover = colour; }
    void SetBackgroundColourInactive(juce::Colour colour) { mBackgroundColourInactive = colour; }
    void SetBackgroundColourActive(juce::Colour colour) { mBackgroundColourActive = colour; }
    // The hover colour as it was before the first state change replaced it.
    juce::Colour GetSavedHoverColour() const { return mHoverColourSaved ? mSavedHoverColour : GetHoverColour(); }
    juce::Colour GetTextColourActive() const { return mTextColourActive; }
    juce::Colour GetTextColourInactive() const { return mTextColourInactive; }
    juce::Colour GetTextColourHover() const { return mTextColourHover; }
    juce::Colour GetBackgroundColourActive() const { return mBackgroundColourActive; }
    juce::Colour GetBackgroundColourInactive() const { return mBackgroundColourInactive; }
    const std::string& GetActiveText() const { return mActiveText; }
    // When set (not transparent white), the drawable's text is drawn in it.
    juce::Colour GetTextOverlayColour() const { return mTextOverlayColour; }

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void enablementChanged() override;

    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;

protected:
    // Loads the record's images (a failure throws "Can't find image for " + kind + " " + name) and
    // gives the button the size of its "img-on" image where its own is not positive.
    void LoadToggleImages(const SToggleAttributes& toggle, const std::string& kind);
    // The record's trigger, colours and active text, as the plain and controlled buttons take them.
    void ApplyToggleAttributes(const SToggleAttributes& toggle);
    // Draws the MIDI-learn marking of a binding over the button when the binding asks for it.
    void DrawAssignmentMarking(juce::Graphics& g, MidiAssignable* assignable);
    // Whether the event's position is on the button.
    bool IsOver(const juce::MouseEvent& event) const;
    void LayOutIcon();

    bool mTextColoursEnabled = false;
    bool mBackgroundColoursEnabled = false;

private:
    // Every button offers the same signals and slots: their entries are made only when joined.
    static const SharedSignal* ButtonSignalTable(std::size_t& count);
    static const SharedSlot* ButtonSlotTable(std::size_t& count);
    void RepaintForHoverImage();

    bool mToggleMode;
    bool mToggleState = false;
    juce::Colour mTextColourInactive = juce::Colours::transparentWhite;
    juce::Colour mTextColourActive = juce::Colours::transparentWhite;
    juce::Colour mTextColourHover = juce::Colours::transparentWhite;
    juce::Colour mBackgroundColourActive = juce::Colours::transparentWhite;
    juce::Colour mBackgroundColourInactive = juce::Colours::transparentBlack;
    juce::Colour mTextOverlayAtLoad = juce::Colours::transparentBlack;
    juce::Colour mTextOverlayColour = juce::Colours::transparentWhite;
    juce::Colour mSavedHoverColour = juce::Colours::transparentWhite;
    bool mHoverColourSaved = false;
    std::string mActiveText;
    std::string mSavedNormalText;
    SIconAttributes mIcon;
    // The icon's font size is a fraction of the width once the children are loaded.
    bool mIconSizeIsFraction = false;

    DeclarativeUI::LazySignal<int> mToggleStateChanged;
    DeclarativeUI::LazySignal<> mToggleOn;
    DeclarativeUI::LazySignal<> mToggleOff;
    DeclarativeUI::LazySignal<int> mToggleStatus;
};
} // namespace Velmora::JuceVelmoraLib
