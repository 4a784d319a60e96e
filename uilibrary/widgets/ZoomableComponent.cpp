/*
 * Wraps a named child in a juce::Viewport and turns mouse drags, button clicks and a drag slot
 * into size or position changes of that child. Create reads the attributes and builds the
 * component, but the viewport only receives the child in UpdateAfterChildrenLoading, which also
 * hooks up the mouse listener and the two zoom buttons. A press records the pointer and may start
 * a zoom drag, drag events work on the distance since the previous event, and the release ends the
 * drag. Auto-scrolling runs separately on a 20 ms timer.
 */
#include "uilibrary/widgets/ZoomableComponent.h"

#include "basictools/XmlTools.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/widgets/Button.h"

#include <algorithm>
#include <cmath>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SmartComponent;

ZoomableComponent::ZoomableComponent(const std::string& name, const std::string& attachedName,
                                     const std::string& controllerName, bool zooming, bool stretchWidth,
                                     bool buttonCombos, bool scrollXOnDrag)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mViewport(std::make_unique<juce::Viewport>("Viewport"))
    , mAttachedName(attachedName)
    , mControllerName(controllerName)
    , mZooming(zooming)
    , mStretchWidth(stretchWidth)
    , mButtonCombos(buttonCombos)
    , mScrollXOnDrag(scrollXOnDrag)
{
    // The slot's lambda captures this, so it may only be called while the component lives. The
    // viewport is created here but not yet added as a child.
    setBufferedToImage(false);
    RegisterSlot("ChildDraggedY", 1, DeclarativeUI::SlotFunction<int>([this](int y) { OnChildDraggedY(y); }));
}

ZoomableComponent::~ZoomableComponent()
{
    // Undoes the registrations made in UpdateAfterChildrenLoading. Each pointer is still null if
    // the child, controller or button was not found, hence the checks.
    stopTimer();
    if (mMouseTarget != nullptr)
        mMouseTarget->removeMouseListener(this);
    for (Button* button : {mZoomIn, mZoomOut})
        if (button != nullptr)
            button->RemoveListener(this);
    // The attached component belongs to the view.
    mViewport->setViewedComponent(nullptr, false);
    mViewport.reset();
}

ZoomableComponent* ZoomableComponent::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                             DeclarativeUI::SmartComponentAttributes& context)
{
    const std::string elementName(element->name(), element->name_size());
    const DeclarativeUI::StyledElement styled(element, context);
    // Leaves value untouched when the attribute is absent, so the caller's default stays in force.
    const auto text = [&](const char* attribute, std::string& value)
    {
        const DeclarativeUI::XmlAttribute* found = styled.Find(attribute);
        if (found != nullptr)
            value.assign(found->value(), found->value_size());
        return found != nullptr;
    };
    const auto flag = [&](const char* attribute, bool fallback)
    {
        const DeclarativeUI::XmlAttribute* found = styled.Find(attribute);
        return found != nullptr ? xml_tools::GetBoolAttribute(found, elementName) : fallback;
    };
    std::string attached;
    std::string controller;
    text("attached_comp", attached);
    text("controller_comp", controller);
    const bool zooming = flag("zooming", true);
    const bool stretch = flag("stretch-width", false);
    bool vertical = true;
    bool horizontal = true;
    std::string shown;
    if (text("show-scrollbar", shown))
    {
        // A direction name leaves only that bar on, so "vertical" gives vertical true and
        // horizontal false. Any other text is read as a flag that sets both bars alike.
        if (shown == "vertical")
            horizontal = false;
        else if (shown == "horizontal")
            vertical = false;
        else
            vertical = horizontal = xml_tools::GetBoolAttribute(styled.Find("show-scrollbar"), elementName);
    }
    const bool withoutBar = flag("scroll-without-bar", true);
    // A thickness of 0, kept when the attribute is absent, makes the viewport use the default
    // width of its look and feel. The cast drops any fraction of the evaluated expression.
    int thickness = 0;
    std::string width;
    if (text("scrollbar-width", width))
        thickness = static_cast<int>(ArithmeticExpression::Evaluate(width, context.mVariables));
    const bool combos = flag("button-combos", true);
    const bool scrollX = flag("scroll-x-on-drag", true);
    // The unique_ptr frees the component if a setter throws; release then hands ownership to the
    // caller.
    auto component = std::make_unique<ZoomableComponent>(name, attached, controller, zooming, stretch, combos, scrollX);
    component->SetScrollBarsShown(vertical, horizontal, withoutBar);
    component->SetScrollBarThickness(thickness);
    return component.release();
}

