#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <memory>
#include <string>

namespace Velmora::JuceVelmoraLib
{
// The limits a resize keeps: width and height ranges and an optional width-to-height ratio.
struct ResizeConstraints
{
    int mMinWidth = 0;
    int mMaxWidth = 1073741823;
    int mMinHeight = 0;
    int mMaxHeight = 1073741823;
    double mAspectRatio = 0.0;

    // Applies the limits to the size of `bounds`; its position is kept. `old` decides whether the
    // ratio is met through the width or the height.
    void CheckBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& old) const;
    void SetFixedAspectRatio(double ratio) { mAspectRatio = ratio < 0.0 ? 0.0 : ratio; }
};

// A grip in its parent's bottom-right corner that resizes the parent (a smart component) within
// limits scaled by the parent's width, optionally keeping its proportions or its width.
class ResizableCornerComponent : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    static constexpr int kNoLimit = 2147483647;

    ResizableCornerComponent(const std::string& name, bool uniform, bool vertical, int minWidth, int minHeight,
                             int maxHeight);
    ~ResizableCornerComponent() override;

    // "resizablecornercomponent". Throws Velmora::CException for a malformed length.
    static ResizableCornerComponent* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                            DeclarativeUI::SmartComponentAttributes& context);

    void UpdateAfterChildrenLoading() override;
    void BeginResize();
    void ResizeParent(int dx, int dy);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void PaintComponent(juce::Graphics& g) override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentResized(DeclarativeUI::SmartComponent* source) override;

    const ResizeConstraints& GetConstraints() const { return *mConstraints; }

private:
    DeclarativeUI::SmartComponent* SmartParent() const;

    juce::Rectangle<int> mPressBounds;
    bool mUniform;
    bool mVertical;
    int mMinWidth;
    int mMinHeight;
    int mMaxHeight;
    int mLoadedParentWidth = 0;
    std::unique_ptr<ResizeConstraints> mConstraints;
    // The parent we listen to, so the destructor stops listening even after a reparenting.
    DeclarativeUI::SmartComponent* mListenedParent = nullptr;
};
} // namespace Velmora::JuceVelmoraLib
