/*
 * Edits and paints a row of step values held in parameters, with join and accent flags, a playing
 * position and a length. The list of parameter ids is cut into fixed blocks by the constructor,
 * and ReadParameters copies them into the cached vectors and indices that painting uses. Mouse
 * input goes through EditStepsAt, which writes parameters according to the current tool; the
 * handlers then read everything back and repaint. UpdateChildrenBounds must have set the step
 * geometry before a press or drag can edit anything.
 */
#include "uilibrary/widgets/extended/StepSequencer.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// A flag parameter: 0 below a half, 1 from a half on.
int Flag(float value)
{
    // NaN is dealt with first because std::clamp passes it through and converting it to int is
    // undefined.
    if (std::isnan(value))
        return 0;
    // The inner clamp keeps the conversion to int in range. 0.49 doubles to 0.98 and gives 0, 0.5
    // gives 1, and 1.0 gives 2, which the outer clamp brings back to 1.
    return std::clamp(static_cast<int>(std::clamp(value * 2.0f, -2.0f, 2.0f)), 0, 1);
}

// An index parameter over n entries.
int Index(float value, int n)
{
    if (std::isnan(value))
        return 0;
    // Over 16 entries 0.5 gives 8, and 1.0 gives 16, which is brought back to the last entry, 15.
    const float scaled = std::clamp(static_cast<float>(n) * value, -1.0f, static_cast<float>(n));
    return std::clamp(static_cast<int>(scaled), 0, n - 1);
}
} // namespace

StepSequencer::StepSequencer(const std::string& name, const StepSequencerAttributes& attributes,
                             DeclarativeUI::IParameterControllerGenerator* generator,
                             const std::vector<int>& parameterIds)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mParameterIds(parameterIds)
    , mOffColour(attributes.offColour)
    , mAccentColour(attributes.accentColour)
    , mCurrentColour(attributes.currentColour)
    , mStepBackgroundColour(attributes.stepBackgroundColour)
    , mLengthColour(attributes.lengthColour)
    , mCurrentTextColour(attributes.currentTextColour)
    , mSteps(attributes.maxStep)
{
    SetClickOnMouseDown(true);
    if (mSteps < 2)
        NRV_THROW("Invalid number of steps, must be at least 2");
    // Counted in 64 bits so that a huge step count cannot overflow the product. ReadParameters
    // relies on this check, as it indexes the ids unchecked.
    if (static_cast<std::int64_t>(mParameterIds.size()) < 3 * static_cast<std::int64_t>(mSteps) + 2)
        NRV_THROW("Invalid number of parameters, missing lenght param");
    // The id list holds the step values, the current step, the joins, the accents and the length,
    // in that order. With 16 steps these are 0 to 15, 16, 17 to 32, 33 to 48 and 49, so 50 ids are
    // needed.
    mCurrentIndex = mSteps;
    mJoinIndex = mSteps + 1;
    mAccentIndex = 2 * mSteps + 1;
    mLengthParameterIndex = 3 * mSteps + 1;
    const auto n = static_cast<std::size_t>(mSteps);
    // Sized before ReadParameters, which assigns by index and does not grow the vectors.
    mStepValues.assign(n, 0.0f);
    mJoins.assign(n, 0);
    mAccents.assign(n, 0);
    ReadParameters();
    RegisterSlot("selectCurrentTool", 1,
                 DeclarativeUI::SlotFunction<int>([this](int tool) { SelectCurrentTool(tool); }));
    mTool = 0;
}

StepSequencer::~StepSequencer() = default;

