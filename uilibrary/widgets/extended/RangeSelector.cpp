/*
 * Lets the user drag the two ends of a zone over a child keyboard and writes the result to two
 * parameters. Create resolves the parameter ids and images, and UpdateAfterChildrenLoading then
 * attaches the keyboard; until that has happened, presses, drags and painting do nothing. A press
 * picks the active parameter, drags write to it and may hand the role to the other end, and
 * painting reads both values back from the controllers. The zone itself is therefore never stored
 * here, only which end is active.
 */
#include "uilibrary/widgets/extended/RangeSelector.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/Layout.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/IDrawableComponent.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/VelmoraImageManager.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
CLog* RangeSelectorLog()
{
    return CSingleton<CLog>::GetInstance();
}

bool Normalised(float value)
{
    // NaN fails both comparisons and so counts as not normalised.
    return value >= 0.0f && value <= 1.0f;
}
} // namespace

RangeSelector::RangeSelector(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                             const std::vector<int>& parameterIds, std::array<juce::Image, 2> handleImages)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mStartId(parameterIds.at(0))
    , mStopId(parameterIds.at(1))
    , mHandleImages(std::move(handleImages))
{
    // The start is active until a press, a drag or a split parameter picks another end.
    mActiveParameter = mStartId;
    const float start = Read(mStartId);
    const float stop = Read(mStopId);
    // A NaN passes this comparison, since it is not greater than anything, and is caught by the
    // range check that follows.
    if (start > stop)
        NRV_THROW("Value param " + std::to_string(mStopId) + " is lower than value param " + std::to_string(mStartId));
    for (const float value : {start, stop})
        if (!Normalised(value))
            NRV_THROW("Param Value should be normalized " + Numbers::ToText(value));
}

RangeSelector::~RangeSelector()
{
    // The pointer is null if the keyboard was deleted first. Otherwise the keyboard must forget
    // this listener, or it would go on calling a destroyed object.
    if (juce::Component* keyboard = mKeyboard.getComponent())
        keyboard->removeMouseListener(this);
}

RangeSelector* RangeSelector::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                     DeclarativeUI::UIBuilder* builder,
                                     DeclarativeUI::SmartComponentAttributes& context)
{
    const auto find = [&](const char* attribute) { return ExtendedFactory::ElementAttribute(element, attribute); };
    bool internal = false;
    if (const DeclarativeUI::XmlAttribute* flag = find("internal"))
        internal = Numbers::Atoi(xml_tools::Text(flag).c_str()) > 0;
    // A name that is no parameter of the view is read as a decimal id, as the set's parameter
    // attributes are.
    const auto resolve = [&](const DeclarativeUI::XmlAttribute* attribute)
    {
        const std::string text = DeclarativeUI::ReplaceAliases(xml_tools::Text(attribute), context.mConstants);
        const int resolved =
            builder != nullptr ? static_cast<int>(builder->GetParameterIdFromName(name, text, internal)) : -1;
        // -1 from the builder means the name was not found. Without a builder the text is always
        // read as a number.
        return resolved != -1 ? resolved : Numbers::ToInt(text);
    };
    const int start = resolve(xml_tools::RequiredAttribute(element, "param-id-start"));
    const int stop = resolve(xml_tools::RequiredAttribute(element, "param-id-stop"));
    std::array<juce::Image, 2> images;
    const char* const imageAttributes[] = {"selector-img-path1", "selector-img-path2"};
    for (std::size_t i = 0; i < images.size(); ++i)
        if (const DeclarativeUI::XmlAttribute* path = find(imageAttributes[i]))
            images[i] = VelmoraImageManager::GetInstance()->GetImageFromPath(
                DeclarativeUI::ReplaceAliases(xml_tools::Text(path), context.mConstants));
    int splitStop = kNoParameter;
    int splitStart = kNoParameter;
    if (const DeclarativeUI::XmlAttribute* split = find("split-param-stop"))
        splitStop = resolve(split);
    if (const DeclarativeUI::XmlAttribute* split = find("split-param-start"))
        splitStart = resolve(split);

    // The split parameters join the bound ids because Controller searches only the bound list;
    // left out, they would read as 0 when copied into the zone.
    std::vector<int> ids = {start, stop};
    if (splitStop != kNoParameter)
        ids.push_back(splitStop);
    if (splitStart != kNoParameter)
        ids.push_back(splitStart);
    auto selector = std::make_unique<RangeSelector>(name, builder, ids, std::move(images));
    // This only stores the ids. The splits' present values are not copied into the zone; that
    // waits for their next change notification.
    selector->SetSplitParameters(splitStop, splitStart);
    if (const DeclarativeUI::XmlAttribute* colour = find("selector-color"))
        selector->SetSelectorColour(AColour::ParseColourValue(colour, context));
    return selector.release();
}

