#pragma once

#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/widgets/additive/CablePhysics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// Draws one patch cable as a shaded tube along the integer points copied from its rope, keeps its
// bounds around the cable and repaints only where the cable was and now is. It takes no mouse
// clicks: they belong to the cable manager underneath.
class CableStyle : public DeclarativeUI::SmartComponent
{
public:
    CableStyle(const std::string& name, int lineWidth, int pointCount);
    ~CableStyle() override;

    void paint(juce::Graphics& g) override;
    // Only the stroke width: the component keeps its size and nothing is repainted.
    void SetWidth(int width) override;

    // a's red, green and blue at amount 255, b's at 0; always b's alpha.
    static juce::Colour BlendColour(juce::Colour a, juce::Colour b, std::uint8_t amount);
    void BuildShadeTable(juce::Colour colour);
    // Whether the particles moved far enough from the drawn points for a redraw to be worth it.
    bool NeedsRefresh(const std::vector<CableParticle>& particles) const;
    void UpdateShape(const std::vector<CableParticle>& particles);
    juce::Rectangle<int> GetCableBounds() const;
    bool CableIntersects(juce::Rectangle<int> area) const;
    static bool IsNearSegment(double px, double py, double x1, double y1, double x2, double y2);

    juce::Colour GetShade(int index) const { return mShades[static_cast<std::size_t>(index)]; }
    int GetLineWidth() const { return mLineWidth; }
    int GetPointCount() const { return mPointCount; }
    const std::vector<juce::Point<int>>& GetPoints() const { return mPoints; }
    const juce::Path& GetPath() const { return mPath; }

private:
    juce::Rectangle<int> SegmentBox(int index, int originX, int originY) const;

    std::array<juce::Colour, 256> mShades{};
    int mLineWidth;
    int mPointCount;
    std::vector<juce::Point<int>> mPoints;
    juce::Path mPath;
};
} // namespace Velmora::JuceVelmoraLib
