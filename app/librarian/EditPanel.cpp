#include "app/librarian/EditPanel.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/core/ShownText.h"
#include "app/librarian/ComputerPresetTree.h"
#include "app/librarian/PresetBrowserListBoxRow.h"
#include "app/synth/ModalWindowHandler.h"
#include "platform/Modal.h"
#include "platform/Utf8.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/Combobox.h"
#include "uilibrary/widgets/TextBox.h"

#include <filesystem>

namespace Velmora::TorvikRodaru
{
namespace
{
using JuceVelmoraLib::Button;
using JuceVelmoraLib::Combobox;
using JuceVelmoraLib::TextBox;
using JuceVelmoraLib::DeclarativeUI::SignalConnector;
using JuceVelmoraLib::DeclarativeUI::Signals;
using JuceVelmoraLib::DeclarativeUI::SlotFunction;
using JuceVelmoraLib::DeclarativeUI::Slots;
using JuceVelmoraLib::DeclarativeUI::SmartComponent;

CLog* EditPanelLog()
{
    return CSingleton<CLog>::GetInstance();
}

juce::String Utf8(const std::string& text)
{
    return nrv::text::TextFromBytes(text);
}

// The three menu items of both menus stand for the current preset, bank and project.
struct ArchiveKind
{
    const char* exportItem;
    const char* importItem;
    const char* extension;
    const char* archive;
};
constexpr ArchiveKind kArchiveKinds[] = {{"Current Preset", "Import Preset", ".ovpz", "a preset archive"},
                                         {"Current Bank", "Import Bank", ".ovbz", "a bank archive"},
                                         {"Current Project", "Import Project", ".ovprojz", "a project archive"}};

// The chosen item (1 to 3) of a menu shown at `button`; 0 when it was dismissed.
int ChooseKind(Button* button, bool forExport)
{
    juce::PopupMenu menu;
    int id = 1;
    for (const ArchiveKind& kind : kArchiveKinds)
        menu.addItem(id++, forExport ? kind.exportItem : kind.importItem);
    const int chosen = nrv::platform::GetModal().ShowMenu(menu, juce::PopupMenu::Options().withTargetComponent(button));
    return chosen >= 1 && chosen <= 3 ? chosen : 0;
}

juce::File ChooseFile(const juce::String& title, const char* extension, int flags)
{
    nrv::platform::FileRequest request;
    request.title = title;
    request.patterns = juce::String("*") + extension;
    request.flags = flags;
    const juce::Array<juce::File> chosen = nrv::platform::GetModal().ChooseFiles(request);
    return chosen.isEmpty() ? juce::File() : chosen.getFirst();
}
} // namespace

EditPanel::EditPanel(const std::string& name, IPresetTree* computerTree, IPresetTree* deviceTree)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mCurrentTree(computerTree)
    , mComputerTree(computerTree)
    , mDeviceTree(deviceTree)
{
    for (IPresetTree* tree : {mComputerTree, mDeviceTree})
        if (tree != nullptr)
            tree->AddListener(this);
    RegisterSlot<>("update-model", 0, SlotFunction<>([this] { ApplyEdits(); }));
    RegisterSlot<int, float>("type-chosen", 3, SlotFunction<int, float>([this](int, float) { OnTypeChosen(); }));
}

EditPanel::~EditPanel()
{
    for (IPresetTree* tree : {mComputerTree, mDeviceTree})
        if (tree != nullptr)
            tree->RemoveListener(this);
    // The children go after this body, with the component part.
    for (SmartComponent* child : mListened)
        child->RemoveListener(this);
    if (mNameBox != nullptr)
        mNameBox->RemoveEditorListener(this);
}

EditPanel* EditPanel::Create(JuceVelmoraLib::DeclarativeUI::XmlNode*, const std::string& name,
                             JuceVelmoraLib::DeclarativeUI::SmartComponentAttributes*, IPresetTree* computerTree,
                             IPresetTree* deviceTree)
{
    return new EditPanel(name, computerTree, deviceTree);
}

void EditPanel::Listen(SmartComponent* child)
{
    child->AddListener(this);
    mListened.push_back(child);
}

template <typename T> T* EditPanel::FindChild(const std::string& suffix, bool listen)
{
    const std::string name = getName().toStdString() + suffix;
    T* child = dynamic_cast<T*>(GetChildComponent(name, true));
    // Every child is read and written whenever a preset is shown or applied.
    if (child == nullptr)
        NRV_THROW("EditPanel - missing child " + name);
    if (listen)
        Listen(child);
    return child;
}

void EditPanel::UpdateAfterChildrenLoading()
{
    mNameBox = FindChild<TextBox>("_PresetName", true);
    mNameBox->AddEditorListener(this);
    mNameColour = mNameBox->GetTextColour();
    SignalConnector connector(static_cast<Signals*>(mNameBox), static_cast<Slots*>(this));
    if (!connector.Connect("ReturnKeyPressed", "update-model"))
        NRV_THROW(std::string("Cannot connect signal ") + "ReturnKeyPressed" + " from DataMessageTextBox to slot " +
                  "update-model" + " from EditPanel");

    mCaption = FindChild<SmartComponent>("_Title", false);
    mBankName = FindChild<SmartComponent>("_BankName", false);
    mProjectName = FindChild<SmartComponent>("_ProjectName", false);
    mFavourite = FindChild<Button>("_Favorite", true);
    mType = FindChild<Combobox>("_Type", true);
    // The type is chosen in the box's pop-up, which takes the mouse-up: its value change applies it.
    SignalConnector typeConnector(static_cast<Signals*>(mType), static_cast<Slots*>(this));
    if (!typeConnector.Connect("ParameterValueChangedWithParamId", "type-chosen"))
        NRV_THROW(std::string("Cannot connect signal ") + "ParameterValueChangedWithParamId" +
                  " from the type box to slot " + "type-chosen" + " from EditPanel");
    for (int k = 1; k <= kCharacteristicButtons; ++k)
    {
        Button* button = FindChild<Button>("_Characteristics_" + std::to_string(k), true);
        button->SetText(kPresetCharacteristicNames[static_cast<std::size_t>(k - 1)]);
        button->repaint();
        mCharacteristics[static_cast<std::size_t>(k - 1)] = button;
    }
    mEdit = FindChild<Button>("_Edit", true);
    mLoad = FindChild<Button>("_Load", true);
    mExport = FindChild<Button>("_Export", true);
    mImport = FindChild<Button>("_Import", true);
}

void EditPanel::InitAfterAllGUILoaded(SmartComponent*)
{
    OnUIBuilt();
}

Button* EditPanel::GetCharacteristicButton(int k) const
{
    return k >= 1 && k <= kCharacteristicButtons ? mCharacteristics[static_cast<std::size_t>(k - 1)] : nullptr;
}

bool EditPanel::IsReadOnly() const
{
    // The synthesizer's presets change only by copies onto it: an edit here would reach neither
    // the synthesizer nor a file.
    // A file that does not read is shown, never edited: the record holds none of it.
    return mCurrentTree == nullptr || !mCurrentTree->IsEditable() || !mRecord.unreadable.empty();
}

std::string EditPanel::TakeTypedName(bool wait)
{
    const std::string typed = mNameBox->GetText();
    // A name the preset has already stays as it is, blanks and all.
    if (typed == mShownName)
        return typed;
    const juce::String name = Utf8(typed).trim();
    // The rows show a preset by its name: one of blanks only would leave the row without one. An
    // export names its entry after the preset: a name it could not write is refused here already.
    const std::string fault = ComputerPresetTree::PresetNameFault(name.toStdString());
    if (fault.empty())
        return name.toStdString();
    const std::string refused = name.isEmpty() ? std::string() : "\"" + name.toStdString() + "\" " + fault + ".";
    // The names are cut as every outside text is: a pasted name of any length leaves the reason
    // and the name kept whole.
    const juce::String kept = nrv::text::Shown(Utf8(mShownName));
    const juce::String text = refused.empty() ? "A preset needs a name: \"" + kept + "\" keeps its own."
                                              : "\"" + nrv::text::Shown(name) + "\" " + Utf8(fault) + ".\n\"" + kept +
                                                    "\" keeps its own name.";
    EditPanelLog()->LogWarning("preset", "Preset name refused (", refused.empty() ? "blank" : refused, "): ",
                               mShownName);
    mNameBox->SetTextValue(mShownName);
    if (wait)
        ModalWindowHandler::ShowWarning("Preset name", text);
    else
        juce::MessageManager::callAsync([text] { ModalWindowHandler::ShowWarning("Preset name", text); });
    return {};
}

void EditPanel::CommitPendingName(bool wait)
{
    if (mCommitting || mShownTree == nullptr || mNameBox == nullptr || !mShownTree->IsEditable())
        return;
    if (mNameBox->GetText() == mShownName)
        return;
    // Only onto the preset it was typed for, wherever the selection has gone since.
    const Preset& there = mShownTree->GetPreset(mShownAt.project, mShownAt.bank, mShownAt.slot);
    if (there.path.empty() || there.path != mRecord.path)
        return;
    const std::string typed = TakeTypedName(wait);
    if (typed.empty() || typed == mShownName)
    {
        // Blanks typed around the preset's own name: the box shows it as it is.
        mNameBox->SetTextValue(mShownName);
        return;
    }
    mNameBox->SetTextValue(typed);
    Preset record = there;
    record.name = typed;
    mRecord.name = typed;
    mShownName = typed;
    Store(*mShownTree, mShownAt, record, wait);
}

void EditPanel::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    if (mNameBox != nullptr)
        mNameBox->SetTextValue(mShownName);
}

