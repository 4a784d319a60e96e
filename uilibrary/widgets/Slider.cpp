/*
 * Implements a parameter control drawn as a knob, fader, bar, draggable text or icon. Mouse input,
 * typed text and the reset timer produce a GUI position from 0 to 1, which SetValueFromGui turns
 * around for reversed styles, snaps to items or precision, and writes to the parameter.
 * OnParameterChanged goes the other way and picks the image frame or text. A gesture is opened in
 * mouseDown and closed in ReleaseSlider, and positions during a drag are measured from the one
 * stored at the press.
 */
#include "uilibrary/widgets/Slider.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/IntConversion.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Utf8.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/interfaces/ITooltipManagers.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/widgets/BindWidgetParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

const char* const kSliderSource = "widgets/Slider";
// Marks a focus colour as not given, so a transparent white set by the view counts as absent too.
const juce::Colour kSliderUnset = juce::Colours::transparentWhite;

CLog* SliderLog()
{
    return CSingleton<CLog>::GetInstance();
}

using xml_tools::Text;

using xml_tools::Name;

float Clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// The style keywords in the order of their values.
const char* const kStyleNames[] = {
    "kRotaryKnob",    "kVerticalFader",         "kVerticalBar",   "kVerticalFaderAndBar", "kHorizontalFader",
    "kHorizontalBar", "kHorizontalFaderAndBar", "kDraggableText", "kDraggableIcon"};
} // namespace

// Begins a stepwise return to the reset value. Stopping first lets a new release restart a return
// already under way from the current position. A duration of zero or less starts no timer.
void TimerReset::Start()
{
    if (mOwner == nullptr)
        return;
    stopTimer();
    // One step stands for 10 ms, rounded up, so 95 ms gives 10 steps.
    mSteps = static_cast<int>(std::ceil(mDuration * 0.1));
    mStartPosition = mOwner->GetGuiPosition();
    if (mDuration > 0)
        startTimer(std::min(mDuration, 10));
}

void TimerReset::timerCallback()
{
    stopTimer();
    if (mOwner == nullptr)
        return;
    const int total = static_cast<int>(std::ceil(mDuration * 0.1));
    // Leaving here also protects the division by total below.
    if (total <= 0)
        return;
    const float reset = mOwner->ToGuiPosition(mOwner->ActiveController()->GetResetValue());
    // Moves linearly from the start to the reset position. With 30 ms, start 0.8 and reset 0.5 the
    // three ticks give 0.7, 0.6 and 0.5; the last one has a factor of 0 and therefore lands
    // exactly on the reset position.
    const float position =
        reset + (mStartPosition - reset) * static_cast<float>(mSteps - 1) / static_cast<float>(total);
    // Each step takes the same path as user input, so it is snapped and announced like a drag.
    mOwner->SetValueFromGui(position);
    if (mSteps > 1)
    {
        const int before = mSteps;
        --mSteps;
        startTimer(std::max(1, std::min(mDuration - 10 * before, 10)));
    }
}

Slider::Slider(const std::string& name, const SSliderAttributes& attributes,
               DeclarativeUI::IParameterControllerGenerator* generator, int parameterId)
    : SmartComponent(name)
    , IViewControlled(generator, parameterId, this)
{
    Init(attributes);
}

Slider::Slider(const std::string& name, const SSliderAttributes& attributes,
               DeclarativeUI::IParameterControllerGenerator* generator, const std::vector<int>& parameterIds)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
{
    Init(attributes);
}

// The listener goes first, so that leaving the modal state or destroying the editor cannot call
// back into a slider being torn down. The timer is stopped and its owner cleared last, after which
// its methods return early.
Slider::~Slider()
{
    if (mValueEditor != nullptr)
        mValueEditor->removeListener(this);
    if (isCurrentlyModal(false))
        exitModalState(0);
    mValueEditor.reset();
    mValueScaledChanged.disconnect_all_slots();
    mResetTimer.stopTimer();
    mResetTimer.SetOwner(nullptr);
}

