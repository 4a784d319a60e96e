#pragma once

#include "app/model/Tables.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace nrv
{
// One physical control of the device, drawn as a button on the device picture.
class Control
{
public:
    // A placeholder: index -1 (unassigned), no items, no shape.
    Control() = default;

    // Takes the next index of the process-wide control counter.
    explicit Control(const juce::var& object);

    // Replaces the items and makes this control theirs. Call it on the record in the control
    // table, since the items keep its address.
    void SetItems(std::vector<Item*> items);

    // The box from one "uicontrols" entry.
    void ReadGeometry(const juce::var& entry);
    void SetShape(const Shape* shape) { mShape = shape; }

    // Called at the start of every description load.
    static void ResetCounter();

    std::int32_t GetIndex() const { return mIndex; }
    const juce::String& GetId() const { return mId; }
    juce::String GetTabName() const { return mTabName; }
    std::int32_t GetX() const { return mX; }
    std::int32_t GetY() const { return mY; }
    std::int32_t GetWidth() const { return mWidth; }
    std::int32_t GetHeight() const { return mHeight; }
    const Shape* GetShape() const { return mShape; }
    const std::vector<Item*>& GetItems() const { return mItems; }
    bool IsDisplayedOnTestOnly() const { return mDisplayedOnTestOnly; }
    bool IsAlwaysDisplayed() const { return mAlwaysDisplayed; }

private:
    std::int32_t mIndex = -1;
    juce::String mId;
    juce::String mTabName = "ControllerMap";
    std::int32_t mX = 0;
    std::int32_t mY = 0;
    std::int32_t mWidth = 0;
    std::int32_t mHeight = 0;
    const Shape* mShape = nullptr;
    std::vector<Item*> mItems;
    bool mDisplayedOnTestOnly = false;
    bool mAlwaysDisplayed = false;
};
} // namespace nrv
