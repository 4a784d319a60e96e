/*
 * Draws one row of the result list from two labels and a flag. The list reuses row components, so
 * SetTexts and SetSelected overwrite the earlier state, and paint fills the background only for a
 * selected row.
 */
#include "app/librarian/FilterResultListBoxRow.h"

#include "app/core/ShownText.h"
#include "platform/Utf8.h"

namespace Velmora::TorvikRodaru
{
namespace
{
const juce::Colour kFilterResultText(166, 166, 166);
const juce::Colour kSelectedText(208, 208, 208);
const juce::Colour kGradientTop(28, 153, 241);
const juce::Colour kGradientBottom(21, 118, 237);

} // namespace

FilterResultListBoxRow::FilterResultListBoxRow()
{
    for (juce::Label* label : {&mTypeLabel, &mNameLabel})
    {
        label->setColour(juce::Label::textColourId, kFilterResultText);
        addAndMakeVisible(label);
    }
}

FilterResultListBoxRow::~FilterResultListBoxRow() = default;

void FilterResultListBoxRow::SetTexts(const std::string& typeName, const std::string& name)
{
    // The bytes become display text first, and no label listener is told.
    mTypeLabel.setText(nrv::text::Shown(nrv::text::TextFromBytes(typeName)), juce::dontSendNotification);
    mNameLabel.setText(nrv::text::Shown(nrv::text::TextFromBytes(name)), juce::dontSendNotification);
}

void FilterResultListBoxRow::SetSelected(bool selected)
{
    mSelected = selected;
    const juce::Colour colour = selected ? kSelectedText : kFilterResultText;
    mTypeLabel.setColour(juce::Label::textColourId, colour);
    mNameLabel.setColour(juce::Label::textColourId, colour);
    repaint();
}

void FilterResultListBoxRow::paint(juce::Graphics& g)
{
    if (!mSelected)
        return;
    // The second point is at height - 1: a row 22 high blends from y 1 to y 21.
    g.setGradientFill(juce::ColourGradient(kGradientTop, 0.0f, 1.0f, kGradientBottom, 0.0f,
                                           static_cast<float>(getHeight() - 1), false));
    g.fillRect(0, 0, getWidth(), getHeight());
}

void FilterResultListBoxRow::resized()
{
    // At a width of 300 the type gets 0 to 100 and the name starts at 105 with 195 left.
    const int a = getWidth() / 3;
    mTypeLabel.setBounds(0, 0, a, getHeight());
    mNameLabel.setBounds(a + 5, 0, getWidth() - a - 5, getHeight());
}
} // namespace Velmora::TorvikRodaru
