#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/look/IDrawable.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
// A straight line, optionally ending in an arrow head, whose ends follow the parent's size. Its
// thickness is in pixels and its colour never follows the skin.
class DrawableLine : public IDrawable
{
public:
    explicit DrawableLine(std::string name);
    ~DrawableLine() override;

    void Draw(juce::Graphics& g) override;

    // End points in the parent's pixels; throws when the parent has no size yet.
    void SetRelPoints(int x1, int x2, int y1, int y2);
    void SetArrow(int width, int length);
    void SetLineColour(juce::Colour colour) { mColour = colour; }
    void SetLineThickness(float thickness) { mThickness = thickness; }

    static void GetDrawableLineAttribute(const DeclarativeUI::XmlNode* element, DrawableLine* line,
                                         const DeclarativeUI::SmartComponentAttributes& context);

    // The line in the parent's pixels.
    juce::Line<float> GetLine() const;
    float GetLineThickness() const { return mThickness; }
    juce::Colour GetLineColour() const { return mColour; }
    bool HasArrow() const { return mArrow; }
    float GetArrowWidth() const { return mArrowWidth * static_cast<float>(mParentWidth); }
    float GetArrowLength() const { return mArrowLength * static_cast<float>(mParentHeight); }

private:
    float mX1 = 0.0f;
    float mX2 = 0.0f;
    float mY1 = 0.0f;
    float mY2 = 0.0f;
    float mThickness = 1.0f;
    juce::Colour mColour = juce::Colours::transparentWhite;
    bool mArrow = false;
    float mArrowWidth = 0.0f;
    float mArrowLength = 0.0f;
};
} // namespace Velmora::JuceVelmoraLib
