#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class Button;
class IMidiAssignmentManager;

// The MIDI-learn callout of one parameter: shows its controller and channel, the range and the
// relative flag of the assignment, and edits them through the manager. It hears of changes made
// elsewhere through the manager's assignment-changed and learn-mode parameters.
class ParamMidiAssignDialog : public DeclarativeUI::SmartComponent,
                              public DeclarativeUI::ISmartComponentListener,
                              public DeclarativeUI::IViewControlled,
                              public juce::Button::Listener,
                              public juce::Slider::Listener
{
public:
    static constexpr int kWidth = 310;
    static constexpr int kHeight = 120;

    static ParamMidiAssignDialog* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                         IMidiAssignmentManager& manager,
                                         DeclarativeUI::SmartComponentAttributes& context);

    // `parameterIds`: the assignment-changed id, then the learn-mode id.
    ParamMidiAssignDialog(IMidiAssignmentManager& manager, DeclarativeUI::IParameterControllerGenerator* generator,
                          const std::vector<int>& parameterIds);
    ~ParamMidiAssignDialog() override;

    // Does not refresh the display.
    void SetParamId(int parameterId) { mParamId = parameterId; }
    int GetParamId() const { return mParamId; }
    void UpdateAssignmentDisplay();
    // Moves the dialog beside `target` (a component of the same window) and turns its pointer
    // towards it.
    void PlaceNextToComponent(juce::Component* target);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnParameterChanged(int parameterId) override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;

    bool IsPointerOnRight() const { return mPointerOnRight; }
    bool IsPointerAtBottom() const { return mPointerAtBottom; }
    int GetController() const { return mController; }
    int GetChannel() const { return mChannel; }
    juce::Label& GetTitleLabel() { return *mTitleLabel; }
    Button& GetQuitButton() { return *mQuitButton; }
    juce::Label& GetNameLabel() { return *mNameLabel; }
    juce::Label& GetLearningLabel() { return *mLearningLabel; }
    juce::Label& GetStateLabel() { return *mStateLabel; }
    juce::Label& GetControllerLabel() { return *mControllerLabel; }
    juce::Label& GetMinLabel() { return *mMinLabel; }
    juce::Label& GetMaxLabel() { return *mMaxLabel; }
    juce::TextButton& GetUnassignButton() { return *mUnassignButton; }
    juce::ToggleButton& GetRelativeToggle() { return *mRelativeToggle; }
    juce::Slider& GetMinSlider() { return *mMinSlider; }
    juce::Slider& GetMaxSlider() { return *mMaxSlider; }
    juce::BubbleMessageComponent& GetBubble() { return mBubble; }
    // The text the bubble last showed (the bubble keeps it only as a layout).
    const juce::String& GetBubbleText() const { return mBubbleText; }

private:
    juce::Path MakeOutline() const;
    juce::Path MakeHeader() const;
    // Whether the shown parameter is the one the assignment-changed value names.
    bool NamesShownParameter(float value) const;

    std::unique_ptr<juce::Label> mTitleLabel;
    std::unique_ptr<Button> mQuitButton;
    juce::BubbleMessageComponent mBubble;
    std::unique_ptr<juce::Label> mNameLabel;
    std::unique_ptr<juce::Label> mLearningLabel;
    std::unique_ptr<juce::Label> mStateLabel;
    std::unique_ptr<juce::Label> mControllerLabel;
    std::unique_ptr<juce::Label> mMinLabel;
    std::unique_ptr<juce::Label> mMaxLabel;
    std::unique_ptr<juce::TextButton> mUnassignButton;
    std::unique_ptr<juce::ToggleButton> mRelativeToggle;
    std::unique_ptr<juce::Slider> mMinSlider;
    std::unique_ptr<juce::Slider> mMaxSlider;
    IMidiAssignmentManager& mManager;
    int mParamId = -1;
    int mController = -1;
    int mChannel = -1;
    bool mPointerOnRight = true;
    bool mPointerAtBottom = true;
    juce::String mBubbleText;
};
} // namespace Velmora::JuceVelmoraLib
