/*
 * Turns blocks of floats held by parameter controllers into a stroked curve, fading trails with
 * head dots, and a colour gradient that ages along the curve. The constructor sorts the parameter
 * ids into roles, and UpdateAfterChildrenLoading then does the first load and notes the reference
 * height. After that, a parameter change runs RebuildCurvePath, which copies the curve block into
 * mSamples and mN and derives the paths and the gradient from them. The later steps index by mN,
 * so the load has to come before them. PaintComponent only draws what was prepared.
 */
#include "uilibrary/widgets/extended/CurveSmallView.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/LocatedLog.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// The number of rows in a remanence block; the length of a row follows from the block's size.
constexpr int kVoices = 32;

// Colour made brighter by 0.4, alpha kept.
juce::Colour Brightened(juce::Colour colour)
{
    // The distance to 255 is divided by 1.4 and the result truncated, so 0 becomes 72 while 255
    // stays 255.
    const auto channel = [](juce::uint8 c) { return static_cast<juce::uint8>(255.0 - (255.0 - c) / 1.4); };
    return juce::Colour(channel(colour.getRed()), channel(colour.getGreen()), channel(colour.getBlue()),
                        colour.getAlpha());
}

// The floats of a block, read byte-wise since stored blocks need not be aligned.
float ReadFloat(const void* data, std::size_t index)
{
    float value = 0.0f;
    std::memcpy(&value, static_cast<const unsigned char*>(data) + 4 * index, sizeof(value));
    return value;
}

// A stored float as a sample index; -1 for what is no index at all.
int IndexOf(float value)
{
    // The upper bound is the largest float below 2^31, so the cast below cannot overflow. The cast
    // truncates towards zero: -0.5 gives index 0, and -1.5 gives -1.
    if (!std::isfinite(value) || value <= -2.0f || value >= 2147483520.0f)
        return -1;
    return static_cast<int>(value);
}

juce::Colour Aged(juce::Colour colour, int age)
{
    // Age 0 is opaque and age 100 fully transparent; UpdateTrackingAges caps ages at 100, which
    // keeps the alpha within 0 to 1.
    return colour.withAlpha(static_cast<float>(1.0 - age * 0.01));
}
} // namespace

CurveSmallView::CurveSmallView(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                               const std::vector<int>& parameterIds, const std::vector<std::string>& parameterNames,
                               juce::Colour colour)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mColour(colour)
    , mTrailColour(Brightened(colour))
{
    // Ids and names pair up by position. An id without a name gets an empty role and is logged
    // like an unknown one; if a role occurs twice, the later id wins.
    for (std::size_t i = 0; i < parameterIds.size(); ++i)
    {
        const std::string role = i < parameterNames.size() ? parameterNames[i] : std::string();
        const int id = parameterIds[i];
        if (role == "Curve")
            mCurveId = id;
        else if (role == "Remanence")
            mRemanenceId = id;
        else if (role == "Quantization")
            mQuantizationId = id;
        else if (role == "Tracking")
            mTrackingId = id;
        else if (role == "Active")
            mActiveId = id;
        else
            CSingleton<CLog>::GetInstance()->Log("parameters", CLog::kError, "Invalid param name for curve view");
    }
}

CurveSmallView::~CurveSmallView() = default;

CurveSmallView* CurveSmallView::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                       DeclarativeUI::IParameterControllerGenerator* generator,
                                       DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const DeclarativeUI::XmlAttribute* colour = ExtendedFactory::StyledAttribute(element, style, "color");
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    auto view = std::make_unique<CurveSmallView>(name, generator, parameters.mParameterIds, parameters.mNames,
                                                 colour != nullptr ? AColour::ParseColourValue(colour, context)
                                                                   : juce::Colours::white);
    // The caller takes over ownership of the view.
    return view.release();
}

void CurveSmallView::LoadCurve()
{
    const void* data = nullptr;
    std::size_t size = 0;
    if (mCurveId != -1)
        GetParameterController(mCurveId)->GetData(data, size);
    // Bytes after the last whole float are ignored, and a null block gives an empty curve.
    const std::size_t count = data != nullptr ? size / 4 : 0;
    mSamples.assign(count, 0.0f);
    for (std::size_t i = 0; i < count; ++i)
    {
        const float value = ReadFloat(data, i);
        mSamples[i] = std::isfinite(value) ? value : 0.0f;
    }
    mN = static_cast<int>(count);
    // Half the index range, so (x + 1) * mHalf maps -1 to 1 onto the samples: with 257 samples it
    // is 128, and x = 0 lands on sample 128.
    mHalf = static_cast<float>((mN - 1) * 0.5);
    if (mTrackingId != -1)
    {
        // Resizing keeps the ages of the samples that remain, so reloading the curve does not
        // restart the fading.
        mAges.resize(count, 0);
        mTrackPos = std::clamp(mTrackPos, 0, std::max(0, mN - 1));
    }
}