void EditPanel::Store(IPresetTree& tree, const IPresetTree::Position& at, const Preset& record, bool wait)
{
    // The tree tells the panel of the change, whether the disk took it or not.
    mCommitting = true;
    const bool stored = tree.SetPresetAt(at, record);
    mCommitting = false;
    if (stored)
        return;
    const juce::String text = Utf8(tree.GetFailure().empty() ? "The preset could not be saved." : tree.GetFailure());
    if (wait)
        ModalWindowHandler::ShowWarning("Preset not saved", text);
    else
        juce::MessageManager::callAsync([text] { ModalWindowHandler::ShowWarning("Preset not saved", text); });
}

void EditPanel::ShowCurrentPreset(IPresetTree* tree)
{
    // A build that stopped half-way leaves the panel without its last children.
    if (mImport == nullptr)
    {
        if (tree != nullptr)
            mCurrentTree = tree;
        return;
    }
    CommitPendingName(false);
    if (tree != nullptr)
        mCurrentTree = tree;

    const bool device = mCurrentTree != nullptr && !mCurrentTree->IsEditable();
    if (device)
    {
        mExport->Close("");
        mImport->Close("");
        mCaption->SetText("DEVICE");
    }
    else
    {
        mExport->Open("");
        mImport->Open("");
        mCaption->SetText("COMPUTER");
    }
    mCaption->repaint();

    mShowing = true;
    mRecord = mCurrentTree != nullptr ? mCurrentTree->GetCurrentPreset() : IPresetTree::EmptyPreset();
    const bool unreadable = !mRecord.unreadable.empty();
    const bool hasProject = mCurrentTree != nullptr && mCurrentTree->GetProjectCount() > 0;
    for (Button* button : {mLoad, mExport, mImport})
        button->setEnabled(hasProject);
    const bool readOnly = IsReadOnly();
    mEdit->setEnabled(hasProject && !readOnly);
    for (SmartComponent* edit : {static_cast<SmartComponent*>(mFavourite), static_cast<SmartComponent*>(mType)})
        edit->setEnabled(!readOnly);
    for (Button* button : mCharacteristics)
        button->setEnabled(!readOnly);
    mNameBox->setEnabled(!readOnly);

    mShownTree = mCurrentTree;
    mShownAt = mCurrentTree != nullptr ? mCurrentTree->GetCurrentSelection() : IPresetTree::Position{};
    // One whose file does not read shows marked as its row does, and no type: it has none known.
    const juce::Colour nameColour = unreadable ? PresetBrowserListBoxRow::UnreadableText() : mNameColour;
    if (mNameBox->GetTextColour() != nameColour)
        mNameBox->SetTextColour(nameColour);
    mNameBox->SetTextValue(unreadable ? kUnreadableMark + mRecord.name : mRecord.name);
    mShownName = mNameBox->GetText();
    mBankName->SetText(mCurrentTree != nullptr ? mCurrentTree->GetCurrentBankName() : std::string());
    // The synthesizer has no projects: its mirror's folder ("Reserved") is no name to show.
    mProjectName->SetText(mCurrentTree != nullptr && !device ? mCurrentTree->GetCurrentProjectName() : std::string());
    for (SmartComponent* shown : {static_cast<SmartComponent*>(mNameBox), mBankName, mProjectName})
        shown->repaint();

    mFavourite->SetToggleState(mRecord.favourite);
    mType->SetNormalisedIndex(mRecord.type);
    if (unreadable)
    {
        mType->SetText({});
        mType->repaint();
    }
    for (std::size_t bit = 0; bit < mCharacteristics.size(); ++bit)
        mCharacteristics[bit]->SetToggleState(mRecord.characteristics.test(bit));
    mShowing = false;
}

