/*
 * Runs a modal menu over the MIDI assignment manager's named configurations and carries out the
 * chosen command. Create and UpdateAfterChildrenLoading must both have run before clicks arrive,
 * since the second finds the menu button and listens to it. A click leads to ShowMidiMenu, which
 * acts directly for selection and file transfer but hands saving and deleting to the OK callbacks
 * of dialogs. The configurations themselves stay in the manager, and saving, deleting and
 * selecting finish with TellAllChanged.
 */
#include "uilibrary/preset/components/VelmoraToolbarMidiConfig.h"

#include "app/core/Exception.h"
#include "basictools/LocatedLog.h"
#include "platform/Modal.h"
#include "platform/Utf8.h"
#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/dialogs/OkCancelDialog.h"
#include "uilibrary/interfaces/IMidiAssignmentManager.h"
#include "uilibrary/preset/MidiAssignmentConfig.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/ButtonControlled.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
namespace
{
constexpr const char* kAssignOnName = "Toolbar_MidiConfig_AssignOn";
constexpr const char* kMenuName = "Toolbar_MidiConfig_MidiMenu";
// Key of the name field in the save dialog: ShowMidiMenu creates the field under it, and the save
// callbacks read the text back with it.
constexpr const char* kNameField = "midiconfig";

// A failed import or export, told to the user and to the log.
void ShowFailure(const juce::String& title, const juce::String& message, const juce::String& path)
{
    NRV_LOG_LOCATED("midi", CLog::kError, message.toStdString(), " ", path.toStdString());
    juce::AlertWindow window(title, message + "\n" + path, juce::MessageBoxIconType::WarningIcon);
    // Return and Escape both trigger the only button, so either key dismisses the message.
    window.addButton("Ok", 1, juce::KeyPress(juce::KeyPress::returnKey), juce::KeyPress(juce::KeyPress::escapeKey));
    nrv::platform::GetModal().RunAlert(window);
}
} // namespace

VelmoraToolbarMidiConfig* VelmoraToolbarMidiConfig::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                                           IPresetManager*, IMidiAssignmentManager* manager,
                                                           DeclarativeUI::SmartComponentAttributes& context)
{
    // Checked before anything else because the manager is dereferenced below and the constructor
    // takes it by reference, which cannot express a missing one.
    if (manager == nullptr)
        NRV_THROW("The widget " + name + " needs a MIDI assignment manager");
    std::string extension;
    // The attribute is optional; without it the extension stays empty and the file choosers show
    // all files. The text is built from pointer and size, so it does not depend on a terminating
    // zero, and aliases in it are replaced from the context's constants.
    if (const DeclarativeUI::XmlAttribute* attribute = element->first_attribute("extension"))
        extension =
            DeclarativeUI::ReplaceAliases(std::string(attribute->value(), attribute->value_size()), context.mConstants);
    const int parameterId = manager->GetAssignmentChangedParamId();
    return new VelmoraToolbarMidiConfig(name, *manager, std::move(extension), context.mBuilder, parameterId);
}

// The manager is kept as a reference, so it must outlive this component. Both button pointers stay
// null until UpdateAfterChildrenLoading.
VelmoraToolbarMidiConfig::VelmoraToolbarMidiConfig(const std::string& name, IMidiAssignmentManager& manager,
                                                   std::string extension,
                                                   DeclarativeUI::IParameterControllerGenerator* generator,
                                                   int parameterId)
    : SmartComponent(name)
    , IViewControlled(generator, parameterId, this)
    , ISmartComponentListener(name + "_Listener")
    , mExtension(std::move(extension))
    , mMidiAssignMgr(manager)
{
}

VelmoraToolbarMidiConfig::~VelmoraToolbarMidiConfig()
{
    // The pointer is still null if the children were never loaded or the menu button was not
    // found, and then there is no registration to undo.
    if (mMenuButton != nullptr)
        mMenuButton->RemoveListener(this);
}

void VelmoraToolbarMidiConfig::UpdateAfterChildrenLoading()
{
    // The assign button may be absent or of another type: the cast then gives null, which is
    // accepted. No listener is added to it here, so only the menu button's clicks are asked for.
    mAssignButton = dynamic_cast<ButtonControlled*>(GetChildComponent(kAssignOnName, false));
    mMenuButton = dynamic_cast<Button*>(GetChildComponent(kMenuName, false));
    // Without its menu button the toolbar could do nothing: the description is wrong.
    if (mMenuButton == nullptr)
        NRV_THROW("The widget " + getName().toStdString() + " should have a child called " + kMenuName);
    mMenuButton->AddListener(this);
}

