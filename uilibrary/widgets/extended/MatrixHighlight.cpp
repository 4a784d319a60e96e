/*
 * Draws the grid behind a matrix of rows and a cross through the cell under the pointer. Layout
 * does the measuring: resized derives the column centres and row positions from the placed rows,
 * and painting and hit finding only read them. The rows report pointer movement through the
 * listener calls, which update the hovered cell and the inside flag that PaintComponent uses.
 */
#include "uilibrary/widgets/extended/MatrixHighlight.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/Layout.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"
#include "uilibrary/widgets/extended/MatrixLine.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
const char* const kMatrixHighlightElement = "matrixhighlight";
} // namespace

MatrixHighlight::MatrixHighlight(const std::string& name, const MatrixHighlightAttributes& attributes)
    : SmartComponent(name)
    , ISmartComponentListener(name)
    , mColumnCount(attributes.mColumnCount)
    , mColour(attributes.mColour)
    , mHighlightColour(attributes.mHighlightColour)
{
}

MatrixHighlight::~MatrixHighlight()
{
    // The rows outlive this part of the object: they must not tell it of their deletion.
    for (int i = 0; i < GetChildCount(); ++i)
        if (SmartComponent* row = GetChildAt(i))
        {
            // Only a line that still names this object as its parent listener is cleared; one
            // bound to another listener keeps it.
            if (auto* line = dynamic_cast<MatrixLine*>(row); line != nullptr && line->GetParentListener() == this)
                line->ForgetParentListener();
            row->RemoveListener(this);
        }
}

MatrixHighlight* MatrixHighlight::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                         DeclarativeUI::SmartComponentAttributes& context)
{
    const auto find = [&](const char* attribute) { return ExtendedFactory::ElementAttribute(element, attribute); };
    MatrixHighlightAttributes attributes;
    if (const DeclarativeUI::XmlAttribute* columns = find("columns"))
    {
        const std::string text = xml_tools::Text(columns);
        // Zero is accepted and means no grid: resized then computes no centres and PaintComponent
        // draws nothing.
        attributes.mColumnCount = Numbers::Atoi(text.c_str());
        // One column would divide the pitch by zero.
        if (attributes.mColumnCount == 1 || attributes.mColumnCount < 0)
            NRV_THROW(ExtendedFactory::InvalidValueText(text, "columns", kMatrixHighlightElement));
    }
    if (const DeclarativeUI::XmlAttribute* colour = find("color"))
        attributes.mColour = AColour::ParseColourValue(colour, context);
    if (const DeclarativeUI::XmlAttribute* colour = find("hl-color"))
        attributes.mHighlightColour = AColour::ParseColourValue(colour, context);
    return std::make_unique<MatrixHighlight>(name, attributes).release();
}

void MatrixHighlight::UpdateAfterChildrenLoading()
{
    mRowCount = GetChildCount();
    // The position list must have its full length before resized runs, since resized fills the
    // entries that exist and adds none.
    mRowPositions.assign(static_cast<std::size_t>(mRowCount), 0);
    resized();
}

void MatrixHighlight::resized()
{
    // The base class goes first because it lays out the rows whose bounds are read below.
    SmartComponent::resized();
    const SmartComponent* first = GetChildCount() > 0 ? GetChildAt(0) : nullptr;
    // Fewer than two columns would make the divisor below zero or negative.
    if (first == nullptr || mColumnCount < 2)
        return;
    mFirstCellX = first->getX();
    mHalfCell = first->getHeight() / 2;
    mCellSize = first->getHeight();
    // Cells are as wide as the row is high, and the outer centres lie half a cell in from each
    // end. A row 420 wide and 20 high with 11 columns gives 400 / 10 = 40.
    mColumnPitch = static_cast<float>(first->getWidth() - first->getHeight()) / static_cast<float>(mColumnCount - 1);
    for (std::size_t i = 0; i < mRowPositions.size(); ++i)
    {
        const SmartComponent* row = GetChildAt(static_cast<int>(i));
        mRowPositions[i] = row != nullptr ? row->getY() : 0;
    }
    mColumnCentres.resize(static_cast<std::size_t>(mColumnCount));
    // Each centre is computed from the unrounded pitch, so the error doesn't grow along the row.
    // With the pitch of 40 above and the first row at x 0, the centres are 10, 50 and so on up to
    // 410.
    for (int c = 0; c < mColumnCount; ++c)
        mColumnCentres[static_cast<std::size_t>(c)] =
            mCellSize / 2 + LayoutTruncate(static_cast<double>(c) * mColumnPitch) + mFirstCellX;
}