void EditPanel::OnTypeChosen()
{
    if (mShowing || mImport == nullptr)
        return;
    if (IsReadOnly())
        ShowCurrentPreset(nullptr); // the box goes back to the preset's type
    else
        ApplyEdits();
}

void EditPanel::ApplyEdits()
{
    if (mCurrentTree == nullptr || mImport == nullptr || IsReadOnly())
        return;
    // A refused name leaves the preset's own; the other edits still apply.
    const std::string typed = TakeTypedName(true);
    if (!typed.empty())
        mRecord.name = typed;
    mNameBox->SetTextValue(mRecord.name);
    mShownName = mRecord.name;
    mRecord.favourite = mFavourite->GetToggleState();
    // A box showing no entry leaves the type as it was: -1 would reach the file and the synthesizer.
    const int type = mType->GetParamIndex();
    if (type >= 0)
        mRecord.type = type;
    for (std::size_t bit = 0; bit < mCharacteristics.size(); ++bit)
        mRecord.characteristics.set(bit, mCharacteristics[bit]->GetToggleState());
    // The record is the one shown; the selection it was shown for is where it belongs.
    Store(*mCurrentTree, mShownTree == mCurrentTree ? mShownAt : mCurrentTree->GetCurrentSelection(), mRecord, true);
}