void Slider::Init(const SSliderAttributes& attributes)
{
    mImageNb = attributes.mImageNb;
    mStyle = attributes.mStyle;
    mStyleReverse = attributes.mStyleReverse;
    mCircular = attributes.mCircular;
    mFaderCursorSize = attributes.mFaderCursorSize;
    mFineTune = attributes.mFineTune;
    mFollowMouse = attributes.mFollowMouse;
    mShowGhost = attributes.mShowGhost;
    // An inner width outside 0 to 1 falls back to the full width instead of being clamped to the
    // nearer end.
    mInnerWidth = attributes.mInnerWidth > 1.0f || attributes.mInnerWidth < 0.0f ? 1.0f : attributes.mInnerWidth;
    mShiftPx = attributes.mShiftPx;
    mDiscreteValueOffset = attributes.mDiscreteValueOffset;
    mOrigin = attributes.mOrigin;
    // A step count that is not positive means a continuous parameter; SetValueFromGui and the text
    // entry test for this.
    mStepCount = -1.0f;
    mFocusedBackground = kSliderUnset;
    mFocusedBorder = kSliderUnset;
    mResetTimer.SetOwner(this);
    SetClickOnMouseDown(true);

    if (mStyle == kDraggableText)
        CreateValueEditor();

    IParameterController* controller = ActiveController();
    if (controller->IsDiscrete())
        mStepCount = static_cast<float>(controller->GetNbItems());
    else if (mDiscreteValueOffset != 0)
        throw CException("The slider attribute discrete-value-offset can be used only for discrete parameters.",
                         kSliderSource, __LINE__);
    // The controller's mapping is the default and must be in place before TakeFineRemainder uses
    // it. A mapping from the attributes replaces it further down, and the precision comes after
    // that because it modifies whichever mapping is in force.
    mMapping = controller->GetMapping();
    mPositionAtMouseDown = GetGuiPosition();
    TakeFineRemainder();
    // Picks the initial frame or text; otherwise the widget would show its defaults until the
    // first change.
    OnParameterChanged(ActiveParameterId());
    RegisterSignal("ValueScaledChanged", 8, &mValueScaledChanged);
    if (attributes.mMappingGiven)
        SetMapping(attributes.mMapping);
    if (attributes.mMappingPrecision != -1)
        SetMappingPrecision(attributes.mMappingPrecision, attributes.mMappingFinePrecision);
    if (attributes.mAutomaticResetMs != -1)
        mResetTimer.SetDuration(attributes.mAutomaticResetMs);
}

