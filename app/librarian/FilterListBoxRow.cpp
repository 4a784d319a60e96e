#include "app/librarian/FilterListBoxRow.h"

namespace Velmora::TorvikRodaru
{
namespace
{
const juce::Colour kGrey(166, 166, 166);

// The row's toggle: framed in grey and filled with it while on. The frame and the state colours
// are the button's own look, which only its description or a derived button can switch on.
class FilterToggle final : public JuceVelmoraLib::Button
{
public:
    FilterToggle()
        : Button("", true)
    {
        mBorderOn = true;
        SetBorderColour(kGrey);
        SetBackgroundColourActive(kGrey);
        SetBackgroundColourInactive(juce::Colours::transparentBlack);
        mBackgroundColoursEnabled = true;
    }
};
} // namespace

FilterListBoxRow::FilterListBoxRow()
    : mToggle(std::make_unique<FilterToggle>())
{
    mLabel.setColour(juce::Label::textColourId, kGrey);
    addAndMakeVisible(*mToggle);
    addAndMakeVisible(mLabel);
}

FilterListBoxRow::~FilterListBoxRow() = default;

void FilterListBoxRow::resized()
{
    const int h = getHeight();
    mToggle->setBounds(4, 4, h - 8, h - 8);
    mLabel.setBounds(h, 0, getWidth() - h, h);
}
} // namespace Velmora::TorvikRodaru
