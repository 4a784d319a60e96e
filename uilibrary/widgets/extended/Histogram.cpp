/*
 * Shows one bar per parameter and lets the mouse, the registered slots and outside parameter
 * changes set them. Presses and drags go to HandleMouse, which turns the pointer into a bar and a
 * height and sends the tool's result through SetBar, where locks and shift apply; the waveform
 * slots use WriteAll, which applies neither. mBarValues holds what is painted, and while the timer
 * runs mTargetValues holds what the bars grow to, so OnParameterChanged has to choose between
 * them. Bars are indexed from 0, while harmonics count from 1.
 */
#include "uilibrary/widgets/extended/Histogram.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
bool IsPowerOfTwo(int n)
{
    // Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
    // The first test rules out 0, which would pass the second.
    return n > 0 && (n & (n - 1)) == 0;
}
} // namespace

Histogram::Histogram(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                     const std::vector<int>& parameterIds, int barsCount, bool isSigned, float shift)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mParameterIds(parameterIds)
    , mBarsCount(barsCount)
    , mIsSigned(isSigned)
    , mShift(shift)
    , mBaseValue(isSigned ? 0.5f : 0.0f)
{
    const auto count = static_cast<std::size_t>(barsCount);
    mBarValues.assign(count, mBaseValue);
    mDragBase.assign(count, mBaseValue);
    mTargetValues.assign(count, mBaseValue);
    mLockBits.assign(count, false);

    RegisterSignal("AnimationTriggered", 0, &mAnimationTriggered);
    RegisterSlot("SwitchTool", 1, DeclarativeUI::SlotFunction<int>([this](int tool) { SwitchTool(tool); }));
    RegisterSlot("SwitchRestriction", 1, DeclarativeUI::SlotFunction<int>([this](int mode) { SetRestriction(mode); }));
    RegisterSlot("Reset", 0, DeclarativeUI::SlotFunction<>([this] { Reset(); }));
    RegisterSlot("Animate", 0, DeclarativeUI::SlotFunction<>([this] { Animate(); }));
    RegisterSlot("SineHarmonics", 0, DeclarativeUI::SlotFunction<>([this] { SineHarmonics(); }));
    RegisterSlot("SawtoothHarmonics", 0, DeclarativeUI::SlotFunction<>([this] { SawtoothHarmonics(); }));
    RegisterSlot("TriangleHarmonics", 0, DeclarativeUI::SlotFunction<>([this] { TriangleHarmonics(); }));
    RegisterSlot("SquareHarmonics", 0, DeclarativeUI::SlotFunction<>([this] { SquareHarmonics(); }));
    RegisterSlot("TrianglePhases", 0, DeclarativeUI::SlotFunction<>([this] { TrianglePhases(); }));
    // Fills mLockBits, so it has to follow the assign that gives them their size.
    SetRestriction(0);
}

Histogram::~Histogram()
{
    stopTimer();
}

Histogram* Histogram::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                             DeclarativeUI::IParameterControllerGenerator* generator,
                             DeclarativeUI::SmartComponentAttributes& context)
{
    const std::string node = ExtendedFactory::ElementName(element);
    int barsCount = 16;
    if (const DeclarativeUI::XmlAttribute* count = ExtendedFactory::ElementAttribute(element, "bars-count"))
    {
        barsCount = Numbers::Atoi(xml_tools::Text(count).c_str());
        if (barsCount < 1)
            NRV_THROW(ExtendedFactory::InvalidValueText(xml_tools::Text(count), "bars-count", node));
    }
    bool isSigned = false;
    // Only the number 1 turns this on; other numbers leave the bars unsigned.
    if (const DeclarativeUI::XmlAttribute* sign = ExtendedFactory::ElementAttribute(element, "signed"))
        isSigned = Numbers::Atoi(xml_tools::Text(sign).c_str()) == 1;
    float shift = 0.0f;
    if (const DeclarativeUI::XmlAttribute* attribute = ExtendedFactory::ElementAttribute(element, "shift"))
        shift = Numbers::ToFloat(xml_tools::Text(attribute));

    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    // The bar index is used directly as an index into the parameter ids, so the two counts must
    // agree. This also holds for the default of 16 bars.
    if (parameters.mParameterIds.size() != static_cast<std::size_t>(barsCount))
        NRV_THROW("Histogram: The number of bars is different from the number of parameters");
    auto histogram = std::make_unique<Histogram>(name, generator, parameters.mParameterIds, barsCount, isSigned, shift);
    return histogram.release();
}

