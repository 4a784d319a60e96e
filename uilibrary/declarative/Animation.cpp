/*
 * Runs timed changes of components: fades and image sequences, moves between two places, and moves
 * through a list of steps. Animation and MultipleStepComponentAnimator work off a timer whose
 * callback does one step and sets the next interval; they borrow their components, listen to them
 * and drop the pointers when told of a deletion. ComponentAnimator decides where its layout items
 * go and hands the moves to its base AnimatedLayout. Signals report that a run starts or ends, and
 * the "animate" slots of the two animators start one.
 */
#include "uilibrary/declarative/Animation.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Process.h"
#include "uilibrary/declarative/FunctionGenerator.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/VelmoraImageManager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
namespace
{
CLog* Log()
{
    return CSingleton<CLog>::GetInstance();
}

using xml_tools::Name;
using xml_tools::Text;

// A name's position in this table is its easing code, so the order must match the kEase constants
// that Ease switches on.
const char* const kEasingNames[] = {"Linear",   "InQuad",     "OutQuad",   "InOutQuad", "InCubic",
                                    "OutCubic", "InOutCubic", "InQuart",   "OutQuart",  "InOutQuart",
                                    "InQuint",  "OutQuint",   "InOutQuint"};

// Frame 3 of the path "knob" is "knob3.png"; the number is not padded with zeros.
std::string FramePath(const std::string& path, int frame)
{
    return path + std::to_string(frame) + ".png";
}
} // namespace

// Every curve maps 0 to 0 and 1 to 1, and the in-out curves join their two halves at 0.5. For
// example, x = 0.5 gives 0.25 with kEaseInQuad and 0.75 with kEaseOutQuad. x is not clamped, so a
// caller that can pass more than 1 has to limit the result itself. An unknown code behaves as
// linear.
float Ease(float x, int code)
{
    switch (code)
    {
    case kEaseInQuad:
        return x * x;
    case kEaseOutQuad:
        return (2.0f - x) * x;
    case kEaseInOutQuad:
        return x < 0.5f ? 2.0f * x * x : (4.0f - 2.0f * x) * x - 1.0f;
    case kEaseInCubic:
        return x * x * x;
    case kEaseOutCubic:
        return (x - 1.0f) * (x - 1.0f) * (x - 1.0f) + 1.0f;
    case kEaseInOutCubic:
        return x < 0.5f ? 4.0f * x * x * x : (x - 1.0f) * (2.0f * x - 2.0f) * (2.0f * x - 2.0f) + 1.0f;
    case kEaseInQuart:
        return x * x * x * x;
    case kEaseOutQuart:
        return 1.0f - (x - 1.0f) * (x - 1.0f) * (x - 1.0f) * (x - 1.0f);
    case kEaseInOutQuart:
        return x < 0.5f ? 8.0f * x * x * x * x : 1.0f - 8.0f * (x - 1.0f) * (x - 1.0f) * (x - 1.0f) * (x - 1.0f);
    case kEaseInQuint:
        return x * x * x * x * x;
    case kEaseOutQuint:
        return (x - 1.0f) * (x - 1.0f) * (x - 1.0f) * (x - 1.0f) * (x - 1.0f) + 1.0f;
    case kEaseInOutQuint:
        return x < 0.5f ? 16.0f * x * x * x * x * x
                        : 16.0f * (x - 1.0f) * (x - 1.0f) * (x - 1.0f) * (x - 1.0f) * (x - 1.0f) + 1.0f;
    default:
        return x;
    }
}

// The match is exact and case-sensitive. A name that is not in the table does not fail but gives
// the linear code.
int GetEasingCode(const std::string& name)
{
    for (int code = 0; code < static_cast<int>(std::size(kEasingNames)); ++code)
        if (name == kEasingNames[code])
            return code;
    return kEaseLinear;
}

