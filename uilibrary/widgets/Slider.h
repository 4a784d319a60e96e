#pragma once

#include "basictools/Mapping.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class IMidiAssignmentManager;
class Slider;

// The slider's look; the values are stored in descriptions' state and compared by number.
enum SliderStyle
{
    kRotaryKnob = 0,
    kVerticalFader = 1,
    kVerticalBar = 2,
    kVerticalFaderAndBar = 3,
    kHorizontalFader = 4,
    kHorizontalBar = 5,
    kHorizontalFaderAndBar = 6,
    kDraggableText = 7,
    kDraggableIcon = 8,
};

// What a slider element says, before the slider exists.
struct SSliderAttributes
{
    std::string mImage;
    int mImageNb = 0;
    int mStyle = kRotaryKnob;
    MappingTools::Mapping mMapping;
    int mMappingPrecision = -1;
    int mMappingFinePrecision = -1;
    int mAutomaticResetMs = -1;
    int mFaderCursorSize = 0;
    bool mStyleReverse = false;
    bool mMappingGiven = false;
    int mDiscreteValueOffset = 0;
    float mOrigin = 0.0f;
    bool mFineTune = true;
    bool mFollowMouse = false;
    bool mCircular = false;
    bool mShowGhost = false;
    float mInnerWidth = 1.0f;
    int mShiftPx = 0;
};

// Glides a released slider back to its parameter's reset value in steps of 10 ms.
class TimerReset : public juce::Timer
{
public:
    void SetOwner(Slider* owner) { mOwner = owner; }
    void SetDuration(int milliseconds) { mDuration = milliseconds; }
    int GetDuration() const { return mDuration; }
    void Start();
    void timerCallback() override;

private:
    Slider* mOwner = nullptr;
    int mDuration = 0;
    int mSteps = 0;
    float mStartPosition = 0.0f;
};

