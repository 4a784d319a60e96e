/*
 * Resizes a parent component from mouse movement on a small grip. Loading records the smart
 * parent's width and subscribes to it. A press stores the parent's bounds and recomputes the
 * limits, and each drag applies the total distance to those stored bounds, so BeginResize has to
 * run before ResizeParent. ResizeConstraints does the arithmetic, and the parent's size
 * notification moves the grip back into the corner.
 */
#include "uilibrary/widgets/ResizableCornerComponent.h"

#include "app/core/Exception.h"
#include "uilibrary/base/ArithmeticExpression.h"

#include <algorithm>
#include <cmath>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SmartComponent;

void ResizeConstraints::CheckBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& old) const
{
    // The minimum wins when the limits cross.
    int width = std::max(std::min(bounds.getWidth(), mMaxWidth), mMinWidth);
    int height = std::max(std::min(bounds.getHeight(), mMaxHeight), mMinHeight);
    if (width > 0 && height > 0 && mAspectRatio > 0.0)
    {
        const double oldRatio =
            old.getHeight() > 0 ? std::abs(static_cast<double>(old.getWidth()) / old.getHeight()) : 0.0;
        const double newRatio = std::abs(static_cast<double>(width) / height);
        // The side that fell behind the old proportions follows the other. With ratio 2.0 and an
        // old size of 200x100, a request for 200x120 gives 1.67, so the width becomes 240; a
        // request for 260x100 gives 2.6, so the height becomes 130.
        if (oldRatio > newRatio)
        {
            width = static_cast<int>(height * mAspectRatio);
            // When the derived width leaves its range it is clamped and the height is derived back
            // from it, rounded to the nearest pixel, so that the ratio survives the clamp.
            if (width > mMaxWidth || width < mMinWidth)
            {
                width = std::max(std::min(width, mMaxWidth), mMinWidth);
                height = static_cast<int>(width / mAspectRatio + 0.5);
            }
        }
        else
        {
            height = static_cast<int>(width / mAspectRatio);
            if (height > mMaxHeight || height < mMinHeight)
            {
                height = std::max(std::min(height, mMaxHeight), mMinHeight);
                width = static_cast<int>(height * mAspectRatio + 0.5);
            }
        }
    }
    bounds.setSize(width, height);
}

ResizableCornerComponent::ResizableCornerComponent(const std::string& name, bool uniform, bool vertical, int minWidth,
                                                   int minHeight, int maxHeight)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mUniform(uniform)
    , mVertical(vertical)
    , mMinWidth(minWidth)
    , mMinHeight(minHeight)
    , mMaxHeight(maxHeight)
    , mConstraints(std::make_unique<ResizeConstraints>())
{
    // These are the unscaled minimums; BeginResize replaces them and also sets the maximum height,
    // which stays at its default until the first press.
    mConstraints->mMinWidth = minWidth;
    mConstraints->mMinHeight = minHeight;
    setMouseCursor(juce::MouseCursor::BottomRightCornerResizeCursor);
}

ResizableCornerComponent::~ResizableCornerComponent()
{
    if (mListenedParent != nullptr)
        mListenedParent->RemoveListener(this);
}

ResizableCornerComponent* ResizableCornerComponent::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                                           DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::StyledElement styled(element, context);
    const auto text = [&](const char* attribute, std::string& value)
    {
        const DeclarativeUI::XmlAttribute* found = styled.Find(attribute);
        if (found != nullptr)
            value.assign(found->value(), found->value_size());
        return found != nullptr;
    };
    // An absent attribute gives the fallback, otherwise the text is evaluated as an arithmetic
    // expression with the view's variables and truncated to whole pixels.
    const auto length = [&](const char* attribute, int fallback)
    {
        std::string value;
        if (!text(attribute, value))
            return fallback;
        return static_cast<int>(ArithmeticExpression::Evaluate(value, context.mVariables));
    };
    std::string mode;
    text("mode", mode);
    // A mode other than "uniform" or "vertical", or none, leaves both flags false, so both sides
    // resize freely.
    return new ResizableCornerComponent(name, mode == "uniform", mode == "vertical", length("min-width", 0),
                                        length("min-height", 0), length("max-height", kNoLimit));
}