AnimationAttributes Animation::GetAnimationAttributes(XmlNode* element, const std::string& title,
                                                      SmartComponentAttributes& context, SmartComponent* component)
{
    AnimationAttributes attributes;
    const std::string elementName = Name(element);
    attributes.time = Numbers::ToInt(Text(xml_tools::RequiredAttribute(element, "time-ms")));
    attributes.steps = Numbers::ToInt(Text(xml_tools::RequiredAttribute(element, "nb-step")));
    attributes.type = Text(xml_tools::RequiredAttribute(element, "type"));
    if (const XmlAttribute* path = element->first_attribute("img-path"))
    {
        attributes.imagePath = ReplaceAliases(Text(path), context.mConstants);
        // Every frame is looked up while the description is built, so a missing file stops the
        // build instead of leaving a gap during playback. Frames count from 1: three steps need
        // the files numbered 1, 2 and 3.
        for (int n = 1; n <= attributes.steps; ++n)
        {
            std::string found;
            const std::string file = FramePath(attributes.imagePath, n);
            if (!VelmoraImageManager::GetInstance()->FindImageFile(file, found, false, false))
                NRV_THROW("Can't find image " + file + " for animation. ");
        }
    }
    if (const XmlAttribute* reverse = element->first_attribute("reverse"))
        attributes.reverse = xml_tools::GetBoolAttribute(reverse, elementName);
    // Only the presence of this attribute counts; its value is not read.
    attributes.alphaFading = element->first_attribute("alpha-fading") != nullptr;
    if (const XmlAttribute* drawAsImage = element->first_attribute("draw-as-image"))
        attributes.drawAsImage = xml_tools::GetBoolAttribute(drawAsImage, elementName);
    // Fading sets default ends, 0 to 1 for "show" and 1 to 0 for the other types. The explicit
    // "alpha-begin" and "alpha-end" are read afterwards so that they can override either end.
    // Playback fades only when both ends are 0 or more.
    if (attributes.alphaFading)
    {
        const bool show = attributes.type == "show";
        attributes.alphaBegin = show ? 0.0f : 1.0f;
        attributes.alphaEnd = show ? 1.0f : 0.0f;
    }
    if (const XmlAttribute* begin = element->first_attribute("alpha-begin"))
        attributes.alphaBegin = Numbers::ToFiniteFloat(Text(begin));
    if (const XmlAttribute* end = element->first_attribute("alpha-end"))
        attributes.alphaEnd = Numbers::ToFiniteFloat(Text(end));
    if (const XmlAttribute* easing = element->first_attribute("easing"))
        attributes.easing = GetEasingCode(Text(easing));

    const std::string& type = attributes.type;
    if (type != "show" && type != "hide" && type != "on" && type != "off")
        NRV_THROW("Type not known for animation " + title + ". Enabled are show or hide");
    // The "on" and "off" types react to a button's toggle state, so the component must be a
    // button. If no button test has been registered, the component is treated as not being one and
    // the build fails here.
    if (type == "on" || type == "off")
    {
        const ButtonProbe& probe = ButtonProbeRegistry();
        if (!probe.isButton || !probe.isButton(component))
            NRV_THROW(component->getName().toStdString() + " should be a button to have access to type on or off");
    }
    return attributes;
}

// The null check comes first because GetAnimationAttributes uses the component's name in an error
// message. The new object goes to the caller as a raw pointer.
Animation* Animation::Create(XmlNode* element, const std::string& title, SmartComponentAttributes& context,
                             SmartComponent* component)
{
    if (component == nullptr)
        NRV_THROW("No component for animation " + title);
    return new Animation(title, GetAnimationAttributes(element, title, context, component), component);
}

Animation::Animation(const std::string& title, const AnimationAttributes& attributes, SmartComponent* component)
    : ISmartComponentListener(title)
    , mComponent(component)
    , mTime(attributes.time)
    , mSteps(attributes.steps)
    , mEasing(attributes.easing)
    , mReverse(attributes.reverse)
    , mDrawAsImage(attributes.drawAsImage)
    , mType(attributes.type)
    , mImagePath(attributes.imagePath)
    , mAlphaBegin(attributes.alphaBegin)
    , mAlphaEnd(attributes.alphaEnd)
{
    mComponent->AddListener(this);
    if (!mImagePath.empty())
        for (int i = 1; i <= mSteps; ++i)
        {
            // Images are stored under keys counted from 0, the same count timerCallback uses,
            // while the files count from 1. Reversal is settled here: with 4 steps, key 0 gets
            // file 4 and key 3 gets file 1, so playback itself always counts upwards.
            const int frame = mReverse ? mSteps - i + 1 : i;
            mComponent->SetImage(GetImagePathKey(i - 1), FramePath(mImagePath, frame), false);
        }
    RegisterSignal("AnimationStarted", 0, &mStarted);
    RegisterSignal("AnimationEnded", 0, &mEnded);
}

