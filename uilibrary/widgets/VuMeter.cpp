/*
 * Draws a level meter for one parameter, as a plain bar, a partly revealed picture or a frame from
 * an image strip, with an optional peak marker. Amplitudes become positions from 0 to 1, and
 * FrameIndex turns these into frames. With go-back-to-zero the timer polls the parameter and lets
 * the level fall; otherwise OnParameterChanged sets the level and the timer only moves the peak.
 * Both modes share mCounter and mStepDecrement, so they exclude each other. Create reads the
 * attributes, then LoadImages prepares the pictures that paint and DrawPeak use.
 */
#include "uilibrary/widgets/VuMeter.h"

#include "app/core/Exception.h"
#include "basictools/IntConversion.h"
#include "basictools/XmlTools.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/BindWidgetParameters.h"

#include <algorithm>
#include <cmath>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

const char* const kVuMeterSource = "widgets/VuMeter";

using xml_tools::Text;

using xml_tools::Name;
} // namespace

VuMeter::VuMeter(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator, int parameterId,
                 const Settings& settings)
    : SmartComponent(name)
    , IViewControlled(generator, parameterId, this)
    , mVertical(settings.mVertical)
    , mGoBackToZero(settings.mGoBackToZero)
    , mDecaySteps(settings.mTimeToZero / kTimerInterval)
    , mShowPeak(settings.mShowPeak)
    , mHoldSteps(settings.mTimeShowPeak / kTimerInterval)
{
    // A meter with neither feature needs no timer, since it changes only with its parameter.
    if (mGoBackToZero || mShowPeak)
        startTimer(kTimerInterval);
}

VuMeter::~VuMeter()
{
    stopTimer();
}

VuMeter* VuMeter::Create(XmlNode* element, const std::string& name,
                         DeclarativeUI::IParameterControllerGenerator* generator,
                         DeclarativeUI::SmartComponentAttributes& context)
{
    const XmlNode* style =
        DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    const auto find = [&](const char* attributeName)
    { return DeclarativeUI::GetStyledAttribute(attributeName, element, style); };
    const auto replaced = [&](const XmlAttribute* attribute)
    { return DeclarativeUI::ReplaceAliases(Text(attribute), context.mConstants); };
    // Aliases are replaced first, then the expression is evaluated and truncated to an integer.
    const auto expression = [&](const XmlAttribute* attribute)
    { return Numbers::TruncateToInt(ArithmeticExpression::Evaluate(replaced(attribute), context.mVariables)); };
    const auto flag = [&](const XmlAttribute* attribute)
    { return xml_tools::GetBoolAttribute(attribute, Name(element)); };

    Settings settings;
    if (const XmlAttribute* a = find("horizontal"))
        settings.mVertical = !flag(a);
    const XmlAttribute* goBack = find("go-back-to-zero");
    if (goBack != nullptr)
        settings.mGoBackToZero = flag(goBack);
    if (const XmlAttribute* a = find("time-to-zero"))
        settings.mTimeToZero = expression(a);
    const XmlAttribute* showPeak = find("show-peak");
    if (showPeak != nullptr)
    {
        settings.mShowPeak = flag(showPeak);
        // Presence, not value, of "show-peak" makes the pair exclusive.
        if (goBack != nullptr && settings.mGoBackToZero)
            throw CException("vumeter: go-back-to-zero and show-peak are exclusive.", kVuMeterSource, __LINE__);
        if (const XmlAttribute* a = find("time-show-peak"))
            settings.mTimeShowPeak = expression(a);
    }
    std::string foreground;
    if (const XmlAttribute* a = find("fg-image"))
        foreground = replaced(a);
    const DeclarativeUI::ParametersAttributes parameters =
        DeclarativeUI::GetParametersAttributes(element, name, context);
    // Without "image-nb" a foreground picture counts as one frame, which paint reveals in
    // proportion to the level; no picture at all gives 0 and a filled bar.
    int frames = foreground.empty() ? 0 : 1;
    if (const XmlAttribute* a = find("image-nb"))
        frames = expression(a);
    std::string peak;
    if (const XmlAttribute* a = find("peak-image"))
        peak = replaced(a);
    int overlap = 0;
    if (const XmlAttribute* a = find("peak-image-overlap"))
        overlap = expression(a);

    // The pointer owns the meter while the images are loaded and the parameters bound, so an
    // exception from either frees it. The release at the end hands it to the caller.
    auto meter = std::make_unique<VuMeter>(name, generator, parameters.mMainParameter.mParameterId, settings);
    meter->LoadImages(foreground, frames, peak, overlap);
    BindWidgetParameters(element, name, context, parameters, *meter);
    return meter.release();
}

