#pragma once

#include "uilibrary/widgets/Slider.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
class IMidiAssignmentManager;

// The image-strip knob with a second strip shown while the pointer is over it, a circular hit
// area and a tint drawn over the image.
class HoverableSlider : public Slider
{
public:
    HoverableSlider(const std::string& name, const SSliderAttributes& attributes,
                    DeclarativeUI::IParameterControllerGenerator* generator, int parameterId);
    ~HoverableSlider() override;

    // "hoverable_knob". Throws Velmora::CException, or the float reader's exceptions for "hit-radius".
    static HoverableSlider* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                   DeclarativeUI::IParameterControllerGenerator* generator,
                                   IMidiAssignmentManager* midiAssignmentManager,
                                   DeclarativeUI::SmartComponentAttributes& context);

    // Only switch the strip shown from the next repaint on.
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void PaintComponent(juce::Graphics& g) override;

    // The square of the hit circle's radius as a fraction of half the width.
    void SetHitFactor(float factor) { mHitFactor = factor; }
    float GetHitFactor() const { return mHitFactor; }
    const std::string& GetImageKey() const { return mImageKey; }
    // Where the current frame is drawn.
    juce::Rectangle<int> ImageBox();

private:
    // The current frame of a strip, fetched from the image store only when the frame changed.
    juce::Image Frame(const std::string& key);

    struct CachedFrame
    {
        std::string path;
        int frame = -1;
        juce::Image image;
    };
    CachedFrame mNormal;
    CachedFrame mHover;
    std::string mImageKey = "image";
    float mHitFactor = 1.0f;
};
} // namespace Velmora::JuceVelmoraLib