Animation::~Animation()
{
    stopTimer();
    // The pointer is null if the component went first, and then there is nothing left to
    // unregister from.
    if (mComponent != nullptr)
        mComponent->RemoveListener(this);
}

// Restarts from the first step, even in the middle of a run. Calling the timer callback directly
// draws that step now rather than one interval later.
void Animation::Start()
{
    mCounter = 0;
    stopTimer();
    timerCallback();
}

// Decides whether a visibility change goes ahead at once (true) or is held back because it is
// handled here (false). A "show" animation plays when the component is to appear and a "hide"
// animation when it is to disappear; the opposite request passes without playing.
bool Animation::OnComponentVisibilityRequest(SmartComponent* component, bool visible)
{
    if (component != mComponent || mComponent == nullptr)
        return true;
    if (!mAnimationsEnabled)
    {
        // The request is still recorded while animations are off, so that the first request after
        // they are enabled again is compared with the real state.
        mFirstRequestSeen = true;
        mTargetVisible = visible;
        StopRunning();
        // A fade may have left the component transparent: show it as a finished show would.
        if (visible && mAlphaBegin >= 0.0f && mAlphaEnd >= 0.0f)
            mComponent->setAlpha(mType == "show" ? mAlphaEnd : mAlphaBegin);
        return true;
    }
    // The view's initial visibility passes unanimated.
    if (!mFirstRequestSeen)
    {
        mFirstRequestSeen = true;
        mTargetVisible = visible;
        return true;
    }
    // A repeat of the request already being carried out is swallowed, so it neither restarts the
    // run nor cuts it short.
    if (visible == mTargetVisible)
        return false;
    mStarted();
    mTargetVisible = visible;
    Log()->Log("gui", 2, "I'm visible ", visible, " :", mComponent->getName().toStdString(), " for animation ",
               GetListenerName());
    // A change of direction during a run starts again at step 0 instead of continuing from the
    // step reached.
    mCounter = 0;
    stopTimer();
    if (visible)
    {
        // The component has to be visible before the first step or nothing of the run would be
        // seen. The qualified call goes straight to JUCE's own setVisible and bypasses any
        // override in SmartComponent.
        mComponent->juce::Component::setVisible(true);
        // A "hide" animation has nothing to play on appearing and lets the request through. For
        // "on" and "off" the component has just been shown, so the request is finished.
        if (mType != "show")
            return mType == "hide";
    }
    else if (mType != "hide")
        return true;
    // When hiding, the component stays visible while the steps play; timerCallback hides it after
    // the last one.
    if (mDrawAsImage)
        mComponent->SetDrawAsImage(true);
    timerCallback();
    // The animation completes the change.
    return false;
}

// Ends a run before its last step. A negative counter means that nothing is running, so a second
// call does nothing and sends no second signal. Visibility and alpha are left as they are, for the
// caller to settle.
void Animation::StopRunning()
{
    if (mCounter < 0)
        return;
    stopTimer();
    mCounter = -1;
    if (mDrawAsImage)
        mComponent->SetDrawAsImage(false);
    mComponent->ReleaseOffscreenImage();
    mComponent->repaint();
    mEnded();
}

void Animation::OnComponentStateChanged(SmartComponent* component)
{
    const ButtonProbe& probe = ButtonProbeRegistry();
    if (component != mComponent || mComponent == nullptr || !probe.isButton || !probe.isButton(component) ||
        !probe.toggleState)
        return;
    // Starts only on the matching side of the toggle: "on" when the button is now on, "off" when
    // it is now off. The "show" and "hide" types never start from here.
    const bool on = probe.toggleState(component);
    if ((on && mType == "on") || (!on && mType == "off"))
        Start();
}

void Animation::OnComponentDeleted(SmartComponent* component)
{
    if (component != mComponent)
        return;
    // The component is going away, so the timer is stopped and the pointer cleared; timerCallback
    // and the destructor both check for null.
    stopTimer();
    mComponent = nullptr;
}

