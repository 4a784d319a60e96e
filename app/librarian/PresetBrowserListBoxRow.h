#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace Velmora::TorvikRodaru
{
class PresetBrowserListBox;

// One row of a browser list: its text, its selection and drop feedback, and the start of a bank or
// preset drag. Project rows show the project icon and never start a drag.
class PresetBrowserListBoxRow : public juce::Component
{
public:
    PresetBrowserListBoxRow(PresetBrowserListBox* owner, int level);

    void SetText(const std::string& text);
    std::string GetText() const { return mLabel.getText().toStdString(); }
    // Each change of the row's look repaints it: a mark taken off while no drag moves (a drag that
    // leaves the window or is cancelled) is otherwise never drawn away.
    void SetSelected(bool selected);
    void SetHighlighted(bool highlighted, bool sameType);
    // Its text in the colour of a file that cannot be read.
    void SetUnreadable(bool unreadable);
    bool IsUnreadable() const { return mUnreadable; }
    // 0 none, 1 along the top edge, 2 along the bottom edge.
    void SetInsertionLine(int line);
    bool IsSelected() const { return mSelected; }
    bool IsHighlighted() const { return mHighlighted; }
    bool IsTargetSameType() const { return mTargetSameType; }
    bool IsDragging() const { return mDragging; }
    int GetInsertionLine() const { return mInsertionLine; }
    const juce::Image& GetIcon() const { return mIcon; }
    const juce::Label& GetLabel() const { return mLabel; }
    // Text, selection, highlight and insertion line at once; true when the row's look changed (the
    // caller repaints it).
    bool Update(const juce::String& text, bool selected, bool highlighted, bool sameType, int insertionLine);
    // The picture a drag from this row carries.
    juce::Image CreateDragImage();

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

    static juce::Colour BackgroundOf(int level);
    // The text of a preset whose file does not read, wherever it shows.
    static juce::Colour UnreadableText() { return {255, 128, 96}; }

private:
    PresetBrowserListBox* mOwner;
    int mLevel;
    juce::Label mLabel;
    bool mDragging = false;
    bool mTargetSameType = false;
    bool mSelected = false;
    bool mHighlighted = false;
    bool mPaintingDragImage = false;
    bool mUnreadable = false;
    int mInsertionLine = 0;
    juce::Image mIcon;
};
} // namespace Velmora::TorvikRodaru