void CurveSmallView::UpdateAfterChildrenLoading()
{
    // Another parameter's block is no curve.
    if (mCurveId == -1)
        NRV_THROW("An IViewControlled does not have its IParameterController param_id -1");
    LoadCurve();
    if (mRemanenceId != -1)
    {
        const void* data = nullptr;
        std::size_t size = 0;
        GetParameterController(mRemanenceId)->GetData(data, size);
        // A row holds size / 128 floats, so 1280 bytes give 10 entries per row.
        mM = data != nullptr ? static_cast<int>(size / (4 * kVoices)) : 0;
    }
    if (mTrackingId != -1)
    {
        mAges.assign(static_cast<std::size_t>(mN), 0);
        mTrackPos = 0;
    }
    // DrawingRatio measures later heights against this one, so dots and strokes can follow a
    // resize.
    mLoadHeight = getHeight();
}

void CurveSmallView::UpdateQuantization()
{
    static constexpr int kSteps[8] = {0, 16, 12, 8, 6, 4, 3, 2};
    const int index = mQuantizationId != -1 ? GetParameterController(mQuantizationId)->GetDiscreteIndex() : 0;
    // Index 0, an index outside the table and a view without this parameter all give 0, which
    // HeldIndex takes as no holding.
    mQuantSteps = index >= 1 && index <= 7 ? kSteps[index] : 0;
}

int CurveSmallView::HeldIndex(int i) const
{
    // Each nonzero entry of kSteps divides 48 exactly. With 16 steps a value is held for 3
    // samples, so index 7 reads sample 6.
    const int step = mQuantSteps != 0 ? 48 / mQuantSteps : 1;
    return std::clamp((i / step) * step, 0, std::max(0, mN - 1));
}

int CurveSmallView::ScreenY(float value) const
{
    const int h = getHeight();
    // Screen y grows downwards: at height 100, a value of 1 gives 0, 0.5 gives 25 and -1 gives
    // 100. Values beyond that range stick to the edges.
    const double y = (1.0 - static_cast<double>(value)) * h * 0.5;
    if (!std::isfinite(y))
        return 0;
    return static_cast<int>(std::clamp(y, 0.0, static_cast<double>(h)));
}

juce::Point<int> CurveSmallView::ToScreenPoint(float x, float y) const
{
    const int w = getWidth();
    double px = (static_cast<double>(x) + 1.0) * w * 0.5;
    px = std::isfinite(px) ? std::clamp(px, 0.0, static_cast<double>(w)) : 0.0;
    return {static_cast<int>(px), ScreenY(y)};
}

bool CurveSmallView::CheckCurveData()
{
    const void* data = nullptr;
    std::size_t size = 0;
    // This asks the controller for the block afresh and does not touch mSamples, so a true result
    // does not mean the samples are up to date. It needs mCurveId to be set, which
    // UpdateAfterChildrenLoading enforces by throwing.
    IParameterController* controller = GetParameterController(mCurveId);
    controller->GetData(data, size);
    if (data == nullptr)
    {
        CSingleton<CLog>::GetInstance()->Log("parameters", CLog::kError, "Data not found for parameter");
        return false;
    }
    if (size < 4)
    {
        CSingleton<CLog>::GetInstance()->Log("parameters", CLog::kError, "Data number incorrect", " ",
                                             controller->GetName());
        return false;
    }
    return true;
}

void CurveSmallView::OnParameterChanged(int)
{
    // The id is ignored: a change of any bound parameter rebuilds everything.
    RebuildCurvePath();
}

void CurveSmallView::RebuildCurvePath()
{
    // The quantization comes first because HeldIndex uses it for each point of the path.
    if (mQuantizationId != -1)
        UpdateQuantization();
    mCurvePath.clear();
    if (!CheckCurveData())
        return;
    LoadCurve();
    if (mN == 0)
        return;
    mCurvePath.startNewSubPath(0.0f, static_cast<float>(ScreenY(mSamples[0])));
    for (int i = 0; i < mN; ++i)
        mCurvePath.lineTo(static_cast<float>(i),
                          static_cast<float>(ScreenY(mSamples[static_cast<std::size_t>(HeldIndex(i))])));
    // The path is built with sample indices as x and stretched here: 100 samples over a width of
    // 300 stand 3 pixels apart, the last one at 297.
    mCurvePath.applyTransform(juce::AffineTransform::scale(static_cast<float>(getWidth()) / mN, 1.0f));
    // Trails and tracking read mSamples and mN, so they follow the load above.
    if (mRemanenceId != -1)
        UpdateRemanence();
    if (mTrackingId != -1)
        UpdateTracking();
    repaint();
}