// Draws step mCounter, then arms the timer for the next one. Steps run from 0 to mSteps - 1, and
// one further call finishes the run. With 200 ms and 5 steps the interval is 200 / 4 = 50 ms: the
// steps fall at about 0, 50, 100, 150 and 200 ms and the finish at 250 ms.
void Animation::timerCallback()
{
    if (mComponent == nullptr)
    {
        stopTimer();
        return;
    }
    const int k = mCounter;
    const int n = mSteps;
    if (k >= n)
    {
        // The counter is reset and the timer stopped before the ended signal is sent, so a slot
        // that calls Start begins a fresh run that nothing below cancels.
        mCounter = -1;
        if (mDrawAsImage)
            mComponent->SetDrawAsImage(false);
        stopTimer();
        // Hiding waits until here so that all steps of a "hide" run can be seen.
        if (!mTargetVisible)
            mComponent->juce::Component::setVisible(false);
        mComponent->ReleaseOffscreenImage();
        mComponent->repaint();
        mEnded();
        return;
    }
    // Dividing by n - 1 makes the last step land exactly on the end alpha: from 0 to 1 in 5 steps,
    // step 2 gives 0.5. The easing is applied to the alpha itself, not to the progress, so
    // kEaseInQuad turns that 0.5 into 0.25 whether the fade goes up or down.
    if (mAlphaBegin >= 0.0f && mAlphaEnd >= 0.0f)
    {
        // One step draws its only frame with the end alpha.
        const float alpha =
            n > 1 ? mAlphaBegin + (mAlphaEnd - mAlphaBegin) * static_cast<float>(k) / static_cast<float>(n - 1)
                  : mAlphaEnd;
        mComponent->setAlpha(Ease(alpha, mEasing));
    }
    // The frame is stretched over the whole component in its offscreen image. A key without a
    // valid image draws nothing for this step, and the run goes on.
    if (!mImagePath.empty() && !mDrawAsImage)
    {
        mComponent->CreateOffscreenImage();
        if (const juce::Image* frame = mComponent->FindImage(GetImagePathKey(k)); frame != nullptr && frame->isValid())
            if (juce::Graphics* g = mComponent->GetOffscreenGraphics())
                g->drawImage(*frame, 0, 0, std::max(1, mComponent->getWidth()), std::max(1, mComponent->getHeight()), 0,
                             0, frame->getWidth(), frame->getHeight());
    }
    mComponent->repaint();
    mCounter = k + 1;
    // With a single step the whole time passes between its drawing and the finish, which also
    // avoids a division by zero. The interval is an integer division and is kept at 1 ms or more.
    const int interval = n > 1 ? mTime / (n - 1) : mTime;
    startTimer(std::max(1, interval));
}
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI

namespace Velmora::JuceVelmoraLib
{
using namespace DeclarativeUI;

namespace
{
// A missing attribute counts as 0. Expressions see the variables as they stand at the time of the
// call, so those must be set before the element is read.
double Expression(const XmlNode* element, const char* name, const SmartComponentAttributes& context)
{
    const XmlAttribute* attribute = element->first_attribute(name);
    return attribute != nullptr ? ArithmeticExpression::Evaluate(Text(attribute), context.mVariables) : 0.0;
}

// A fraction that can reach no bound: NaN and infinities count as 0.
float Fraction(double value)
{
    return std::isfinite(value) ? static_cast<float>(value) : 0.0f;
}

// Gives null both when there is no root component and when the root is not a SmartComponent.
SmartComponent* ViewRoot(const SmartComponentAttributes& context)
{
    return dynamic_cast<SmartComponent*>(context.mRootComponent);
}

} // namespace

// The component animator.

ComponentAnimator* ComponentAnimator::Create(XmlNode* element, const std::string& title,
                                             SmartComponentAttributes& context)
{
    // Held by a unique_ptr until the end, so the animator is freed if a child node throws. The
    // layout items come from the same element, and the children below only add stored positions to
    // items that exist.
    auto animator = std::make_unique<ComponentAnimator>(title, GetLayoutAttribute(element, title, context));
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        if (Name(child) != "smartcomponent")
            NRV_THROW("[ComponentAnimator] Unknown node " + Name(child));
        const XmlAttribute* name = child->first_attribute("title");
        const XmlAttribute* time = child->first_attribute("time-ms");
        const XmlAttribute* steps = child->first_attribute("nb-step");
        // A child without a title, time or step count adds no positions; its item then moves to
        // the place the layout gives it.
        if (name == nullptr || time == nullptr || steps == nullptr)
            continue;
        Positions positions;
        positions.firstX = Fraction(Expression(child, "initial-pos-x", context));
        positions.secondX = Fraction(Expression(child, "final-pos-x", context));
        positions.firstY = Fraction(Expression(child, "initial-pos-y", context));
        positions.secondY = Fraction(Expression(child, "final-pos-y", context));
        for (const LayoutItem& item : animator->mItems)
            if (item.component->getName().toStdString() == Text(name))
            {
                // Time and step count belong to the whole animator, so the last matching child
                // sets them for all items. The positions are kept per component name.
                animator->mAnimationTime = Numbers::Atoi(Text(time).c_str());
                animator->mStepCount = Numbers::Atoi(Text(steps).c_str());
                animator->mPositions[Text(name)] = positions;
                break;
            }
    }
    return animator.release();
}

