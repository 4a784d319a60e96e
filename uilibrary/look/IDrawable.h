#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>
#include <string>

namespace Velmora::JuceVelmoraLib
{
// Everything a component paints from its description. Geometry is kept as fractions of the
// owning component (the parent), whose size is handed in with SetParentSize.
class IDrawable
{
public:
    explicit IDrawable(std::string name);
    virtual ~IDrawable();
    // The parent bounds become (0, 0, width, height).
    virtual void SetParentSize(int width, int height);
    virtual void Draw(juce::Graphics& g) = 0;
    // Re-reads skin-dependent colours; nothing here.
    virtual void UpdateSkin(const std::string& skin);

    // Throws when the parent has no width or no height.
    void CheckParentBounds() const;

    const std::string& GetName() const { return mName; }
    int GetParentWidth() const { return mParentWidth; }
    int GetParentHeight() const { return mParentHeight; }

protected:
    std::string mName;
    int mParentX = 0;
    int mParentY = 0;
    int mParentWidth = 0;
    int mParentHeight = 0;
};

namespace DrawableDetail
{
// An expression's value truncated toward zero, held inside the int range (0 for NaN), so that
// any value a description gives converts without overflow.
int TruncateToInt(double value);
// A computed position or size as whole pixels, held far inside the int range (0 for NaN), so that
// whatever a bend, a value or a size makes of it stays drawable.
int WholePixel(double value);
// True when every value is finite and small enough for JUCE's renderer, whose fixed-point edge
// tables overflow far beyond any screen (a description may still compute such sizes).
bool Drawable(std::initializer_list<float> values);
} // namespace DrawableDetail
} // namespace Velmora::JuceVelmoraLib