bool Histogram::IsLocked(int index) const
{
    // Harmonic number of the bar. In mode 4, harmonic 6 stays free because 6 / 3 = 2 is a power of
    // two, while 9 is locked because 9 / 3 = 3 is not.
    const int n = index + 1;
    switch (mRestriction)
    {
    case 1:
        return index % 2 == 1;
    case 2:
        return index % 2 == 0;
    case 3:
        return !IsPowerOfTwo(n);
    case 4:
        return n % 3 != 0 || !IsPowerOfTwo(n / 3);
    default:
        return false;
    }
}

void Histogram::SetRestriction(int mode)
{
    mRestriction = mode;
    // The result is kept per bar, so SetBar and painting need not work it out again. Bars that
    // become locked keep their present value.
    for (int i = 0; i < mBarsCount; ++i)
        mLockBits[static_cast<std::size_t>(i)] = IsLocked(i);
    repaint();
}

void Histogram::SetBar(int index, float value, bool respectLock)
{
    // An index outside the row is ignored without an error.
    if (index < 0 || index >= mBarsCount)
        return;
    const auto i = static_cast<std::size_t>(index);
    if (respectLock && mLockBits[i])
        return;
    // The parameter holds the shifted value, wrapped below 1. With a shift of 0.5, a bar drawn at
    // 0.75 is written as 0.25, and adding the shift again below shows 0.75.
    const float written = mShift != 0.0f ? std::fmod(mShift + value, 1.0f) : value;
    // The write asks for no notice, so the shown value is updated right here.
    SetValue(mParameterIds[i], written, false);
    if (mShift != 0.0f)
    {
        float shown = std::fmod(mShift + written, 1.0f);
        // A full bar wraps to 0; it stays full on screen.
        if (shown == 0.0f && mBarValues[i] > mBaseValue)
            shown = 1.0f;
        mBarValues[i] = shown;
    }
    else
        mBarValues[i] = written;
}

void Histogram::SetBars(int first, int last, float value)
{
    // Both ends are included, and nothing happens when first is greater than last.
    for (int i = first; i <= last; ++i)
        SetBar(i, value, true);
}

int Histogram::BarAt(float x) const
{
    const int width = getWidth();
    // A widget without width has only its first bar under the pointer.
    if (width <= 0)
        return 0;
    // Clamping keeps a drag beyond the widget on the outermost bars. With 16 bars over 320 pixels,
    // x = 100 gives bar 5; x = 320 would give 16, so the result is capped at 15.
    const auto clamped = static_cast<int>(std::clamp(x, 0.0f, static_cast<float>(width)));
    return std::min(mBarsCount * clamped / width, mBarsCount - 1);
}

float Histogram::HeightAt(float y) const
{
    const int height = getHeight();
    if (height <= 0)
        return 0.0f;
    const float h = static_cast<float>(height);
    // Turns the downward y into a height of 0 at the bottom and 1 at the top: y = 50 of 200 gives
    // 0.75.
    return std::min((h - std::clamp(y, 0.0f, h)) / h, 1.0f);
}

void Histogram::mouseDown(const juce::MouseEvent& event)
{
    mPressed = true;
    // The press point stays fixed for the whole drag, as the line and eraser tools span from it to
    // the current bar.
    mPressBar = BarAt(event.position.x);
    mPressValue = HeightAt(event.position.y);
    HandleMouse(event.position.x, event.position.y, event.mods);
}

void Histogram::mouseDrag(const juce::MouseEvent& event)
{
    // Set before HandleMouse, because ScaleBars uses it to tell a move from the initial press.
    mDragged = true;
    if (mPressed)
        HandleMouse(event.position.x, event.position.y, event.mods);
}

void Histogram::mouseUp(const juce::MouseEvent&)
{
    mPressed = false;
    mDragged = false;
    mPressBar = -1;
    mCurrentBar = -1;
}