StepSequencer* StepSequencer::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                     DeclarativeUI::IParameterControllerGenerator* generator,
                                     DeclarativeUI::SmartComponentAttributes& context,
                                     IMidiAssignmentManager* midiAssignmentManager)
{
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const auto colour = [&](const char* attribute)
    {
        const DeclarativeUI::XmlAttribute* found = ExtendedFactory::StyledAttribute(element, style, attribute);
        // A colour that is not given becomes the default juce::Colour, which is fully transparent.
        return found != nullptr ? AColour::ParseColourValue(found, context) : juce::Colour();
    };
    StepSequencerAttributes attributes;
    // Without the attribute the default of StepSequencerAttributes stands, and the constructor
    // judges it like a given one.
    if (const DeclarativeUI::XmlAttribute* steps = ExtendedFactory::StyledAttribute(element, style, "max-step"))
        attributes.maxStep = Numbers::Atoi(std::string(steps->value(), steps->value_size()).c_str());
    attributes.offColour = colour("off-color");
    attributes.accentColour = colour("accent-color");
    attributes.currentColour = colour("current-color");
    attributes.stepBackgroundColour = colour("step-bg-color");
    attributes.lengthColour = colour("length-over-color");
    attributes.currentTextColour = colour("current-text-color");
    auto sequencer = std::make_unique<StepSequencer>(name, attributes, generator, parameters.mParameterIds);
    ExtendedFactory::InitMidiAssignables(midiAssignmentManager, *sequencer, *sequencer);
    ExtendedFactory::RegisterParamTooltip(context, parameters, *sequencer);
    return sequencer.release();
}

float StepSequencer::ValueAt(int id)
{
    return GetParameterController(id)->GetValue();
}

void StepSequencer::ReadParameters()
{
    for (int i = 0; i < mSteps; ++i)
    {
        const auto step = static_cast<std::size_t>(i);
        mStepValues[step] = ValueAt(mParameterIds[step]);
        mJoins[step] = Flag(ValueAt(mParameterIds[static_cast<std::size_t>(mJoinIndex + i)]));
        mAccents[step] = Flag(ValueAt(mParameterIds[static_cast<std::size_t>(mAccentIndex + i)]));
    }
    mCurrentStep = Index(ValueAt(mParameterIds[static_cast<std::size_t>(mCurrentIndex)]), mSteps);
    mLengthIndex = Index(ValueAt(mParameterIds[static_cast<std::size_t>(mLengthParameterIndex)]), mSteps);
}

void StepSequencer::OnParameterChanged(int)
{
    ReadParameters();
    repaint();
}

void StepSequencer::UpdateChildrenBounds()
{
    const int width = getWidth();
    const int height = getHeight();
    mLeftMargin = static_cast<int>(static_cast<float>(width) * 0.04f);
    // Kept fractional so that the steps fill the width without a growing remainder; CellX and
    // SparePixel do the rounding to pixels.
    mStepWidth = static_cast<float>(width - mLeftMargin) / static_cast<float>(mSteps);
    mStepTop = static_cast<int>(static_cast<float>(height) * 0.14f);
    mHeaderHeight = static_cast<int>(static_cast<float>(height) * 0.1f);
    // The id is ignored; the call rereads the parameters and repaints with the new geometry.
    OnParameterChanged(0);
}

void StepSequencer::SetStepValue(int step, float value)
{
    if (step >= 0 && step < mSteps)
        SetValue(mParameterIds[static_cast<std::size_t>(step)], value, true);
}

void StepSequencer::SelectCurrentTool(int tool)
{
    mTool = tool;
    // Tools 3 and 4 act at once on the whole row, 3 with random values and 4 with the middle value
    // 0.5. They stay selected afterwards, and EditStepsAt then changes nothing until another tool
    // is chosen.
    if (tool != 3 && tool != 4)
        return;
    for (int i = 0; i < mSteps; ++i)
        SetValue(mParameterIds[static_cast<std::size_t>(i)],
                 tool == 3 ? juce::Random::getSystemRandom().nextFloat() : 0.5f, true);
    OnParameterChanged(0);
}

float StepSequencer::StepAreaHeight() const
{
    return static_cast<float>(getHeight() - mStepTop);
}

int StepSequencer::StepAt(float x) const
{
    // Limited as a float before the conversion, so a pointer far to the right gives the last step.
    // Callers rule out a negative x and a step width of 0.
    const float step = std::min(x / mStepWidth, static_cast<float>(mSteps - 1));
    return std::min(mSteps - 1, static_cast<int>(step));
}