void ZoomableComponent::UpdateAfterChildrenLoading()
{
    SmartComponent* attached = GetChildComponent(mAttachedName, false);
    if (attached == nullptr)
        return;
    // The index must be read before the removal, because a component that is no longer a child has
    // index -1. Passing it on puts the viewport at the child's old place in the z-order.
    const int index = getIndexOfChildComponent(attached);
    removeChildComponent(attached);
    mMouseTarget = attached;
    // Without a controller name the attached component itself is listened to. A name that finds
    // nothing leaves no mouse target, so no listener is added. The true flag below includes events
    // from nested children.
    if (!mControllerName.empty())
        mMouseTarget = attached->GetChildComponent(mControllerName, false);
    if (mMouseTarget != nullptr)
        mMouseTarget->addMouseListener(this, true);
    mViewport->setViewedComponent(attached, false);
    addAndMakeVisible(*mViewport, index);
    mZoomIn = dynamic_cast<Button*>(GetChildComponent("h_zoom_in", false));
    mZoomOut = dynamic_cast<Button*>(GetChildComponent("h_zoom_out", false));
    // The viewport fills the whole area, so the buttons are raised above it to stay visible and
    // clickable. The false argument raises them without activating them.
    for (Button* button : {mZoomIn, mZoomOut})
        if (button != nullptr)
        {
            button->toFront(false);
            button->AddListener(this);
        }
}

SmartComponent* ZoomableComponent::GetZoomedComponent()
{
    return GetChildComponent(mAttachedName, false);
}

void ZoomableComponent::resized()
{
    SmartComponent::resized();
    ResizeDrawables();
    mViewport->setBounds(0, 0, getWidth(), getHeight());
    SmartComponent* attached = mStretchWidth ? GetZoomedComponent() : nullptr;
    if (attached == nullptr || attached->getHeight() == 0)
        return;
    // A shape that differs from the one this method last left behind was set elsewhere, for
    // example by Zoom, and becomes the new ratio to keep.
    const double ratio = static_cast<double>(attached->getWidth()) / attached->getHeight();
    if (mLastAspectRatio == -1.0 || mLastAspectRatio != ratio)
        mAspectRatio = mLastAspectRatio = ratio;
    // The vertical bar's width is taken off only when both bars are switched on.
    int width = getWidth();
    if (mViewport->isVerticalScrollBarShown() && mViewport->isHorizontalScrollBarShown())
        width -= mViewport->getVerticalScrollBar().getWidth();
    // A height within 2 pixels of the view's snaps to it. With ratio 2.0, a view 1000 wide and 501
    // high gives 500, which becomes 501.
    int height = static_cast<int>(width / mAspectRatio);
    if (std::abs(height - getHeight()) <= 2)
        height = getHeight();
    attached->setSize(width, height);
    // Stores the ratio after rounding and snapping, so the next call does not mistake it for an
    // outside change. In the example above 1000/501 is stored here while mAspectRatio stays 2.0,
    // and rounding errors do not build up.
    if (attached->getHeight() != 0)
        mLastAspectRatio = static_cast<double>(attached->getWidth()) / attached->getHeight();
}

void ZoomableComponent::Zoom(int orientation, float factor, juce::Point<int> anchor)
{
    SmartComponent* attached = GetZoomedComponent();
    if (attached == nullptr)
        return;
    juce::Rectangle<int> bounds = attached->getBounds();
    if (orientation == 1)
    {
        // The width never falls below the view's: 420 pixels times 0.9 gives 378, which a view 400
        // wide raises to 400.
        bounds.setWidth(std::max(static_cast<int>(bounds.getWidth() * factor), getWidth()));
        bounds.setX(static_cast<int>(bounds.getX() - (anchor.x - bounds.getX()) * (factor - 1.0f)));
    }
    else if (orientation == 0)
    {
        bounds.setHeight(std::max(static_cast<int>(bounds.getHeight() * factor), getHeight()));
        // Vertical zoom ignores the anchor and centres the component: 500 pixels high in a view of
        // 300 gives y = -100.
        bounds.setY((getHeight() - bounds.getHeight()) / 2);
    }
    else
        return;
    attached->setBounds(bounds);
}

void ZoomableComponent::mouseDown(const juce::MouseEvent& event)
{
    mMouseDownScreen = event.source.getScreenPosition();
    mLastScreen = event.getScreenPosition();
    // With button combos on, Ctrl must be held to start a zoom; with them off, a plain press does.
    // Unbounded movement lets the drag continue past the screen edge, and mouseUp has to switch it
    // off again.
    if (mZooming && (!mButtonCombos || event.mods.isCtrlDown()))
    {
        event.source.enableUnboundedMouseMovement(true);
        mZoomDragActive = true;
    }
}

