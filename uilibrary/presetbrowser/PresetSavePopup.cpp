/*
 * Drives the save panel from the moment its child widgets exist to the handover of a finished
 * preset identity. UpdateAfterChildrenLoading has to run first: it looks the children up by name,
 * and Open and Confirm give up when one of them is missing. Open copies the given identity into
 * mIdentity and the fields; the OK button then leads through CheckEntries, BuildPresetId and
 * PresetFileExists to the listener's OnSave. One message dialog serves both the entry errors and
 * the overwrite question, so its title and text are set anew for each use.
 */
#include "uilibrary/presetbrowser/PresetSavePopup.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/core/Singleton.h"
#include "basictools/XmlTools.h"
#include "uilibrary/dialogs/OkCancelDialog.h"
#include "uilibrary/interfaces/IPresetManager.h"
#include "uilibrary/presetbrowser/BrowserCombobox.h"
#include "uilibrary/presetbrowser/PresetBrowserElements.h"
#include "uilibrary/presetbrowser/SmartFilledComponent.h"
#include "uilibrary/presetdb/PresetBrowserController.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/TextBox.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>

namespace Velmora::JuceVelmoraLib
{
namespace
{
CLog& Log()
{
    return *CSingleton<CLog>::GetInstance();
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A name becomes a file name and a pack a folder name: these two would name a folder of the path
// itself.
bool IsReservedPathName(const std::string& text)
{
    return text == "." || text == "..";
}

std::string ReservedNameText(const std::string& text)
{
    return " '" + text + "' is a reserved name.";
}

std::uint64_t NowInSeconds()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// A child of another type than the one asked for becomes null through the dynamic_cast, so
// IsMandatoryButtonsDefined treats it like a missing child.
template <typename Component>
Component* SavePopupFindChild(DeclarativeUI::SmartComponent& parent, const std::string& name)
{
    return dynamic_cast<Component*>(parent.GetChildComponent(name, true));
}
} // namespace

PresetSavePopup::PresetSavePopup(const std::string& name, bool darkening, IPresetManager* presetManager)
    : ATopLevelComponent(name, false, false)
    , mPresetManager(presetManager)
{
    SetDarkBackground(darkening);
}

PresetSavePopup::~PresetSavePopup()
{
    if (mCancelButton != nullptr)
        mCancelButton->RemoveListener(this);
    if (mOkButton != nullptr)
        mOkButton->RemoveListener(this);
}

PresetSavePopup* PresetSavePopup::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                         IPresetManager* presetManager, DeclarativeUI::SmartComponentAttributes&)
{
    bool darkening = true;
    if (const DeclarativeUI::XmlAttribute* attribute = element->first_attribute("darkening-parent"))
        darkening = xml_tools::GetBoolAttribute(attribute, xml_tools::Name(element));
    return new PresetSavePopup(name, darkening, presetManager);
}

void PresetSavePopup::UpdateAfterChildrenLoading()
{
    ATopLevelComponent::UpdateAfterChildrenLoading();
    mNameEditor = SavePopupFindChild<TextBox>(*this, "Save Preset Name Editor");
    mAuthorEditor = SavePopupFindChild<TextBox>(*this, "Save Author Name Editor");
    mPackSelector = SavePopupFindChild<BrowserCombobox>(*this, "Save Pack Selector");
    mTypeSelector = SavePopupFindChild<BrowserCombobox>(*this, "Save Type Selector");
    mCommentEditor = SavePopupFindChild<TextBox>(*this, "Save Comment Name Editor");
    mCharacteristics = SavePopupFindChild<EditableSmartFilledComponent>(*this, "Save Viewer Characteristics");
    mCancelButton = SavePopupFindChild<Button>(*this, "Save Buttons Cancel");
    mOkButton = SavePopupFindChild<Button>(*this, "Save Buttons Ok");
    mMessageDialog = SavePopupFindChild<OkCancelDialog>(*this, "missing save as information dialog");
    // This test stands before the first use of the children, as the lines below dereference them
    // without a test of their own.
    if (!IsMandatoryButtonsDefined())
        NRV_THROW("Missing mandatory button in PresetSavePopup");

    mNameEditor->SetInputRestrictions(21, kAllowedCharacters);
    mAuthorEditor->SetInputRestrictions(21, kAllowedCharacters);
    for (BrowserCombobox* selector : {mPackSelector, mTypeSelector})
        if (TextBox* text = selector->GetTextBox())
            text->SetInputRestrictions(16, kAllowedCharacters);
    mCommentEditor->SetInputRestrictions(250, kAllowedCharacters);
    mCharacteristics->SetInputRestrictions(16, kAllowedCharacters);

    mCancelButton->AddListener(this);
    mOkButton->AddListener(this);
}

bool PresetSavePopup::IsMandatoryButtonsDefined()
{
    if (mNameEditor != nullptr && mAuthorEditor != nullptr && mPackSelector != nullptr && mTypeSelector != nullptr &&
        mCommentEditor != nullptr && mCharacteristics != nullptr && mCancelButton != nullptr && mOkButton != nullptr &&
        mMessageDialog != nullptr)
        return true;
    Log().Log("internal", CLog::kError, "Missing mandatory button in PresetSavePopup. ", LogFileBaseName(__FILE__), ":",
              __LINE__, " [ ", "Velmora::JuceVelmoraLib::PresetSavePopup::IsMandatoryButtonsDefined", " ] ");
    return false;
}

void PresetSavePopup::Open(const PresetDataId& identity, SavePopupListener* listener)
{
    // The throw and the early return both come before mSaveListener and mIdentity are touched, so
    // a refused Open leaves the values of the previous one in place.
    if (mPresetManager == nullptr)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    PresetBrowserController& controller = GetBrowserController(*mPresetManager);
    if (!IsMandatoryButtonsDefined())
        return;

    mSaveListener = listener;
    mIdentity = identity;
    // CheckEntries refuses this name, so the field starts empty instead. With another instrument
    // number the name stays in the field and OK reports it as reserved.
    if (mIdentity.name == kNewMulti && mIdentity.instrument == 1)
        mIdentity.name.clear();

    mAuthorEditor->SetTextValue(mIdentity.soundDesigner);
    // Outside factory editing just the user packs count as known. A pack that is not in the list
    // shows as "User" in the selector, while mIdentity keeps the original.
    const std::vector<std::string> packs = controller.GetPackNames(
        controller.IsFactoryEditing() ? PresetBrowserController::kAllPacks : PresetBrowserController::kUserPacks);
    const bool known = std::find(packs.begin(), packs.end(), mIdentity.pack) != packs.end();
    mPackSelector->SetText(known ? mIdentity.pack : "User");
    mTypeSelector->SetText(mIdentity.type);
    mCommentEditor->SetTextValue(mIdentity.comment);
    mNameEditor->SetTextValue(mIdentity.name);

    std::vector<std::string> characteristics;
    controller.GetAllCharacteristicNames(characteristics);
    // The list treats its last used entry as the add entry, so this text has to follow the names.
    characteristics.push_back(SmartFilledComponent::kAddEntryText);
    // The first flag makes these names the matching set as well. Without it the refresh in
    // SetSelection would work with the set of an earlier fill and could dim or hide names.
    mCharacteristics->SetItems(characteristics, true, false);
    mCharacteristics->SetSelection(mIdentity.characteristics);

    mNameEditor->ShowEditor(true);
}

void PresetSavePopup::OnComponentMouseUp(DeclarativeUI::SmartComponent* component, const juce::MouseEvent&)
{
    // Tested first because a button that was not found is null too and would compare equal to a
    // null component.
    if (component == nullptr)
        return;
    if (component == mCancelButton)
        Close("");
    else if (component == mOkButton)
        Confirm();
}

// Subject and text are joined without a separator, so the text brings its own: "Author" and "'s
// name is mandatory." give "Author's name is mandatory."
void PresetSavePopup::ShowMessage(const std::string& subject, const std::string& title, const std::string& text)
{
    mMessageDialog->SetTitle(title);
    // Empties what the overwrite question in Confirm may have left in the shared dialog.
    mMessageDialog->SetMessage("", -1);
    mMessageDialog->ShowError(subject + text);
    mMessageDialog->ShowModal();
}

// One click on OK reports one problem, and the order of the tests decides which: with name and
// author both empty, the user sees the message about the preset.
bool PresetSavePopup::CheckEntries()
{
    static const std::string kMissing = "Missing information";
    static const std::string kMandatory = "'s name is mandatory.";
    const std::string name = mNameEditor->GetText();
    // Compared in lower case at the end of the chain, so "Factory" and "FACTORY" are both refused
    // outside sound design mode. A null manager counts as outside that mode.
    const std::string pack = mPackSelector->GetText();
    if (name.empty())
        ShowMessage("Preset", kMissing, kMandatory);
    else if (name == kNewMulti)
        ShowMessage("Preset Name", "Reserved Name", ReservedNameText(kNewMulti));
    else if (IsReservedPathName(name))
        ShowMessage("Preset Name", "Reserved Name", ReservedNameText(name));
    else if (mAuthorEditor->GetText().empty())
        ShowMessage("Author", kMissing, kMandatory);
    else if (pack.empty())
        ShowMessage("Bank", kMissing, kMandatory);
    else if (IsReservedPathName(pack))
        ShowMessage("Bank", "Reserved Name", ReservedNameText(pack));
    else if (mTypeSelector->GetText().empty())
        ShowMessage("Type", kMissing, kMandatory);
    else if ((mPresetManager == nullptr || !mPresetManager->IsSoundDesignMode()) && Lower(pack) == "factory")
        ShowMessage(pack, "Reserved bank name", " is a reserved bank name");
    else
        return true;
    return false;
}

PresetDataId PresetSavePopup::BuildPresetId()
{
    // Starting from the stored identity keeps the values the panel has no field for, such as the
    // instrument. The copy leaves mIdentity as Open set it.
    PresetDataId identity = mIdentity;
    identity.name = mNameEditor->GetText();
    identity.soundDesigner = mAuthorEditor->GetText();
    identity.pack = mPackSelector->GetText();
    identity.type = mTypeSelector->GetText();
    identity.comment = mCommentEditor->GetText();
    identity.characteristics = mCharacteristics->GetSelectedItems();
    identity.timeStamp = NowInSeconds();
    identity.factory = mPresetManager != nullptr && mPresetManager->IsSoundDesignMode();
    if (identity.factory)
        Log().Log("preset", CLog::kNotice, "Sound Design Mode : save into Factory");
    return identity;
}

bool PresetSavePopup::PresetFileExists(const PresetDataId& identity)
{
    if (mPresetManager == nullptr)
        return false;
    if (mPresetManager->HasPresetFile(identity))
        return true;
    // The database may not know the file yet (a background update, a file not indexed): what
    // counts is the file the save would replace.
    const std::string path = mPresetManager->GetPresetSavePath(identity);
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // file in the way.
    return !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

void PresetSavePopup::Confirm()
{
    // The checks come before Close, so a failed one leaves the panel open with the entries ready
    // for correction.
    if (!IsMandatoryButtonsDefined() || !CheckEntries())
        return;
    Close("");
    const PresetDataId identity = BuildPresetId();
    if (PresetFileExists(identity))
    {
        mMessageDialog->SetTitle("Overwrite existing file ?");
        mMessageDialog->SetMessage("The preset you chose already exists.\nAre you sure you want to overwrite it "
                                   "?\nThis operation can not be reverted.",
                                   -1);
        // An answer other than 1 drops the save. The panel is already closed by then and the
        // listener is not called.
        if (mMessageDialog->ShowModal() != 1)
        {
            Log().Log("preset", CLog::kInfo, "save action canceled by the user to not overwrite another preset ",
                      identity.ToString());
            return;
        }
    }
    if (mSaveListener != nullptr)
        mSaveListener->OnSave(identity);
}

ErrorMessageDialog::ErrorMessageDialog(const std::string& text)
    : VelmoraDialog("Error", 360, 150, nullptr)
{
    SetMessage(text, 100);
    AddButton("Ok", [](VelmoraDialog*) { return true; });
}
} // namespace Velmora::JuceVelmoraLib