ComponentAnimator::ComponentAnimator(const std::string& title, const LayoutAttributes& attributes)
    : AnimatedLayout(title, attributes)
{
    // Its items keep following their parent's proportional re-layout.
    for (LayoutItem& item : mItems)
        item.component->SetResizing(true);
    RegisterSlot<>("animate", 0, SlotFunction<>([this] { Animate(); }));
}

int ComponentAnimator::GetContentHeight()
{
    return mContainer != nullptr ? mContainer->getHeight() : 0;
}

int ComponentAnimator::GetContentWidth()
{
    return mContainer != nullptr ? mContainer->getWidth() : 0;
}

void ComponentAnimator::Animate()
{
    if (mContainer == nullptr)
        return;
    // The layout works out the place of each item, and the callback turns it into a move instead
    // of setting it at once.
    ArrangeItems([this](SmartComponent* child, int x, int y, int width, int height)
                 { AnimateItem(child, x, y, width, height); });
}

void ComponentAnimator::AnimateItem(SmartComponent* component, int x, int y, int width, int height)
{
    const int index = FindItemByName(component);
    if (index < 0)
        return;
    // The size changes at once; only the position is animated.
    component->setSize(width, height);
    // An item already on its way is turned round. The ends are swapped and the elapsed time is
    // mirrored, so that an evenly paced move goes on from where it is: from 0 to 90 in 300 ms,
    // after 100 ms it stands at 30; swapped, it runs from 90 to 0 with 200 ms elapsed, which is
    // again 30.
    for (LayoutMove& move : mMoves)
        if (move.itemIndex == index && move.IsActive())
        {
            std::swap(move.startX, move.targetX);
            std::swap(move.startY, move.targetY);
            move.elapsedMs = std::max(0.0, mAnimationTime - move.elapsedMs);
            stopTimer();
            startTimer(1);
            return;
        }
    int startX = component->getX();
    int startY = component->getY();
    int targetX = x;
    int targetY = y;
    const auto stored = mPositions.find(component->getName().toStdString());
    if (stored != mPositions.end())
    {
        // From here width and height are the container's, hiding the parameters of the same names,
        // because stored positions are fractions of the container.
        const float width = static_cast<float>(mContainer->getWidth());
        const float height = static_cast<float>(mContainer->getHeight());
        const Positions& p = stored->second;
        const float firstX = p.firstX * width;
        const float firstY = p.firstY * height;
        const float secondX = p.secondX * width;
        const float secondY = p.secondY * height;
        const auto near = [](float value, float around) { return around - 10.0f <= value && value <= around + 10.0f; };
        // Stored positions make the item toggle between two places, and the layout's x and y are
        // then not used. In a container 400 wide, fractions 0.25 and 0.75 are 100 and 300. An item
        // within 10 pixels of the first place on both axes, say at 105, runs from 100 to 300; one
        // at 150 runs from 300 back to 100. The tolerance absorbs rounding and small layout
        // shifts.
        const bool atFirst =
            near(static_cast<float>(component->getX()), firstX) && near(static_cast<float>(component->getY()), firstY);
        startX = LayoutTruncate(atFirst ? firstX : secondX);
        startY = LayoutTruncate(atFirst ? firstY : secondY);
        targetX = LayoutTruncate(atFirst ? secondX : firstX);
        targetY = LayoutTruncate(atFirst ? secondY : firstY);
    }
    // An item already at its target gets no move.
    if (targetX == component->getX() && targetY == component->getY())
        return;
    AppendMove(index, startX, startY, targetX, targetY);
}

// The multiple-step component animator.