void StepSequencer::EditStepsAt(float x, float y)
{
    const float area = StepAreaHeight();
    // Nothing to edit outside the step area, or in one without room.
    if (x < 0.0f || y < 0.0f || mStepWidth <= 0.0f || area <= 0.0f)
        return;
    mEditStep = StepAt(x);
    // The top of the step area is 1 and the bottom 0: in an area 200 high, y = 50 gives 0.75. A
    // drag below the area is held at 0.
    mEditValue = std::clamp((area - y) / area, 0.0f, 1.0f);
    switch (mTool)
    {
    case 0:
        SetStepValue(mEditStep, mEditValue);
        break;
    case 1:
    {
        // Draws a straight line from the pressed step to the one under the pointer. From step 2 at
        // 0.2 to step 6 at 1.0, step 4 gets 0.2 + 0.8 * 2 / 4 = 0.6. Steps written by an earlier
        // move and no longer under the line keep their values.
        int a = mPressStep;
        float va = mPressValue;
        int b = mEditStep;
        float vb = mEditValue;
        if (a > b)
        {
            std::swap(a, b);
            std::swap(va, vb);
        }
        // A line within one step would divide by zero below, so it takes the pointer's value
        // directly.
        if (a == b)
            SetStepValue(a, vb);
        else
            for (int i = a; i <= b && i < mSteps; ++i)
                SetValue(mParameterIds[static_cast<std::size_t>(i)],
                         va + (vb - va) * static_cast<float>(i - a) / static_cast<float>(b - a), true);
        break;
    }
    case 2:
        SetStepValue(mEditStep, 0.5f);
        break;
    default:
        break;
    }
}

void StepSequencer::mouseDown(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    const float x = event.position.x - static_cast<float>(mLeftMargin);
    const float y = event.position.y - static_cast<float>(mStepTop);
    if (x < 0.0f || y < 0.0f || mStepWidth <= 0.0f || StepAreaHeight() <= 0.0f)
        return;
    mPressStep = StepAt(x);
    mPressValue = (StepAreaHeight() - y) / StepAreaHeight();
    // Opened for the whole row before the first write, since a drag may reach any step.
    for (int i = 0; i < mSteps; ++i)
        GetParameterController(mParameterIds[static_cast<std::size_t>(i)])->BeginChange();
    EditStepsAt(x, y);
    // Refreshes the cached values that painting uses from what was just written.
    ReadParameters();
    repaint();
    SmartComponent::mouseDown(event);
}

void StepSequencer::mouseDrag(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    EditStepsAt(event.position.x - static_cast<float>(mLeftMargin), event.position.y - static_cast<float>(mStepTop));
    ReadParameters();
    repaint();
    SmartComponent::mouseDrag(event);
}

void StepSequencer::mouseUp(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    for (int i = 0; i < mSteps; ++i)
        GetParameterController(mParameterIds[static_cast<std::size_t>(i)])->EndChange();
    SmartComponent::mouseUp(event);
}

int StepSequencer::CellX(int step) const
{
    // The extra pixel leaves a gap between neighbouring cells.
    return mLeftMargin + static_cast<int>(static_cast<float>(step) * mStepWidth) + 1;
}

int StepSequencer::SparePixel(int step) const
{
    const int start = static_cast<int>(static_cast<float>(step) * mStepWidth);
    const int next = static_cast<int>(static_cast<float>(step + 1) * mStepWidth);
    // Rounding can make the distance to the next step one pixel larger than the truncated width;
    // that pixel goes to this cell so the gap stays at one. With a step width of 10.4, step 2 runs
    // from 20 to 31 and gets the pixel, while step 0 runs from 0 to 10 and does not.
    return start + static_cast<int>(mStepWidth) - 1 < next - 1 ? 1 : 0;
}

int StepSequencer::CellWidth(int step) const
{
    return static_cast<int>(mStepWidth) - 1 + SparePixel(step);
}