// Fills the attributes from the element and its predefined style; what is absent from both mostly
// keeps the struct's default. The order matters in places: the image name is read before the frame
// count that may be derived from it, and the style before the check that depends on it.
void Slider::GetSliderAttribute(SSliderAttributes& attributes, XmlNode* element,
                                DeclarativeUI::SmartComponentAttributes& context)
{
    const XmlNode* style =
        DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    const auto find = [&](const char* name) { return DeclarativeUI::GetStyledAttribute(name, element, style); };
    const auto replaced = [&](const XmlAttribute* attribute)
    { return DeclarativeUI::ReplaceAliases(Text(attribute), context.mConstants); };
    // Aliases are replaced first, so an expression may contain constants as well as variables.
    const auto expression = [&](const XmlAttribute* attribute)
    { return ArithmeticExpression::Evaluate(replaced(attribute), context.mVariables); };
    const auto flag = [&](const XmlAttribute* attribute)
    { return xml_tools::GetBoolAttribute(attribute, Name(element)); };

    if (const XmlAttribute* keyword = find("style"))
    {
        const std::string text = Text(keyword);
        // The position in kStyleNames becomes the style value, so the table and the style
        // constants must stay in the same order.
        const auto* known = std::find(std::begin(kStyleNames), std::end(kStyleNames), text);
        if (known != std::end(kStyleNames))
            attributes.mStyle = static_cast<int>(known - std::begin(kStyleNames));
        else
        {
            SliderLog()->Log("description", CLog::kWarning, "unknown style :", text,
                             ", set it to default value kRotaryKnob");
            attributes.mStyle = kRotaryKnob;
        }
    }
    if (const XmlAttribute* a = find("inner-width"))
        attributes.mInnerWidth = static_cast<float>(Numbers::Atof(Text(a).c_str()));
    if (const XmlAttribute* a = find("shift-px"))
        attributes.mShiftPx = Numbers::TruncateToInt(Numbers::Atof(Text(a).c_str()));
    if (const XmlAttribute* a = find("style-reverse"))
        attributes.mStyleReverse = flag(a);
    if (const XmlAttribute* a = find("circular"))
        attributes.mCircular = flag(a);
    if (const XmlAttribute* a = find("fine-tune"))
        attributes.mFineTune = flag(a);
    if (const XmlAttribute* a = find("follow-mouse"))
        attributes.mFollowMouse = flag(a);
    if (const XmlAttribute* a = find("image"))
        attributes.mImage = replaced(a);
    if (const XmlAttribute* a = find("image-nb"))
        attributes.mImageNb = Numbers::ToInt(replaced(a));
    else if (!DeclarativeUI::FrameCountFromName(attributes.mImage, attributes.mImageNb))
    {
        attributes.mImageNb = 0;
        if (attributes.mStyle == kRotaryKnob)
            xml_tools::CheckAttribute(nullptr, kSliderSource, __LINE__, "image-nb");
    }
    if (const XmlAttribute* a = find("show-ghost"))
        attributes.mShowGhost = DeclarativeUI::GetBoolAttribute(a, Name(element), context.mVariables);
    // Giving one of the three mapping attributes makes both limits required; the curve alone has a
    // default, "linear".
    if (find("mapping") != nullptr || find("mapping-min") != nullptr || find("mapping-max") != nullptr)
    {
        const XmlAttribute* min = find("mapping-min");
        const XmlAttribute* max = find("mapping-max");
        xml_tools::CheckAttribute(min, kSliderSource, __LINE__, "mapping-min");
        xml_tools::CheckAttribute(max, kSliderSource, __LINE__, "mapping-max");
        const XmlAttribute* curve = find("mapping");
        attributes.mMapping = MappingTools::Mapping(static_cast<float>(Numbers::Atof(Text(min).c_str())),
                                                    static_cast<float>(Numbers::Atof(Text(max).c_str())),
                                                    curve != nullptr ? Text(curve) : std::string("linear"), -1);
        attributes.mMappingGiven = true;
    }
    if (const XmlAttribute* a = find("mapping-precision"))
        attributes.mMappingPrecision = Numbers::Atoi(Text(a).c_str());
    if (const XmlAttribute* a = find("mapping-precision-finetune"))
        attributes.mMappingFinePrecision = Numbers::Atoi(Text(a).c_str());
    if (const XmlAttribute* a = find("automatic-reset-ms"))
        attributes.mAutomaticResetMs = Numbers::TruncateToInt(expression(a));
    if (const XmlAttribute* a = find("fader-cursor-size"))
        attributes.mFaderCursorSize = Numbers::TruncateToInt(expression(a));
    if (const XmlAttribute* a = find("discrete-value-offset"))
        attributes.mDiscreteValueOffset = Numbers::TruncateToInt(expression(a));
    if (const XmlAttribute* a = find("origin"))
        attributes.mOrigin = static_cast<float>(expression(a));
}

// Loads a strip for two or more frames and a single image for 0 or 1. An empty image name is
// accepted and leaves the slider without an image, while a name that cannot be loaded throws.
void Slider::LoadImageOf(const SSliderAttributes& attributes, const std::string& name, const char* kind)
{
    if (attributes.mImage.empty())
        return;
    if (attributes.mImageNb >= 2)
    {
        if (!SetImageStrip("image", attributes.mImage, attributes.mImageNb))
            throw CException("Can't find image strip " + attributes.mImage + " for " + kind + " " + name, kSliderSource,
                             __LINE__);
    }
    else if (!SetImage("image", attributes.mImage, true))
        throw CException("Can't find image " + attributes.mImage + " for " + kind + " " + name, kSliderSource,
                         __LINE__);
}

