#pragma once

#include "app/librarian/PresetBrowserMatrixBank.h"
#include "app/librarian/PresetBrowserMatrixPreset.h"
#include "app/librarian/PresetBrowserView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace Velmora::TorvikRodaru
{
// The grid form of a browser: the 16 banks of one project as rows (A to P) by their 16 presets as
// columns (1 to 16). It selects a bank or a preset, starts bank and preset drags and takes dropped
// banks and presets of either tree; the panel fills the cells and carries out the drops.
class PresetBrowserMatrix : public PresetBrowserView, public juce::Component, public juce::DragAndDropTarget
{
public:
    static constexpr int kCount = 16;
    static constexpr int kNumberStrip = 20;

    explicit PresetBrowserMatrix(PresetBrowser* owner);

    // The panel is not told.
    void SelectBank(int bank);
    // Valid indices select the cell and tell the panel; others clear the selection silently.
    void SelectPreset(int bank, int preset);
    void SetShowSelection(bool show);
    bool IsShowingSelection() const { return mShowSelection; }
    void SetCellFlags(int bank, int preset, bool empty, bool highlighted, bool unreadable = false);
    int GetCurrentBank() const { return mCurrentBank; }
    int GetCurrentPreset() const { return mCurrentPreset; }
    int GetDropBank() const { return mDropBank; }
    int GetDropPreset() const { return mDropPreset; }
    // A picture of the current bank's row; null without a current bank.
    juce::Image CreateBankDragImage();

    PresetBrowserMatrixPreset& GetCell(int bank, int preset) { return mCells[Index(bank, preset)]; }
    PresetBrowserMatrixBank& GetBankCell(int bank) { return mBankCells[static_cast<std::size_t>(bank)]; }
    juce::Label& GetNumberLabel(int preset) { return mNumberLabels[static_cast<std::size_t>(preset)]; }
    int GetRowTop(int bank) const { return bank <= 0 ? 0 : mRowTops[static_cast<std::size_t>(bank - 1)]; }
    int GetColumnLeft(int preset) const { return mColumnLefts[static_cast<std::size_t>(preset)]; }

    static bool IsValid(int index) { return static_cast<unsigned int>(index) < kCount; }

    juce::String GetDragDescription() override;
    void OnDragStarted() override;
    void OnDragEnded() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInDragSource(const SourceDetails& source) override;
    void itemDragMove(const SourceDetails& source) override;
    void itemDragExit(const SourceDetails& source) override;
    void itemDropped(const SourceDetails& source) override;

private:
    static std::size_t Index(int bank, int preset)
    {
        return static_cast<std::size_t>(bank) * kCount + static_cast<std::size_t>(preset);
    }
    void SetBankDropTarget(int bank, bool target);
    void ClearDropTarget();

    std::array<PresetBrowserMatrixPreset, kCount * kCount> mCells;
    std::array<int, kCount - 1> mRowTops{};
    std::array<int, kCount> mColumnLefts{};
    std::array<PresetBrowserMatrixBank, kCount> mBankCells;
    std::array<juce::Label, kCount> mNumberLabels;
    int mCurrentBank = -1;
    int mCurrentPreset = -1;
    int mDropPreset = -1;
    int mDropBank = -1;
    bool mShowSelection = true;
};
} // namespace Velmora::TorvikRodaru