MultipleStepComponentAnimator* MultipleStepComponentAnimator::Create(XmlNode* element, const std::string& title,
                                                                     SmartComponentAttributes& context)
{
    SmartComponent* viewRoot = ViewRoot(context);
    SmartComponent* root = viewRoot;
    if (const XmlAttribute* component = element->first_attribute("component"))
    {
        const std::string name = ReplaceAliases(Text(component), context.mConstants);
        // The named component becomes the frame for all positions and sizes, while the animated
        // components are still searched from the view's root.
        root = viewRoot != nullptr ? viewRoot->GetChildComponent(name, true) : nullptr;
        if (root == nullptr)
            NRV_THROW("The Animator root component " + name + " has not been found.");
    }
    if (root == nullptr)
        NRV_THROW("The Animator root component has not been found.");
    const std::vector<int> ids = GetBoundParameterIds(element, title, context);
    auto animator = std::make_unique<MultipleStepComponentAnimator>(title, context.mBuilder, ids, root);
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        // These nodes are passed over rather than rejected as unknown.
        if (Name(child) == "multiple_params")
            continue;
        if (Name(child) != "smartcomponent")
            NRV_THROW("[MultipleStepComponentAnimator] Unknown node " + Name(child));
        const XmlAttribute* titleAttribute = child->first_attribute("title");
        if (titleAttribute == nullptr)
            continue;
        const std::string name = ReplaceAliases(Text(titleAttribute), context.mConstants);
        for (XmlNode* stepNode = child->first_node("step"); stepNode != nullptr;
             stepNode = stepNode->next_sibling("step"))
        {
            const XmlAttribute* time = stepNode->first_attribute("time-ms");
            if (time == nullptr)
                continue;
            // viewRoot cannot be null here, since a null one leaves root null and has thrown
            // above. The lookup comes after the time check, so an unknown component fails only if
            // it has a timed step.
            SmartComponent* component = viewRoot->GetChildComponent(name, true);
            if (component == nullptr)
                NRV_THROW("[MultipleStepComponentAnimator] Unknown component " + name);
            AnimationStep step;
            // Positions and sizes are fractions of the root's size. An omitted one is 0, so a
            // moving step that leaves out its widths gives the component a width of 0.
            step.initialX = Fraction(Expression(stepNode, "initial-pos-x", context));
            step.initialY = Fraction(Expression(stepNode, "initial-pos-y", context));
            step.initialWidth = Fraction(Expression(stepNode, "initial-width", context));
            step.initialHeight = Fraction(Expression(stepNode, "initial-height", context));
            step.finalX = Fraction(Expression(stepNode, "final-pos-x", context));
            step.finalY = Fraction(Expression(stepNode, "final-pos-y", context));
            step.finalWidth = Fraction(Expression(stepNode, "final-width", context));
            step.finalHeight = Fraction(Expression(stepNode, "final-height", context));
            step.time = Numbers::ToFiniteFloat(Text(time));
            if (const XmlAttribute* easing = stepNode->first_attribute("easing"))
                step.easing = GetEasingCode(Text(easing));
            if (const XmlAttribute* toFront = stepNode->first_attribute("to-front"))
                step.toFront = xml_tools::GetBoolAttribute(toFront, "step");
            if (const XmlAttribute* drawAsImage = stepNode->first_attribute("draw-as-image"))
                step.drawAsImage = xml_tools::GetBoolAttribute(drawAsImage, "step");
            animator->AddStep(component, step);
        }
    }
    return animator.release();
}

MultipleStepComponentAnimator::MultipleStepComponentAnimator(const std::string& title,
                                                             IParameterControllerGenerator* generator,
                                                             const std::vector<int>& parameterIds, SmartComponent* root)
    : ISmartComponentListener(title)
    , IViewControlled(generator, parameterIds, nullptr)
    , mRoot(root)
{
    // The root must not be null. It is listened to because every bounds calculation depends on it.
    mRoot->AddListener(this);
    RegisterSignal("mscompanim_isrunning", 1, &mRunning);
    RegisterSlot<int>("animate", 1, SlotFunction<int>([this](int direction) { Animate(direction); }));
}

MultipleStepComponentAnimator::~MultipleStepComponentAnimator()
{
    stopTimer();
    Forget(nullptr);
}

// Unregisters from all components and empties the state. The component passed in is being deleted
// and is skipped; the destructor passes null so that none is skipped.
void MultipleStepComponentAnimator::Forget(SmartComponent* deleted)
{
    for (auto& [component, steps] : mSteps)
        if (component != deleted)
            component->RemoveListener(this);
    if (mRoot != nullptr && mRoot != deleted)
        mRoot->RemoveListener(this);
    mRoot = nullptr;
    mMoves.clear();
    mSteps.clear();
}