Slider* Slider::Create(XmlNode* element, const std::string& name,
                       DeclarativeUI::IParameterControllerGenerator* generator,
                       IMidiAssignmentManager* midiAssignmentManager, DeclarativeUI::SmartComponentAttributes& context)
{
    const XmlNode* style =
        DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    const DeclarativeUI::ParametersAttributes parameters =
        DeclarativeUI::GetParametersAttributes(element, name, context);
    SSliderAttributes attributes;
    GetSliderAttribute(attributes, element, context);
    // Held by a unique_ptr so that an exception in the steps below, such as a missing image, frees
    // the slider.
    auto slider = std::make_unique<Slider>(name, attributes, generator, parameters.mMainParameter.mParameterId);
    slider->LoadImageOf(attributes, name, "slider");
    const XmlAttribute* focusedBackground = DeclarativeUI::GetStyledAttribute("focused-bg-color", element, style);
    const XmlAttribute* focusedBorder = DeclarativeUI::GetStyledAttribute("focused-border-color", element, style);
    // The focus colours are applied as a pair; one without the other is ignored.
    if (focusedBackground != nullptr && focusedBorder != nullptr)
        slider->SetFocusedColours(AColour::ParseColourValue(focusedBackground, context),
                                  AColour::ParseColourValue(focusedBorder, context));
    // The presence of the attribute is enough, as its value is not read.
    if (DeclarativeUI::GetStyledAttribute("type-value", element, style) != nullptr)
        slider->SetTypeValue(true);
    // This needs the image loaded above, since it supplies the sides that have no size yet.
    slider->SetSizeFromImage("image");
    BindWidgetParameters(element, name, context, parameters, *slider);
    slider->InitMidiAssignables(midiAssignmentManager, slider.get());
    if (context.mParamTooltipManager != nullptr && parameters.mMainParameter.mShowTooltip)
        context.mParamTooltipManager->AddComponent(slider.get());
    return slider.release();
}

int Slider::ActiveParameterId() const
{
    // A negative current index falls back to the first parameter, so there is one to work on
    // before a selection is made.
    return GetParamIdFromIndex(GetCurrentIndex() >= 0 ? GetCurrentIndex() : 0);
}

IParameterController* Slider::ActiveController()
{
    return GetParameterController(ActiveParameterId());
}

bool Slider::IsInAssignMode()
{
    const MidiAssignable* assignable = GetMidiAssignable(ActiveParameterId());
    return assignable != nullptr && assignable->IsInAssignMode();
}

bool Slider::IsVertical() const
{
    // The draggable icon counts as vertical, so a press can move it. The rotary knob and the
    // draggable text belong to neither group and react to dragging alone.
    return mStyle == kVerticalFader || mStyle == kVerticalBar || mStyle == kVerticalFaderAndBar ||
           mStyle == kDraggableIcon;
}

bool Slider::IsHorizontal() const
{
    return mStyle == kHorizontalFader || mStyle == kHorizontalBar || mStyle == kHorizontalFaderAndBar;
}

// The conversion is its own inverse: reversed, 0.3 becomes 0.7 and 0.7 becomes 0.3.
float Slider::ToGuiPosition(float value) const
{
    return mStyleReverse ? 1.0f - value : value;
}

float Slider::GetGuiPosition()
{
    return ToGuiPosition(ActiveController()->GetValue());
}

void Slider::SetMapping(const MappingTools::Mapping& mapping)
{
    mMapping = mapping;
    // The same value may read differently under the new mapping, so the drawn text is marked
    // stale.
    mDrawnTextValid = false;
}

void Slider::SetMappingPrecision(int precision, int finePrecision)
{
    mMapping.SetPrecision(precision, finePrecision);
    mDrawnTextValid = false;
}

void Slider::SetFocusedColours(juce::Colour background, juce::Colour border)
{
    mFocusedBackground = background;
    mFocusedBorder = border;
}

void Slider::TakeFineRemainder()
{
    // Remembers what the current value has beyond the coarse precision, so that a later coarse
    // drag can carry it along.
    mFineRemainder = mMapping.GetFineRemainder(mMapping.FromNormalized(ActiveController()->GetValue()));
}

