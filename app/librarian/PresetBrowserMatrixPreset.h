#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Velmora::TorvikRodaru
{
class PresetBrowserMatrix;

// One preset cell of the grid: selects its preset, starts a preset drag unless it is empty, and
// shows the preset's flags, the selection and the drop target.
class PresetBrowserMatrixPreset : public juce::Component
{
public:
    PresetBrowserMatrixPreset() = default;

    void SetPlace(PresetBrowserMatrix* owner, int bank, int preset);
    int GetBank() const { return mBank; }
    int GetPreset() const { return mPreset; }

    void SetEmpty(bool empty) { mEmpty = empty; }
    void SetHighlighted(bool highlighted) { mHighlighted = highlighted; }
    // Its preset's file cannot be read: the cell is drawn in a colour of its own, never as empty.
    void SetUnreadable(bool unreadable) { mUnreadable = unreadable; }
    bool IsUnreadable() const { return mUnreadable; }
    void SetSelected(bool selected) { mSelected = selected; }
    void SetDropTarget(bool target) { mDropTarget = target; }
    bool IsEmpty() const { return mEmpty; }
    bool IsHighlighted() const { return mHighlighted; }
    bool IsSelected() const { return mSelected; }
    bool IsDragging() const { return mDragging; }
    bool IsDropTarget() const { return mDropTarget; }
    // The picture a drag from this cell carries.
    juce::Image CreateDragImage();

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

private:
    PresetBrowserMatrix* mOwner = nullptr;
    int mBank = -1;
    int mPreset = -1;
    bool mEmpty = false;
    bool mHighlighted = false;
    bool mUnreadable = false;
    bool mSelected = false;
    bool mDragging = false;
    bool mDropTarget = false;
    bool mPaintingDragImage = false;
};
} // namespace Velmora::TorvikRodaru