// Loads the foreground and then the peak picture, which may be one image or a strip. mPeakFrames
// is filled only for a strip, and DrawPeak chooses its method by whether it is empty.
void VuMeter::LoadImages(const std::string& foreground, int frames, std::string peak, int overlap)
{
    const std::string name = getName().toStdString();
    mFrameCount = frames;
    if (!foreground.empty())
    {
        if (frames > 1)
        {
            if (!SetImageStrip("fg-image", foreground, frames))
                throw CException("Can't find image strip " + foreground + " for vumeter " + name, kVuMeterSource,
                                 __LINE__);
        }
        else if (!SetImage("fg-image", foreground, true))
            throw CException("Can't find image " + foreground + " for vumeter " + name, kVuMeterSource, __LINE__);
    }
    if (peak.empty())
    {
        // The default peak name is the foreground name with the frame count before the extension:
        // "meter.png" with 10 frames gives "meter10.png". A single-frame meter uses the foreground
        // picture itself.
        if (frames > 1)
        {
            const std::size_t dot = foreground.rfind('.');
            const std::string stem = dot == std::string::npos ? foreground : foreground.substr(0, dot);
            const std::string extension = dot == std::string::npos ? std::string() : foreground.substr(dot);
            peak = stem + std::to_string(frames) + extension;
        }
        else
            peak = foreground;
    }
    if (peak.empty())
        return;
    // A single peak picture is tried first. If it is missing, a meter with at most one frame goes
    // on without it, and DrawPeak fills the marker with the background colour.
    if (SetImage("peak-image", peak, false) || frames <= 1)
        return;
    // The strip has one frame fewer than the foreground, because a peak in the lowest frame is not
    // drawn.
    if (!SetImageStrip("peak-image", peak, frames - 1))
        throw CException("Can't find image " + peak + " for vumeter " + name, kVuMeterSource, __LINE__);
    mPeakFrames.assign(static_cast<std::size_t>(frames - 1), PeakFrame());
    float total = 0.0f;
    // Positions add up from the highest frame down, since the top of a vertical meter is at 0.
    // Three frames of 10 pixels with an overlap of 2 start at 0, 8 and 16 and cover 26; the last
    // one has no successor and so gives up no overlap.
    for (int k = frames - 2; k >= 0; --k)
    {
        PeakFrame& entry = mPeakFrames[static_cast<std::size_t>(k)];
        entry.mStripFrame = k + 1;
        entry.mImage = GetImage("peak-image", entry.mStripFrame);
        entry.mSize = static_cast<float>(mVertical ? entry.mImage.getHeight() : entry.mImage.getWidth());
        entry.mPosition = total;
        total += entry.mSize - (k > 0 ? static_cast<float>(overlap) : 0.0f);
    }
    // Stored as fractions of the total, the slots fit any component size. The test avoids a
    // division by zero for empty images.
    if (total > 0.0f)
        for (PeakFrame& entry : mPeakFrames)
        {
            entry.mPosition /= total;
            entry.mSize /= total;
        }
}

// Maps an amplitude to a position along joined straight lines over the decibel scale, steeper near
// the top. Amplitude 1 gives 1, 0.1 (-20 dB) gives 0.5, 0.01 (-40 dB) gives 0.15 and 0.001 (-60
// dB) gives 0.05. Amplitudes above 1 give more than 1, so users of the result clamp it.
float VuMeter::LevelToPosition(float amplitude)
{
    const float a = amplitude;
    // Written as a negated comparison so that NaN also gives 0.
    if (!(a > 0.00031622776f))
        return 0.0f;
    const float l = std::log10(a);
    if (a > 0.1f)
        return 0.5f * l + 1.0f;
    if (a > 0.031622775f)
        return 0.4f * l + 0.9f;
    if (a > 0.01f)
        return 0.3f * l + 0.75f;
    if (a > 0.0031622776f)
        return 0.15f * l + 0.45f;
    if (a > 0.001f)
        return 0.05f * l + 0.2f;
    return 0.1f * l + 0.35f;
}

// With 10 frames, 0.55 gives 5. A value of 1 would give 10, which the limit brings back to 9.
int VuMeter::FrameIndex(float value, int count)
{
    if (count <= 0)
        return 0;
    return std::min(count - 1, static_cast<int>(static_cast<float>(count) * value));
}