// The common route for positions from mouse, editor and reset timer. The value is written first
// and the two signals follow, one with the mapped value and one with the normalized value.
void Slider::SetValueFromGui(float position)
{
    float q = mStyleReverse ? 1.0f - position : position;
    if (mStepCount > 0.0f)
    {
        const int n = static_cast<int>(mStepCount);
        // Cuts the range into n equal parts and spreads the items over 0 to 1: with 5 items, 0.7
        // falls into item 3, which is stored as 3 / 4 = 0.75. The min keeps position 1.0 in the
        // last item, and a single item avoids a division by zero.
        const int index = n <= 0 ? 0 : std::min(static_cast<int>(static_cast<float>(n) * q), n - 1);
        q = mStepCount == 1.0f ? 0.0f : static_cast<float>(index) / (mStepCount - 1.0f);
    }
    else if (mMapping.GetPrecision() != -1)
    {
        const float value = mMapping.FromNormalized(q);
        // Snapping goes through the displayed text, so the stored value agrees with what the user
        // reads. In coarse mode the remembered remainder is added back: 12.3 with a remainder of
        // 0.04 becomes 12.34.
        double snapped = Numbers::Atof(mMapping.GetValueText(value, false).c_str());
        if (mFineModeActive)
            snapped = Numbers::Atof(mMapping.GetValueText(value, true).c_str());
        else if (mFineRemainder != 0.0f)
            snapped += mFineRemainder;
        q = mMapping.ToNormalized(static_cast<float>(snapped));
    }
    SetValueAll(q, true);
    const int id = ActiveParameterId();
    mValueScaledChanged(static_cast<double>(static_cast<unsigned>(id)), mMapping.FromNormalized(q));
    mValueChangedWithParamId(id, q);
}

// Returns how many pixels of dragging cover the whole range, and sets mFineModeActive on the way.
// It must therefore run before SetValueFromGui, which reads that flag to choose the precision.
float Slider::GetDragSensitivity(const juce::MouseEvent& event)
{
    if (mFollowMouse && mStyle != kDraggableText && mStyle != kDraggableIcon)
    {
        mFineModeActive = false;
        // Using the widget's own length makes the position advance at the same rate as the mouse.
        return static_cast<float>(IsHorizontal() ? getWidth() : getHeight());
    }
    if (mFineTune && (event.mods.isRightButtonDown() || event.mods.isCtrlDown()))
    {
        mFineModeActive = true;
        // A full sweep takes 4000 pixels here against 250 normally, which makes the drag 16 times
        // finer.
        return 4000.0f;
    }
    mFineModeActive = false;
    return 250.0f;
}

std::string Slider::GetValueText(int index)
{
    IParameterController* controller = GetParameterController(GetParamIdFromIndex(index));
    if (controller->IsDiscrete())
    {
        const int n = controller->GetNbItems();
        const float position = ToGuiPosition(controller->GetValue());
        // Shows the item number plus the offset: with 5 items, position 0.75 is item 3, and an
        // offset of 1 gives "4".
        const int item = n <= 0 ? 0 : std::min(static_cast<int>(static_cast<float>(n) * position), n - 1);
        return std::to_string(item + mDiscreteValueOffset);
    }
    const float value = mMapping.FromNormalized(controller->GetValue());
    // The fine text is used when the value has a remainder, so that rounding does not hide it.
    return mMapping.GetValueText(value, mMapping.GetFineRemainder(value) != 0.0f);
}

void Slider::OnParameterChanged(int parameterId)
{
    IParameterController* controller = GetParameterController(parameterId);
    const float position = ToGuiPosition(controller->GetValue());
    if (mStyle == kDraggableText)
    {
        if (controller->IsDiscrete())
        {
            const int n = controller->GetNbItems();
            const int index = n <= 0 ? 0 : std::min(static_cast<int>(static_cast<float>(n) * position), n - 1);
            const std::vector<std::string> texts = controller->GetTextArray();
            // The text array may be shorter than the item count, so the index is checked against
            // it as well.
            if (index >= 0 && index < static_cast<int>(texts.size()) &&
                texts[static_cast<std::size_t>(index)] != GetText())
                SetText(texts[static_cast<std::size_t>(index)]);
        }
        repaint();
        return;
    }
    // Without frames there is no frame number to compare, so each change repaints.
    if (mImageNb == 0)
    {
        mCurrentFrame = 1;
        repaint();
        return;
    }
    // Frames are numbered from 1. With 64 frames, position 0.5 gives frame 33, and the min keeps
    // position 1.0 at frame 64 instead of 65.
    const int frame = std::min(static_cast<int>(static_cast<float>(mImageNb) * position), mImageNb - 1) + 1;
    // Small changes that stay within the same frame cause no repaint.
    if (frame != mCurrentFrame && frame >= 1)
    {
        mCurrentFrame = frame;
        repaint();
    }
}

