#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
class Button;
class ButtonControlled;
class IMidiAssignmentManager;
class IPresetManager;
class VelmoraDialog;

// The toolbar of a view's MIDI configurations: its menu button saves, deletes, imports, exports
// and selects the manager's named configurations. Its two buttons are children declared in the
// description.
class VelmoraToolbarMidiConfig : public DeclarativeUI::SmartComponent,
                                 public DeclarativeUI::IViewControlled,
                                 public DeclarativeUI::ISmartComponentListener
{
public:
    enum MenuItem
    {
        kSave = 1,
        kDelete = 2,
        kImport = 3,
        kExport = 4,
        kFirstConfig = 5,
    };

    static VelmoraToolbarMidiConfig* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                            IPresetManager* presetManager, IMidiAssignmentManager* manager,
                                            DeclarativeUI::SmartComponentAttributes& context);

    VelmoraToolbarMidiConfig(const std::string& name, IMidiAssignmentManager& manager, std::string extension,
                             DeclarativeUI::IParameterControllerGenerator* generator, int parameterId);
    ~VelmoraToolbarMidiConfig() override;

    // Finds the two buttons among the direct children. Throws Velmora::CException when the menu
    // button is missing or is no Button.
    void UpdateAfterChildrenLoading() override;
    void OnParameterChanged(int) override {}
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;

    void ShowMidiMenu();
    bool OnSaveConfigOk(VelmoraDialog* dialog);
    bool SaveConfigAs(VelmoraDialog* dialog);
    bool OnDeleteConfigOk(VelmoraDialog* dialog);

    const std::string& GetExtension() const { return mExtension; }
    ButtonControlled* GetAssignButton() const { return mAssignButton; }
    Button* GetMenuButton() const { return mMenuButton; }

private:
    void Import();
    void Export();
    // The file patterns of the choosers.
    juce::String Patterns() const;
    // Every parameter's assignment may have changed.
    void TellAllChanged();

    std::string mExtension;
    IMidiAssignmentManager& mMidiAssignMgr;
    ButtonControlled* mAssignButton = nullptr;
    Button* mMenuButton = nullptr;
};
} // namespace Velmora::JuceVelmoraLib
