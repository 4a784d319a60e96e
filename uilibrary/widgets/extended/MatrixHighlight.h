#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// What a "matrixhighlight" element gives.
struct MatrixHighlightAttributes
{
    int mColumnCount = 0;
    juce::Colour mColour = juce::Colours::transparentBlack;
    juce::Colour mHighlightColour = juce::Colours::transparentBlack;
};

// The container of a modulation matrix's rows: grid lines through the cell centres and, while
// the pointer is over the matrix, a thicker cross through the hovered row and column, learnt from
// the rows' move notices. The rows are its relatively placed children and start at its x 0.
class MatrixHighlight : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    MatrixHighlight(const std::string& name, const MatrixHighlightAttributes& attributes);
    ~MatrixHighlight() override;

    // "matrixhighlight". Throws Velmora::CException.
    static MatrixHighlight* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                   DeclarativeUI::SmartComponentAttributes& context);

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void resized() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentMouseEnter(DeclarativeUI::SmartComponent* row, const juce::MouseEvent& event) override;
    void OnComponentMouseExit(DeclarativeUI::SmartComponent* row, const juce::MouseEvent& event) override;
    void OnComponentMouseMove(DeclarativeUI::SmartComponent* row, const juce::MouseEvent& event) override;

    // The first column whose centre lies within half the (nearest-integer) pitch of x; -1 for none.
    int FindColumn(int x) const;

    int GetColumnCount() const { return mColumnCount; }
    int GetRowCount() const { return mRowCount; }
    int GetHoveredColumn() const { return mHoveredColumn; }
    int GetHoveredRowY() const { return mHoveredRowY; }
    bool IsInside() const { return mInside; }
    float GetColumnPitch() const { return mColumnPitch; }
    const std::vector<int>& GetColumnCentres() const { return mColumnCentres; }
    const std::vector<int>& GetRowPositions() const { return mRowPositions; }

private:
    int mColumnCount;
    int mRowCount = 0;
    int mHoveredColumn = 0;
    int mHoveredRowY = 0;
    bool mInside = false;
    float mColumnPitch = 0.0f;
    int mCellSize = 0;
    int mFirstCellX = 0;
    int mHalfCell = 0;
    std::vector<int> mColumnCentres;
    std::vector<int> mRowPositions;
    juce::Colour mColour;
    juce::Colour mHighlightColour;
};
} // namespace Velmora::JuceVelmoraLib