int MatrixHighlight::FindColumn(int x) const
{
    const long pitch = std::lround(mColumnPitch);
    // Doubling the distance avoids halving an odd pitch. With centres 10, 50 and 90 and pitch 40,
    // x 70 is 20 from both 50 and 90, and the lower column, 1, wins.
    for (std::size_t c = 0; c < mColumnCentres.size(); ++c)
        if (2L * std::labs(static_cast<long>(mColumnCentres[c]) - x) <= pitch)
            return static_cast<int>(c);
    return -1;
}

void MatrixHighlight::OnComponentMouseMove(DeclarativeUI::SmartComponent* row, const juce::MouseEvent& event)
{
    // The row's own x: the rows start at this component's x 0.
    const int column = FindColumn(event.x);
    const int rowY = row != nullptr ? row->getY() : 0;
    // Moves within one cell change nothing, so a repaint is asked for only when the row or column
    // differs.
    if (column != mHoveredColumn || rowY != mHoveredRowY)
    {
        mHoveredColumn = column;
        mHoveredRowY = rowY;
        repaint();
    }
    SmartComponent::mouseMove(event);
}

void MatrixHighlight::OnComponentMouseEnter(DeclarativeUI::SmartComponent*, const juce::MouseEvent&)
{
    // Moving onto a row takes the pointer away from the container, whose mouseExit clears the
    // flag; the row's notice sets it again so that the cross stays lit.
    mInside = true;
}

void MatrixHighlight::OnComponentMouseExit(DeclarativeUI::SmartComponent*, const juce::MouseEvent&)
{
    mInside = false;
}

void MatrixHighlight::mouseEnter(const juce::MouseEvent& event)
{
    mInside = true;
    repaint();
    SmartComponent::mouseEnter(event);
}

void MatrixHighlight::mouseExit(const juce::MouseEvent& event)
{
    mInside = false;
    repaint();
    SmartComponent::mouseExit(event);
}

void MatrixHighlight::PaintComponent(juce::Graphics& g)
{
    if (mColumnCentres.empty() || mRowPositions.empty())
        return;
    // Line width follows the component's height: 400 pixels give 2, and the cross is drawn at 4.
    const float thickness = static_cast<float>(getHeight()) * 0.005f;
    const float width = static_cast<float>(getWidth());
    // Column lines end at the centre of the last row in child order rather than at the component's
    // lower edge.
    const float bottom = static_cast<float>(mRowPositions.back() + mHalfCell);
    const auto rowLine = [&](int y, float t)
    {
        const float at = static_cast<float>(y + mCellSize / 2);
        g.drawLine(0.0f, at, width, at, t);
    };
    const auto columnLine = [&](int x, float t)
    { g.drawLine(static_cast<float>(x), 0.0f, static_cast<float>(x), bottom, t); };

    g.setColour(mColour);
    for (const int x : mColumnCentres)
        columnLine(x, thickness);
    for (const int y : mRowPositions)
        rowLine(y, thickness);

    // Outside the matrix the cross is still drawn, but in a fully transparent colour.
    g.setColour(mInside ? mHighlightColour : juce::Colours::transparentWhite);
    // FindColumn gives -1 when no column is near; the row line is then drawn alone.
    if (mHoveredColumn >= 0 && mHoveredColumn < static_cast<int>(mColumnCentres.size()))
        columnLine(mColumnCentres[static_cast<std::size_t>(mHoveredColumn)], 2.0f * thickness);
    rowLine(mHoveredRowY, 2.0f * thickness);
}
} // namespace Velmora::JuceVelmoraLib
