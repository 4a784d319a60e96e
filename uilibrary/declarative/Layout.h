#pragma once

#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// One component a layout arranges.
struct LayoutItem
{
    DeclarativeUI::SmartComponent* component = nullptr;
    // Keeps its own main length.
    bool fixed = false;
    // Its main length follows its cross size so that its proportions stay.
    bool keepRatio = false;
    int minLength = 0;
    // Its share of the main axis.
    float length = 0.0f;
};

// What a "layout" element says.
struct LayoutAttributes
{
    DeclarativeUI::SmartComponent* container = nullptr;
    std::vector<LayoutItem> items;
    // The tab group followed: an action that emits "ChangeFinishedForComponent".
    DeclarativeUI::Signals* tabbedGroup = nullptr;
    bool horizontal = false;
    bool listenComponents = true;
    bool fitToScreen = false;
    int fixedHeight = -1;
    int fixedWidth = -1;
};

// Arranges components of a view in a row (horizontal) or a column inside a container and keeps
// that arrangement as the container and the items resize, appear and disappear.
class Layout : public DeclarativeUI::ISmartComponentListener, public DeclarativeUI::Slots
{
public:
    // Both throw Velmora::CException with the element's refusal text.
    static Layout* Create(DeclarativeUI::XmlNode* element, const std::string& title,
                          DeclarativeUI::SmartComponentAttributes& context);
    static LayoutAttributes GetLayoutAttribute(DeclarativeUI::XmlNode* element, const std::string& title,
                                               DeclarativeUI::SmartComponentAttributes& context);

    Layout(const std::string& title, const LayoutAttributes& attributes);
    ~Layout() override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentResized(DeclarativeUI::SmartComponent* component) override;
    bool OnComponentVisibilityRequest(DeclarativeUI::SmartComponent* component, bool visible) override;
    void OnComponentDeleted(DeclarativeUI::SmartComponent* component) override;
    void OnUIBuilt() override;

    virtual void UpdateLayout(bool useContainerCross);
    virtual void FitContainer(DeclarativeUI::SmartComponent* component);
    virtual void PlaceItem(DeclarativeUI::SmartComponent* component, int x, int y, int width, int height);
    virtual void SetContainerSize(int width, int height);
    virtual int GetContentHeight();
    virtual int GetContentWidth();

    // The lengths of the visible items, capped by the room on screen in a column fit to it.
    float GetTotalLength();

    const std::vector<LayoutItem>& GetItems() const { return mItems; }
    DeclarativeUI::SmartComponent* GetContainer() const { return mContainer; }
    bool IsHorizontal() const { return mHorizontal; }
    int GetFixedWidth() const { return mFixedWidth; }
    int GetFixedHeight() const { return mFixedHeight; }

protected:
    int MainSize(const juce::Component* component) const;
    int CrossSize(const juce::Component* component) const;
    // The first item whose component bears that component's name; -1 when none.
    int FindItemByName(const DeclarativeUI::SmartComponent* component) const;
    int FindItem(const DeclarativeUI::SmartComponent* component) const;
    // The container resized along the main axis, its cross size kept.
    void ResizeContainerToTotal();
    // Pixels below the container's top down to the bottom of the displays' user areas.
    int RoomBelowContainer() const;
    void Forget(DeclarativeUI::SmartComponent* deleted);

    bool mInitialising = false;
    bool mHorizontal = false;
    int mFixedHeight = -1;
    int mFixedWidth = -1;
    bool mListenComponents = true;
    bool mInUpdate = false;
    bool mInResize = false;
    bool mFitToScreen = false;
    DeclarativeUI::SmartComponent* mContainer = nullptr;
    std::vector<LayoutItem> mItems;
    DeclarativeUI::Signals* mTabbedGroup = nullptr;
};

// One glide of an item towards its new position.
struct LayoutMove
{
    int startX = -1;
    int startY = -1;
    int targetX = -1;
    int targetY = -1;
    int counter = 0;
    int itemIndex = -1;
    // The steady clock at the last tick, in 100-nanosecond units.
    std::int64_t lastTick = 0;
    double elapsedMs = 0.0;

    bool IsActive() const { return targetX != startX || targetY != startY; }
};

// A layout whose item moves glide over time, following the steady clock.
class AnimatedLayout : public Layout, public juce::Timer
{
public:
    static AnimatedLayout* Create(DeclarativeUI::XmlNode* element, const std::string& title,
                                  DeclarativeUI::SmartComponentAttributes& context);

    AnimatedLayout(const std::string& title, const LayoutAttributes& attributes);
    ~AnimatedLayout() override;

    bool OnComponentVisibilityRequest(DeclarativeUI::SmartComponent* component, bool visible) override;
    void OnComponentDeleted(DeclarativeUI::SmartComponent* component) override;
    void FitContainer(DeclarativeUI::SmartComponent* component) override;
    void PlaceItem(DeclarativeUI::SmartComponent* component, int x, int y, int width, int height) override;
    void SetContainerSize(int width, int height) override;
    void timerCallback() override;

    int GetAnimationTime() const { return mAnimationTime; }
    int GetStepCount() const { return mStepCount; }
    const std::vector<LayoutMove>& GetMoves() const { return mMoves; }
    bool HasPendingContainerSize() const { return mPendingWidth != -1 && mPendingHeight != -1; }

protected:
    // Reads "time-ms" and "nb-step" of the children that name an item: the last one wins.
    void ReadItemTiming(DeclarativeUI::XmlNode* element, const char* unknownNodeText);
    void AppendMove(int itemIndex, int startX, int startY, int targetX, int targetY);
    // The animated layout's "toolbarfile" placement, each item placed through `place`.
    void ArrangeItems(const std::function<void(DeclarativeUI::SmartComponent*, int, int, int, int)>& place);

    int mPendingWidth = -1;
    int mPendingHeight = -1;
    int mAnimationTime = 500;
    int mStepCount = 10;
    std::vector<LayoutMove> mMoves;
};

// The int value of a float length (rounded half away from zero), 0 for NaN, clamped to the int
// range, so that no attribute value can reach an undefined conversion. Inline: they run for every
// item of every layout pass.
inline int LayoutRound(double value)
{
    if (std::isnan(value))
        return 0;
    // Halves away from zero, without a library call.
    const double clamped = std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
    return static_cast<int>(
        std::clamp(clamped + (clamped < 0.0 ? -0.5 : 0.5), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

inline int LayoutTruncate(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(value), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}
} // namespace Velmora::JuceVelmoraLib
