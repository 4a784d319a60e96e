#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <utility>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A keyboard drawn from four images into key rectangles computed from its width. Every key is
// bound to a parameter (the first id plus its index): a press writes a velocity by height, a
// release 0, and a key looks pressed while its parameter is above 0, whoever wrote it. Keys below
// the first active note do not play; the white ones among them are shaded.
class SoftKeyboard : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    SoftKeyboard(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                 const std::vector<int>& parameterIds, const std::string& whitePressed,
                 const std::string& whiteReleased, const std::string& blackPressed, const std::string& blackReleased,
                 int firstNote, int firstActiveNote, int keyCount, int whiteMargin);
    ~SoftKeyboard() override;

    // "soft-keyboard". Throws Velmora::CException.
    static SoftKeyboard* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                DeclarativeUI::SmartComponentAttributes& context,
                                DeclarativeUI::IParameterControllerGenerator* generator);

    void UpdateAfterChildrenLoading() override;
    void resized() override;
    // The key under the point (black keys first), or -1.
    int KeyAt(int x, int y) const;
    bool IsKeyActive(int index) const;
    static bool IsWhiteKey(int note);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void PaintComponent(juce::Graphics& g) override;
    void OnParameterChanged(int parameterId) override;

    int GetWhiteKeyCount() const { return mWhiteKeys; }
    int GetBlackKeyCount() const { return mBlackKeys; }
    const std::pair<int, int>& GetKeySpan(int index) const { return mSpans[static_cast<std::size_t>(index)]; }
    int GetBlackKeyHeight() const { return mBlackKeyHeight; }
    bool IsKeyPressed(int index) const { return mPressed[static_cast<std::size_t>(index)]; }

private:
    void Press(int index, float y);
    void ReleaseCurrent();

    float mWidthScale = 1.0f;
    std::vector<int> mParameterIds;
    int mFirstNote;
    int mFirstActiveNote;
    int mWhiteMargin;
    int mWhiteKeys = 0;
    int mBlackKeys = 0;
    std::vector<bool> mPressed;
    std::vector<std::pair<int, int>> mSpans;
    int mBlackKeyHeight = 0;
    int mCurrentKey = -1;
};
} // namespace Velmora::JuceVelmoraLib