void CurveSmallView::UpdateRemanence()
{
    mTrails.clear();
    mHeadDots.clear();
    if (mRemanenceId == -1)
    {
        mM = 0;
        return;
    }
    const void* data = nullptr;
    std::size_t size = 0;
    GetParameterController(mRemanenceId)->GetData(data, size);
    if (data == nullptr)
    {
        mM = 0;
        NRV_LOG_LOCATED("parameters", CLog::kError, "Data not found for parameter");
        return;
    }
    // The entries per row follow the current block.
    mM = static_cast<int>(size / (4 * kVoices));
    if (mM == 0)
        return;
    if (mN == 0 || mSamples.size() < static_cast<std::size_t>(mN))
        return;
    const float ratio = ExtendedFactory::DrawingRatio(getHeight(), mLoadHeight);
    const float scale = static_cast<float>(getWidth()) / mN;
    // Path k collects step k of all rows, so one colour per path fades the trails by age. Path 0
    // stays empty, since the steps start at 1.
    mTrails.assign(static_cast<std::size_t>(mM), juce::Path());
    const auto y = [this](int index)
    { return static_cast<float>(ScreenY(mSamples[static_cast<std::size_t>(HeldIndex(index))])); };
    const auto inside = [this](int index) { return index >= 0 && index < mN; };
    for (int v = 0; v < kVoices; ++v)
    {
        const std::size_t row = static_cast<std::size_t>(v) * static_cast<std::size_t>(mM);
        int e = IndexOf(ReadFloat(data, row));
        // A row whose first entry is 0 or outside the curve counts as having no head and is
        // skipped whole.
        if (e == 0 || !inside(e))
            continue;
        // Dots are placed in pixels at once; the horizontal stretch applied to the trails below
        // would turn the circles into ellipses.
        mHeadDots.addEllipse(e * scale - 8.0f * ratio, y(e) - 8.0f * ratio, 16.0f * ratio, 16.0f * ratio);
        for (int k = 1; k < mM; ++k)
        {
            const int p = IndexOf(ReadFloat(data, row + static_cast<std::size_t>(k)));
            // An unusable entry leaves e alone, so the next usable one joins up with the last good
            // position.
            if (!inside(p))
                continue;
            juce::Path& trail = mTrails[static_cast<std::size_t>(k)];
            // Entries are followed from the head backwards, so a larger index means a jump over
            // the curve's end, and no line is drawn across it. A row 5, 3, 98, 95 draws 5 to 3,
            // only a start at 98, then 98 to 95.
            if (e < p)
                trail.startNewSubPath(static_cast<float>(p), y(p));
            else
            {
                trail.startNewSubPath(static_cast<float>(e), y(e));
                // Visiting each sample between the two positions makes the trail follow the
                // curve's shape.
                for (int s = e; s >= p; --s)
                    trail.lineTo(static_cast<float>(s), y(s));
            }
            e = p;
        }
    }
    for (juce::Path& trail : mTrails)
        trail.applyTransform(juce::AffineTransform::scale(scale, 1.0f));
}

void CurveSmallView::UpdateTracking()
{
    if (mActiveId != -1)
    {
        // While inactive, the ages, the last position and the gradient stay as they are.
        mActive = GetParameterController(mActiveId)->GetValue() > 0.0f;
        if (!mActive)
            return;
    }
    UpdateTrackingAges();
}