void VelmoraToolbarMidiConfig::onSmartComponentClicked(DeclarativeUI::SmartComponent* component,
                                                       const juce::MouseEvent&)
{
    // The null test comes first because mMenuButton may itself be null, and two null pointers
    // would compare equal.
    if (component != nullptr && component == mMenuButton)
        ShowMidiMenu();
    else
        NRV_CHECK(false, "gui", "VelmoraToolbarMidiConfig::onSmartComponentClicked ", "No widgets contains the event");
}

void VelmoraToolbarMidiConfig::ShowMidiMenu()
{
    const int count = mMidiAssignMgr.GetMidiConfigNb();
    // The names are copied before the menu opens, and the choice is looked up in this same copy,
    // so an item keeps its meaning even if the manager's list changes meanwhile.
    const std::vector<std::string> names = mMidiAssignMgr.GetMidiConfigNames();
    const std::string current = mMidiAssignMgr.GetCurrentMidiConfigName();

    juce::PopupMenu menu;
    menu.addSectionHeader("MIDI Controller Configs");
    menu.addItem(kSave, "Save Current Config... ", true, false);
    // Deleting and exporting act on an existing configuration, so both are greyed out when there
    // are none. Saving and importing can create the first one and stay enabled.
    menu.addItem(kDelete, "Delete Current Config", count > 0, false);
    menu.addSeparator();
    menu.addItem(kImport, "Import Config", true, false);
    menu.addItem(kExport, "Export Current Config", count > 0, false);
    menu.addSeparator();
    // Configuration items are numbered from kFirstConfig, above the four commands: names[0] is
    // item 5 and names[2] is item 7.
    for (std::size_t i = 0; i < names.size(); ++i)
        menu.addItem(kFirstConfig + static_cast<int>(i), nrv::text::TextFromBytes(names[i]), true, names[i] == current);

    // Item height follows the toolbar's own height, by integer division: a toolbar 41 high gives
    // items of 20.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(mMenuButton)
                             .withMinimumWidth(0)
                             .withMaximumNumColumns(0)
                             .withStandardItemHeight(getHeight() / 2);
    const int chosen = nrv::platform::GetModal().ShowMenu(menu, options);

    // A dismissed menu gives 0, which matches no branch, so nothing happens.
    if (chosen == kSave)
    {
        // Nothing is stored in this branch itself; the work is done by OnSaveConfigOk when the
        // dialog calls it. The callback captures this component, and the unique_ptr destroys the
        // dialog at the end of the branch.
        auto dialog = std::make_unique<OkCancelDialog>(
            "Save Current Config... ", "Please choose a new name \nfor this MIDI configuration",
            [this](VelmoraDialog* d) { return OnSaveConfigOk(d); }, "", "");
        dialog->setSize(300, 130);
        dialog->SetMessage("Please choose a new name \nfor this MIDI configuration", 50);
        dialog->SetPaddingW(20);
        // The field starts with the current configuration's name, so confirming it unchanged leads
        // to the overwrite question if that name exists.
        dialog->AddTextField(
            kNameField, "", current, 25, 32, [](VelmoraDialog*) { return true; }, false);
        dialog->ShowModal();
    }
    else if (chosen == kDelete)
    {
        NRV_CHECK(mMidiAssignMgr.GetMidiConfigNb() > 0, "gui", "[LOG] ## ", "mMidiAssignMgr.GetMidiConfigNb()", " = ",
                  mMidiAssignMgr.GetMidiConfigNb());
        auto dialog = std::make_unique<OkCancelDialog>(
            "Delete Current Config", "Are you sure you want to delete this config?",
            [this](VelmoraDialog* d) { return OnDeleteConfigOk(d); }, "", "");
        dialog->setSize(300, 80);
        dialog->SetMessage("Are you sure you want to delete this config?", 25);
        dialog->SetPaddingW(20);
        dialog->ShowModal();
    }
    else if (chosen == kImport)
        Import();
    else if (chosen == kExport)
        Export();
    else if (chosen >= kFirstConfig && static_cast<std::size_t>(chosen - kFirstConfig) < names.size())
    {
        mMidiAssignMgr.SelectMidiConfig(names[static_cast<std::size_t>(chosen - kFirstConfig)]);
        TellAllChanged();
    }
}