float VuMeter::CurrentPosition()
{
    return LevelToPosition(GetParameterController(GetParamIdFromIndex(0))->GetValue());
}

void VuMeter::OnParameterChanged(int)
{
    // In this mode the timer reads the parameter itself.
    if (mGoBackToZero)
        return;
    mDisplayLevel = CurrentPosition();
    // Level frames count from 1, while mPeakFrame below counts from 0 in the shorter peak strip,
    // with -1 for no peak. Index 5 thus gives level frame 6 and peak frame 4.
    mLevelFrame = FrameIndex(mDisplayLevel, mFrameCount) + 1;
    if (mShowPeak)
    {
        if (mDisplayLevel > mPeakLevel)
        {
            mPeakLevel = std::clamp(mDisplayLevel, 0.0f, 1.0f);
            mPeakFrame = FrameIndex(mPeakLevel, mFrameCount) - 1;
            // The counter covers the hold time and then the fall; the timer leaves the peak alone
            // while it is above mDecaySteps.
            mCounter = mHoldSteps + mDecaySteps;
        }
        if (mDecaySteps < 1)
            mStepDecrement = mPeakLevel - mDisplayLevel;
        else if (mCounter > 0)
            mStepDecrement = (mPeakLevel - mDisplayLevel) / static_cast<float>(std::min(mCounter, mDecaySteps));
    }
    repaint();
}

void VuMeter::timerCallback()
{
    --mCounter;
    if (mGoBackToZero)
    {
        const float value = CurrentPosition();
        // A higher value is taken at once and restarts the fall. From 0.8 with 10 steps, the level
        // drops by 0.08 a tick.
        if (mDisplayLevel < value)
        {
            mDisplayLevel = value;
            mCounter = mDecaySteps;
            mStepDecrement = value / static_cast<float>(std::max(mDecaySteps, 1));
            repaint();
        }
        // Once the fall is over, ticks end here without repainting until a higher value arrives.
        if (mCounter < 0)
            return;
        mDisplayLevel -= mStepDecrement;
        if (mDisplayLevel < 0.0f)
        {
            mDisplayLevel = 0.0f;
            mCounter = -1;
        }
        mLevelFrame = FrameIndex(mDisplayLevel, mFrameCount) + 1;
    }
    else if (mShowPeak)
    {
        // Outside this range the peak is either finished or still being held.
        if (mCounter < 0 || mCounter > mDecaySteps)
            return;
        mPeakLevel -= mStepDecrement;
        if (mPeakLevel <= 0.0f)
        {
            mPeakLevel = 0.0f;
            mCounter = -1;
        }
        else if (mCounter == 0)
        {
            // The counter is put back to 1, so each following tick comes here again and moves the
            // peak by a share of its remaining distance to the level, one twentieth with 20 decay
            // steps.
            mCounter = 1;
            mStepDecrement = (mPeakLevel - mDisplayLevel) / static_cast<float>(std::max(mDecaySteps, 1));
        }
        mPeakFrame = FrameIndex(mPeakLevel, mFrameCount) - 1;
    }
    repaint();
}

void VuMeter::paint(juce::Graphics& g)
{
    const float level = std::clamp(mDisplayLevel, 0.0f, 1.0f);
    const int width = getWidth();
    const int height = getHeight();
    juce::Rectangle<int> visible = getLocalBounds();
    // For a bar or a single picture, only the part up to the level is drawn. At height 200 and
    // level 0.25, a vertical meter starts at 150, and the height set below is 50.
    if (mFrameCount <= 1)
        visible = mVertical
                      ? juce::Rectangle<int>(0, static_cast<int>((1.0f - level) * static_cast<float>(height)), width, 0)
                      : juce::Rectangle<int>(0, 0, static_cast<int>(static_cast<float>(width) * level), height);
    if (mFrameCount <= 1 && mVertical)
        visible.setHeight(height - visible.getY());
    juce::Image image;
    if (mFrameCount < 2)
    {
        if (const juce::Image* single = FindImage("fg-image"))
            image = *single;
    }
    else
        image = GetImage("fg-image", mLevelFrame);
    if (image.isValid())
    {
        SmartComponent::paint(g);
        if (!visible.isEmpty() && width > 0 && height > 0)
        {
            // The source area is scaled by the ratio of picture to component, so the picture is
            // uncovered as the level rises, not squeezed into the visible part.
            const float sx = static_cast<float>(image.getWidth()) / static_cast<float>(width);
            const float sy = static_cast<float>(image.getHeight()) / static_cast<float>(height);
            g.drawImage(image, visible.getX(), visible.getY(), visible.getWidth(), visible.getHeight(),
                        static_cast<int>(static_cast<float>(visible.getX()) * sx),
                        static_cast<int>(static_cast<float>(visible.getY()) * sy),
                        std::max(1, static_cast<int>(static_cast<float>(visible.getWidth()) * sx)),
                        std::max(1, static_cast<int>(static_cast<float>(visible.getHeight()) * sy)));
        }
    }
    else
    {
        g.setColour(GetBackgroundColour());
        g.fillRect(visible);
    }
    // The marker is drawn last, on top of the level, and only while it stands above it.
    if (mShowPeak && std::clamp(mPeakLevel, 0.0f, 1.0f) > mDisplayLevel)
        DrawPeak(g, mDisplayLevel);
}

