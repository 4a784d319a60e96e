#include "uilibrary/widgets/extended/CurveEditor.h"

#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
float StyledFloat(const DeclarativeUI::XmlNode* element, const DeclarativeUI::XmlNode* style, const std::string& name,
                  float fallback)
{
    const DeclarativeUI::XmlAttribute* attribute = ExtendedFactory::StyledAttribute(element, style, name);
    return attribute != nullptr ? Numbers::ToFloat(xml_tools::Text(attribute)) : fallback;
}

float Clamped(float value)
{
    return std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
}

// Adds a polyline of growing x to a path, leaving out the points that lie on the line between
// their kept neighbours (within a thousandth of a pixel, and inside their heights, so the bounds
// stay): the picture is the same and a straight segment strokes as two points, not hundreds.
class Polyline
{
public:
    explicit Polyline(juce::Path& path)
        : mPath(path)
    {
    }
    ~Polyline() { Flush(); }
    Polyline(const Polyline&) = delete;
    Polyline& operator=(const Polyline&) = delete;

    void Start(float x, float y)
    {
        Flush();
        mPath.startNewSubPath(x, y);
        mAnchor = {x, y};
    }

    void LineTo(float x, float y)
    {
        const juce::Point<float> next(x, y);
        if (mHasPending && Skips(next))
        {
            mPending = next;
            return;
        }
        Flush();
        mPending = next;
        mHasPending = true;
        mLow = -std::numeric_limits<float>::infinity();
        mHigh = std::numeric_limits<float>::infinity();
        mBottom = std::numeric_limits<float>::infinity();
        mTop = -std::numeric_limits<float>::infinity();
    }

    void Flush()
    {
        if (!mHasPending)
            return;
        mPath.lineTo(mPending);
        mAnchor = mPending;
        mHasPending = false;
    }

private:
    static constexpr float kTolerance = 0.001f;

    // Whether the pending point can go: every point left out since the anchor, the pending one
    // included, stays within the tolerance of the line from the anchor to `next`.
    bool Skips(juce::Point<float> next)
    {
        const float dx = mPending.x - mAnchor.x;
        if (!(dx > 0.0f) || !(next.x > mPending.x))
            return false;
        const float low = std::max(mLow, (mPending.y - kTolerance - mAnchor.y) / dx);
        const float high = std::min(mHigh, (mPending.y + kTolerance - mAnchor.y) / dx);
        const float bottom = std::min(mBottom, mPending.y);
        const float top = std::max(mTop, mPending.y);
        const float slope = (next.y - mAnchor.y) / (next.x - mAnchor.x);
        if (!(slope >= low && slope <= high) || bottom < std::min(mAnchor.y, next.y) ||
            top > std::max(mAnchor.y, next.y))
            return false;
        mLow = low;
        mHigh = high;
        mBottom = bottom;
        mTop = top;
        return true;
    }

    juce::Path& mPath;
    juce::Point<float> mAnchor;
    juce::Point<float> mPending;
    bool mHasPending = false;
    float mLow = 0.0f;
    float mHigh = 0.0f;
    float mBottom = 0.0f;
    float mTop = 0.0f;
};
} // namespace

CurveEditor::CurveEditor(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                         const std::vector<int>& parameterIds, const std::vector<std::string>& parameterNames,
                         juce::Colour colour, float glowSize, float alphaValue)
    : CurveSmallView(name, generator, parameterIds, parameterNames, colour)
    , mGlowSize(glowSize)
    , mAlphaValue(alphaValue)
{
    RegisterSlot("SetActive", 1, DeclarativeUI::SlotFunction<int>([this](int tool) { mTool = tool; }));
    RegisterSlot<>("Undo", 0, DeclarativeUI::SlotFunction<>([this] { Undo(); }));
    RegisterSlot<>("Redo", 0, DeclarativeUI::SlotFunction<>([this] { Redo(); }));
}

CurveEditor::~CurveEditor() = default;

CurveEditor* CurveEditor::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                 DeclarativeUI::IParameterControllerGenerator* generator,
                                 DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const DeclarativeUI::XmlAttribute* colour = ExtendedFactory::StyledAttribute(element, style, "color");
    const float glowSize = StyledFloat(element, style, "glow-size", 1.0f);
    const float alphaValue = StyledFloat(element, style, "alpha-value", 1.0f);
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    auto editor = std::make_unique<CurveEditor>(
        name, generator, parameters.mParameterIds, parameters.mNames,
        colour != nullptr ? AColour::ParseColourValue(colour, context) : juce::Colours::white, glowSize, alphaValue);
    return editor.release();
}