// The extension is expected without its dot: "abc" gives "*.abc", and an empty one gives "*".
juce::String VelmoraToolbarMidiConfig::Patterns() const
{
    return mExtension.empty() ? juce::String("*") : "*." + nrv::text::TextFromBytes(mExtension);
}

void VelmoraToolbarMidiConfig::Import()
{
    nrv::platform::FileRequest request;
    request.title = "Import MIDI Configuration File ";
    request.patterns = Patterns();
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    const juce::Array<juce::File> files = nrv::platform::GetModal().ChooseFiles(request);
    // An empty result means the chooser was cancelled, which is not a failure and shows no
    // message.
    if (files.isEmpty())
        return;
    const juce::String path = files.getFirst().getFullPathName();
    if (!mMidiAssignMgr.ImportMIDIConfigs(path.toStdString()))
        ShowFailure("Import Config", "The MIDI configuration could not be imported.", path);
}

void VelmoraToolbarMidiConfig::Export()
{
    nrv::platform::FileRequest request;
    request.title = "Export MIDI Configuration";
    request.initial = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    request.patterns = Patterns();
    // The chooser is asked to confirm overwriting, as no check for an existing file is made below.
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                    juce::FileBrowserComponent::warnAboutOverwriting;
    const juce::Array<juce::File> files = nrv::platform::GetModal().ChooseFiles(request);
    if (files.isEmpty())
        return;
    // The manager replaces the file in one step, so a failed write leaves the old one intact.
    const juce::String path = files.getFirst().getFullPathName();
    // Only the current configuration's name is passed along, not the whole list. A false result is
    // shown to the user together with the path.
    if (!mMidiAssignMgr.SaveMIDIConfigs(path.toStdString(), mMidiAssignMgr.GetCurrentMidiConfigName()))
        ShowFailure("Export Current Config", "The MIDI configuration could not be exported.", path);
}

bool VelmoraToolbarMidiConfig::OnSaveConfigOk(VelmoraDialog* dialog)
{
    const std::string name = dialog->GetAttribute(kNameField);
    // A name already in use is not stored yet. The dialog gets an error text and an extra button,
    // and false is returned; the configuration is replaced only if that button runs SaveConfigAs.
    // A new name is saved at once.
    if (mMidiAssignMgr.MidiConfigExists(name))
    {
        dialog->ShowError("This config name is already in use. Overwrite ?");
        dialog->AddButton("Overwrite", [this](VelmoraDialog* d) { return SaveConfigAs(d); });
        return false;
    }
    return SaveConfigAs(dialog);
}

bool VelmoraToolbarMidiConfig::SaveConfigAs(VelmoraDialog* dialog)
{
    const std::string name = dialog->GetAttribute(kNameField);
    // Works on a copy, so renaming it leaves the current configuration under its old name. Saving
    // therefore adds or replaces an entry and does not rename one.
    MidiAssignmentConfig copy = mMidiAssignMgr.GetCurrentMidiConfig();
    // One byte is reserved for the terminator: in a 32-byte field, a 40-byte name keeps its first
    // 31 bytes and the zero goes to index 31. The name member must remain an array, since sizeof
    // on a pointer would give the pointer's size.
    const std::size_t length = std::min<std::size_t>(name.size(), sizeof(copy.name) - 1);
    std::memcpy(copy.name, name.data(), length);
    copy.name[length] = '\0';
    // Stored before it is selected, because selection goes by name and a new name must exist in
    // the manager first.
    mMidiAssignMgr.SetMidiConfig(name, copy);
    mMidiAssignMgr.SelectMidiConfig(name);
    TellAllChanged();
    return true;
}

bool VelmoraToolbarMidiConfig::OnDeleteConfigOk(VelmoraDialog*)
{
    // The name is asked for when the user confirms, so the configuration that is current at that
    // moment is the one deleted.
    mMidiAssignMgr.DeleteMidiConfig(mMidiAssignMgr.GetCurrentMidiConfigName());
    TellAllChanged();
    return true;
}

// Call it after the manager has been updated, so that whatever reacts reads the new assignments.
// This component's own OnParameterChanged is empty, so it does nothing in response itself.
void VelmoraToolbarMidiConfig::TellAllChanged()
{
    SetValueAll(-1.0f, false);
}
} // namespace Velmora::JuceVelmoraLib
