#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace nrv
{
// The outline a control's button is drawn with: a built-in kind or a path from the companion file.
class Shape
{
public:
    enum Kind : std::int32_t
    {
        NO_KIND = -1,
        ELLIPSE = 0,
        RECTANGLE = 1,
        ROUNDED_RECTANGLE = 2,
        PATH = 3,
    };

    // A placeholder without a kind: its outline is always empty.
    Shape() = default;

    // A built-in shape named after its kind.
    explicit Shape(std::int32_t kind);

    // A PATH shape from one "shapes" element. Throws Velmora::CException when "path" is missing
    // or empty, a point has fewer than two numbers, or a number is not a finite single-precision
    // value.
    explicit Shape(const juce::var& element);

    // The outline for a width x height box at 0, 0.
    juce::Path CreatePath(std::int32_t width, std::int32_t height) const;

    const juce::String& GetName() const { return mName; }
    std::int32_t GetKind() const { return mKind; }
    const juce::Path& GetOutline() const { return mOutline; }

private:
    juce::String mName;
    std::int32_t mKind = NO_KIND;
    juce::Path mOutline;
};
} // namespace nrv