// A knob, fader, bar, draggable value text or draggable icon bound to one parameter (or to the
// active one of several). Every mouse and drawing computation works on the GUI position: the
// normalised value, turned around for reversed styles.
class Slider : public DeclarativeUI::SmartComponent,
               public DeclarativeUI::IViewControlled,
               public juce::TextEditor::Listener
{
public:
    Slider(const std::string& name, const SSliderAttributes& attributes,
           DeclarativeUI::IParameterControllerGenerator* generator, int parameterId);
    Slider(const std::string& name, const SSliderAttributes& attributes,
           DeclarativeUI::IParameterControllerGenerator* generator, const std::vector<int>& parameterIds);
    ~Slider() override;

    // "knob" and "fader". Throws Velmora::CException.
    static Slider* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                          DeclarativeUI::IParameterControllerGenerator* generator,
                          IMidiAssignmentManager* midiAssignmentManager,
                          DeclarativeUI::SmartComponentAttributes& context);
    // Reads the element's (or its predefined style's) slider attributes. Throws.
    static void GetSliderAttribute(SSliderAttributes& attributes, DeclarativeUI::XmlNode* element,
                                   DeclarativeUI::SmartComponentAttributes& context);

    virtual void SetValueFromGui(float position);
    virtual float GetDragSensitivity(const juce::MouseEvent& event);

    float GetGuiPosition();
    float ToGuiPosition(float value) const;
    bool IsStyleReverse() const { return mStyleReverse; }
    int GetStyle() const { return mStyle; }
    void SetMapping(const MappingTools::Mapping& mapping);
    void SetMappingPrecision(int precision, int finePrecision);
    const MappingTools::Mapping& GetMapping() const { return mMapping; }
    void SetDragDisabled(bool disabled) { mDragDisabled = disabled; }
    void SetJumpOnlyOutsideCursor(bool only) { mJumpOnlyOutsideCursor = only; }
    bool IsDragDisabled() const { return mDragDisabled; }
    bool IsJumpOnlyOutsideCursor() const { return mJumpOnlyOutsideCursor; }
    void SetFocusedColours(juce::Colour background, juce::Colour border);
    void SetTypeValue(bool on) { mTypeValue = on; }
    void ShowValueEditor(bool show);
    juce::TextEditor* GetValueEditor() const { return mValueEditor.get(); }

    int GetImageNb() const { return mImageNb; }
    int GetCurrentFrame() const { return mCurrentFrame; }
    int GetGhostFrame() const { return mGhostFrame; }
    float GetGhostValue() const { return mGhostValue; }
    float GetStepCount() const { return mStepCount; }
    float GetFineRemainder() const { return mFineRemainder; }
    bool IsFineModeActive() const { return mFineModeActive; }
    TimerReset& GetResetTimer() { return mResetTimer; }

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void inputAttemptWhenModal() override;

    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;
    void SetSizeFromImage(const std::string& key) override;
    std::map<std::string, std::string> GetProperties() override;
    bool SetProperties(const std::map<std::string, std::string>& properties) override;

    void OnParameterChanged(int parameterId) override;
    void OnGhostValueChanged(int parameterId, float value) override;
    std::string GetValueText(int index) override;

    void textEditorTextChanged(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override;

    void DrawImageFrame(juce::Graphics& g, const std::string& key);
    void DrawFaderCursor(juce::Graphics& g, const std::string& key);
    // A new skin may name other files: the images are fetched again.
    void ApplySkin() override;
    void SetSkinSize(const std::string& resolution, const std::string& sizePath) override;

    // The binding the slider edits now: the selected one, else the first.
    int ActiveParameterId() const;
    IParameterController* ActiveController();

protected:
    // The picture or strip named by the attributes; throws naming the element kind when missing.
    void LoadImageOf(const SSliderAttributes& attributes, const std::string& name, const char* kind);
    bool IsInAssignMode();
    // The scaled value's fine remainder, taken again at each press.
    void TakeFineRemainder();
    // The base release: end of change, base handling, reset glide.
    void ReleaseSlider(const juce::MouseEvent& event);
    void SetFineModeActive(bool active) { mFineModeActive = active; }
    float mStepCount = -1.0f;
    int mDiscreteValueOffset = 0;

private:
    void Init(const SSliderAttributes& attributes);
    void CreateValueEditor();
    bool IsVertical() const;
    bool IsHorizontal() const;
    bool DrawOverlay(juce::Graphics& g);
    void DrawVerticalBar(juce::Graphics& g, float position);
    void DrawHorizontalBar(juce::Graphics& g, float position);
    void DrawDraggableText(juce::Graphics& g);
    void DrawDraggableIcon(juce::Graphics& g, float position);
    juce::Rectangle<float> CursorBounds(const juce::Image& image, float position) const;
    void DrawImageFrameAt(juce::Graphics& g, const std::string& key, float position);
    void DrawFaderCursorAt(juce::Graphics& g, const std::string& key, float position);
    // The frame (or, for frame 0, the single image) of a key, looked up in the image store only
    // when the key's file changed since the last paint.
    juce::Image FrameImage(const std::string& key, int frame);
    const juce::Image* SingleImage(const std::string& key);

    struct CachedFrame
    {
        std::string key;
        std::string path;
        int frame = 0;
        juce::Image image;
        const juce::Image* single = nullptr;
    };
    CachedFrame* FindCached(const std::string& key, int frame);
    std::vector<CachedFrame> mFrameCache;
    // The value text last drawn, for the value and binding it was made from.
    std::string mDrawnText;
    float mDrawnTextValue = 0.0f;
    int mDrawnTextParameter = -1;
    bool mDrawnTextValid = false;

    int mImageNb = 0;
    int mStyle = kRotaryKnob;
    bool mStyleReverse = false;
    bool mCircular = false;
    int mFaderCursorSize = 0;
    bool mFineTune = true;
    bool mFollowMouse = false;
    bool mShowGhost = false;
    float mInnerWidth = 1.0f;
    int mShiftPx = 0;
    float mOrigin = 0.0f;
    float mPositionAtMouseDown = 0.0f;
    MappingTools::Mapping mMapping;
    float mFineRemainder = 0.0f;
    bool mFineModeActive = false;
    bool mDragDisabled = false;
    bool mJumpOnlyOutsideCursor = true;
    int mCurrentFrame = 1;
    int mGhostFrame = 1;
    float mGhostValue = -1.0f;
    TimerReset mResetTimer;
    std::unique_ptr<juce::TextEditor> mValueEditor;
    juce::Colour mFocusedBackground = juce::Colours::transparentWhite;
    juce::Colour mFocusedBorder = juce::Colours::transparentWhite;
    bool mTypeValue = false;
    int mReferenceHeight = 0;
    DeclarativeUI::Signal<double, double> mValueScaledChanged;
};
} // namespace Velmora::JuceVelmoraLib
