/*
 * Draws a dot in a centred square over two crossed, rotatable axes, with a fading trail that
 * shrinks into the dot while nothing changes. A parameter notice reaches OnParameterChanged, which
 * ignores the id and has UpdatePosition read the controllers again, possibly add a point to the
 * trail, and restart the timer; each tick then shifts the trail by one. Positions are kept in
 * pixels, so Measure has to set the side and margin before UpdatePosition uses them, and
 * UpdateAfterChildrenLoading keeps that order. PaintComponent draws from the stored state and does
 * not ask the controllers.
 */
#include "uilibrary/widgets/extended/GalaxyScreen.h"

#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
GalaxyScreen::GalaxyScreen(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                           const std::vector<int>& parameterIds, juce::Colour background, juce::Colour axis)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mParameterIds(parameterIds)
    , mBackground(background)
    , mAxis(axis)
{
    SetClickOnMouseDown(true);
}

GalaxyScreen::~GalaxyScreen()
{
    // Ends the callbacks before the trail arrays they write to are destroyed.
    stopTimer();
}

GalaxyScreen* GalaxyScreen::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                   DeclarativeUI::IParameterControllerGenerator* generator,
                                   DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const juce::Colour background = ExtendedFactory::StyledColour(element, style, "background-color", context);
    const juce::Colour axis = ExtendedFactory::StyledColour(element, style, "axis-color", context);
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    // Four ids are asked for because UpdatePosition reads indices 0 to 3 without a check of its
    // own.
    const std::vector<int>& ids = ExtendedFactory::ParameterIds(parameters, 4, element, name);
    // The unique_ptr frees the screen if registering the tooltip throws; release then hands
    // ownership to the caller.
    auto screen = std::make_unique<GalaxyScreen>(name, generator, ids, background, axis);
    ExtendedFactory::RegisterParamTooltip(context, parameters, *screen);
    return screen.release();
}

void GalaxyScreen::Measure()
{
    mWidth = getWidth();
    mHeight = getHeight();
    // The height alone sets the square: at 300 by 200 the margin is 8, the dot 2 and the side 184,
    // which leaves 116 pixels of width.
    mMargin = 0.04f * static_cast<float>(mHeight);
    mDotSize = 0.01f * static_cast<float>(mHeight);
    mSide = static_cast<float>(mHeight) - 2.0f * mMargin;
    mFreeWidth = static_cast<float>(mWidth) - mSide;
}

void GalaxyScreen::UpdateAfterChildrenLoading()
{
    Measure();
    OnParameterChanged(mParameterIds[0]);
}

void GalaxyScreen::UpdateChildrenBounds()
{
    Measure();
}

void GalaxyScreen::OnParameterChanged(int)
{
    UpdatePosition();
    repaint();
}

void GalaxyScreen::ShiftTrail()
{
    // Drops the oldest point and moves the others one slot down. The last slot keeps its value, so
    // the newest point is doubled unless the caller overwrites it.
    std::copy(mTrailX.begin() + 1, mTrailX.end(), mTrailX.begin());
    std::copy(mTrailY.begin() + 1, mTrailY.end(), mTrailY.begin());
}

void GalaxyScreen::UpdatePosition()
{
    if (isTimerRunning())
        stopTimer();
    const float x = std::clamp(GetParameterController(mParameterIds[0])->GetValue(), 0.0f, 1.0f);
    // Screen y grows downwards, so a value of 1 becomes 0, the top of the square.
    const float y = std::clamp(1.0f - GetParameterController(mParameterIds[1])->GetValue(), 0.0f, 1.0f);
    if (x != mX && y != mY)
    {
        mX = x;
        mY = y;
        mCosine = GetParameterController(mParameterIds[2])->GetValue();
        mSine = GetParameterController(mParameterIds[3])->GetValue();
        ShiftTrail();
        // Written after the shift, which has already copied the previous newest point one slot
        // down. At 300 by 200, x = 0.5 lands at 92 + 58 = 150.
        mTrailX.back() = mSide * mX + (static_cast<float>(mWidth) - mSide) * 0.5f;
        mTrailY.back() = mSide * mY + mMargin;
    }
    mTicksLeft = kTrailLength;
    startTimer(kShrinkPeriodMs);
}

