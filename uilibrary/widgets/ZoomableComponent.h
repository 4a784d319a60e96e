#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <memory>
#include <string>

namespace Velmora::JuceVelmoraLib
{
class Button;

// Shows one of its named children (the attached component) in a viewport and lets the user zoom
// it by dragging with a modifier or with the "h_zoom_in"/"h_zoom_out" buttons, pan it by dragging,
// keep it as wide as the view, and scroll while a child is dragged near the edge.
class ZoomableComponent : public DeclarativeUI::SmartComponent,
                          public DeclarativeUI::ISmartComponentListener,
                          private juce::Timer
{
public:
    ZoomableComponent(const std::string& name, const std::string& attachedName, const std::string& controllerName,
                      bool zooming, bool stretchWidth, bool buttonCombos, bool scrollXOnDrag);
    ~ZoomableComponent() override;

    // "zoomablecomponent". Throws Velmora::CException for a malformed flag or length.
    static ZoomableComponent* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                     DeclarativeUI::SmartComponentAttributes& context);

    void UpdateAfterChildrenLoading() override;
    // Orientation 1 horizontal, 0 vertical; the anchor is in the pressed component's coordinates.
    void Zoom(int orientation, float factor, juce::Point<int> anchor);
    void resized() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* source, const juce::MouseEvent& event) override;
    void OnChildDraggedY(int y);

    // For widgets working inside the attached component.
    void ScrollToPosition(int x, int y, int activeBorder, int maximumSpeed);
    DeclarativeUI::SmartComponent* GetZoomedComponent();
    const std::string& GetZoomedComponentName() const { return mAttachedName; }
    juce::Rectangle<int> GetViewArea() const;
    void ResetZoom();
    void MoveZoomedComponent(int orientation, int delta);
    void SetScrollBarThickness(int thickness);
    void SetScrollBarsShown(bool vertical, bool horizontal, bool scrollWithoutBar);

    juce::Viewport& GetViewport() { return *mViewport; }
    bool IsZoomDragActive() const { return mZoomDragActive; }
    bool IsAutoScrolling() const { return isTimerRunning(); }

    void timerCallback() override;

private:
    std::unique_ptr<juce::Viewport> mViewport;
    std::string mAttachedName;
    std::string mControllerName;
    bool mZooming;
    bool mZoomDragActive = false;
    bool mStretchWidth;
    juce::Point<float> mMouseDownScreen;
    juce::Point<int> mLastScreen;
    int mAutoScrollY = 0;
    Button* mZoomIn = nullptr;
    Button* mZoomOut = nullptr;
    bool mButtonCombos;
    bool mScrollXOnDrag;
    double mAspectRatio = -1.0;
    double mLastAspectRatio = -1.0;
    juce::Component* mMouseTarget = nullptr;
};
} // namespace Velmora::JuceVelmoraLib