void MultipleStepComponentAnimator::OnComponentDeleted(SmartComponent* component)
{
    // The root goes before its descendants: nothing may be moved any more.
    if (component == mRoot)
    {
        stopTimer();
        Forget(component);
        return;
    }
    // Both entries go together, so no later run or tick can reach the deleted component.
    mMoves.erase(component);
    mSteps.erase(component);
}

void MultipleStepComponentAnimator::AddStep(SmartComponent* component, const AnimationStep& step)
{
    if (mRoot == nullptr || component == nullptr)
        return;
    // The count has to be taken before mSteps[component] creates the entry; otherwise the listener
    // would never be added. It is added once per component, however many steps follow.
    if (mSteps.count(component) == 0)
        component->AddListener(this);
    mSteps[component].push_back(step);
}

void MultipleStepComponentAnimator::OnParameterChanged(int parameterId)
{
    for (const ParameterControllerEntry& entry : GetParameterControllerList())
        if (entry.mParameterId == parameterId && entry.mController != nullptr)
        {
            const float value = entry.mController->GetValue();
            // A value above 0 makes later runs jump to their end instead of moving. NaN and
            // negative values count as 0 and leave movement on.
            mJump = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f) > 0.0f;
            return;
        }
}

void MultipleStepComponentAnimator::SetBoundsInRoot(SmartComponent* component, int x, int y, int width, int height)
{
    component->setBounds(x, y, width, height);
    mRoot->SetChildRelativeBounds(component, x, y, width, height);
}

// Starts or reverses every component that has steps, then runs one tick directly, which also arms
// the timer. Pass 1 to go forwards and 0 to go backwards: StartStep compares with 1, and a
// reversal computes 1 - direction.
void MultipleStepComponentAnimator::Animate(int direction)
{
    stopTimer();
    if (mRoot == nullptr)
        return;
    for (auto& [component, steps] : mSteps)
        if (!steps.empty())
            StartComponentAnimation(component, direction);
    timerCallback();
}

void MultipleStepComponentAnimator::StartComponentAnimation(SmartComponent* component, int direction)
{
    const std::vector<AnimationStep>& steps = mSteps[component];
    const float width = static_cast<float>(mRoot->getWidth());
    const float height = static_cast<float>(mRoot->getHeight());
    if (mJump)
    {
        // A jump takes only the outermost bounds: the final ones of the last step going forwards,
        // the initial ones of the first step going backwards.
        const AnimationStep& step = direction != 0 ? steps.back() : steps.front();
        if (step.toFront)
            component->toFront(false);
        const bool end = direction != 0;
        SetBoundsInRoot(component, LayoutTruncate((end ? step.finalX : step.initialX) * width),
                        LayoutTruncate((end ? step.finalY : step.initialY) * height),
                        LayoutTruncate((end ? step.finalWidth : step.initialWidth) * width),
                        LayoutTruncate((end ? step.finalHeight : step.initialHeight) * height));
        return;
    }
    const auto found = mMoves.find(component);
    if (found != mMoves.end())
    {
        Move& move = found->second;
        // A component that is still moving is turned round whatever direction was asked for. With
        // a time of 400 ms and 100 ms elapsed, it has 300 ms elapsed on the way back. One that has
        // finished while others still move stays where it is.
        if (move.active)
        {
            move.direction = 1 - move.direction;
            std::swap(move.start, move.target);
            move.elapsedMs = std::max(0.0, static_cast<double>(move.time) - move.elapsedMs);
        }
        return;
    }
    if (steps.front().drawAsImage)
        component->SetDrawAsImage(true);
    // The index starts one outside the list, at -1 or at the number of steps, so that StartStep's
    // move to the next index lands on the first or the last step.
    StartStep(component, direction, direction != 0 ? -1 : static_cast<int>(steps.size()));
}

