#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
// A curve through the centres of its visible children (usually pins bound to x and y parameters),
// drawn with a glow over a fading fill. Keeps the pins in order along x while they are dragged and
// can hold the first and last pins against the edges.
class BasicCurveEditor : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    BasicCurveEditor(const std::string& name, bool sequentialConstraint, bool firstFixed, bool lastFixed, int gapSize);
    ~BasicCurveEditor() override;

    // The element's own "seqxaxisconstraint", "firstxaxisfixed" and "lastxaxisfixed" (integers, on
    // only for 1) and "gap-size".
    struct Settings
    {
        bool sequentialConstraint = false;
        bool firstFixed = false;
        bool lastFixed = false;
        int gapSize = 0;
    };
    static Settings ReadSettings(const DeclarativeUI::XmlNode* element);

    // "basiccurveeditor".
    static BasicCurveEditor* Create(DeclarativeUI::XmlNode* element, const std::string& name);

    void mouseDown(const juce::MouseEvent& event) override;
    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentDoubleClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentMoved(DeclarativeUI::SmartComponent* child) override;

    void ApplyConstraints();
    // Keeps the visible neighbours of `moved` on their side of it and gathers the hidden pins
    // between them onto it.
    void ApplySequentialConstraint(DeclarativeUI::SmartComponent* moved);
    void RebuildPaths();

    bool IsModified() const { return mModified; }
    void SetModified(bool modified) { mModified = modified; }
    bool HasSequentialConstraint() const { return mSequentialConstraint; }
    bool IsFirstFixed() const { return mFirstFixed; }
    bool IsLastFixed() const { return mLastFixed; }
    int GetGapSize() const { return mGapSize; }
    int GetLoadHeight() const { return mLoadHeight; }
    const juce::Path& GetCurvePath() const { return mCurvePath; }
    const juce::Path& GetFillPath() const { return mFillPath; }

protected:
    // Height over the height at load time.
    float Ratio() const;

private:
    bool mSequentialConstraint;
    bool mFirstFixed;
    bool mLastFixed;
    int mGapSize;
    int mLoadHeight = 0;
    bool mModified = true;
    juce::Path mCurvePath;
    juce::Path mFillPath;
};
} // namespace Velmora::JuceVelmoraLib
