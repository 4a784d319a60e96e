#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/preset/PresetData.h"
#include "uilibrary/widgets/Button.h"

#include <juce_events/juce_events.h>

#include <string>

namespace Velmora::JuceVelmoraLib
{
class IPresetManager;
struct ResultRecord;

// A drop area bound to a slot: takes one preset dragged from the result list, shows the drag
// colour while such a drag is over it, flashes when a drag of one preset starts, and on a drop
// emits "SlotToLoad" with the preset's file path and the slot.
class DropPresetComponent : public DeclarativeUI::SmartComponent, public juce::DragAndDropTarget, public juce::Timer
{
public:
    DropPresetComponent(const std::string& name, int slot, IPresetManager* presetManager);
    ~DropPresetComponent() override;

    // "slot" (constants substituted, std::stoi's errors) and "fg_drag_color" (a constant's name).
    static DropPresetComponent* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                       IPresetManager* presetManager, DeclarativeUI::SmartComponentAttributes& context);

    void SetDragColour(juce::Colour colour) { mDragColour = colour; }
    juce::Colour GetDragColour() const { return mDragColour; }
    juce::Colour GetNormalColour() const { return mNormalColour; }
    int GetSlot() const { return mSlot; }
    unsigned GetFlashCountdown() const { return mFlashCountdown; }

    void OnStartDraggingPreset(int multi);

    void UpdateAfterChildrenLoading() override;
    void timerCallback() override;
    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

private:
    // The controller's record of the single row a fresh result-list drag carries, or none.
    const ResultRecord* DraggedRecord(const SourceDetails& details) const;
    void ShowColour(juce::Colour colour);

    IPresetManager* mPresetManager;
    int mSlot;
    unsigned mFlashCountdown = 10;
    juce::Colour mDragColour = juce::Colours::transparentWhite;
    juce::Colour mNormalColour = juce::Colours::transparentWhite;
    DeclarativeUI::Signal<const std::string&, int> mSlotToLoad;
};

// A button carrying one preset identity that can be dragged as a preset. Built by code only.
class PresetDataIdComponent : public Button, public juce::DragAndDropContainer
{
public:
    explicit PresetDataIdComponent(const std::string& name);

    void SetPresetDataId(const PresetDataId& id) { mPresetDataId = id; }
    const PresetDataId& GetPresetDataId() const { return mPresetDataId; }

    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

private:
    PresetDataId mPresetDataId;
    int mValue = 0;
    std::string mText;
};
} // namespace Velmora::JuceVelmoraLib