void Slider::OnGhostValueChanged(int, float value)
{
    if (!mShowGhost)
        return;
    mGhostValue = value;
    // A negative value is stored, but no frame is chosen for it.
    if (value < 0.0f || mStyle == kDraggableText)
        return;
    if (mImageNb == 0)
    {
        mGhostFrame = 1;
        repaint();
        return;
    }
    const int frame = std::min(static_cast<int>(static_cast<float>(mImageNb) * value), mImageNb - 1) + 1;
    if (frame != mGhostFrame)
    {
        mGhostFrame = frame;
        repaint();
    }
}

void Slider::mouseDown(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    IParameterController* controller = ActiveController();
    // Opens the gesture before a press can move the value. In assign mode the method returns after
    // this, and ReleaseSlider still closes the gesture.
    controller->BeginChange();
    TakeFineRemainder();
    controller->SetRightClick(event.mods.isRightButtonDown());
    if (IsInAssignMode())
        return;
    // Scales the cursor with the widget: 20 pixels at a reference height of 100 become 30 at a
    // height of 150. The reference is missing before UpdateAfterChildrenLoading, and the size is
    // then used as given.
    const float cursor = mReferenceHeight > 0 ? static_cast<float>(mFaderCursorSize) * static_cast<float>(getHeight()) /
                                                    static_cast<float>(mReferenceHeight)
                                              : static_cast<float>(mFaderCursorSize);
    if (IsVertical() || IsHorizontal())
    {
        const float extent = static_cast<float>(std::max(1, IsHorizontal() ? getWidth() : getHeight()));
        // Screen y grows downwards, so it is inverted to make the top of a vertical slider 1.0.
        const float p = IsHorizontal() ? Clamp01(event.position.x / extent) : Clamp01(1.0f - event.position.y / extent);
        if (!mJumpOnlyOutsideCursor)
            SetValueFromGui(p);
        else if (cursor > 0.0f && std::fabs(p - GetGuiPosition()) > cursor * 0.5f / extent)
            SetValueFromGui(p);
    }
    // Taken after a possible jump, so that the drag continues from the new position.
    mPositionAtMouseDown = GetGuiPosition();
    SmartComponent::mouseDown(event);
}

void Slider::mouseDrag(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    if (mDragDisabled || IsInAssignMode())
    {
        SmartComponent::mouseDrag(event);
        return;
    }
    const float sensitivity = GetDragSensitivity(event);
    // Moving right or up is positive. Styles other than the horizontal ones follow the vertical
    // distance, the rotary knob included.
    const int distance = IsHorizontal() ? event.getDistanceFromDragStartX() : -event.getDistanceFromDragStartY();
    const float offset = static_cast<float>((1.0 / sensitivity) * distance);
    // The distance counts from the press, so snapping errors do not add up during the drag: 50
    // pixels at 250 give 0.2 on top of the pressed position.
    float p = mPositionAtMouseDown + offset;
    // A circular slider wraps past its ends instead of stopping: 1.2 becomes 0.2 and -0.25 becomes
    // 0.75.
    if (mCircular)
    {
        if (p > 1.0f)
            p = std::fmod(p, 1.0f);
        else if (p < 0.0f)
            p = 1.0f - std::fmod(-p, 1.0f);
    }
    SetValueFromGui(Clamp01(p));
    SliderLog()->Log("gui_event", CLog::kNotice, "Slider::MouseDrag mGuiOldValueNormalized=", mPositionAtMouseDown,
                     " - mParamFloatValue=", GetGuiPosition(), "\n[LOG] ## sensitivity = ", sensitivity,
                     "\n[LOG] ## mouseDiff = ", offset, "\n[LOG] ## offset = ", distance);
    SmartComponent::mouseDrag(event);
}

void Slider::ReleaseSlider(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    ActiveController()->EndChange();
    SmartComponent::mouseUp(event);
    // Started once the gesture is closed, so the return begins at the position where the user let
    // go.
    mResetTimer.Start();
}