void CurveSmallView::UpdateTrackingAges()
{
    if (mN == 0)
        return;
    mAges.resize(static_cast<std::size_t>(mN), 0);
    // Ages count calls of this method, not time; the samples passed since the previous call are
    // set back to 0 further down.
    for (int& age : mAges)
        age = std::min(age + 1, 100);
    double a = mTrackingId != -1 ? GetParameterController(mTrackingId)->GetValue() : 0.0;
    if (!std::isfinite(a))
        a = 0.0;
    // The value carries a direction as an offset of 100 on a position of -1 to 1: 100.5 means
    // forwards at 0.5, and -99.5 means backwards at 0.5. A value between the thresholds has no
    // direction.
    if (a > 50.0)
    {
        mTrackDirection = 1;
        a -= 100.0;
    }
    else if (a < -50.0)
    {
        mTrackDirection = -1;
        a += 100.0;
    }
    else
        mTrackDirection = 0;
    // Any value, however far out, indexes inside the table.
    const double wanted = std::round((a + 1.0) * mHalf);
    const int pos = static_cast<int>(std::clamp(wanted, 0.0, static_cast<double>(mN - 1)));
    const int last = std::clamp(mTrackPos, 0, mN - 1);
    // Both ends are inclusive and clipped to the curve, so the wrapped cases may pass an end of
    // -1, which clears nothing.
    const auto clear = [this](int from, int to)
    {
        for (int i = std::max(from, 0); i <= to && i < mN; ++i)
            mAges[static_cast<std::size_t>(i)] = 0;
    };
    if (mTrackDirection == 0)
        clear(0, mN - 1);
    else if (pos == last)
        clear(pos, pos);
    else if (pos > last && mTrackDirection == 1)
        clear(last, pos);
    else if (pos > last)
    {
        // Moving backwards yet ending further right means the position wrapped past the start.
        // With 100 samples, going from 5 to 95 clears 0 to 4 and 95 to 99.
        clear(0, last - 1);
        clear(pos, mN - 1);
    }
    else if (mTrackDirection == -1)
        clear(pos, last);
    else
    {
        // The forward wrap: going from 95 to 5 clears 95 to 99 and 0 to 4.
        clear(last, mN - 1);
        clear(0, pos - 1);
    }
    mTrackPos = pos;

    const float w = static_cast<float>(getWidth());
    const auto age = [this](int i) { return mAges[static_cast<std::size_t>(i)]; };
    const double n = mN;
    if (mTrackDirection == 0)
    {
        // Without a direction all ages were just cleared, so one opaque colour does for the full
        // width.
        mTrackingGradient =
            juce::ColourGradient(mColour.withAlpha(1.0f), 0.0f, 0.0f, mColour.withAlpha(1.0f), w, 0.0f, false);
        return;
    }
    mTrackingGradient =
        juce::ColourGradient(Aged(mColour, age(0)), 0.0f, 0.0f, Aged(mColour, age(mN - 1)), w, 0.0f, false);
    // Stops are added only where needed: where ages begin to fall towards the position, then at
    // least 11 samples apart while they keep falling. Stop i / n lies at the same x as sample i of
    // the scaled path.
    bool inRun = false;
    int c = 0;
    if (mTrackDirection == 1)
    {
        for (int i = 0; i + 1 < mN; ++i)
        {
            if (!inRun && age(i + 1) < age(i))
            {
                mTrackingGradient.addColour(i / n, Aged(mColour, age(i)));
                inRun = true;
                c = 0;
            }
            else if (c > 10 && age(i + 1) < age(i))
            {
                mTrackingGradient.addColour(i / n, Aged(mColour, age(i + 1)));
                c = 0;
            }
            if (age(i + 1) > age(i))
            {
                // A rise in age marks the edge just ahead of the position. Two stops on
                // neighbouring samples keep it sharp: ages 0 and 90 go from opaque to an alpha of
                // 0.1 within one sample.
                mTrackingGradient.addColour(i / n, Aged(mColour, age(i)));
                mTrackingGradient.addColour((i + 1) / n, Aged(mColour, age(i + 1)));
                inRun = false;
                c = 0;
            }
            ++c;
        }
        return;
    }
    // The mirror image for backward movement, where ages fall towards the left. Adding stops from
    // right to left is fine, as ColourGradient keeps them sorted by position.
    for (int i = mN - 1; i >= 1; --i)
    {
        if (!inRun && age(i - 1) < age(i))
        {
            mTrackingGradient.addColour(i / n, Aged(mColour, age(i)));
            inRun = true;
            c = 0;
        }
        else if (c > 10 && age(i - 1) < age(i))
        {
            mTrackingGradient.addColour(i / n, Aged(mColour, age(i - 1)));
            c = 0;
        }
        if (age(i - 1) > age(i))
        {
            mTrackingGradient.addColour(i / n, Aged(mColour, age(i)));
            mTrackingGradient.addColour((i - 1) / n, Aged(mColour, age(i - 1)));
            inRun = false;
            c = 0;
        }
        ++c;
    }
}

void CurveSmallView::PaintComponent(juce::Graphics& g)
{
    SmartComponent::PaintComponent(g);
    if (mRemanenceId != -1)
    {
        juce::Colour trail = mTrailColour.withAlpha(1.0f);
        for (const juce::Path& path : mTrails)
        {
            g.setColour(trail);
            g.strokePath(path, juce::PathStrokeType(1.5f));
            // The empty path 0 uses up full opacity, so the first visible trail has an alpha of
            // about 0.8 and the next about 0.64.
            trail = trail.withMultipliedAlpha(0.8f);
        }
    }
    if (mTrackingId != -1)
    {
        // Inactive tracking hides the curve itself, but the trails are already drawn by then.
        if (!mActive)
            return;
        g.setGradientFill(mTrackingGradient);
    }
    else
        g.setColour(mColour);
    g.strokePath(mCurvePath, juce::PathStrokeType(1.0f));
}
} // namespace Velmora::JuceVelmoraLib