void StepSequencer::PaintComponent(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const int top = mStepTop;
    const int area = height - top;
    const juce::Colour text = GetTextColour();

    juce::Font font = GetFont();
    // At least 1, so a very narrow component does not ask for a font of height 0.
    g.setFont(font.withHeight(static_cast<float>(std::max(1, 2 * mLeftMargin / 3))));
    const int fontHeight = 2 * mLeftMargin / 3;
    g.setColour(text);
    g.drawText("+1", 0, top, mLeftMargin - 3, fontHeight, juce::Justification::right, true);
    g.drawText("0", 0, top + (height - top - fontHeight) / 2, mLeftMargin - 3, fontHeight, juce::Justification::right,
               true);
    g.drawText("-1", 0, height - fontHeight, mLeftMargin - 3, fontHeight, juce::Justification::right, true);

    g.setFont(font.withHeight(static_cast<float>(std::max(1, static_cast<int>(static_cast<float>(top) * 0.45f)))));
    const int w = static_cast<int>(mStepWidth);
    for (int i = 0; i < mSteps; ++i)
    {
        const auto step = static_cast<std::size_t>(i);
        const int x = CellX(i);
        const int spare = SparePixel(i);
        g.setColour(mStepBackgroundColour);
        g.fillRect(x, top, w - 1 + spare, area);
        // Steps beyond the length show only their background.
        if (i <= mLengthIndex)
        {
            // Beyond these a bar is off the step area either way.
            const float v = std::clamp(mStepValues[step], -1.0f, 2.0f);
            juce::Rectangle<int> bar;
            // A joined step is one pixel wider and closes the gap to the next bar.
            const int barWidth = mJoins[step] != 0 ? w + spare : w + spare - 1;
            if (v >= 0.5f)
            {
                // Bars grow from the middle line. With the top at 20 and an area of 200, a value
                // of 0.75 fills 70 to 120, and 0.25 fills 120 to 170.
                const int y1 = top + static_cast<int>((1.0f - v) * static_cast<float>(area));
                bar = {x, y1, barWidth, area / 2 + top - y1};
            }
            else
                bar = {x, top + area / 2, barWidth, static_cast<int>((0.5f - v) * static_cast<float>(area))};
            g.setColour(mAccents[step] != 0 ? mAccentColour : mOffColour);
            g.fillRect(bar);
            if (i == mCurrentStep)
            {
                g.setColour(mCurrentColour.withAlpha(0.75f));
                g.fillRect(bar);
                g.setColour(mCurrentColour);
                g.drawRect(bar, 2);
                const float end = static_cast<float>(x + barWidth);
                // A trail five steps long fades out behind the current step. For the first five
                // steps it is cut at the left margin.
                const float start = end - 5.0f * mStepWidth;
                const float left = i <= 4 ? static_cast<float>(mLeftMargin) : start;
                g.setGradientFill(juce::ColourGradient(juce::Colours::transparentWhite, start, 0.0f,
                                                       mCurrentColour.withAlpha(0.3f), end, 0.0f, false));
                g.fillRect(juce::Rectangle<float>(left, static_cast<float>(top), end - left, static_cast<float>(area)));
            }
        }

        const juce::Rectangle<int> cell(x, 0, w - 1 + spare, mHeaderHeight);
        g.setColour(mOffColour);
        g.fillRect(cell);
        if (i <= mLengthIndex)
        {
            g.setColour(mLengthColour);
            // One pixel wider than the cell, so the header reads as an unbroken strip up to the
            // length.
            g.fillRect(x, 0, w + spare, mHeaderHeight);
        }
        if (i == mCurrentStep)
        {
            g.setColour(mCurrentColour.withAlpha(0.75f));
            g.fillRect(cell);
            g.setColour(mCurrentColour);
            g.drawRect(cell, 2);
        }
        g.setColour(i == mCurrentStep ? mCurrentTextColour : text);
        g.drawText(std::to_string(i + 1), cell, juce::Justification::centred, true);
    }

    // Drawn last, so that the middle line and the frame around the active length lie over the
    // cells. A length index of 7 with steps 30 wide frames 8 * 30 = 240 pixels.
    g.setColour(mCurrentColour);
    g.fillRect(mLeftMargin + 1, top + area / 2, width - mLeftMargin, 2);
    g.drawRect(mLeftMargin, 0, static_cast<int>(static_cast<float>(mLengthIndex + 1) * mStepWidth), mHeaderHeight, 2);
}
} // namespace Velmora::JuceVelmoraLib