void VuMeter::DrawPeak(juce::Graphics& g, float)
{
    const float p = std::clamp(mPeakLevel, 0.0f, 1.0f);
    const int width = getWidth();
    const int height = getHeight();
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (!mPeakFrames.empty())
    {
        const int b = mPeakFrame;
        // True when the level has reached the frame of the peak. With 10 frames, a level of 0.55
        // is frame 6 and a peak of 0.58 has b = 4, so 6 >= 4 + 2 and no marker is drawn.
        if (b < 0 || b >= static_cast<int>(mPeakFrames.size()) || mLevelFrame >= b + 2)
            return;
        const PeakFrame& entry = mPeakFrames[static_cast<std::size_t>(b)];
        const juce::Rectangle<int> slot =
            mVertical ? juce::Rectangle<int>(0, static_cast<int>(entry.mPosition * h), width,
                                             static_cast<int>(std::ceil(entry.mSize * h)))
                      : juce::Rectangle<int>(static_cast<int>(entry.mPosition * w), 0,
                                             static_cast<int>(std::ceil(entry.mSize * w)), height);
        g.drawImage(entry.mImage, slot.toFloat());
        return;
    }
    juce::Rectangle<int> marker;
    // The marker is half as thick as the meter is wide across its direction.
    if (mFrameCount < 2)
        marker = mVertical ? juce::Rectangle<int>(0, static_cast<int>((1.0f - p) * h) + width / 2, width, width / 2)
                           : juce::Rectangle<int>(static_cast<int>(w * p) - height / 2, 0, height / 2, height);
    else
    {
        const int b = mPeakFrame;
        if (b < 0 || mLevelFrame >= b + 2)
            return;
        // The lowest frame gets no slot, so 9 frames share the length in 8 steps. At height 200
        // with b = 5, the marker starts at (1 - 6/8) * 200 = 50 and is 25 high.
        const float steps = static_cast<float>(mFrameCount - 1);
        marker =
            mVertical
                ? juce::Rectangle<int>(0, static_cast<int>(std::ceil((1.0f - static_cast<float>(b + 1) / steps) * h)),
                                       width, static_cast<int>(std::ceil(h / steps)))
                : juce::Rectangle<int>(static_cast<int>(std::ceil(static_cast<float>(b + 1) / steps * w)), 0,
                                       static_cast<int>(std::ceil(w / steps)), height);
    }
    const juce::Image* peak = FindImage("peak-image");
    if (peak == nullptr || !peak->isValid() || width <= 0 || height <= 0)
    {
        g.setColour(GetBackgroundColour());
        g.fillRect(marker);
        return;
    }
    // The marker shows the part of the peak picture that lies at the same place, scaled as in
    // paint.
    const float sx = static_cast<float>(peak->getWidth()) / w;
    const float sy = static_cast<float>(peak->getHeight()) / h;
    g.drawImage(*peak, marker.getX(), marker.getY(), marker.getWidth(), marker.getHeight(),
                static_cast<int>(static_cast<float>(marker.getX()) * sx),
                static_cast<int>(static_cast<float>(marker.getY()) * sy),
                std::max(1, static_cast<int>(static_cast<float>(marker.getWidth()) * sx)),
                std::max(1, static_cast<int>(static_cast<float>(marker.getHeight()) * sy)));
}

void VuMeter::resized()
{
    SmartComponent::resized();
    // The entries keep their own images, so these are fetched again after the base class has
    // handled the new size. Positions and sizes are fractions and stay valid.
    for (PeakFrame& entry : mPeakFrames)
        entry.mImage = GetImage("peak-image", entry.mStripFrame);
}
} // namespace Velmora::JuceVelmoraLib