void RangeSelector::SetSplitParameters(int splitStop, int splitStart)
{
    mSplitStop = splitStop;
    mSplitStart = splitStart;
}

IParameterController* RangeSelector::Controller(int parameterId)
{
    for (const DeclarativeUI::ParameterControllerEntry& entry : GetParameterControllerList())
        if (entry.mParameterId == parameterId)
            return entry.mController.get();
    // An id that is not bound gives null, which Read turns into 0 and Write into no action.
    return nullptr;
}

float RangeSelector::Read(int parameterId)
{
    IParameterController* controller = Controller(parameterId);
    return controller != nullptr ? controller->GetValue() : 0.0f;
}

void RangeSelector::Write(int parameterId, float value)
{
    IParameterController* controller = Controller(parameterId);
    if (controller == nullptr)
        return;
    // The edit is opened and closed around a single value, so a drag makes one edit per mouse
    // move.
    controller->BeginChange();
    controller->SetValue(value, false);
    controller->EndChange();
}

void RangeSelector::SetActiveValue(float value)
{
    Write(mActiveParameter, value);
}

void RangeSelector::UpdateAfterChildrenLoading()
{
    // A selector named "zone" looks for a child named "zone_Child".
    const std::string childName = getName().toStdString() + "_Child";
    SmartComponent* keyboard = GetChildComponent(childName, true);
    if (keyboard == nullptr)
        NRV_THROW("Midi Zone should have a keyboard child name " + childName);
    // On a repeated call the earlier keyboard is released first, so that it does not keep sending
    // events here and the same keyboard is not listened to twice.
    if (juce::Component* previous = mKeyboard.getComponent())
        previous->removeMouseListener(this);
    mKeyboard = keyboard;
    keyboard->addMouseListener(this, true);
}

float RangeSelector::HandlePosition(float value) const
{
    const juce::Component* keyboard = mKeyboard.getComponent();
    if (keyboard == nullptr)
        return 0.0f;
    // The keyboard's left edge in this component's coordinates. With the edge at 20 and a width of
    // 201, a value of 0.5 lands at 0.5 * 200 + 20 = 120; width - 1 puts the value 1 on the last
    // pixel column.
    const float x = static_cast<float>(getLocalPoint(keyboard, juce::Point<int>()).x);
    return value * static_cast<float>(keyboard->getWidth() - 1) + x;
}

float RangeSelector::PointerX(const juce::MouseEvent& event)
{
    return event.getEventRelativeTo(this).position.x;
}

void RangeSelector::SetKeyboardDrawing(bool drawing)
{
    if (auto* drawable = dynamic_cast<DeclarativeUI::IDrawableComponent*>(mKeyboard.getComponent()))
        drawable->SetDrawing(drawing);
}

void RangeSelector::mouseDown(const juce::MouseEvent& event)
{
    // Cleared first, so a press away from both handles leaves the drags that follow without
    // effect.
    mDragging = false;
    if (mKeyboard.getComponent() == nullptr)
        return;
    const float x = PointerX(event);
    // The start first: with both handles in reach, the start is taken.
    for (const int id : {mStartId, mStopId})
        if (std::abs(x - HandlePosition(Read(id))) < kGrabDistance)
        {
            mActiveParameter = id;
            mDragging = true;
            SetKeyboardDrawing(false);
            break;
        }
}

