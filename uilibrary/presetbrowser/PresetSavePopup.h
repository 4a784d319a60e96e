#pragma once

#include "uilibrary/dialogs/VelmoraDialog.h"
#include "uilibrary/interfaces/ISavePopup.h"
#include "uilibrary/preset/PresetData.h"
#include "uilibrary/widgets/ATopLevelComponent.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
class BrowserCombobox;
class Button;
class EditableSmartFilledComponent;
class IPresetManager;
class OkCancelDialog;
class TextBox;

// The panel in which the user names a preset before it is saved. On OK it checks the entries in
// a fixed order, explains the first problem in its message dialog, asks before a preset file is
// overwritten, closes and hands the finished identity to the listener given to Open.
class PresetSavePopup : public ATopLevelComponent, public ISavePopup
{
public:
    static constexpr const char* kAllowedCharacters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";
    static constexpr const char* kNewMulti = "New Multi";

    PresetSavePopup(const std::string& name, bool darkening, IPresetManager* presetManager);
    ~PresetSavePopup() override;

    // "preset-save-popup"; "darkening-parent" is a flag, on when absent.
    static PresetSavePopup* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                   IPresetManager* presetManager, DeclarativeUI::SmartComponentAttributes& context);

    // Prepares the fields from the identity for one save; the caller shows the panel with the
    // smart component's open. std::runtime_error when the manager has no browser controller.
    void Open(const PresetDataId& identity, SavePopupListener* listener) override;
    using ATopLevelComponent::Open;

    // False, with an error log, when a child the popup needs is missing.
    bool IsMandatoryButtonsDefined();
    // The stored identity with the fields' entries, the current time and the manager's
    // sound-design mode as its factory flag.
    PresetDataId BuildPresetId();
    // Runs the OK button's checks and, when they pass, the save.
    void Confirm();
    const PresetDataId& GetIdentity() const { return mIdentity; }

    // Throws Velmora::CException when a mandatory child is missing.
    void UpdateAfterChildrenLoading() override;
    void OnComponentMouseUp(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;

private:
    void ShowMessage(const std::string& subject, const std::string& title, const std::string& text);
    // The first failing check shown, or true.
    bool CheckEntries();
    // True when the identity's file is known to the database or already lies where the save
    // writes.
    bool PresetFileExists(const PresetDataId& identity);

    IPresetManager* mPresetManager;
    SavePopupListener* mSaveListener = nullptr;
    TextBox* mNameEditor = nullptr;
    TextBox* mAuthorEditor = nullptr;
    BrowserCombobox* mPackSelector = nullptr;
    BrowserCombobox* mTypeSelector = nullptr;
    TextBox* mCommentEditor = nullptr;
    EditableSmartFilledComponent* mCharacteristics = nullptr;
    OkCancelDialog* mMessageDialog = nullptr;
    Button* mCancelButton = nullptr;
    Button* mOkButton = nullptr;
    PresetDataId mIdentity;
};

// The browser's small modal dialog with one error message and an "Ok" button.
class ErrorMessageDialog : public VelmoraDialog
{
public:
    explicit ErrorMessageDialog(const std::string& text);
};
} // namespace Velmora::JuceVelmoraLib