SmartComponent* ResizableCornerComponent::SmartParent() const
{
    return dynamic_cast<SmartComponent*>(getParentComponent());
}

void ResizableCornerComponent::UpdateAfterChildrenLoading()
{
    if (SmartComponent* parent = SmartParent())
    {
        // This width is the reference for scaling the limits in BeginResize. It stays 0 without a
        // smart parent, which means a scale of 1.
        mLoadedParentWidth = parent->getWidth();
        parent->AddListener(this);
        mListenedParent = parent;
    }
}

void ResizableCornerComponent::BeginResize()
{
    SmartComponent* parent = SmartParent();
    if (parent == nullptr)
        return;
    mPressBounds = parent->getBounds();
    if (mUniform)
    {
        // A parent without height yields 0, which switches the ratio off in CheckBounds and avoids
        // a division by zero.
        const double ratio =
            parent->getHeight() != 0 ? static_cast<double>(parent->getWidth()) / parent->getHeight() : 0.0;
        mConstraints->SetFixedAspectRatio(ratio > 0.0 ? ratio : 0.0);
    }
    const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getTotalBounds(true);
    const int available = area.getBottom() - parent->getScreenY();
    // The limits follow the parent's growth since loading: loaded at 400 and now 600 wide gives
    // 1.5, so a minimum width of 200 becomes 300.
    const float scale = mLoadedParentWidth != 0 ? static_cast<float>(parent->getWidth()) / mLoadedParentWidth : 1.0f;
    mConstraints->mMinWidth = static_cast<int>(mMinWidth * scale);
    // The minimum is capped by the space down to the bottom of the displays too, because
    // CheckBounds lets a minimum beat a maximum.
    mConstraints->mMinHeight = std::min(static_cast<int>(mMinHeight * scale), available);
    // The no-limit marker is tested before scaling, since multiplying it by a scale above 1 would
    // not fit an int.
    mConstraints->mMaxHeight = mMaxHeight == kNoLimit
                                   ? available
                                   : std::min(static_cast<int>(static_cast<float>(mMaxHeight) * scale), available);
}

void ResizableCornerComponent::ResizeParent(int dx, int dy)
{
    SmartComponent* parent = SmartParent();
    if (parent == nullptr)
        return;
    // Starting from the pressed bounds matters because dx and dy are totals since the press;
    // adding them to the current bounds would count earlier movement again.
    juce::Rectangle<int> bounds = mPressBounds;
    if (!mVertical)
        bounds.setWidth(bounds.getWidth() + dx);
    bounds.setHeight(bounds.getHeight() + dy);
    mConstraints->CheckBounds(bounds, parent->getBounds());
    parent->setBounds(bounds);
}

void ResizableCornerComponent::mouseDown(const juce::MouseEvent&)
{
    BeginResize();
}

void ResizableCornerComponent::mouseDrag(const juce::MouseEvent& event)
{
    ResizeParent(juce::roundToInt(event.getDistanceFromDragStartX()),
                 juce::roundToInt(event.getDistanceFromDragStartY()));
}

void ResizableCornerComponent::mouseUp(const juce::MouseEvent&)
{
    if (SmartParent() == nullptr)
        return;
    CTiming timing("Reload Cache after ResizableCornerComponent change");
}

void ResizableCornerComponent::PaintComponent(juce::Graphics& g)
{
    getLookAndFeel().drawCornerResizer(g, getWidth(), getHeight(), isMouseOverOrDragging(), isMouseButtonDown());
}

void ResizableCornerComponent::OnComponentResized(SmartComponent* source)
{
    // The source is compared with the current parent, as the subscription may still be with a
    // former one. A 16x16 grip in a 300x200 parent lands at (284, 184).
    if (source != nullptr && source == SmartParent())
        setTopLeftPosition(source->getWidth() - getWidth(), source->getHeight() - getHeight());
}
} // namespace Velmora::JuceVelmoraLib
