#pragma once

#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/interfaces/IPresetManager.h"
#include "uilibrary/interfaces/ISavePopup.h"
#include "uilibrary/preset/PresetData.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class Button;
class PresetLoaderComponent;

// Edits the children of a multi preset: N groups, each a preset loader with its previous, next,
// save and Single buttons and a label, all declared as its descendants. Groups showing presets
// of the same name share one number; one number is the current group. It follows the preset
// manager, loads, steps, copies and saves group presets, and tells the view which groups are
// active through "Children_State_Changed".
class PresetMultiLoaderComponent : public DeclarativeUI::SmartComponent,
                                   public DeclarativeUI::ISmartComponentListener,
                                   public IPresetManager::IListener,
                                   public SavePopupListener
{
public:
    struct Group
    {
        int index = -1;
        Button* next = nullptr;
        Button* previous = nullptr;
        Button* save = nullptr;
        Button* single = nullptr;
        PresetLoaderComponent* loader = nullptr;
        PresetDataId identity;
        DeclarativeUI::SmartComponent* label = nullptr;
        int number = -1;
    };

    // "presetmultiloader": "nb-child" is required and evaluated; the slot is the builder's option.
    // Throws Velmora::CException.
    static PresetMultiLoaderComponent* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                              IPresetManager* manager,
                                              DeclarativeUI::SmartComponentAttributes& context);

    PresetMultiLoaderComponent(const std::string& name, IPresetManager* manager, int slot, int groupCount);
    ~PresetMultiLoaderComponent() override;

    // Builds the groups once from the named descendants. Throws Velmora::CException when a loader
    // is missing or its signal cannot be joined.
    void UpdateAfterChildrenLoading() override;
    // Throws std::runtime_error without the view's save popup.
    void InitAfterAllGUILoaded(DeclarativeUI::SmartComponent* root) override;

    void PresetManagerChanged() override;
    void CurrentPresetChanged() override;
    void PresetIdChanged(const PresetDataId& id, bool isSlot) override;
    void OnSave(const PresetDataId& identity) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;

    void OnPresetChanged(const std::string& loaderName);
    void EditGroup(int direction);
    void SendSingleStateChanged();
    void UpdateGroupNumbers();
    void StoreGroupIds();

    // The builder's slot of the current preset, or with slot 0 (or one past the slots) the current
    // preset's own identity and children.
    PresetDataId GetSlotPresetId() const;
    std::vector<PresetDataId> GetSlotChildren() const;
    PresetDataId GetGroupPresetId(int index) const;
    std::vector<Group> GetGroupsByNumber() const;

    const std::vector<Group>& GetGroups() const { return mGroups; }
    int GetGroupCount() const { return mGroupCount; }
    int GetSlot() const { return mSlot; }
    int GetCurrentGroupNumber() const { return mCurrentGroupNumber; }
    ISavePopup* GetSavePopup() const { return mSavePopup; }

private:
    void ShowGroupMenu(std::size_t group);
    void StepGroup(std::size_t group, bool forward);
    void OpenSavePopup(std::size_t group);
    void ShowGroupNumber(const Group& group);
    // With the mode of the slot's preset already read.
    void UpdateGroupNumbers(int mode);
    void SendSingleStateChanged(int mode);
    const PresetDataId& SlotPreset() const;
    const std::vector<PresetDataId>& SlotChildren() const;

    IPresetManager* mManager;
    ISavePopup* mSavePopup = nullptr;
    // The save popup as a component of the view, shown after it was prepared.
    DeclarativeUI::SmartComponent* mSavePopupComponent = nullptr;
    int mGroupBeingSaved = -1;
    int mSlot;
    std::vector<Group> mGroups;
    int mGroupCount;
    int mCurrentGroupNumber = -1;

    // Made when first joined: a refresh emits them for every group.
    DeclarativeUI::LazySignal<int, int> mChildrenStateChanged;
    DeclarativeUI::LazySignal<const std::string&> mCurrentGroupPresetName;
    DeclarativeUI::LazySignal<const std::string&> mCurrentGroupId;
};

// Enters "presetmultiloader" among the component elements.
void RegisterPresetMultiLoader();
} // namespace Velmora::JuceVelmoraLib
