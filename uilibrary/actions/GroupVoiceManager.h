#pragma once

#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/IViewControlled.h"

#include <set>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class Button;
class Combobox;
class IPresetManager;

// Shares the voices of a multi-voice instrument among groups. Each voice has a drop-down holding
// its group and an edit button; the buttons of the edited group's voices are on. A click on a
// drop-down offers the groups in use and a new one, which starts as a copy of the edited group.
// Each change of the edited group is announced by "CurrentEditedGroupChanged".
class GroupVoiceManager : public DeclarativeUI::ISmartComponentListener,
                          public DeclarativeUI::Signals,
                          public DeclarativeUI::Slots,
                          public DeclarativeUI::IViewControlled
{
public:
    struct VoiceEntry
    {
        int voiceIndex = 0;
        Button* editButton = nullptr;
        Combobox* groupCombobox = nullptr;
    };

    // "groupvoicemanager". Throws Velmora::CException; a failure leaves no listener behind.
    static GroupVoiceManager* Create(DeclarativeUI::XmlNode* element, const std::string& title,
                                     IPresetManager* presetManager, DeclarativeUI::SmartComponentAttributes& context);

    GroupVoiceManager(const std::string& title, int nbVoices, IPresetManager* presetManager,
                      DeclarativeUI::IParameterControllerGenerator* generator, int parameterId);
    ~GroupVoiceManager() override;

    // Throws once there are more voices than `nbVoices`, after the voice was added.
    void AddChild(Combobox* groupCombobox, Button* editButton);
    int GetVoiceGroup(int voiceIndex);
    void UpdateEditedGroup();
    std::set<int> GetUsedGroups();
    int GetFreeGroup(const std::set<int>& usedGroups) const;
    void InitAfterAllGUILoaded();

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDeleted(DeclarativeUI::SmartComponent* component) override;
    void OnUIBuilt() override { InitAfterAllGUILoaded(); }
    void OnParameterChanged(int parameterId) override;

    void SetGroupPrefix(const std::string& prefix) { mGroupPrefix = prefix; }
    const std::string& GetGroupPrefix() const { return mGroupPrefix; }
    int GetNbVoices() const { return mNbVoices; }
    int GetCurrentEditedGroup() const { return mCurrentEditedGroup; }
    const std::vector<VoiceEntry>& GetChildren() const { return mChildren; }

private:
    void ShowGroupMenu(int voiceIndex);

    IPresetManager* mPresetManager;
    int mNbVoices;
    std::vector<VoiceEntry> mChildren;
    int mCurrentEditedGroup = -1;
    std::string mGroupPrefix = "G";
    DeclarativeUI::Signal<int> mCurrentEditedGroupChanged;
};
} // namespace Velmora::JuceVelmoraLib
