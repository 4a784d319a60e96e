#pragma once

#include "uilibrary/declarative/SmartComponent.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
// A time scale drawn along the top of a container that zooms and scrolls its children: a drag in
// the strip pans horizontally and, with vertical movement, zooms around the pressed point. The
// ruler does it by changing its own width and position in its parent, never leaving a gap on
// either side.
class TimeRuler : public DeclarativeUI::SmartComponent
{
public:
    TimeRuler(const std::string& name, float maxTime, int rulerHeight, float defaultZoom, bool zoomReset, int maxZoom);
    ~TimeRuler() override;

    // "timeruler". Throws Velmora::CException, or the float reader's exceptions for "max_time".
    static TimeRuler* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                             DeclarativeUI::SmartComponentAttributes& context);

    // None of them runs the base handling.
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;

    // Multiplies the zoom by `factor` around the last pressed point; a zoom beyond the maximum is
    // refused as a whole, one below 1 becomes 1.
    void SetZoom(float factor);
    // Back to the default zoom, left-aligned.
    void ResetZoom();

    float GetZoom() const { return mZoom; }
    float GetDefaultZoom() const { return mDefaultZoom; }
    int GetMaxZoom() const { return mMaxZoom; }
    float GetMaxTime() const { return mMaxTime; }
    int GetRulerHeight() const { return mRulerHeight; }
    float GetRulerFraction() const { return mRulerFraction; }
    int GetBaseWidth() const { return mBaseWidth; }
    bool IsZoomReset() const { return mZoomReset; }
    bool IsDragging() const { return mDragging; }
    // The strip's height in pixels.
    int StripHeight() const;

    // The tick step and the label step for labels `labelWidth` wide on a ruler `width` wide.
    struct Steps
    {
        float tick = 1.0f;
        float label = 1.0f;
    };
    static Steps ChooseSteps(int labelWidth, int width);
    // The label of time `t`: whole numbers bare, quarters with two decimals, else three.
    static std::string TickLabel(float t);

private:
    void Align(int x);

    float mMaxTime;
    int mRulerHeight;
    float mRulerFraction = 1.0f;
    int mBaseWidth = 0;
    float mZoom = 1.0f;
    float mDefaultZoom;
    int mMaxZoom;
    bool mZoomReset;
    int mAnchorX = 0;
    float mAnchorFraction = 0.0f;
    int mLastScreenX = 0;
    int mLastY = 0;
    int mLastHeight = 0;
    bool mDragging = false;
};
} // namespace Velmora::JuceVelmoraLib
