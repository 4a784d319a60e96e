#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace Velmora::TorvikRodaru
{
class PresetBrowser;

// The levels of a browser's rows, and their drag-type texts.
constexpr int kProjectLevel = 1;
constexpr int kBankLevel = 2;
constexpr int kPresetLevel = 3;

// "DragTypeProject", "DragTypeBank" or "DragTypePreset" for levels 1 to 3; empty otherwise.
std::string GetDragTypeText(int level);
// The level a drag-type text stands for; 0 for any other text.
int GetDragType(const std::string& dragType);

// What the browser's list and grid views share: the panel that holds them, the description of the
// item they drag, and the start and end of their drags.
class PresetBrowserView
{
public:
    static constexpr int kListKind = 0;
    static constexpr int kGridKind = 1;

    PresetBrowserView(PresetBrowser* owner, int kind)
        : mOwner(owner)
        , mKind(kind)
    {
    }

    virtual juce::String GetDragDescription() = 0;
    virtual void OnDragStarted() = 0;
    // The mouse-up of the dragged row or cell; the browsers end the drag once its drop has landed.
    virtual void OnDragEnded() = 0;

    PresetBrowser* GetOwner() const { return mOwner; }
    int GetViewKind() const { return mKind; }

protected:
    // Views are never deleted through this interface.
    ~PresetBrowserView() = default;

    PresetBrowser* mOwner;
    int mKind;
};
} // namespace Velmora::TorvikRodaru
