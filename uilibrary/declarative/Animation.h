#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/Layout.h"

#include <juce_events/juce_events.h>

#include <map>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
class IParameterControllerGenerator;

// The easing curves, by the codes the "easing" attribute names.
enum EasingCode
{
    kEaseLinear = 0,
    kEaseInQuad,
    kEaseOutQuad,
    kEaseInOutQuad,
    kEaseInCubic,
    kEaseOutCubic,
    kEaseInOutCubic,
    kEaseInQuart,
    kEaseOutQuart,
    kEaseInOutQuart,
    kEaseInQuint,
    kEaseOutQuint,
    kEaseInOutQuint,
};

// The curve's value at x; a code outside the table gives x.
float Ease(float x, int code);
// The code of a curve name ("Linear", "InQuad", ...); 0 for any other text.
int GetEasingCode(const std::string& name);

// What an "animation" element says.
struct AnimationAttributes
{
    int time = 0;
    int steps = 0;
    std::string type;
    std::string imagePath;
    bool reverse = false;
    bool alphaFading = false;
    bool drawAsImage = false;
    float alphaBegin = -1.0f;
    float alphaEnd = -1.0f;
    int easing = 0;
};

// Plays a timed transition (frames of an image strip, a fade of the alpha, or both) in place of a
// component's show or hide, or of a button's toggle, and announces its start and end.
class Animation : public ISmartComponentListener, public Slots, public Signals, public juce::Timer
{
public:
    // Throws Velmora::CException with the element's refusal text.
    static Animation* Create(XmlNode* element, const std::string& title, SmartComponentAttributes& context,
                             SmartComponent* component);
    static AnimationAttributes GetAnimationAttributes(XmlNode* element, const std::string& title,
                                                      SmartComponentAttributes& context, SmartComponent* component);

    Animation(const std::string& title, const AnimationAttributes& attributes, SmartComponent* component);
    ~Animation() override;

    void onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentStateChanged(SmartComponent* component) override;
    bool OnComponentVisibilityRequest(SmartComponent* component, bool visible) override;
    void OnComponentDeleted(SmartComponent* component) override;
    void timerCallback() override;

    int GetCounter() const { return mCounter; }
    bool GetTargetVisible() const { return mTargetVisible; }
    float GetAlphaBegin() const { return mAlphaBegin; }
    float GetAlphaEnd() const { return mAlphaEnd; }
    int GetEasing() const { return mEasing; }
    // While off, every show or hide of the component is granted at once, without the animation
    // (on from construction).
    void SetAnimationsEnabled(bool enabled) { mAnimationsEnabled = enabled; }
    bool GetAnimationsEnabled() const { return mAnimationsEnabled; }

private:
    void Start();
    // Ends a running animation where it is, leaving the component drawn normally.
    void StopRunning();

    Signal<> mStarted;
    Signal<> mEnded;
    SmartComponent* mComponent;
    int mTime;
    int mSteps;
    int mEasing;
    bool mReverse;
    bool mDrawAsImage;
    std::string mType;
    std::string mImagePath;
    float mAlphaBegin;
    float mAlphaEnd;
    bool mFirstRequestSeen = false;
    int mCounter = -1;
    bool mTargetVisible = true;
    bool mAnimationsEnabled = true;
};
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI

namespace Velmora::JuceVelmoraLib
{
// A layout whose "animate" slot glides each item between two stored positions.
class ComponentAnimator : public AnimatedLayout
{
public:
    struct Positions
    {
        float firstX = 0.0f;
        float firstY = 0.0f;
        float secondX = 0.0f;
        float secondY = 0.0f;
    };

    static ComponentAnimator* Create(DeclarativeUI::XmlNode* element, const std::string& title,
                                     DeclarativeUI::SmartComponentAttributes& context);

    ComponentAnimator(const std::string& title, const LayoutAttributes& attributes);

    // Notifications never rearrange the items.
    void UpdateLayout(bool) override {}
    void FitContainer(DeclarativeUI::SmartComponent*) override {}
    int GetContentHeight() override;
    int GetContentWidth() override;

    void Animate();
    void AnimateItem(DeclarativeUI::SmartComponent* component, int x, int y, int width, int height);
    void SetPositions(const std::string& name, const Positions& positions) { mPositions[name] = positions; }

private:
    std::map<std::string, Positions> mPositions;
};

// One step of a multiple-step animation: bounds as fractions of the animator's root.
struct AnimationStep
{
    float initialX = 0.0f;
    float initialY = 0.0f;
    float initialWidth = 0.0f;
    float initialHeight = 0.0f;
    float finalX = 0.0f;
    float finalY = 0.0f;
    float finalWidth = 0.0f;
    float finalHeight = 0.0f;
    float time = 0.0f;
    int easing = 0;
    bool drawAsImage = true;
    bool toFront = false;
};

// Runs each of its components through a list of steps, forwards or backwards; with its bound
// parameter above 0 the components jump to the end at once.
class MultipleStepComponentAnimator : public DeclarativeUI::ISmartComponentListener,
                                      public DeclarativeUI::Slots,
                                      public DeclarativeUI::Signals,
                                      public DeclarativeUI::IViewControlled,
                                      public juce::Timer
{
public:
    struct Move
    {
        int stepIndex = -1;
        int direction = 1;
        float start[4] = {-1, -1, -1, -1};
        float target[4] = {-1, -1, -1, -1};
        float time = 0.0f;
        int easing = 0;
        bool toFront = false;
        bool drawAsImage = false;
        std::int64_t lastTick = 0;
        double elapsedMs = 0.0;
        bool active = false;
    };

    static MultipleStepComponentAnimator* Create(DeclarativeUI::XmlNode* element, const std::string& title,
                                                 DeclarativeUI::SmartComponentAttributes& context);

    MultipleStepComponentAnimator(const std::string& title, DeclarativeUI::IParameterControllerGenerator* generator,
                                  const std::vector<int>& parameterIds, DeclarativeUI::SmartComponent* root);
    ~MultipleStepComponentAnimator() override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnParameterChanged(int parameterId) override;
    void OnComponentDeleted(DeclarativeUI::SmartComponent* component) override;
    void timerCallback() override;

    // The animator listens to the component from then on, to forget it when it goes.
    void AddStep(DeclarativeUI::SmartComponent* component, const AnimationStep& step);
    void Animate(int direction);
    bool IsJumping() const { return mJump; }
    const std::map<DeclarativeUI::SmartComponent*, Move>& GetMoves() const { return mMoves; }

private:
    void StartComponentAnimation(DeclarativeUI::SmartComponent* component, int direction);
    void StartStep(DeclarativeUI::SmartComponent* component, int direction, int index);
    void SetBoundsInRoot(DeclarativeUI::SmartComponent* component, int x, int y, int width, int height);
    void Forget(DeclarativeUI::SmartComponent* deleted);

    DeclarativeUI::SmartComponent* mRoot;
    bool mJump = false;
    std::map<DeclarativeUI::SmartComponent*, Move> mMoves;
    std::map<DeclarativeUI::SmartComponent*, std::vector<AnimationStep>> mSteps;
    DeclarativeUI::Signal<int> mRunning;
};
} // namespace Velmora::JuceVelmoraLib