// Loads the step after index in the given direction. Three steps played forwards go -1, 0, 1, 2
// and then 3, which is out of range; the stored Move then never had its active flag set, and that
// ends this component's run.
void MultipleStepComponentAnimator::StartStep(SmartComponent* component, int direction, int index)
{
    const std::vector<AnimationStep>& steps = mSteps[component];
    const int next = direction == 1 ? index + 1 : index - 1;
    Move move;
    if (next >= 0 && next < static_cast<int>(steps.size()))
    {
        const AnimationStep& step = steps[static_cast<std::size_t>(next)];
        const float width = static_cast<float>(mRoot->getWidth());
        const float height = static_cast<float>(mRoot->getHeight());
        const float initial[4] = {step.initialX * width, step.initialY * height, step.initialWidth * width,
                                  step.initialHeight * height};
        const float final[4] = {step.finalX * width, step.finalY * height, step.finalWidth * width,
                                step.finalHeight * height};
        const bool forwards = direction == 1;
        // Going backwards plays the same step from its final bounds to its initial ones. The four
        // values are x, y, width and height in pixels.
        std::copy(std::begin(forwards ? initial : final), std::end(forwards ? initial : final), move.start);
        std::copy(std::begin(forwards ? final : initial), std::end(forwards ? final : initial), move.target);
        move.stepIndex = next;
        move.direction = direction;
        move.time = step.time;
        move.easing = step.easing;
        move.toFront = step.toFront;
        move.drawAsImage = step.drawAsImage;
        move.active = true;
        if (step.toFront)
            component->toFront(false);
    }
    else if (!steps.empty() && steps.front().drawAsImage)
        component->SetDrawAsImage(false);
    mMoves[component] = move;
}

void MultipleStepComponentAnimator::timerCallback()
{
    if (mMoves.empty() || mRoot == nullptr)
        return;
    // By key: a slot joined to the running signal may start or reverse moves.
    std::vector<SmartComponent*> components;
    for (const auto& entry : mMoves)
        components.push_back(entry.first);
    for (SmartComponent* component : components)
    {
        const auto found = mMoves.find(component);
        // The entry is looked up again because a slot called for an earlier component may have
        // removed or replaced it.
        if (found == mMoves.end() || !found->second.active)
            continue;
        Move& move = found->second;
        const std::int64_t now = nrv::platform::GetSteadyTime100ns();
        // The first tick of a step only sets the clock, so it counts 0 ms and draws the start
        // position.
        if (move.lastTick == 0)
            move.lastTick = now;
        // The clock counts in units of 100 ns, and 10000 of them are one millisecond. The integer
        // division keeps whole milliseconds: 405000 units count as 40.
        move.elapsedMs += static_cast<double>((now - move.lastTick) / 10000);
        move.lastTick = now;
        const int time = LayoutTruncate(move.time);
        // A step shorter than a millisecond reaches its end at once.
        const bool done = time < 1 || move.elapsedMs > time;
        // A step whose start and target positions are equal sets no bounds here and just lets its
        // time pass.
        if (move.start[0] != move.target[0] || move.start[1] != move.target[1])
        {
            const float t = time < 1 ? 1.0f : Ease(static_cast<float>(move.elapsedMs / time), move.easing);
            int values[4];
            for (int i = 0; i < 4; ++i)
            {
                const float start = std::trunc(move.start[i]);
                const float target = std::trunc(move.target[i]);
                // Both ends are cut to whole pixels first, and the result is held at the target
                // because a late tick can push the eased progress past 1. From 10.6 to 50.9
                // becomes 10 to 50: t = 0.5 gives 30, and t = 1.1 would give 54 but is held at 50.
                const float value = start + (target - start) * t;
                values[i] = LayoutTruncate(target >= start ? std::min(value, target) : std::max(value, target));
            }
            SetBoundsInRoot(component, values[0], values[1], values[2], values[3]);
            component->repaint();
        }
        // The next step is loaded only after this one's last position has been set. It begins with
        // a new clock, so time overrun is not carried over.
        if (done)
            StartStep(component, move.direction, move.stepIndex);
        startTimer(40);
        mRunning(1);
        // A slot of the running signal may have led to the root's deletion, which empties the
        // maps, so the loop must stop.
        if (mRoot == nullptr)
            return;
    }
    if (std::any_of(mMoves.begin(), mMoves.end(), [](const auto& entry) { return entry.second.active; }))
        return;
    // Finished entries are kept until all components are done, then cleared, because
    // StartComponentAnimation takes an existing entry for a run in progress. The signal comes
    // last, so a slot that starts a new run does not have its timer stopped here.
    mMoves.clear();
    stopTimer();
    mRunning(0);
}
} // namespace Velmora::JuceVelmoraLib
