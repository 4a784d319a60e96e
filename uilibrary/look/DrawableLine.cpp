/*
 * Keeps a line's ends and arrow head as fractions of the parent's size and turns them back into
 * pixels whenever they are asked for, so a new parent size rescales the line without parsing it
 * again. The static parser fills a line from an XML element and its predefined style, and needs
 * the parent size to be set first. Drawing works from the same pixel getters that callers use, and
 * gives up when a value is out of the renderer's range.
 */
#include "uilibrary/look/DrawableLine.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/look/AColour.h"

#include <cmath>

namespace Velmora::JuceVelmoraLib
{
DrawableLine::DrawableLine(std::string name)
    : IDrawable(std::move(name))
{
}

DrawableLine::~DrawableLine() = default;

// The arguments come as both x values, then both y values, not as two points. In a parent 200
// wide, x1 = 50 is stored as 0.25; once the parent is 400 wide, GetLine gives 100.
void DrawableLine::SetRelPoints(int x1, int x2, int y1, int y2)
{
    // Tested before any field is written, so a throw leaves the old ends in place, and the
    // divisions below never see a zero.
    if (mParentWidth == 0 || mParentHeight == 0)
        NRV_THROW("Parent Bounds should be defined before parsing the line");
    const float perWidth = 1.0f / static_cast<float>(mParentWidth);
    const float perHeight = 1.0f / static_cast<float>(mParentHeight);
    mX1 = static_cast<float>(x1) * perWidth;
    mX2 = static_cast<float>(x2) * perWidth;
    mY1 = static_cast<float>(y1) * perHeight;
    mY2 = static_cast<float>(y2) * perHeight;
}

// Width scales with the parent's width and length with its height, whatever the line's direction.
// A 10 by 20 head set in a 200 by 100 parent is kept as 0.05 and 0.2, and becomes 20 by 20 when
// the parent grows to 400 by 100.
void DrawableLine::SetArrow(int width, int length)
{
    mArrow = true;
    // Without a parent size the head keeps its previous fractions.
    if (mParentWidth != 0)
        mArrowWidth = static_cast<float>(width) / static_cast<float>(mParentWidth);
    if (mParentHeight != 0)
        mArrowLength = static_cast<float>(length) / static_cast<float>(mParentHeight);
}

juce::Line<float> DrawableLine::GetLine() const
{
    const float width = static_cast<float>(mParentWidth);
    const float height = static_cast<float>(mParentHeight);
    // juce::Line takes start x, start y, end x, end y, hence the order differs from SetRelPoints.
    return {mX1 * width, mY1 * height, mX2 * width, mY2 * height};
}

void DrawableLine::Draw(juce::Graphics& g)
{
    const juce::Line<float> line = GetLine();
    // Ends or sizes beyond what the renderer takes draw nothing.
    if (!DrawableDetail::Drawable({line.getStartX(), line.getStartY(), line.getEndX(), line.getEndY(), mThickness,
                                   mArrow ? GetArrowWidth() : 0.0f, mArrow ? GetArrowLength() : 0.0f}))
        return;
    // Restores the context on leaving the scope, so the line's colour does not leak into what is
    // painted next.
    juce::Graphics::ScopedSaveState state(g);
    g.setColour(mColour);
    if (mArrow)
        g.drawArrow(line, mThickness, GetArrowWidth(), GetArrowLength());
    else
        g.drawLine(line, mThickness);
}

void DrawableLine::GetDrawableLineAttribute(const DeclarativeUI::XmlNode* element, DrawableLine* line,
                                            const DeclarativeUI::SmartComponentAttributes& context)
{
    // Fails early with the drawable's name in the message, which the check in SetRelPoints does
    // not give.
    line->CheckParentBounds();
    const DeclarativeUI::XmlNode* style =
        DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    const auto find = [&](const char* name) { return DeclarativeUI::GetStyledAttribute(name, element, style); };
    // Taken outside the lambda, where __PRETTY_FUNCTION__ would name the lambda's call operator
    // instead.
    const std::string function = nrv::QualifiedFunctionName(__PRETTY_FUNCTION__);
    const auto point = [&](const char* name)
    {
        const DeclarativeUI::XmlAttribute* attribute = find(name);
        xml_tools::CheckAttribute(attribute, function.c_str(), __LINE__, name);
        // The expression is cut to a whole pixel before it becomes a fraction: 33.9 in a parent
        // 100 wide is stored as 0.33.
        return DrawableDetail::TruncateToInt(
            ArithmeticExpression::Evaluate(xml_tools::Text(attribute), context.mVariables));
    };
    const int x1 = point("x1");
    const int x2 = point("x2");
    const int y1 = point("y1");
    const int y2 = point("y2");
    line->SetRelPoints(x1, x2, y1, y2);

    // An absent attribute leaves the current value. A new line has thickness 1 and a transparent
    // colour, so it stays invisible until a colour is given.
    if (const DeclarativeUI::XmlAttribute* attribute = find("line-color"))
        line->mColour = AColour::ParseColourValue(attribute, context);
    if (const DeclarativeUI::XmlAttribute* attribute = find("line-thickness"))
        line->mThickness = static_cast<float>(Numbers::Atof(xml_tools::Text(attribute).c_str()));
    const DeclarativeUI::XmlAttribute* width = find("arrow-width");
    const DeclarativeUI::XmlAttribute* length = find("arrow-length");
    // A head needs both attributes; one alone is ignored. Unlike the end points, these are read as
    // plain integers, not as expressions with variables.
    if (width != nullptr && length != nullptr)
        line->SetArrow(Numbers::Atoi(xml_tools::Text(width).c_str()), Numbers::Atoi(xml_tools::Text(length).c_str()));
}
} // namespace Velmora::JuceVelmoraLib
