#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class Button;
class VelmoraDialog;
class VelocityCurveEditor;

// A velocity-curve editor (child "<name> Editor") with a list button (child "<name> List Button")
// whose menu loads, saves and deletes the curve presets: one ".vel" XML file per preset in
// "resources/vel_profiles" below the current resources folder.
class BrowsableVelocityEditor : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    explicit BrowsableVelocityEditor(const std::string& name);
    ~BrowsableVelocityEditor() override;

    // "browsablevelocityeditor".
    static BrowsableVelocityEditor* Create(DeclarativeUI::XmlNode* element, const std::string& name);

    void UpdateAfterChildrenLoading() override;
    // A click on the list button opens the preset menu.
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;

    void ScanProfiles();
    void ShowPresetMenu();
    // The menu as ShowPresetMenu shows it, from the names of the last scan.
    juce::PopupMenu BuildPresetMenu() const;
    // Loads exactly "<preset folder>/<name>.vel".
    void LoadProfile(const std::string& name);
    // Saves the curve under the name typed in the dialog's "velcurve" field.
    bool SaveVelocityCurveFile(VelmoraDialog* dialog);
    bool SaveVelocityCurveFile(const std::string& name);
    // Removes exactly "<preset folder>/<current name>.vel", then loads the first other preset.
    void DeleteCurrentProfile();

    // The preset folder; empty while no resources folder is defined.
    static std::string GetPresetFolder();
    // The text before the last separator of the path's folder part ("/" or "\", kept as they are).
    static std::string GetParentFolderPath(const std::string& path);
    // A name that can be a file of the preset folder and nothing else.
    static bool IsValidPresetName(const std::string& name);

    VelocityCurveEditor* GetEditor() const { return mEditor; }
    Button* GetListButton() const { return mListButton; }
    const std::vector<std::string>& GetPresetNames() const { return mPresetNames; }
    const std::string& GetCurrentName() const { return mCurrentName; }

private:
    void ShowSaveDialog();

    VelocityCurveEditor* mEditor = nullptr;
    Button* mListButton = nullptr;
    std::vector<std::string> mPresetNames;
    std::string mCurrentName;
};
} // namespace Velmora::JuceVelmoraLib