juce::Point<float> CurveEditor::ToNormalized(juce::Point<float> position) const
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float x = w > 0.0f ? 2.0f * position.x / w - 1.0f : 0.0f;
    const float y = h > 0.0f ? 1.0f - 2.0f * position.y / h : 0.0f;
    return {Clamped(x), Clamped(y)};
}

int CurveEditor::SampleIndex(float x) const
{
    const double index = std::round((static_cast<double>(Clamped(x)) + 1.0) * mHalf);
    return static_cast<int>(std::clamp(index, 0.0, static_cast<double>(std::max(0, mN - 1))));
}

void CurveEditor::DrawLine(std::vector<float>& samples, float x0, float y0, float x1, float y1) const
{
    if (x0 == x1 || samples.empty())
        return;
    if (x0 > x1)
    {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const double span = static_cast<double>(mHalf) * (x1 + 1.0) - static_cast<double>(mHalf) * (x0 + 1.0);
    const double d = span != 0.0 ? (static_cast<double>(y1) - y0) / span : 0.0;
    const int last = std::min(SampleIndex(x1), static_cast<int>(samples.size()) - 1);
    double value = y0;
    for (int i = SampleIndex(x0); i <= last; ++i)
    {
        samples[static_cast<std::size_t>(i)] = static_cast<float>(value);
        value += d;
    }
}

void CurveEditor::ApplyTool(float x, float y)
{
    if (mN == 0)
        return;
    mEditBuffer.resize(static_cast<std::size_t>(mN), 0.0f);
    const auto at = [](std::vector<float>& values, int i) -> float& { return values[static_cast<std::size_t>(i)]; };
    int s = SampleIndex(mSegStart.x);
    int e = SampleIndex(mSegEnd.x);
    float k = mCurvature;
    int tool = mTool;
    if (tool == kCurvature)
    {
        mSegStart.x = mSavedStartX;
        mSegEnd.x = mSavedEndX;
        s = SampleIndex(mSegStart.x);
        e = SampleIndex(mSegEnd.x);
        k = (y + 1.0f) * 12.5f;
        if (!(k > 0.0f))
            k = 0.001f;
        mCurvature = k;
        y = mSavedY;
        tool = kExponential;
    }
    switch (tool)
    {
    case kPen:
        mSegStart.x = mSegEnd.x = 0.0f;
        mPenDrawing = true;
        DrawLine(mSamples, mPrevPoint.x, mPrevPoint.y, x, y);
        mPrevPoint = {x, y};
        Publish(false);
        break;
    case kStraight:
        mEditing = true;
        DrawLine(mEditBuffer, mSegStart.x, mSegStart.y, mSegEnd.x, mSegEnd.y);
        break;
    case kExponential:
        mEditing = true;
        // Both ends on one sample make no curve.
        if (e > s)
            for (int i = s; i <= e; ++i)
                at(mEditBuffer, i) = static_cast<float>((1.0 - std::exp(-k * static_cast<double>(i - s) / (e - s))) /
                                                        (1.0 - std::exp(-static_cast<double>(k))) * y);
        break;
    case kSine:
    {
        mEditing = true;
        if (e <= s)
            break;
        double phase = 0.0;
        for (int i = s; i <= e; ++i)
        {
            at(mEditBuffer, i) = static_cast<float>(std::sin(phase) * y);
            phase += 6.2831855 / (e - s);
        }
        break;
    }
    case kNoise:
        mEditing = true;
        for (int i = s; i <= e; ++i)
        {
            const float seed = static_cast<float>(static_cast<std::int32_t>(mNoiseSeed));
            at(mEditBuffer, i) = static_cast<float>(seed * 1e-10 * y + at(mSamples, i));
            // Unsigned arithmetic wraps like the 32-bit generator without overflowing.
            mNoiseSeed = mNoiseSeed * 196314165u + 907633515u;
        }
        break;
    case kSquare:
    {
        mEditing = true;
        if (e < s)
            break;
        const double mid = s + (e - s) * 0.5;
        for (int i = s; i <= e; ++i)
            at(mEditBuffer, i) = i < mid ? -y : y;
        break;
    }
    case kEraser:
        mSegStart.x = mSegEnd.x = 0.0f;
        DrawLine(mSamples, mPrevPoint.x, 0.0f, x, 0.0f);
        mPrevPoint = {x, y};
        // Into the store at once, as the pen does: a notice of another bound parameter during the
        // drag reloads the samples from there.
        Publish(false);
        break;
    default:
        break;
    }
}

void CurveEditor::Publish(bool notify)
{
    const std::vector<float> copy = mSamples;
    SetParameterData(copy.data(), copy.size() * sizeof(float), notify);
}

bool CurveEditor::CanDraw()
{
    return mDrawing && CheckCurveData() && mN > 0;
}

void CurveEditor::mouseDown(const juce::MouseEvent& event)
{
    mPressPoint = mPrevPoint = ToNormalized(event.position);
    if (mTool == kCurvature)
        mTool = kExponential;
}

void CurveEditor::mouseDrag(const juce::MouseEvent& event)
{
    if (!CanDraw())
        return;
    const juce::Point<float> point = ToNormalized(event.position);
    mSegStart = mPressPoint;
    mSegEnd = point;
    if (mPressPoint.x > point.x)
        std::swap(mSegStart, mSegEnd);
    ApplyTool(point.x, point.y);
    Refresh();
}

void CurveEditor::mouseUp(const juce::MouseEvent& event)
{
    if (!CanDraw())
        return;
    const juce::Point<float> point = ToNormalized(event.position);
    mSavedStartX = mSegStart.x;
    mSavedEndX = mSegEnd.x;
    mSavedY = point.y;
    mEditBuffer.resize(static_cast<std::size_t>(mN), 0.0f);
    // The segment's first sample keeps its value.
    const int s = SampleIndex(mSegStart.x);
    const int e = SampleIndex(mSegEnd.x);
    for (int i = s + 1; i <= e; ++i)
        mSamples[static_cast<std::size_t>(i)] = mEditBuffer[static_cast<std::size_t>(i)];
    if (mTool == kExponential)
        mTool = kCurvature;
    mSegStart.x = mSegEnd.x = 0.0f;
    mPressPoint = {0.0f, 0.0f};
    mEditing = false;
    Publish(false);
    PushUndo();
    mPenDrawing = false;
}

void CurveEditor::UpdateAfterChildrenLoading()
{
    CurveSmallView::UpdateAfterChildrenLoading();
    mLoaded = true;
}

void CurveEditor::resized()
{
    CurveSmallView::resized();
    if (!mLoaded)
        return;
    UpdateQuantization();
    UpdateRemanence();
    RebuildEditorPaths();
}

void CurveEditor::OnParameterChanged(int)
{
    LoadCurve();
    Refresh();
}

void CurveEditor::Refresh()
{
    if (mQuantizationId != -1)
        UpdateQuantization();
    if (mCurveId != -1)
        RebuildEditorPaths();
    if (mRemanenceId != -1)
        UpdateRemanence();
    if (!mPenDrawing && !mUndoing)
        PushUndo();
    mUndoing = false;
    repaint();
}

void CurveEditor::RebuildEditorPaths()
{
    mCurvePath.clear();
    mFillPath.clear();
    mPreviewPath.clear();
    mCurveYs.clear();
    if (!CheckCurveData() || mN == 0)
        return;
    mEditBuffer.resize(static_cast<std::size_t>(mN), 0.0f);
    mCurveYs.resize(static_cast<std::size_t>(mN));
    for (int i = 0; i < mN; ++i)
        mCurveYs[static_cast<std::size_t>(i)] = ScreenY(mSamples[static_cast<std::size_t>(HeldIndex(i))]);
    const float scale = static_cast<float>(getWidth()) / mN;
    const float middle = static_cast<float>(getHeight() / 2);
    const int s = SampleIndex(mSegStart.x);
    const int e = SampleIndex(mSegEnd.x);
    const auto curveY = [this](int i) { return static_cast<float>(mCurveYs[static_cast<std::size_t>(i)]); };
    Polyline fill(mFillPath);
    Polyline preview(mPreviewPath);
    AddCurveHead(mCurvePath, 0, s);
    float last = curveY(0);
    fill.Start(0.0f, middle);
    for (int i = 0; i <= s; ++i)
    {
        last = curveY(i);
        fill.LineTo(i * scale, last);
    }
    preview.Start(s * scale, last);
    if (mEditing || mTool == kCurvature)
        for (int i = std::max(s + 1, 0); i <= e && i < mN; ++i)
        {
            last = static_cast<float>(ScreenY(mEditBuffer[static_cast<std::size_t>(HeldIndex(i))]));
            preview.LineTo(i * scale, last);
            fill.LineTo(i * scale, last);
        }
    mPathStart = s;
    mPathEnd = e;
    mTailStartY = last;
    AddCurvePiece(mCurvePath, e, mN - 1, last);
    for (int i = e + 1; i < mN; ++i)
        fill.LineTo(i * scale, curveY(i));
    fill.LineTo(static_cast<float>(getWidth()), middle);
}

bool CurveEditor::IsCorner(int i) const
{
    const int n = static_cast<int>(mCurveYs.size());
    if (i <= 0 || i >= n - 1)
        return true;
    const auto y = [this](int k) { return mCurveYs[static_cast<std::size_t>(k)]; };
    return y(i) - y(i - 1) != y(i + 1) - y(i);
}

void CurveEditor::AddCurvePiece(juce::Path& path, int from, int to, float startY) const
{
    const float scale = static_cast<float>(getWidth()) / static_cast<float>(mCurveYs.size());
    const auto y = [this](int k) { return static_cast<float>(mCurveYs[static_cast<std::size_t>(k)]); };
    path.startNewSubPath(from * scale, startY);
    float previous = startY;
    for (int i = from + 1; i <= to; ++i)
    {
        if (i == to || y(i + 1) - y(i) != y(i) - previous)
            path.lineTo(i * scale, y(i));
        previous = y(i);
    }
}

void CurveEditor::AddCurveHead(juce::Path& path, int from, int to) const
{
    const float scale = static_cast<float>(getWidth()) / static_cast<float>(mCurveYs.size());
    const float startY = static_cast<float>(mCurveYs[static_cast<std::size_t>(from)]);
    AddCurvePiece(path, from, to, startY);
    // A head of one sample is a point, as the curve's first line-to makes it.
    if (from == to)
        path.lineTo(from * scale, startY);
}

void CurveEditor::PushUndo()
{
    if (!mUndoSteps.empty() && mUndoSteps.back() == mSamples)
        return;
    mUndoSteps.push_back(mSamples);
    mRedoSteps.clear();
    mRedoSteps.push_back(mSamples);
}

void CurveEditor::Undo()
{
    if (mUndoSteps.size() <= 1)
        return;
    mUndoing = true;
    std::vector<float> taken = std::move(mUndoSteps.back());
    mUndoSteps.pop_back();
    // An entry taken when the curve was shorter fills only its own length.
    const std::vector<float>& entry = mUndoSteps.back();
    std::copy_n(entry.begin(), std::min(entry.size(), mSamples.size()), mSamples.begin());
    mRedoSteps.push_back(std::move(taken));
    Publish(true);
}

void CurveEditor::Redo()
{
    if (mRedoSteps.empty())
        return;
    mUndoing = true;
    std::vector<float> entry = std::move(mRedoSteps.back());
    mRedoSteps.pop_back();
    std::copy_n(entry.begin(), std::min(entry.size(), mSamples.size()), mSamples.begin());
    mUndoSteps.push_back(std::move(entry));
    Publish(true);
}

void CurveEditor::PaintComponent(juce::Graphics& g)
{
    SmartComponent::PaintComponent(g);
    const float ratio = ExtendedFactory::DrawingRatio(getHeight(), mLoadHeight);
    if (!isEnabled())
    {
        g.setColour(mColour.withAlpha(0.05f));
        g.strokePath(mCurvePath, juce::PathStrokeType(6.0f * ratio));
        g.fillPath(mFillPath);
        return;
    }
    ALookAndFeel* look = ALookAndFeel::GetInstance();
    const float thickness = 3.0f * ratio;
    const float glow = mGlowSize * 50.0f * ratio;
    if (!DrawCurveGlowFromImage(g, thickness, glow))
        look->DrawGlowPath(g, mCurvePath, thickness, glow, mColour);
    g.setColour(mColour.withAlpha(mAlphaValue * 0.3f));
    g.fillPath(mFillPath);
    look->DrawGlowPath(g, mPreviewPath, thickness, glow, mPreviewColour);
    g.setColour(mTrailColour);
    g.fillPath(mHeadDots);
    look->DrawGlowPath(g, mHeadDots, thickness, glow, mTrailColour);
    juce::Colour trail = mTrailColour.withAlpha(1.0f);
    for (const juce::Path& path : mTrails)
    {
        g.setColour(trail);
        g.strokePath(path, juce::PathStrokeType(6.0f * ratio));
        trail = trail.withMultipliedAlpha(0.8f);
    }
}

bool CurveEditor::IsCurrentGlow(const GlowKey& key, float thickness, float glow) const
{
    return key.width == getWidth() && key.height == getHeight() && key.thickness == thickness && key.glow == glow &&
           key.colour == mColour && key.ys == mCurveYs;
}

void CurveEditor::StoreGlowKey(GlowKey& key, float thickness, float glow) const
{
    key.width = getWidth();
    key.height = getHeight();
    key.thickness = thickness;
    key.glow = glow;
    key.colour = mColour;
    key.ys.assign(mCurveYs.begin(), mCurveYs.end());
}

// A stroke's pixels depend only on the path within their reach (half the widest glow, or the
// core's longest mitre). The image holds, left of a cut just beyond the reach of the segment's
// start s, the glow of the curve up to s, and right of it the glow of the whole committed curve:
// outside the band between the cut and the reach of the segment's end, that is exactly the curve
// path's glow, and inside the band only the pieces of the curve path that reach it are stroked.
bool CurveEditor::DrawCurveGlowFromImage(juce::Graphics& g, float thickness, float glow)
{
    const int w = getWidth();
    const int h = getHeight();
    const int n = static_cast<int>(mCurveYs.size());
    juce::LowLevelGraphicsContext& context = g.getInternalContext();
    // The image holds one pixel per unit of the component.
    if (n == 0 || n != mN || w <= 0 || h <= 0 || context.isVectorDevice() ||
        context.getPhysicalPixelScaleFactor() != 1.0f)
        return false;
    const float scale = static_cast<float>(w) / n;
    const float reach = std::max(glow * 0.5f, thickness * 3.5f) + 2.0f;
    // The segment the paths were built around: a release leaves them until the next change.
    const int s = std::clamp(mPathStart, 0, n - 1);
    const int e = std::clamp(mPathEnd, s, n - 1);
    const auto column = [w](float x) { return static_cast<int>(std::clamp(x, 0.0f, static_cast<float>(w))); };
    const auto sampleAt = [scale, n](float x) { return std::clamp(static_cast<int>(std::floor(x / scale)), 0, n - 1); };
    // Pieces cut at corners share the whole curve's segments.
    const auto cornerAtOrBefore = [this](int i)
    {
        while (!IsCorner(i))
            --i;
        return i;
    };
    const auto cornerAtOrAfter = [this](int i)
    {
        while (!IsCorner(i))
            ++i;
        return i;
    };
    const bool sameStart = s == mLastPaintStart;
    mLastPaintStart = s;
    const bool current = IsCurrentGlow(mImageGlowKey, thickness, glow);
    // A segment start that moves on every paint (a drag to the left) keeps the image it has.
    if (!current || (mImageCut != s && sameStart))
    {
        // A curve that changes on every paint (the pen, the eraser) is stroked directly.
        const bool steady = current || IsCurrentGlow(mLastGlowKey, thickness, glow);
        StoreGlowKey(mLastGlowKey, thickness, glow);
        if (!steady)
            return false;
        if (mGlowImage.getWidth() != w || mGlowImage.getHeight() != h)
            mGlowImage = juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        else
            mGlowImage.clear(mGlowImage.getBounds());
        ALookAndFeel* look = ALookAndFeel::GetInstance();
        juce::Graphics image(mGlowImage);
        const int imageCut = column(std::ceil(s * scale + reach));
        juce::Path curve;
        curve.preallocateSpace(3 * n + 3);
        // A fill puts what lies left of its clip in the clip's first column, which is not what
        // the whole curve's stroke has there: the whole curve is drawn unclipped and its part
        // left of the cut replaced.
        AddCurveHead(curve, 0, n - 1);
        look->DrawGlowPath(image, curve, thickness, glow, mColour);
        mGlowArea = curve.getBounds()
                        .getSmallestIntegerContainer()
                        .expanded(static_cast<int>(std::ceil(reach)))
                        .getIntersection(getLocalBounds());
        curve.clear();
        AddCurveHead(curve, 0, s);
        mGlowImage.clear({0, 0, imageCut, h});
        if (image.reduceClipRegion(0, 0, imageCut, h))
            look->DrawGlowPath(image, curve, thickness, glow, mColour);
        StoreGlowKey(mImageGlowKey, thickness, glow);
        mImageCut = s;
    }
    // Left of the image's cut lies the glow of the curve up to its sample s0, right of it the
    // whole curve's glow. Paths that share a corner's two segments share the stroke's outline
    // along them; an outline edge that ends elsewhere, even on the same line, rounds differently
    // all along its length. So the band reaches one shared segment beyond the first difference,
    // and its pieces end one segment beyond it.
    const auto cornerBefore = [&cornerAtOrBefore](int i) { return cornerAtOrBefore(std::max(i - 1, 0)); };
    const auto cornerAfter = [&cornerAtOrAfter, n](int i) { return cornerAtOrAfter(std::min(i + 1, n - 1)); };
    const int s0 = std::clamp(mImageCut, 0, n - 1);
    const int cut = column(std::ceil(s0 * scale + reach));
    // The part after the segment has the whole curve's corners from e + 2 on.
    const int sharedRight = cornerAfter(cornerAtOrAfter(std::min(e + 2, n - 1)));
    int right = std::max(cut, column(std::ceil(sharedRight * scale + reach)));
    int tailEnd = cornerAfter(cornerAtOrAfter(std::min(sampleAt(right + reach) + 1, n - 1)));
    // Pieces that reach the right side are stroked whole, as the curve path's end is.
    if (tailEnd * scale + reach >= w - 1)
    {
        right = w;
        tailEnd = n - 1;
    }
    // With the image cut at the segment's start and the part after it out of reach, only that
    // part is stroked; otherwise both parts, from where the curve path, the image's part before
    // its cut and the whole curve stroke alike.
    const bool apart = s0 == s && cut <= column(std::floor(e * scale - reach));
    const int sharedLeft = cornerBefore(cornerBefore(std::min(s, s0)));
    const int left = apart ? cut : column(std::floor(sharedLeft * scale - reach));
    const juce::Rectangle<int> band(left, 0, right - left, h);
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(mGlowArea);
        g.excludeClipRegion(band);
        g.drawImageAt(mGlowImage, 0, 0);
    }
    if (band.isEmpty())
        return true;
    mBandPath.clear();
    if (!apart)
        AddCurveHead(mBandPath, std::min(cornerBefore(cornerAtOrBefore(sampleAt(left - reach))), s), s);
    AddCurvePiece(mBandPath, e, tailEnd, mTailStartY);
    // A fill puts what lies right of its clip in the clip's last column, and what lies left of
    // it in a way that differs from the whole curve's stroke in the first. So the pieces' glow is
    // drawn into a spare image, clipped from beyond their left reach to one column past the band,
    // and only the band is copied.
    const juce::Rectangle<int> touched = mBandPath.getBounds()
                                             .getSmallestIntegerContainer()
                                             .expanded(static_cast<int>(std::ceil(reach)))
                                             .getIntersection({0, 0, std::min(w, right + 1), h});
    if (mBandImage.getWidth() != w || mBandImage.getHeight() != h)
        mBandImage = juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    else
        mBandImage.clear(touched);
    {
        juce::Graphics image(mBandImage);
        image.reduceClipRegion(touched.getX(), 0, touched.getRight() - touched.getX(), h);
        ALookAndFeel::GetInstance()->DrawGlowPath(image, mBandPath, thickness, glow, mColour);
    }
    juce::Graphics::ScopedSaveState saved(g);
    if (g.reduceClipRegion(band.getIntersection(touched)))
        g.drawImageAt(mBandImage, 0, 0);
    return true;
}
} // namespace Velmora::JuceVelmoraLib
