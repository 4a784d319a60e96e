#pragma once

#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>

namespace Velmora::JuceVelmoraLib
{
namespace DeclarativeUI
{
class SmartComponent;
}

// The timing and colour of a flash.
struct ComponentFlasherAttributes
{
    // Always opaque; the strength says how far towards it the tint goes.
    juce::Colour mFlashColour = juce::Colours::white;
    float mMaxStrength = 1.0f;
    unsigned mFadeInSteps = 0;
    unsigned mFadeOutSteps = 20;
    unsigned mRefreshRate = 20;
    unsigned mStep = 0;
    bool mFadingIn = true;
};

// An action of a view that, on its slot "FlashComponents", tints named components towards a
// flash colour and lets the tint fade in and out on a timer. Each component names the colour
// that is tinted: its background, its foreground or its text colour.
class ComponentFlasher : public DeclarativeUI::ISmartComponentListener,
                         public DeclarativeUI::Slots,
                         public juce::Timer,
                         public ComponentFlasherAttributes
{
public:
    enum ColourKind
    {
        kBackground = 0,
        kForeground = 1,
        kText = 2,
    };

    struct Entry
    {
        int mKind = kBackground;
        juce::Colour mFlashColour;
        float mMaxStrength = 1.0f;
        juce::Colour mBaseColour;
        juce::Colour mCurrentColour;
        bool mActive = false;
    };

    ComponentFlasher(const std::string& name, const ComponentFlasherAttributes& attributes);
    // Stops the timer and leaves every flashed component.
    ~ComponentFlasher() override;

    // "component-flasher" (an action). Throws Velmora::CException.
    static ComponentFlasher* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                    DeclarativeUI::SmartComponentAttributes& context);

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentDeleted(DeclarativeUI::SmartComponent* component) override;
    void timerCallback() override;

    // Transparent white `colour`: the flasher's own colour and strength; else its alpha is the
    // strength. Replaces any earlier entry of the component.
    void AddComponent(DeclarativeUI::SmartComponent* component, int kind, juce::Colour colour);
    // Restores the base colours, then starts again from the beginning.
    void Flash();
    // Stops the timer and gives every animated component its base colour back.
    void Stop();
    static juce::Colour GetComponentColour(DeclarativeUI::SmartComponent* component, int kind);

    const std::map<DeclarativeUI::SmartComponent*, Entry>& GetEntries() const { return mEntries; }

private:
    static void SetComponentColour(DeclarativeUI::SmartComponent* component, int kind, juce::Colour colour);
    // Applies the tint of step `step` out of `total` to the entry's component.
    static void Tint(DeclarativeUI::SmartComponent* component, Entry& entry, unsigned step, unsigned total);

    std::map<DeclarativeUI::SmartComponent*, Entry> mEntries;
};
} // namespace Velmora::JuceVelmoraLib