void GalaxyScreen::timerCallback()
{
    // The test comes before the decrement, so a count of 50 stops the timer on the 51st tick. 49
    // shifts are enough to bring all 50 points together.
    if (mTicksLeft-- == 0)
        stopTimer();
    // The newest point keeps its place; the older ones move up to it.
    ShiftTrail();
    repaint();
}

void GalaxyScreen::DrawRotatedText(juce::Graphics& g, const juce::String& text, float x, float y, float angle,
                                   float centreX, float centreY)
{
    if (text.isEmpty())
        return;
    juce::Graphics::ScopedSaveState state(g);
    // The offset is applied before the turn, so x runs along the rotated axis and y across it.
    g.addTransform(juce::AffineTransform::translation(x, y).rotated(angle).translated(centreX, centreY));
    g.drawSingleLineText(text, 0, 0);
}

void GalaxyScreen::PaintComponent(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.setColour(mBackground);
    // The four quarters leave a two pixel cross unfilled: at a width of 100, columns 49 and 50.
    // Sizes that reach past the right or bottom edge are clipped.
    g.fillRect(0, 0, w / 2 - 1, h / 2 - 1);
    g.fillRect(w / 2 + 1, 0, w, h / 2 - 1);
    g.fillRect(w / 2 + 1, h / 2 + 1, w, h);
    g.fillRect(0, h / 2 + 1, w / 2 - 1, h);

    const float centreX = static_cast<float>(w) * 0.5f;
    const float centreY = static_cast<float>(h) * 0.5f;
    const float radius = mSide * 0.5f;
    const auto point = [](float px, float py) { return juce::Point<float>(std::floor(px), std::floor(py)); };
    g.setColour(mAxis);
    // Subtracting the sine makes a growing angle turn anticlockwise on screen. The second axis
    // uses (-sine, -cosine), which is at right angles to this one.
    g.drawLine(juce::Line<float>(point(centreX + radius * mCosine, centreY - radius * mSine),
                                 point(centreX - radius * mCosine, centreY + radius * mSine)),
               2.0f);
    g.drawLine(juce::Line<float>(point(centreX - radius * mSine, centreY - radius * mCosine),
                                 point(centreX + radius * mSine, centreY + radius * mCosine)),
               2.0f);

    ApplyFontTo(g);
    g.setFont(g.getCurrentFont().withHeight(std::max(mSide * 0.07f, 0.1f)));
    // The clamp keeps acos from returning NaN when the cosine is slightly out of range. acos
    // covers only half a turn, and rotation runs clockwise here, so a positive sine takes the
    // other half: cosine 0 and sine 1 give three quarters of a turn, which points up.
    float angle = std::acos(std::clamp(mCosine, -1.0f, 1.0f));
    if (mSine > 0.0f)
        angle = 6.2831855f - angle;
    const float quarter = 1.5707964f;
    const float labelX = radius - std::trunc(mSide * 0.2f);
    DrawRotatedText(g, "lfo 1 +", labelX, -2.0f, angle, centreX, centreY + 2.0f);
    DrawRotatedText(g, "lfo 2 +", labelX, -2.0f, angle - quarter, centreX, centreY + 2.0f);
    DrawRotatedText(g, "-", -radius, -2.0f, angle, centreX, centreY + 2.0f);
    DrawRotatedText(g, "-", -radius, -2.0f, angle - quarter, centreX, centreY + 2.0f);

    const float dot = mDotSize;
    g.fillEllipse(mTrailX.back() - dot / 2.0f, mTrailY.back() - dot / 2.0f, dot, dot);
    for (int i = kTrailLength - 2; i >= 0; --i)
    {
        const auto index = static_cast<std::size_t>(i);
        // Both opacity and thickness fall with age, from 48/49 at the newest segment to 0 at the
        // oldest.
        const float share = static_cast<float>(i) / static_cast<float>(kTrailLength - 1);
        g.setColour(mAxis.withAlpha(share));
        g.drawLine(mTrailX[index + 1], mTrailY[index + 1], mTrailX[index], mTrailY[index], share * dot);
    }
}
} // namespace Velmora::JuceVelmoraLib
