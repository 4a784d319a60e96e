/*
 * Turns two parameter values into a pin's place within its parent, and a drag of the pin back into
 * the two values. Drags and size changes all end in OnParameterChanged, which rereads both
 * controllers and moves the pin, so its place follows the stored values and not the pointer.
 * Values run from 0 to 1 over the travel, which is the parent's size less the pin's.
 */
#include "uilibrary/widgets/extended/XYParameterPin.h"

#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
int Limit(int value, int extent)
{
    // Both ends count as inside. Without a parent the callers pass an extent of -1, which no value
    // from 0 up can satisfy, so the result is -1, no limit.
    return value >= 0 && value <= extent ? value : -1;
}
} // namespace

XYParameterPin::XYParameterPin(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                               const std::vector<int>& parameterIds)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mParameterIds(parameterIds)
{
}

XYParameterPin::~XYParameterPin() = default;

XYParameterPin* XYParameterPin::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                       DeclarativeUI::IParameterControllerGenerator* generator,
                                       DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    // The methods below read ids 0 and 1 without a bounds check, so a pin needs both from the
    // start.
    const std::vector<int>& ids = ExtendedFactory::ParameterIds(parameters, 2, element, name);
    return std::make_unique<XYParameterPin>(name, generator, ids).release();
}

void XYParameterPin::LookUpParent()
{
    // Looked up on demand because a pin under construction has no parent yet. Once found, the
    // parent is kept; one that is no SmartComponent counts as none.
    if (mParent == nullptr)
        mParent = dynamic_cast<SmartComponent*>(getParentComponent());
}

void XYParameterPin::mouseEnter(const juce::MouseEvent&) {}

void XYParameterPin::mouseExit(const juce::MouseEvent&) {}

void XYParameterPin::OnParameterChanged(int)
{
    LookUpParent();
    mX = GetParameterController(mParameterIds[0])->GetValue();
    mY = GetParameterController(mParameterIds[1])->GetValue();
    if (mParent != nullptr)
    {
        const int parentHeight = mParent->getHeight();
        // A 20 by 20 pin in a 200 by 100 parent with values 0.5 and 0.25 lands at x = 180 * 0.5 =
        // 90 and y = 100 - 80 * 0.25 - 20 = 60.
        setTopLeftPosition(static_cast<int>(static_cast<float>(mParent->getWidth() - getWidth()) * mX),
                           parentHeight - static_cast<int>(static_cast<float>(parentHeight - getHeight()) * mY) -
                               getHeight());
    }
    else
        setTopLeftPosition(0, 0);
    repaint();
}

void XYParameterPin::mouseDown(const juce::MouseEvent& event)
{
    // The drag distance is added to the place held at the press, so the pin does not jump to the
    // pointer.
    mDragStartX = getX();
    mDragStartY = getY();
    SmartComponent::mouseDown(event);
}

void XYParameterPin::mouseDrag(const juce::MouseEvent& event)
{
    int x = mDragStartX + event.getDistanceFromDragStartX();
    int y = mDragStartY + event.getDistanceFromDragStartY();
    // The limits act on the corner before it becomes a value, so they bound the parameters too.
    if (mMinX != -1)
        x = std::max(x, mMinX);
    if (mMaxX != -1)
        x = std::min(x, mMaxX);
    if (mMinY != -1)
        y = std::max(y, mMinY);
    if (mMaxY != -1)
        y = std::min(y, mMaxY);
    if (mParent != nullptr)
    {
        // A parent no larger than the pin along an axis leaves that axis's value as it is.
        const int travelX = mParent->getWidth() - getWidth();
        const int travelY = mParent->getHeight() - getHeight();
        if (travelX > 0)
            mX = std::clamp(static_cast<float>(x) / static_cast<float>(travelX), 0.0f, 1.0f);
        // The inverse of the placement: y = 60 over a travel of 80 gives 1 - 0.75 = 0.25. The
        // clamp holds when the pointer leaves the parent.
        if (travelY > 0)
            mY = 1.0f - std::clamp(static_cast<float>(y) / static_cast<float>(travelY), 0.0f, 1.0f);
    }
    SetValue(mParameterIds[0], mX, false);
    SetValue(mParameterIds[1], mY, false);
    // One call serves both axes, since the argument is ignored and both values are read again.
    OnParameterChanged(mParameterIds[0]);
    SmartComponent::mouseDrag(event);
}

void XYParameterPin::UpdateChildrenBounds()
{
    SmartComponent::UpdateChildrenBounds();
    OnParameterChanged(mParameterIds[0]);
}

void XYParameterPin::parentSizeChanged()
{
    OnParameterChanged(mParameterIds[0]);
}

void XYParameterPin::SetMinX(int x)
{
    LookUpParent();
    // Checked against the parent's width at the time of the call: in a parent 200 wide, 200 is
    // kept and 201 clears the limit. The other three setters work alike.
    mMinX = Limit(x, mParent != nullptr ? mParent->getWidth() : -1);
}

void XYParameterPin::SetMaxX(int x)
{
    LookUpParent();
    mMaxX = Limit(x, mParent != nullptr ? mParent->getWidth() : -1);
}

void XYParameterPin::SetMinY(int y)
{
    LookUpParent();
    mMinY = Limit(y, mParent != nullptr ? mParent->getHeight() : -1);
}

void XYParameterPin::SetMaxY(int y)
{
    LookUpParent();
    mMaxY = Limit(y, mParent != nullptr ? mParent->getHeight() : -1);
}
} // namespace Velmora::JuceVelmoraLib
