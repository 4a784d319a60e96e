#pragma once

#include "uilibrary/interfaces/IDrawableComponent.h"
#include "uilibrary/widgets/extended/CurveSmallView.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// The curve small view made editable: a pen, straight, exponential, sine, noise and square
// segments, an eraser and a curvature adjustment of the last exponential segment, with undo and
// redo. Segment tools draw into an edit buffer shown as a preview and committed on release.
class CurveEditor : public CurveSmallView, public DeclarativeUI::IDrawableComponent
{
public:
    enum Tool
    {
        kPen = 0,
        kStraight,
        kExponential,
        kSine,
        kNoise,
        kSquare,
        kEraser,
        kCurvature
    };

    CurveEditor(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                const std::vector<int>& parameterIds, const std::vector<std::string>& parameterNames,
                juce::Colour colour, float glowSize, float alphaValue);
    ~CurveEditor() override;

    // "curve-editor". Throws Velmora::CException.
    static CurveEditor* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                               DeclarativeUI::IParameterControllerGenerator* generator,
                               DeclarativeUI::SmartComponentAttributes& context);

    // These replace the base handlers: no mouse signals and no mouse log lines.
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void resized() override;
    void OnParameterChanged(int parameterId) override;

    // A pointer position in the component as a point of -1 … 1 on both axes (1 at the top).
    juce::Point<float> ToNormalized(juce::Point<float> position) const;
    // The sample nearest a normalized x, inside the curve.
    int SampleIndex(float x) const;
    void ApplyTool(float x, float y);
    void DrawLine(std::vector<float>& samples, float x0, float y0, float x1, float y1) const;
    void RebuildEditorPaths();
    void PushUndo();
    void Undo();
    void Redo();

    int GetTool() const { return mTool; }
    void SetTool(int tool) { mTool = tool; }
    float GetCurvature() const { return mCurvature; }
    float GetGlowSize() const { return mGlowSize; }
    float GetAlphaValue() const { return mAlphaValue; }
    juce::Colour GetPreviewColour() const { return mPreviewColour; }
    const std::vector<float>& GetEditBuffer() const { return mEditBuffer; }
    juce::Point<float> GetPressPoint() const { return mPressPoint; }
    const std::deque<std::vector<float>>& GetUndoSteps() const { return mUndoSteps; }
    const std::deque<std::vector<float>>& GetRedoSteps() const { return mRedoSteps; }
    const juce::Path& GetPreviewPath() const { return mPreviewPath; }
    const juce::Path& GetFillPath() const { return mFillPath; }

private:
    // What a parameter change does, on the samples the editor holds.
    void Refresh();
    // Hands the store a copy of the samples: it frees its old block before it copies.
    void Publish(bool notify);
    bool CanDraw();
    // The curve's glow from an image of the whole committed curve's glow, with only the band
    // around the segment stroked again; false when the image cannot stand for a direct stroke.
    bool DrawCurveGlowFromImage(juce::Graphics& g, float thickness, float glow);

    // What a glow of the committed curve is drawn from.
    struct GlowKey
    {
        int width = 0;
        int height = 0;
        float thickness = 0.0f;
        float glow = 0.0f;
        juce::Colour colour;
        std::vector<int> ys;
    };
    // Whether sample i of the committed curve is a corner: the steps on its two sides differ.
    bool IsCorner(int i) const;
    // Samples from + 1 … to of the committed curve as line-tos after a start at sample `from` of
    // height `startY`, without the points that continue the step before them: which points stay
    // depends only on their neighbours, so a piece has the same corners as the whole curve.
    void AddCurvePiece(juce::Path& path, int from, int to, float startY) const;
    // The curve from sample `from` at its own height.
    void AddCurveHead(juce::Path& path, int from, int to) const;
    bool IsCurrentGlow(const GlowKey& key, float thickness, float glow) const;
    void StoreGlowKey(GlowKey& key, float thickness, float glow) const;

    int mTool = kPen;
    float mCurvature = 1.0f;
    juce::Colour mPreviewColour{static_cast<juce::uint8>(255), static_cast<juce::uint8>(0),
                                static_cast<juce::uint8>(255)};
    float mGlowSize = 1.0f;
    float mAlphaValue = 1.0f;
    std::vector<float> mEditBuffer;
    juce::Point<float> mPressPoint;
    juce::Point<float> mPrevPoint;
    juce::Point<float> mSegStart;
    juce::Point<float> mSegEnd;
    float mSavedStartX = 0.0f;
    float mSavedEndX = 0.0f;
    float mSavedY = 0.0f;
    bool mEditing = false;
    bool mPenDrawing = false;
    bool mUndoing = false;
    std::deque<std::vector<float>> mUndoSteps;
    std::deque<std::vector<float>> mRedoSteps;
    std::uint32_t mNoiseSeed = 0;
    bool mLoaded = false;
    juce::Path mPreviewPath;
    juce::Path mFillPath;
    // The committed curve's screen heights, one per sample, and the height the part after the
    // segment starts from.
    std::vector<int> mCurveYs;
    float mTailStartY = 0.0f;
    int mPathStart = 0;
    int mPathEnd = 0;
    GlowKey mLastGlowKey;
    GlowKey mImageGlowKey;
    juce::Image mGlowImage;
    int mImageCut = -1;
    int mLastPaintStart = -1;
    juce::Rectangle<int> mGlowArea;
    juce::Path mBandPath;
    juce::Image mBandImage;
};
} // namespace Velmora::JuceVelmoraLib