void Slider::mouseUp(const juce::MouseEvent& event)
{
    ReleaseSlider(event);
}

void Slider::mouseDoubleClick(const juce::MouseEvent& event)
{
    if (IsInAssignMode() || !isEnabled())
        return;
    IParameterController* controller = ActiveController();
    // A draggable text opens its editor if the parameter has no reset value or if typing was
    // enabled; otherwise the double click resets it like the other styles.
    if (mStyle == kDraggableText && (!controller->IsResetable() || mTypeValue))
    {
        ShowValueEditor(true);
        SmartComponent::mouseDoubleClick(event);
        return;
    }
    if (controller->IsResetable())
    {
        if (event.mods.isCtrlDown())
        {
            // With control held the value is not reset. Dropping the remainder and writing the
            // current position again rounds it to the coarse precision, where the mapping has one.
            mFineModeActive = false;
            mFineRemainder = 0.0f;
            SetValueFromGui(GetGuiPosition());
        }
        else
            SetValueFromGui(ToGuiPosition(controller->GetResetValue()));
    }
    SmartComponent::mouseDoubleClick(event);
}

bool Slider::hitTest(int x, int y)
{
    // The transparency test applies to the rotary knob and the vertical fader, the first two
    // styles; the others react over their whole area.
    if (IsIgnoringAlpha() || mStyle > kVerticalFader)
        return true;
    const juce::Image frame = GetImage("image", mCurrentFrame);
    if (!frame.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return true;
    // Converts widget coordinates to frame pixels: in a frame 100 wide shown at 50, x = 10 reads
    // pixel 20. Pixels below about a quarter opacity let the mouse through.
    const int px = static_cast<int>(static_cast<double>(frame.getWidth()) / getWidth() * x);
    const int py = static_cast<int>(static_cast<double>(frame.getHeight()) / getHeight() * y);
    return frame.getPixelAt(px, py).getAlpha() >= 64;
}

void Slider::SetSizeFromImage(const std::string& key)
{
    juce::Image image;
    if (mImageNb > 1)
        image = GetImage(key, mCurrentFrame);
    else if (const juce::Image* single = FindImage(key))
        image = *single;
    if (!image.isValid())
        return;
    // Each side is decided separately: one that already has a size keeps it, and the image
    // supplies the other.
    setSize(getWidth() > 0 ? getWidth() : image.getWidth(), getHeight() > 0 ? getHeight() : image.getHeight());
}

std::map<std::string, std::string> Slider::GetProperties()
{
    std::map<std::string, std::string> properties = SmartComponent::GetProperties();
    std::ostringstream text;
    // The classic locale writes a dot as the decimal separator, whatever the global locale is.
    text.imbue(std::locale::classic());
    text << ActiveController()->GetValue();
    properties["slidervalue"] = text.str();
    return properties;
}

bool Slider::SetProperties(const std::map<std::string, std::string>& properties)
{
    if (!SmartComponent::SetProperties(properties))
        return false;
    const auto found = properties.find("slidervalue");
    // Properties without a slider value return false, although the base class has already applied
    // its own.
    if (found == properties.end())
        return false;
    SetValueAll(Numbers::ToFloat(found->second), false);
    return true;
}

void Slider::UpdateAfterChildrenLoading()
{
    // The height after loading is the reference for scaling the fader cursor in mouseDown.
    mReferenceHeight = getHeight();
    if (mValueEditor == nullptr)
        return;
    // One focus colour is enough to restyle the editor; otherwise the colours from
    // CreateValueEditor stay.
    if (mFocusedBackground != kSliderUnset || mFocusedBorder != kSliderUnset)
    {
        mValueEditor->setColour(juce::TextEditor::highlightedTextColourId,
                                mFocusedBackground != kSliderUnset ? mFocusedBackground : GetBackgroundColour());
        mValueEditor->setColour(juce::TextEditor::outlineColourId, mFocusedBorder);
        mValueEditor->setColour(juce::CaretComponent::caretColourId, mFocusedBorder);
        mValueEditor->setColour(juce::TextEditor::highlightColourId, mFocusedBorder);
        mValueEditor->setColour(juce::TextEditor::textColourId, GetSecondaryColour());
    }
    ApplyFontTo(*mValueEditor);
}

void Slider::CreateValueEditor()
{
    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
    mValueEditor = std::make_unique<juce::TextEditor>(juce::String(), 0);
    // Accepts at most six characters, limited to digits, minus and point, which rules out most
    // malformed numbers before parsing.
    mValueEditor->setInputRestrictions(6, "-0.123456789");
    mValueEditor->setSelectAllWhenFocused(true);
    mValueEditor->setColour(juce::TextEditor::textColourId, juce::Colour(255, 0, 0));
    mValueEditor->setColour(juce::TextEditor::highlightColourId, juce::Colour(255, 153, 0).withAlpha(0.4f));
    mValueEditor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    // Added without being made visible; ShowValueEditor reveals it.
    addChildComponent(mValueEditor.get());
}

void Slider::UpdateChildrenBounds()
{
    SmartComponent::UpdateChildrenBounds();
    if (mValueEditor == nullptr)
        return;
    mValueEditor->setBounds(getLocalBounds());
    mValueEditor->setBorder(juce::BorderSize<int>(0));
    const juce::Font font = GetFont();
    // The font may exceed the editor's height by 2 pixels at most: a 20 pixel font in an editor 14
    // high is reduced to 16.
    mValueEditor->applyFontToAllText(
        font.withHeight(std::min(font.getHeight(), static_cast<float>(mValueEditor->getHeight() + 2))));
}

void Slider::ShowValueEditor(bool show)
{
    if (mValueEditor == nullptr)
        return;
    if (show)
    {
        if (mFocusedBackground != kSliderUnset)
            mValueEditor->setColour(juce::TextEditor::backgroundColourId, mFocusedBackground);
        mValueEditor->setText(nrv::text::TextFromBytes(GetValueText(0)), true);
        mValueEditor->setVisible(true);
        mValueEditor->addListener(this);
        // The modal state makes clicks elsewhere arrive in inputAttemptWhenModal, which closes the
        // editor. It does not take the focus itself, as the editor grabs it next.
        if (!isCurrentlyModal(false))
            enterModalState(false);
        mValueEditor->grabKeyboardFocus();
        mValueEditor->setCaretVisible(true);
        return;
    }
    if (mFocusedBackground != kSliderUnset)
        mValueEditor->setColour(juce::TextEditor::backgroundColourId, GetBackgroundColour());
    // The modal state is left before the editor is hidden. Hiding it can report a lost focus and
    // enter this method again, and that pass then finds nothing modal to leave.
    if (isCurrentlyModal(false))
        exitModalState(0);
    mValueEditor->setVisible(false);
    mValueEditor->setCaretVisible(false);
}

void Slider::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    const std::string text = editor.getText().toStdString();
    try
    {
        float x = 0.0f;
        if (mStepCount > 0.0f)
        {
            // Undoes the offset of the displayed number: with 5 items and an offset of 1, "4" is
            // item 3 and gives 0.75. Numbers below the first item count as the first, and
            // SetValueFromGui limits those above the last.
            const int index = std::max(Numbers::ToInt(text) - mDiscreteValueOffset, 0);
            x = mStepCount == 1.0f ? 0.0f : static_cast<float>(index) / (mStepCount - 1.0f);
        }
        else
            x = mMapping.ToNormalized(Numbers::ToFloat(text));
        // The typed value is a parameter value, while SetValueFromGui expects a GUI position, so a
        // reversed style is turned around here and back again there.
        SetValueFromGui(mStyleReverse ? 1.0f - x : x);
    }
    catch (const std::invalid_argument&)
    {
        std::cout << "std::invalid_argument" << std::flush;
    }
    catch (const std::out_of_range&)
    {
        std::cout << "std::out_of_range" << std::flush;
    }
    ShowValueEditor(false);
}

void Slider::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    ShowValueEditor(false);
}

void Slider::textEditorFocusLost(juce::TextEditor&)
{
    // Losing the focus discards the typed text, as Escape does; the Return key alone applies it.
    ShowValueEditor(false);
}

void Slider::inputAttemptWhenModal()
{
    if (mValueEditor != nullptr && mValueEditor->isVisible())
        ShowValueEditor(false);
}
} // namespace Velmora::JuceVelmoraLib