void Histogram::HandleMouse(float x, float y, const juce::ModifierKeys& modifiers)
{
    int tool = mTool;
    // Tool 4 chooses by modifier on each event: right button erases, Shift draws a line, Alt
    // scales, and otherwise it is the pencil. The right button wins over the keys.
    if (tool == 4)
        tool = modifiers.isRightButtonDown() ? 2 : modifiers.isShiftDown() ? 1 : modifiers.isAltDown() ? 3 : 0;
    mCurrentBar = BarAt(x);
    mCurrentValue = HeightAt(y);
    // The press point may be lost when a drag arrives without a press of this widget.
    const int pressBar = mPressBar < 0 ? mCurrentBar : mPressBar;
    int lo = pressBar;
    int hi = mCurrentBar;
    float loHeight = mPressValue;
    float hiHeight = mCurrentValue;
    if (lo > hi)
    {
        std::swap(lo, hi);
        // The heights are swapped with the bars, so a line drawn from right to left keeps its
        // slope.
        std::swap(loHeight, hiHeight);
    }
    switch (tool)
    {
    case 0:
        SetBars(mCurrentBar, mCurrentBar, mCurrentValue);
        break;
    case 1:
        // A line within one bar has no length, and the division below would be by zero.
        if (lo == hi)
            SetBars(lo, hi, hiHeight);
        else
            for (int d = 0; d <= hi - lo; ++d)
                SetBar(lo + d, loHeight + static_cast<float>(d) * (hiHeight - loHeight) / static_cast<float>(hi - lo),
                       true);
        break;
    case 2:
        SetBars(lo, hi, mBaseValue);
        break;
    case 3:
        ScaleBars(y);
        break;
    default:
        break;
    }
    repaint();
}

void Histogram::ScaleBars(float y)
{
    // The press only records the starting height and a copy of the bars; scaling begins with the
    // first drag.
    if (!mDragged)
    {
        mLastY = y;
        mDragBase = mBarValues;
        return;
    }
    const int height = getHeight();
    // Upward movement is positive, as a share of the height: 20 pixels up in 200 gives 0.1, so a
    // bar at 0.5 becomes 0.55.
    const float change = height > 0 ? (mLastY - y) / static_cast<float>(height) : 0.0f;
    mLastY = y;
    for (int i = 0; i < mBarsCount; ++i)
    {
        float& base = mDragBase[static_cast<std::size_t>(i)];
        if (base == mBaseValue)
            continue;
        // The working copy is left unclamped so that a bar pushed over the top keeps its
        // proportion to the others. 0.95 goes to 1.045 and shows as 1; a move of -0.1 then gives
        // about 0.94, not 0.9.
        base *= 1.0f + change;
        SetBar(i, std::clamp(base, 0.0f, 1.0f), true);
    }
}

template <typename Value> void Histogram::WriteAll(Value&& value)
{
    // Every shown bar is set before the first write with notice, so a handler run by a write finds
    // the complete new row. The functor is called twice per bar and must return the same result
    // for the same number.
    for (int i = 0; i < mBarsCount; ++i)
        mBarValues[static_cast<std::size_t>(i)] = value(i + 1);
    for (int i = 0; i < mBarsCount; ++i)
        SetValue(mParameterIds[static_cast<std::size_t>(i)], value(i + 1), true);
    repaint();
}

void Histogram::Reset()
{
    WriteAll([](int) { return 0.0f; });
}

void Histogram::SineHarmonics()
{
    WriteAll([](int n) { return n == 1 ? 1.0f : 0.0f; });
}

void Histogram::SawtoothHarmonics()
{
    WriteAll([](int n) { return 1.0f / static_cast<float>(n); });
}

void Histogram::TriangleHarmonics()
{
    // Odd harmonics fall with the square of their number: 1, 0, 1/9, 0, 1/25.
    WriteAll([](int n) { return n % 2 == 1 ? 1.0f / static_cast<float>(n * n) : 0.0f; });
}

void Histogram::SquareHarmonics()
{
    WriteAll([](int n) { return n % 2 == 1 ? 1.0f / static_cast<float>(n) : 0.0f; });
}

void Histogram::TrianglePhases()
{
    // Harmonics 3, 7, 11 and so on are the terms with a minus sign in the sine series of a
    // triangle wave; they get 0.5 and the others 0.
    WriteAll([](int n) { return n % 4 == 3 ? 0.5f : 0.0f; });
}

void Histogram::Animate()
{
    // A second start would take the half-grown bars as the new targets.
    if (isTimerRunning())
        return;
    mTargetValues = mBarValues;
    std::fill(mBarValues.begin(), mBarValues.end(), mBaseValue);
    mAnimationStep = 0;
    startTimer(kAnimationPeriodMs);
    mAnimationTriggered();
    repaint();
}

void Histogram::timerCallback()
{
    const float t = static_cast<float>(mAnimationStep) * 0.1f;
    // Fourth-power easing, slow at both ends: step 0 gives 0, step 3 about 0.065, step 5 gives 0.5
    // and step 10 gives 1.
    const float e = t < 0.5f ? 8.0f * t * t * t * t : 1.0f - 8.0f * std::pow(t - 1.0f, 4.0f);
    bool done = true;
    for (std::size_t i = 0; i < mBarValues.size(); ++i)
    {
        const float goal = mTargetValues[i];
        float& bar = mBarValues[i];
        if (mIsSigned && goal < 0.5f)
        {
            // Bars below the middle grow downwards, mirroring the branch below: goals of 0.2 and
            // 0.8 are both reached once e is 0.375. The max and min stop a bar at its goal.
            bar = std::max(goal, mBaseValue - (1.0f - goal) * e);
            done = done && goal >= bar;
        }
        else
        {
            bar = std::min(goal, goal * e + mBaseValue);
            done = done && bar >= goal;
        }
    }
    if (done)
    {
        mBarValues = mTargetValues;
        stopTimer();
    }
    ++mAnimationStep;
    repaint();
}