void RangeSelector::mouseDrag(const juce::MouseEvent& event)
{
    juce::Component* keyboard = mKeyboard.getComponent();
    if (!mDragging || keyboard == nullptr)
        return;
    // The inverse of HandlePosition: with the left edge at 20 and a span of 200, a pointer at 120
    // gives 0.5. A keyboard of one pixel or less has no span to divide by, and the value stays 0.
    const float span = static_cast<float>(keyboard->getWidth() - 1);
    float value = 0.0f;
    if (span > 0.0f)
    {
        const float x = static_cast<float>(getLocalPoint(keyboard, juce::Point<int>()).x);
        value = (PointerX(event) - x) / span;
        // Not std::clamp alone: a NaN position writes 0.
        value = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
    }
    // The handles exchange roles when they cross.
    if (mActiveParameter == mStopId && value < Read(mStartId))
        mActiveParameter = mStartId;
    else if (mActiveParameter == mStartId && value > Read(mStopId))
        mActiveParameter = mStopId;
    RangeSelectorLog()->Log("gui", CLog::kNotice, "Drag (", getName().toStdString(), ": val = ", value, " for param ",
                            mActiveParameter);
    // Written after the exchange of roles, which keeps the start at or below the stop. With a zone
    // of 0.2 to 0.5, dragging the stop straight to 0.1 makes the start active and writes 0.1
    // there, while the stop stays at 0.5.
    SetActiveValue(value);
    repaint();
}

void RangeSelector::mouseUp(const juce::MouseEvent&)
{
    mDragging = false;
    SetKeyboardDrawing(true);
}

void RangeSelector::OnParameterChanged(int parameterId)
{
    // The test against kNoParameter keeps a notification with id -1 from matching a split that was
    // not given.
    if (parameterId != kNoParameter && parameterId == mSplitStop)
    {
        mActiveParameter = mStopId;
        Write(mStopId, Read(mSplitStop));
    }
    else if (parameterId != kNoParameter && parameterId == mSplitStart)
    {
        // Must come before SetActiveValue, which writes to whichever parameter is active.
        mActiveParameter = mStartId;
        SetActiveValue(Read(mSplitStart));
    }
    repaint();
}

void RangeSelector::PaintOverChildrenComponent(juce::Graphics& g)
{
    if (mKeyboard.getComponent() == nullptr)
        return;
    const int width = getWidth();
    const int height = getHeight();
    const float start = HandlePosition(Read(mStartId));
    const float stop = HandlePosition(Read(mStopId));
    g.setColour(juce::Colours::darkgrey.withAlpha(0.5f));
    // The shade runs from the component's own edges, so it also covers any space beside the
    // keyboard.
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, start, static_cast<float>(height)));
    g.fillRect(juce::Rectangle<float>(stop, 0.0f, static_cast<float>(width) - stop, static_cast<float>(height)));

    const float lines[] = {start, stop};
    for (std::size_t i = 0; i < 2; ++i)
    {
        int x = LayoutTruncate(lines[i]);
        const juce::Image& image = mHandleImages[i];
        if (image.isValid())
        {
            // The stop's image stands left of its line, the start's right of it; both inside.
            if (i == 1)
                x -= image.getWidth();
            // The outer max wins when the image is wider than the component: the upper limit is
            // then negative, and the image starts at 0.
            x = std::max(0, std::min(x, width - image.getWidth()));
            g.setOpacity(1.0f);
            // The image keeps its own width and is stretched to the component's full height.
            g.drawImage(image, x, 0, image.getWidth(), height, 0, 0, image.getWidth(), image.getHeight());
            continue;
        }
        // The colour is transparent until one is set, so a handle without an image shows only when
        // a selector colour was given.
        g.setColour(mSelectorColour);
        juce::Path triangle;
        const auto fx = static_cast<float>(x);
        // Points down at the line: 14 pixels wide at the top edge and 10 deep.
        triangle.addTriangle(fx - 7.0f, 0.0f, fx + 7.0f, 0.0f, fx, 10.0f);
        g.fillPath(triangle);
        g.drawVerticalLine(x, 0.0f, static_cast<float>(height));
    }
}
} // namespace Velmora::JuceVelmoraLib