void EditPanel::OnMouseUp(SmartComponent* source)
{
    if (source == nullptr || mImport == nullptr)
        return;
    // The type box applies its choice when its value changes. A click into the name box starts an
    // edit, which Return, Escape or the focus leaving ends: it writes nothing, or a failure's box
    // would open under the pointer and take the keys typed for the name.
    if (source == mLoad || source == mType || source == mNameBox)
        return;
    // A typed name belongs to the preset it was typed for, not to what an import brings.
    if (source == mExport || source == mImport)
        CommitPendingName(true);
    if (source == mExport)
    {
        // A cancel is the user's choice, not a failure; a failure says which file and why.
        if (RunExport() == Outcome::Failed)
        {
            const std::string why = mCurrentTree != nullptr ? mCurrentTree->GetFailure() : std::string();
            ModalWindowHandler::ShowWarning("Export", why.empty() ? "Export failed" : "Export failed\n" + Utf8(why));
        }
        return;
    }
    if (source == mImport)
    {
        std::string why;
        const Outcome outcome = RunImport(why);
        if (outcome == Outcome::Cancelled)
            return;
        // An imported preset replaces the shown one: the panel must not write the old one back.
        if (outcome == Outcome::Done)
            ShowCurrentPreset(nullptr);
        ModalWindowHandler::ShowWarning("Import", outcome == Outcome::Done ? "Import successful"
                                                  : why.empty()            ? "Import failed"
                                                                           : "Import failed\n" + Utf8(why));
        return;
    }
    ApplyEdits();
}

