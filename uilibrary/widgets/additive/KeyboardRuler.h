#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A keyboard (or a velocity scale) drawn under the additive editors: a glow for every active note
// or velocity (the first 128 bound parameters), the edited value highlighted, and a mark for every
// bound parameter changed since the last end of edit. It never takes the mouse.
class KeyboardRuler : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    static constexpr int kNoteCount = 128;

    // Throws Velmora::CException for fewer than 128 ids.
    KeyboardRuler(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                  const std::vector<int>& parameterIds, bool velocityStyle, float keyboardHeight);
    ~KeyboardRuler() override;

    // "kbdruler". Throws Velmora::CException for fewer than 128 ids and the errors of the
    // parameter and expression readers.
    static KeyboardRuler* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                 DeclarativeUI::IParameterControllerGenerator* generator,
                                 DeclarativeUI::SmartComponentAttributes& context);

    void BeginEdit(int parameterId);
    void EndEdit();

    bool IsVelocityStyle() const { return mVelocityStyle; }
    float GetKeyboardHeight() const { return mKeyboardHeight; }
    int GetHighlightedValue() const { return mHighlighted; }
    int GetEditedParameterId() const { return mEditedId; }
    float GetActivity(int note) const { return mActivity[static_cast<std::size_t>(note)]; }
    const std::map<int, bool>& GetChangedIds() const { return mChanged; }
    const std::map<int, int>& GetItemIndices() const { return mItemIndices; }

    bool hitTest(int x, int y) override;
    void PaintComponent(juce::Graphics& g) override;
    void OnParameterChanged(int parameterId) override;

private:
    std::vector<int> mExtraIds;
    std::vector<int> mNoteIds;
    std::map<int, int> mItemIndices;
    // Parameter id to its left-edge flag.
    std::map<int, bool> mChanged;
    float mKeyboardHeight = 0.1f;
    int mHighlighted = -1;
    int mEditedId = 0;
    bool mVelocityStyle = false;
    std::array<float, kNoteCount> mActivity{};
};
} // namespace Velmora::JuceVelmoraLib
