#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Velmora::TorvikRodaru
{
class PresetBrowserMatrix;

// The letter cell at the left of a bank row of the grid: selects the bank and starts a bank drag.
class PresetBrowserMatrixBank : public juce::Component
{
public:
    PresetBrowserMatrixBank();

    void SetPlace(PresetBrowserMatrix* owner, int bank, const juce::String& letter);
    int GetBank() const { return mBank; }
    bool IsDragging() const { return mDragging; }
    const juce::Label& GetLabel() const { return mLabel; }

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

private:
    // The width the widest letter needs at the label's font.
    static constexpr int kLetterWidth = 14;

    PresetBrowserMatrix* mOwner = nullptr;
    int mBank = -1;
    bool mDragging = false;
    juce::Label mLabel;
};
} // namespace Velmora::TorvikRodaru