void ZoomableComponent::mouseDrag(const juce::MouseEvent& event)
{
    SmartComponent* attached = GetZoomedComponent();
    if (attached == nullptr)
        return;
    const juce::Point<int> screen = event.getScreenPosition();
    const float dy = static_cast<float>(screen.y - mLastScreen.y);
    if (mZoomDragActive)
    {
        // Vertical mouse movement drives both zooms. Horizontally, 30 pixels down in a view 300
        // high gives factor 1.1. With Shift, dividing by the component's own height makes it grow
        // by about as many pixels as the mouse moved.
        if (mButtonCombos && event.mods.isShiftDown())
            Zoom(0, dy / static_cast<float>(attached->getHeight()) + 1.0f, event.getMouseDownPosition());
        else
            Zoom(1, dy / static_cast<float>(getHeight()) + 1.0f, event.getMouseDownPosition());
    }
    // Subtracting the mouse movement makes the content follow the pointer: 10 pixels to the right
    // lowers the view position by 10. With button combos off, one drag can zoom by its vertical
    // part and pan by its horizontal part.
    if (mScrollXOnDrag && !event.mods.isShiftDown() && !(mButtonCombos && mZoomDragActive))
        mViewport->setViewPosition(mViewport->getViewPositionX() + mLastScreen.x - screen.x,
                                   mViewport->getViewPositionY());
    mLastScreen = screen;
}

void ZoomableComponent::mouseUp(const juce::MouseEvent& event)
{
    if (!mZoomDragActive)
        return;
    event.source.enableUnboundedMouseMovement(false);
    // The pointer returns to where the press began, since unbounded movement may have carried it
    // far away. The event is const, so the move goes through the matching entry in the desktop's
    // list of sources.
    for (juce::MouseInputSource source : juce::Desktop::getInstance().getMouseSources())
        if (source == event.source)
            source.setScreenPosition(mMouseDownScreen);
    mZoomDragActive = false;
}

void ZoomableComponent::mouseDoubleClick(const juce::MouseEvent& event)
{
    // Ctrl is required here even when button combos are off.
    if (event.mods.isCtrlDown() && mZooming)
        ResetZoom();
}

void ZoomableComponent::ResetZoom()
{
    if (SmartComponent* attached = GetZoomedComponent())
        attached->setBounds(0, 0, getWidth(), getHeight());
}

void ZoomableComponent::onSmartComponentClicked(SmartComponent* source, const juce::MouseEvent& event)
{
    // A missing button is a null pointer too, so without this check a null source would match it
    // and zoom.
    if (source == nullptr)
        return;
    if (source == mZoomIn)
        Zoom(1, 1.1f, event.getMouseDownPosition());
    else if (source == mZoomOut)
        Zoom(1, 0.9f, event.getMouseDownPosition());
}

// Takes y in the content's coordinates, since timerCallback subtracts the view position from it.
// Each call replaces the position and restarts the timer.
void ZoomableComponent::OnChildDraggedY(int y)
{
    stopTimer();
    mAutoScrollY = y;
    startTimer(20);
}

// Half the width as x keeps the side borders out of play, so only vertical scrolling results.
// Scrolling stops once a tick no longer moves the view. Otherwise y moves along with the content:
// with the view at 100 and y at 395 the pointer is at 295, and after a scroll of 5 the values 105
// and 400 still give 295.
void ZoomableComponent::timerCallback()
{
    const juce::Point<int> before = mViewport->getViewPosition();
    mViewport->autoScroll(getWidth() / 2, mAutoScrollY - before.y, 10, 100);
    const juce::Point<int> after = mViewport->getViewPosition();
    if (after == before)
        stopTimer();
    mAutoScrollY += after.y - before.y;
}

// Converts x and y from content to view coordinates, which autoScroll expects.
void ZoomableComponent::ScrollToPosition(int x, int y, int activeBorder, int maximumSpeed)
{
    if (GetZoomedComponent() == nullptr)
        return;
    mViewport->autoScroll(x - mViewport->getViewPositionX(), y - mViewport->getViewPositionY(), activeBorder,
                          maximumSpeed);
}

juce::Rectangle<int> ZoomableComponent::GetViewArea() const
{
    return mViewport->getViewArea();
}

void ZoomableComponent::MoveZoomedComponent(int orientation, int delta)
{
    SmartComponent* attached = GetZoomedComponent();
    if (attached == nullptr)
        return;
    // Limits the position so that a larger component keeps covering the view. At 1000 wide in a
    // view of 400, x stays between -600 and 0, so -580 moved by -50 ends at -600.
    if (orientation == 1)
        attached->setTopLeftPosition(std::max(std::min(attached->getX() + delta, 0), getWidth() - attached->getWidth()),
                                     attached->getY());
    else if (orientation == 0)
        attached->setTopLeftPosition(
            attached->getX(), std::max(std::min(attached->getY() + delta, 0), getHeight() - attached->getHeight()));
}

void ZoomableComponent::SetScrollBarThickness(int thickness)
{
    mViewport->setScrollBarThickness(thickness);
}

void ZoomableComponent::SetScrollBarsShown(bool vertical, bool horizontal, bool scrollWithoutBar)
{
    // One flag decides for both directions whether scrolling works without a visible bar.
    mViewport->setScrollBarsShown(vertical, horizontal, scrollWithoutBar, scrollWithoutBar);
}
} // namespace Velmora::JuceVelmoraLib