bool EditPanel::Export()
{
    return RunExport() == Outcome::Done;
}

bool EditPanel::Import()
{
    std::string why;
    return RunImport(why) == Outcome::Done;
}

EditPanel::Outcome EditPanel::RunExport()
{
    if (mCurrentTree == nullptr || mExport == nullptr)
        return Outcome::Failed;
    const int chosen = ChooseKind(mExport, true);
    if (chosen == 0)
        return Outcome::Cancelled;
    const ArchiveKind& kind = kArchiveKinds[chosen - 1];
    const std::string named = chosen == 1   ? "Preset " + mCurrentTree->GetCurrentPreset().name
                              : chosen == 2 ? "Bank " + mCurrentTree->GetCurrentBankName()
                                            : "Project " + mCurrentTree->GetCurrentProjectName();
    const juce::File typed =
        ChooseFile("Export " + Utf8(named), kind.extension,
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                       juce::FileBrowserComponent::warnAboutOverwriting);
    if (typed == juce::File())
        return Outcome::Cancelled;
    juce::File file = typed;
    // The tree takes only its own extensions; the chooser asked about the typed name alone.
    if (!file.getFullPathName().endsWith(kind.extension))
    {
        file = juce::File(typed.getFullPathName() + kind.extension);
        if (file.exists() && !ModalWindowHandler::AskOkCancel("Export " + Utf8(named),
                                                              "The file " + nrv::text::Shown(file.getFileName()) +
                                                                  " already exists.\nDo you want to replace it?"))
            return Outcome::Cancelled;
    }
    const std::filesystem::path path(file.getFullPathName().toStdString());
    // The tree replaces the file only with a complete archive, so a failed export keeps it.
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        EditPanelLog()->LogError("preset",
                                 "This file is already existing, delete it before exporting: ", path.string());
    return mCurrentTree->Export(path) ? Outcome::Done : Outcome::Failed;
}

EditPanel::Outcome EditPanel::RunImport(std::string& why)
{
    if (mCurrentTree == nullptr || mImport == nullptr)
        return Outcome::Failed;
    const int chosen = ChooseKind(mImport, false);
    if (chosen == 0)
        return Outcome::Cancelled;
    const ArchiveKind& kind = kArchiveKinds[chosen - 1];
    const juce::String title = chosen == 1   ? "Replace Current Preset " + Utf8(mCurrentTree->GetCurrentPreset().name)
                               : chosen == 2 ? "Replace Current Bank " + Utf8(mCurrentTree->GetCurrentBankName())
                                             : juce::String("Import New Project");
    const juce::File file = ChooseFile(
        title, kind.extension, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    if (file == juce::File())
        return Outcome::Cancelled;
    // The tree takes the archive's kind from its name: a name typed into the chooser must not
    // replace a bank, or add a project, where the user chose to replace a preset.
    if (!file.getFileName().endsWith(kind.extension))
    {
        why = "\"" + file.getFileName().toStdString() + "\" is not " + kind.archive + " (" + kind.extension +
              "): nothing was changed.";
        EditPanelLog()->LogWarning("preset", "Import refused: ", file.getFullPathName().toStdString(), " (not ",
                                   kind.archive, ")");
        return Outcome::Failed;
    }
    if (mCurrentTree->Import(std::filesystem::path(file.getFullPathName().toStdString())))
        return Outcome::Done;
    why = mCurrentTree->GetFailure();
    return Outcome::Failed;
}
} // namespace Velmora::TorvikRodaru