void Histogram::OnParameterChanged(int parameterId)
{
    const auto found = std::find(mParameterIds.begin(), mParameterIds.end(), parameterId);
    if (found != mParameterIds.end())
    {
        const auto i = static_cast<std::size_t>(found - mParameterIds.begin());
        float value = GetParameterController(parameterId)->GetValue();
        if (mShift != 0.0f)
        {
            // The same shift and full-bar rule as in SetBar, so a value from outside looks like
            // one drawn here.
            value = std::fmod(mShift + value, 1.0f);
            if (value == 0.0f && mBarValues[i] > mBaseValue)
                value = 1.0f;
        }
        if (isTimerRunning())
        {
            // During the animation the next tick would overwrite the bar, so the target changes
            // instead and the growth starts again from step 0.
            mTargetValues[i] = value;
            mAnimationStep = 0;
        }
        else
            mBarValues[i] = value;
    }
    repaint();
}

void Histogram::PaintComponent(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const juce::Colour background = GetBackgroundColour();
    const juce::Colour foreground = GetForegroundColour();
    const float step = static_cast<float>(w) / static_cast<float>(mBarsCount);
    // Leaves about two pixels between columns: 330 pixels for 16 bars give a step of 20.625, a
    // width of 18 and columns starting at 1, 22 and 42.
    const auto barWidth = static_cast<int>(step - 2.0f);
    const auto columnX = [&](int i) { return static_cast<int>(std::round(static_cast<float>(i) * step)) + 1; };
    // Over an opaque background the faint columns are one solid colour, filled without blending,
    // and the background is needed only between them.
    juce::Colour faint = foreground.withAlpha(0.1f);
    if (background.isOpaque())
    {
        faint = background.overlaidWith(faint);
        juce::RectangleList<int> gaps(getLocalBounds());
        for (int i = 0; i < mBarsCount; ++i)
            gaps.subtract(juce::Rectangle<int>(columnX(i), 0, barWidth, h));
        g.setColour(background);
        g.fillRectList(gaps);
    }
    else
        g.fillAll(background);
    for (int i = 0; i < mBarsCount; ++i)
    {
        const int x = columnX(i);
        // Beyond these a bar is off the widget either way.
        const float v = std::clamp(mBarValues[static_cast<std::size_t>(i)], -1.0f, 2.0f);
        int top = 0;
        int height = 0;
        if (mIsSigned && v >= 0.5f)
        {
            // For a height of 200, 0.75 gives top 51 and height 50, ending just past the middle.
            // At exactly 0.5 the height is 0 and no bar is drawn.
            top = static_cast<int>((1.0f - v) * static_cast<float>(h)) + 1;
            height = h / 2 - top + 1;
        }
        else if (mIsSigned)
        {
            top = h / 2;
            height = static_cast<int>((0.5f - v) * static_cast<float>(h));
        }
        else
        {
            top = std::max(0, static_cast<int>((1.0f - v) * static_cast<float>(h)));
            height = h - top;
        }
        const bool locked = mLockBits[static_cast<std::size_t>(i)];

        g.setColour(faint);
        // A locked or translucent bar is blended over its column, so the column must be filled all
        // the way behind it.
        if (height > 0 && !locked && foreground.isOpaque())
        {
            // An opaque bar hides the column behind it: only the rest is filled.
            g.fillRect(x, 0, barWidth, std::min(top, h));
            g.fillRect(x, top + height, barWidth, h - top - height);
        }
        else
            g.fillRect(x, 0, barWidth, h);
        if (height > 0)
        {
            g.setColour(locked ? foreground.withAlpha(0.5f) : foreground);
            g.fillRect(x, top, barWidth, height);
        }
    }
    g.setColour(foreground);
    // The base line lies in the middle for signed bars and on the last pixel row otherwise.
    const int line = mBaseValue == 0.5f ? static_cast<int>(static_cast<float>(h) * 0.5f) : h - 1;
    g.fillRect(0, line, w, 1);
}
} // namespace Velmora::JuceVelmoraLib
