#include "app/library/PresetController.h"

#include "app/core/CommandIds.h"
#include "app/core/Commands.h"
#include "app/core/Log.h"
#include "app/core/ShownText.h"
#include "app/core/TextNumbers.h"
#include "app/core/UserFolders.h"
#include "app/library/LibraryMessage.h"
#include "app/library/MemoryGroup.h"
#include "app/library/MemoryTreeView.h"
#include "app/library/TemplateGroup.h"
#include "app/library/TemplateTreeView.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/Field.h"
#include "app/model/TemplateList.h"
#include "app/shell/ModalDialogs.h"
#include "platform/AtomicFile.h"
#include "platform/Modal.h"
#include "platform/Utf8.h"
#include "platform/QuitSignal.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nrv
{
namespace
{
constexpr int kStoreAction = 0;
constexpr int kRecallAction = 1;
constexpr int kDeleteYes = 3;

const char* const kStoreDescription =
    "Store the current template in the selected memory.\nThis will also overwrite the working memory.";
const char* const kRecallDescription =
    "Recall the selected memory to a new template.\nThis will also overwrite the working memory.";

CLog& Log()
{
    return *CSingleton<CLog>::GetInstance();
}

Editor& TheEditor()
{
    return *Editor::GetInstance();
}

TemplateList& TheList()
{
    return *TemplateList::GetInstance();
}

Device& TheDevice()
{
    return *Device::GetInstance();
}

// Memories above the limit would give store commands the recall commands' ids.
int MemoryCount()
{
    return std::clamp(static_cast<int>(TheDevice().memories), 0, MemoryTreeView::kMaxMemory);
}

juce::String MemoryName(int memory)
{
    return memory == 0 ? juce::String("Working Memory") : "Memory " + juce::String(memory);
}

bool MemoryActionAvailable(int action)
{
    const Device& device = TheDevice();
    return device.IsActionSupported(action) && device.IsConnected() && device.GetProtocol() != nullptr;
}

// Words are cut at blanks, TAB, CR and LF; a double-quoted stretch stays whole with its quotes.
juce::StringArray CutWords(const juce::String& message)
{
    juce::StringArray words;
    words.addTokens(message, " \t\r\n", "\"");
    return words;
}

juce::String Unquote(juce::String word)
{
    if (word.startsWithChar('"') || word.startsWithChar('\''))
        word = word.substring(1);
    if (word.endsWithChar('"') || word.endsWithChar('\''))
        word = word.dropLastCharacters(1);
    return word;
}

// Leading white space, a sign and digits; no digits give 0.
int Number(const juce::String& word)
{
    return ParseLeadingInt32(word.toStdString()).value_or(0);
}

juce::File UserFileFor(const juce::String& name)
{
    const TemplateFile record = TheList().MakeUserTemplateFile(name);
    return record.IsEmpty() ? TheList().GetUserFolder().getChildFile(name + TheDevice().GetTemplateExtension())
                            : record.GetFile();
}

// Another user template reads as `name` in the tree (the same but for blanks around it), or a
// file of the user folder has it.
bool NameTakenByAnother(const juce::String& name, const juce::String& own)
{
    return TheList().ContainsUserTemplate(name, own) || (name != own && UserFileFor(name).exists());
}

// Raised until neither a listed user template nor any file in the user folder has it.
juce::String FreeName(juce::String name)
{
    while (TheList().ContainsUserTemplate(name) || TheList().MakeUserTemplateFile(name).GetFile().exists())
        MakeNextTemplateName(name);
    return name;
}

void ShowError(const juce::String& text)
{
    Log().LogError("preset", text);
    ErrorWindow::Show("Error", text);
}

// For failures the template file or list has already logged with their cause: shown, not logged
// a second time.
void ShowReportedError(const juce::String& text)
{
    ErrorWindow::Show("Error", text);
}

// The reason is the one the template file has logged.
void ShowSaveFailed(const juce::File& file, const juce::String& reason)
{
    ErrorWindow::Show("Template save failed.",
                      "Couldn't write file " + nrv::text::Shown(file.getFullPathName()) +
                          (reason.isEmpty() ? "" : ":\n" + reason));
}

// The memories word, a blank, the memory, a blank and the time, as one legal file name.
juce::String RecallName(int memory)
{
    const juce::String stamp = juce::Time::getCurrentTime().formatted(PresetController::kRecallTimeFormat);
    juce::String word = TheDevice().GetMemoriesName();
    if (word.isEmpty())
        word = "Memory";
    juce::String name = word + " " + juce::String(memory) + " " + stamp;
    if (!IsSafeTemplateName(name))
        name = juce::File::createLegalFileName(name);
    if (!IsSafeTemplateName(name))
        name = "Memory " + juce::String(memory) + " " + stamp;
    return name;
}
} // namespace

PresetController::PresetController()
{
    Commands::GetInstance()->registerAllCommandsForTarget(this);
}

PresetController::~PresetController() = default;

void PresetController::SetMemoryGroup(MemoryGroup* group)
{
    mMemoryGroup = group;
}

void PresetController::SetTemplateGroup(TemplateGroup* group)
{
    mTemplateGroup = group;
    mTemplateTree = group != nullptr ? &group->GetTreeView() : nullptr;
}

TemplateFile PresetController::GetSelectedTemplateFile() const
{
    if (mTemplateTree == nullptr)
        return {};
    return TheList().GetTemplateFile(mTemplateTree->GetSelectedId());
}

void PresetController::ShowSelection()
{
    if (mTemplateTree != nullptr)
        mTemplateTree->ShowSelection();
}

void PresetController::RenameSelectedRow()
{
    if (mTemplateTree != nullptr)
        mTemplateTree->RenameSelectedRow();
}

int PresetController::AddTemplate(const TemplateFile& record)
{
    const int index = TheList().AddUserTemplate(record);
    if (mTemplateTree != nullptr)
        mTemplateTree->InsertTemplateRow(index, record.GetName());
    return index;
}

void PresetController::RefreshViews()
{
    if (mViews != nullptr)
        mViews->RefreshViews();
}

void PresetController::UpdateMemoryGroup()
{
    if (mMemoryGroup != nullptr)
        mMemoryGroup->UpdateEnabledState();
}

void PresetController::UpdateTemplateTree()
{
    // The unsaved-changes mark is painted after the name: the rows stay as they are.
    ShowSelection();
}

// ---------------------------------------------------------------------------------------------
// Unsaved changes, load and save

bool PresetController::AskToSaveChanges(bool quitting, bool synchronizing)
{
    Editor& editor = TheEditor();
    if (!editor.IsModified())
        return true;
    const bool userTemplate = !GetSelectedTemplateFile().IsFactory();
    int answer = ModificationAlertWindow::cancel;
    {
        // One question at a time: a device coming or going while it is open (its device update
        // would ask again, in front of this one) is handled once it is answered.
        const BusyState::Scope asking;
        answer = ModificationAlertWindow::Ask(userTemplate, quitting, synchronizing, TheDevice().IsSynchronised());
    }
    if (answer == ModificationAlertWindow::cancel)
        return false;
    if (answer == ModificationAlertWindow::save)
        // The caller replaces the values next: a save that failed must stop it.
        return Save();
    // Without saving: the edits stay shown and marked until the step asked for replaces them (a
    // load, a recall, a new device's values). A step that does not happen leaves them to be asked
    // about at the next way out.
    return true;
}

juce::String PresetController::DescribeCorrections(const juce::String& name, const TemplateReadNotes& notes)
{
    return "\"" + name + "\" was opened with these changes; its file stays as it is until you save it." +
           DescribeReadNotes(notes);
}

bool PresetController::Load(int index, bool doNotSend)
{
    const TemplateFile record = TheList().GetTemplateFile(index);
    // The store loads all or nothing, so a failure leaves the current template as it was.
    TemplateReadNotes notes;
    const juce::Result loaded = TheEditor().LoadTemplate(record, false, notes);
    if (loaded.failed())
    {
        ErrorWindow::Show("Error loading template",
                          "There was an error while loading the template:\n" + loaded.getErrorMessage());
        return false;
    }
    Device& device = TheDevice();
    if (!doNotSend && device.IsSynchronised() && mTransfers != nullptr)
        mTransfers->StoreMemory(0, {});
    if (IProtocol* protocol = device.GetProtocol())
        protocol->UpdateAllMessageKeys();
    // Values read otherwise than the file has them are not what the file holds until it is saved.
    TheEditor().SetModified(!notes.IsEmpty(), false);
    if (!notes.IsEmpty())
    {
        const juce::String text = DescribeCorrections(TheEditor().GetTemplateName(), notes);
        Log().LogWarning("preset", kCorrectedTitle, ": ", text);
        // Not waited for: a box run here would run the message loop in the middle of a device
        // change or a transfer, before the caller has shown the values it names.
        platform::GetModal().ShowAlertAsync(std::make_unique<ErrorWindow>(kCorrectedTitle, text), nullptr);
    }
    return true;
}

bool PresetController::Save()
{
    const TemplateFile record = GetSelectedTemplateFile();
    if (!record.ExistsAsFile() || record.IsFactory())
        return SaveAs(TheEditor().GetTemplateName());
    juce::String reason;
    if (!record.Save(TheEditor().GetTemplateValues(), &reason))
    {
        ShowSaveFailed(record.GetFile(), reason);
        return false;
    }
    TheEditor().SetModified(false, false);
    ShowSelection();
    return true;
}

bool PresetController::SaveAs(const juce::String& requested)
{
    const juce::String wanted = requested.trim();
    const juce::String name = FreeName(IsSafeTemplateName(wanted) ? wanted : juce::String(kNewTemplateName));
    Log().LogNotice("timing", "[SaveAs] Init : ", name);
    const TemplateFile record = TheList().MakeUserTemplateFile(name);
    if (record.IsEmpty())
        Log().LogError("preset", "Couldn't write file ", UserFileFor(name).getFullPathName());
    juce::String reason;
    if (record.IsEmpty() || !record.Save(TheEditor().GetTemplateValues(), &reason))
    {
        ShowSaveFailed(UserFileFor(name), reason);
        return false;
    }
    Log().LogNotice("timing", "[SaveAs] Save OK");
    TheEditor().SetModified(false, false);
    const int index = AddTemplate(record);
    Log().LogNotice("timing", "[SaveAs] Update Template List OK");
    if (mTemplateTree != nullptr)
        mTemplateTree->SetSelectedId(index);
    ShowSelection();
    Log().LogNotice("timing", "[SaveAs] Update Content OK");
    TheEditor().SetTemplateName(name);
    RenameSelectedRow();
    return true;
}

void PresetController::ExportTemplate(const TemplateFile& record)
{
    const juce::File& file = record.GetFile();
    if (!record.ExistsAsFile())
    {
        ShowError("Couldn't read file " + file.getFullPathName());
        return;
    }
    const juce::String extension = TheDevice().GetTemplateExtension();
    const juce::File folder = StartFolder();
    juce::File proposal = folder == juce::File() ? juce::File() : folder.getChildFile(file.getFileName());
    for (;;)
    {
        platform::FileRequest request;
        request.title = "Export a template";
        request.initial = proposal;
        request.patterns = "*" + extension;
        request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
        const juce::Array<juce::File> chosen = platform::GetModal().ChooseFiles(request);
        if (chosen.isEmpty())
            return;
        proposal = chosen.getFirst();
        if (proposal.getFileExtension() != extension)
            proposal = juce::File(proposal.getFullPathName() + extension);
        if (!proposal.exists() || OverwriteWindow::Ask(proposal.getFileName()) == OverwriteWindow::overwrite)
            break;
    }
    mLastFolder = proposal.getParentDirectory();

    // Replaced in one step, so a failed copy leaves what was there.
    const platform::WriteInProgress writing("a template export");
    std::string bytes;
    std::string error;
    if (!record.ReadBytes(bytes) ||
        !platform::WriteFileAtomically(proposal.getFullPathName().toStdString(), bytes.data(), bytes.size(),
                                       platform::ExistingTarget::Replace, &error))
        ShowError("Couldn't write file " + proposal.getFullPathName() +
                  (error.empty() ? juce::String() : ": " + nrv::text::TextFromBytes(error)));
}

// ---------------------------------------------------------------------------------------------
// Template commands

int PresetController::NewTemplate(bool select)
{
    if (!AskToSaveChanges(false, false))
        return -1;
    const juce::String name = FreeName(kNewTemplateName);
    const TemplateFile factory = TheList().GetFirstFactoryTemplate();
    if (factory.IsEmpty())
        return -1;
    juce::String reason;
    const TemplateFile record = factory.CopyAs(name, &reason);
    if (record.IsEmpty())
    {
        ShowReportedError("Couldn't copy file " + factory.GetFile().getFullPathName() + " to " +
                          UserFileFor(name).getFullPathName() + ":\n" + reason);
        return -1;
    }
    // The edits asked about stay shown, marked and selected until the new template's load has
    // replaced them; the new row moves the indexes after it.
    const TemplateFile edited = GetSelectedTemplateFile();
    const int index = AddTemplate(record);
    if (mTemplateTree != nullptr)
        mTemplateTree->SetSelectedId(edited.IsEmpty() ? -1 : TheList().IndexOf(edited));
    ShowSelection();
    // Loaded here: a posted Load would ask again about the edits just answered for, and could be
    // dropped by a transfer running when it arrives.
    if (select && LoadAndSelect(index, false))
    {
        ShowSelection();
        RenameSelectedRow();
        RefreshViews();
        Commands::GetInstance()->commandStatusChanged();
    }
    return index;
}

bool PresetController::LoadAndSelect(int index, bool doNotSend)
{
    if (index < 0 || !Load(index, doNotSend))
        return false;
    if (mTemplateTree != nullptr && mTemplateTree->GetSelectedId() != index)
    {
        mTemplateTree->SetPreviousSelectedId(mTemplateTree->GetSelectedId());
        mTemplateTree->SetSelectedId(index);
    }
    return true;
}

void PresetController::DeleteSelected()
{
    if (mTemplateTree == nullptr)
        return;
    const int id = mTemplateTree->GetSelectedId();
    const TemplateFile record = TheList().GetTemplateFile(id);
    if (!record.ExistsAsFile() || record.IsFactory())
        return;

    const juce::String title = nrv::text::Shown("Delete " + TheDevice().templates_name);
    juce::AlertWindow window(title,
                             nrv::text::ShownInBox(title, "Are you sure you want to delete the template \"" +
                                                              nrv::text::Shown(record.GetName()) + "\" ?"),
                             juce::MessageBoxIconType::NoIcon);
    window.addButton("Yes", kDeleteYes);
    window.addButton("No", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    if (platform::GetModal().RunAlert(window) != kDeleteYes)
        return;

    juce::String reason;
    if (!record.Delete(&reason))
    {
        ShowReportedError("Couldn't delete file " + nrv::text::Shown(record.GetFile().getFullPathName()) + ":\n" +
                          reason);
        return;
    }
    TheEditor().SetModified(false, false);
    // Only the one row goes: a tree of thousands of templates is not built again.
    TheList().RemoveUserTemplate(record);
    mTemplateTree->RemoveTemplateRow(id);
    const int count = TheList().GetCount();
    const int next = id < count ? id : count - 1;
    if (next < 0)
    {
        mTemplateTree->SetPreviousSelectedId(id);
        mTemplateTree->SetSelectedId(-1);
        mTemplateTree->ShowSelection();
    }
    else
    {
        mTemplateTree->SelectItem(next, true);
    }
}

void PresetController::LoadSelected()
{
    if (mTemplateTree == nullptr)
        return;
    TemplateList& list = TheList();
    const int previous = mTemplateTree->GetPreviousSelectedId();
    // Held by file: a save answered below can rescan the list and move the indexes.
    const TemplateFile wanted = list.GetTemplateFile(mTemplateTree->GetSelectedId());
    mTemplateTree->SetSelectedId(previous);
    if (wanted.IsEmpty() || !AskToSaveChanges(false, false))
    {
        // A name editor asked for the template not loaded would open on the one that stays.
        mTemplateTree->SetRenameOnNextPaint(false);
        ShowSelection();
        Commands::GetInstance()->commandStatusChanged();
        return;
    }
    const int index = list.IndexOf(wanted);
    // A "Save As" answer selected the template it made.
    const int current = mTemplateTree->GetSelectedId();
    mTemplateTree->SetSelectedId(index);
    if (index < 0 || !Load(index, false))
    {
        mTemplateTree->SetSelectedId(current);
        // A new template asked for its name editor: left set, it would open on the template that
        // stays, or on the next one loaded, and Return would rename that one.
        mTemplateTree->SetRenameOnNextPaint(false);
    }
    mTemplateTree->ShowSelection();
    RefreshViews();
    Commands::GetInstance()->commandStatusChanged();
}

juce::File PresetController::StartFolder()
{
    if (mLastFolder == juce::File())
        mLastFolder = DocumentsFolder();
    return mLastFolder;
}

void PresetController::ImportFromChooser()
{
    platform::FileRequest request;
    request.title = "Import " + TheDevice().templates_name;
    request.initial = StartFolder();
    request.patterns = "*" + TheDevice().GetTemplateExtension();
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles |
                    juce::FileBrowserComponent::canSelectMultipleItems;
    const juce::Array<juce::File> files = platform::GetModal().ChooseFiles(request);
    if (files.isEmpty())
        return;
    Import(files);
    mLastFolder = files.getFirst().getParentDirectory();
}

void PresetController::Import(const juce::Array<juce::File>& files)
{
    const TemplateFile remembered = GetSelectedTemplateFile();
    std::vector<TemplateFile> added;
    const juce::Result imported = TheList().Import(files, &added);
    if (mTemplateTree != nullptr)
    {
        // A row for each template that came, in the list's order, so each goes in at its index.
        std::vector<int> indexes;
        for (const TemplateFile& record : added)
            indexes.push_back(TheList().IndexOf(record));
        std::sort(indexes.begin(), indexes.end());
        for (const int index : indexes)
            mTemplateTree->InsertTemplateRow(index, TheList().GetTemplateFile(index).GetName());
        mTemplateTree->SetSelectedId(remembered.IsEmpty() ? -1 : TheList().IndexOf(remembered));
        mTemplateTree->ShowSelection();
    }
    if (imported.failed())
        ShowReportedError(imported.getErrorMessage());
}

void PresetController::StoreToMemory(int memory)
{
    if (mTransfers != nullptr)
        mTransfers->StoreMemory(memory, {});
    RefreshViews();
    ShowSelection();
}

// ---------------------------------------------------------------------------------------------
// Recall into a new template

juce::String PresetController::RecallMemoryToNewTemplate(int memory)
{
    if (mTransfers == nullptr)
        return "Device not connected.";
    // Only the name is taken now; nothing is on disk until the recall has succeeded.
    juce::String name = FreeName(RecallName(memory));
    Editor& editor = TheEditor();
    // What the page holds, edits and mark, to come back when the recall fails: the edits asked
    // about are let go only for values that arrived.
    const ValueMap shown = editor.GetTemplateValues();
    const bool shownModified = editor.IsModified();
    const juce::Result recalled = mTransfers->RecallMemory(memory, {});
    if (recalled.failed())
    {
        // The store may hold part of the memory.
        for (const auto& [key, value] : shown)
            editor.SetValue(key, value);
        editor.SetModified(shownModified, false);
        RefreshViews();
        Commands::GetInstance()->commandStatusChanged();
        return recalled.getErrorMessage();
    }

    name = FreeName(name);
    const TemplateFile record = TheList().MakeUserTemplateFile(name);
    editor.SetTemplateName(name);
    if (record.IsEmpty())
        Log().LogError("preset", "Couldn't write file ", UserFileFor(name).getFullPathName());
    juce::String reason;
    if (record.IsEmpty() || !record.Save(editor.GetTemplateValues(), &reason))
    {
        // The device was read: the values stay, modified and under no file, so Save makes the
        // template instead of writing over the one selected before.
        ShowSaveFailed(UserFileFor(name), reason);
        editor.SetModified(true, false);
        if (mTemplateTree != nullptr)
        {
            mTemplateTree->SetPreviousSelectedId(mTemplateTree->GetSelectedId());
            mTemplateTree->SetSelectedId(-1);
        }
        ShowSelection();
        RefreshViews();
        Commands::GetInstance()->commandStatusChanged();
        return {};
    }
    editor.SetModified(false, false);
    const int index = AddTemplate(record);
    if (mTemplateTree != nullptr)
    {
        mTemplateTree->SetPreviousSelectedId(mTemplateTree->GetSelectedId());
        mTemplateTree->SetSelectedId(index);
    }
    ShowSelection();
    RefreshViews();
    RenameSelectedRow();
    Commands::GetInstance()->commandStatusChanged();
    return {};
}

// ---------------------------------------------------------------------------------------------
// Device change

void PresetController::UpdateForDevice(bool skipFirstSelection)
{
    TheList().Rescan();
    if (mTemplateTree != nullptr)
    {
        // An index of the previous device's list names another template in the new one, and a
        // name editor asked for was asked for a row of that list.
        mTemplateTree->SetSelectedId(-1);
        mTemplateTree->SetPreviousSelectedId(-1);
        mTemplateTree->SetRenameOnNextPaint(false);
    }
    if (mTemplateGroup != nullptr)
        mTemplateGroup->UpdateFromDevice();
    if (TheList().GetCount() > 0 && !skipFirstSelection && mTemplateTree != nullptr)
    {
        // Loaded here, not by the Load a selection posts: the device's settings are read next,
        // and a Load that arrives during that transfer is dropped, leaving the previous device's
        // template named in the title.
        mTemplateTree->SetSelectedId(0);
        if (!Load(0, false))
            mTemplateTree->SetSelectedId(-1);
        mTemplateTree->ShowSelection();
    }
    if (mMemoryGroup != nullptr)
        mMemoryGroup->UpdateFromDevice();
    Commands::GetInstance()->registerAllCommandsForTarget(this);
}

// ---------------------------------------------------------------------------------------------
// Action messages

void PresetController::actionListenerCallback(const juce::String& message)
{
    if (BusyState::IsBusy())
    {
        // Views are disabled during a transfer; a message that still arrives would interleave with it.
        Log().LogWarning("preset", "Library action dropped during a device transfer: ", message);
        return;
    }
    const juce::StringArray words = CutWords(message);
    if (words.isEmpty())
        return;
    const juce::String& first = words[0];
    const int count = words.size();
    if (first == LibraryMessage::kRenameTemplate && count == 3)
        RenameTemplate(words);
    else if (first == LibraryMessage::kMemoryToTemplate && count == 3)
        MemoryToTemplate(words);
    else if (first == LibraryMessage::kTemplateToMemory && count == 3)
        TemplateToMemory(message, words);
    else if (first == LibraryMessage::kImport && count >= 2)
        ImportDropped(words);
}

void PresetController::RenameTemplate(const juce::StringArray& words)
{
    const juce::String typed = DecodeMessagePart(Unquote(words[2]));
    // Blanks around a name are not seen in the tree: "Gamma " would read as "Gamma".
    juce::String name = typed.trim();
    TemplateList& list = TheList();
    const int index = Number(words[1]);
    TemplateFile record = list.GetTemplateFile(index);
    // A name refused: the row shows its own again.
    const auto keepName = [&]
    {
        if (mTemplateTree != nullptr)
            mTemplateTree->ShowRowName(index);
    };
    if (!record.ExistsAsFile() || record.IsFactory())
    {
        keepName();
        return;
    }
    const juce::String oldName = record.GetName();
    if (name.isEmpty())
    {
        keepName();
        ShowError("Couldn't rename the template " + oldName + " to \"" + typed +
                  "\": a template name cannot be blank.");
        return;
    }
    const juce::String refused = "Couldn't rename the template " + oldName + " to " + name;
    if (!IsSafeTemplateName(name))
    {
        // One file name in the device's folder, nothing else: the old name comes back.
        keepName();
        ShowError(refused + ": a template name cannot begin with a dot, or hold \"..\", \"/\", \"\\\" or a "
                            "control character.");
        return;
    }
    const juce::String asked = name;
    while (name != oldName && NameTakenByAnother(name, oldName))
        MakeNextTemplateName(name);
    if (name == oldName && asked != oldName)
    {
        // The free forms of a taken name lead back to this template's own (Alpha_1 renamed to
        // Alpha): the name stays, and the user learns why.
        keepName();
        ShowError(refused + ": another template is named " + asked + ".");
        return;
    }

    const TemplateFile selected = GetSelectedTemplateFile();
    const bool renamingSelected = !selected.IsEmpty() && selected == record;
    const TemplateFile before = record;
    juce::String reason;
    if (name != oldName && !record.Rename(name, &reason))
    {
        keepName();
        ShowReportedError("Couldn't rename the template " + oldName + " to " + name + ":\n" + reason);
        return;
    }
    if (renamingSelected)
        TheEditor().SetTemplateName(record.GetName());
    // The row moves to the new name's place; the others stay as they are.
    list.RemoveUserTemplate(before);
    const int moved = list.AddUserTemplate(record);
    if (mTemplateTree != nullptr)
    {
        mTemplateTree->RemoveTemplateRow(index);
        mTemplateTree->InsertTemplateRow(moved, record.GetName());
        // Another template being edited stays the selected one.
        mTemplateTree->SetSelectedId(list.IndexOf(renamingSelected ? record : selected));
        mTemplateTree->ShowSelection();
    }
}

int PresetController::OwningTemplate(int id) const
{
    if (id < 0)
        return -1;
    if (id < TheList().GetCount() && (mTemplateTree == nullptr || id < mTemplateTree->GetTemplateCount()))
        return id;
    if (mTemplateTree == nullptr)
        return -1;
    juce::TreeViewItem* node = mTemplateTree->FindItemById(id);
    while (auto* row = dynamic_cast<ILibraryTreeViewItem*>(node))
    {
        if (row->GetId() >= 0 && row->GetId() < mTemplateTree->GetTemplateCount())
            return row->GetId();
        node = row->getParentItem();
    }
    return -1;
}

void PresetController::MemoryToTemplate(const juce::StringArray& words)
{
    if (mTransfers == nullptr)
        return;
    const int memory = Number(words[1]);
    int target = Number(words[2]);
    const bool newTemplate = target == -1;
    if (newTemplate)
    {
        // New asks about the edits itself. Its Cancel, or no template made, ends the drop: the
        // template selected is not the one the memory was dropped for.
        target = NewTemplate(false);
        if (target < 0)
            return;
    }
    // A drop on a row below a template means that template.
    const TemplateFile record = TheList().GetTemplateFile(OwningTemplate(target));
    if (record.IsEmpty() || (!newTemplate && !AskToSaveChanges(false, false)))
        return;

    // The target is loaded here, without sending and without posting a Load that could run inside
    // the recall's message loop.
    const int index = TheList().IndexOf(record);
    if (!LoadAndSelect(index, true))
        return;

    const juce::Result recalled = mTransfers->RecallMemory(memory, {});
    if (recalled.wasOk())
        TheEditor().SetModified(true, false);
    else
        // Part of the memory may have arrived: the target's own values come back.
        Load(index, true);
    Commands::GetInstance()->commandStatusChanged();
    ShowSelection();
    RefreshViews();
    // Opened once the recall is over: the transfer greys the tree, and keys typed meanwhile would
    // reach no editor.
    if (newTemplate)
        RenameSelectedRow();
}

void PresetController::TemplateToMemory(const juce::String& message, const juce::StringArray& words)
{
    juce::StringArray parts;
    parts.addTokens(words[1], "/", "");
    const auto source = parts.isEmpty() ? std::optional<std::int32_t>() : ParseLeadingInt32(parts[0].toStdString());
    if (!source.has_value())
    {
        // Nothing is stored: a guessed template would write data nobody chose into the memory.
        Log().Log("common", CLog::kError, "[STORE] Msg not well formed ", message,
                  "nrv::PresetController::actionListenerCallback", __LINE__);
        return;
    }
    const int templateIndex = *source;

    std::vector<std::string> path;
    for (int i = 1; i < parts.size(); ++i)
        path.push_back(DecodeMessagePart(parts[i]).toStdString());
    IMemoryTransfers::ItemList items;
    if (!path.empty())
        for (const Item* item : TheDevice().itemList)
        {
            const Item::Hierarchy& hierarchy = item->GetHierarchy();
            if (item->GetType() == nullptr || hierarchy.size() < path.size() ||
                !std::equal(path.begin(), path.end(), hierarchy.begin()))
                continue;
            for (const Field* field : item->GetType()->GetFields())
                items.emplace_back(item, field);
        }
    const int memory = Number(words[2]);

    const TemplateFile record = templateIndex == -1 ? TemplateFile() : TheList().GetTemplateFile(templateIndex);
    if (templateIndex != -1 && record.IsEmpty())
    {
        Log().LogError("preset", "[STORE] No template ", templateIndex, " to store");
        return;
    }
    if (!AskToSaveChanges(false, false))
        return;
    if (templateIndex != -1)
    {
        // The loaded template is the one being edited from now on.
        if (!LoadAndSelect(TheList().IndexOf(record), true))
            return;
    }
    if (mTransfers != nullptr)
        mTransfers->StoreMemory(memory, items);
    ShowSelection();
    RefreshViews();
}

void PresetController::ImportDropped(const juce::StringArray& words)
{
    juce::Array<juce::File> files;
    for (int i = 1; i < words.size(); ++i)
    {
        const juce::String path = DecodeMessagePart(Unquote(words[i]));
        if (juce::File::isAbsolutePath(path))
            files.add(juce::File(path));
        else
            Log().LogWarning("preset", "Dropped file ignored: ", path);
    }
    if (!files.isEmpty())
        Import(files);
    RefreshViews();
}

// ---------------------------------------------------------------------------------------------
// Commands

juce::ApplicationCommandTarget* PresetController::getNextCommandTarget()
{
    return mTransfers != nullptr ? mTransfers->GetCommandTarget() : nullptr;
}

void PresetController::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    using namespace CommandIds;
    commands.addArray({kSave, kSaveAs, kLoad, kNew, kDelete, kImport, kExport});
    const int count = MemoryCount();
    for (int memory = 0; memory <= count; ++memory)
    {
        commands.add(kStoreMemoryBase + memory);
        commands.add(kRecallMemoryBase + memory);
    }
}

void PresetController::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    using namespace CommandIds;
    // A command posted during a transfer finds itself inactive and is dropped.
    const bool idle = !BusyState::IsBusy();
    // Only on the selected device's own templates. The synthesizer's librarian takes the library's
    // place without a scan, and the list then still holds another device's folder, or none.
    const juce::File deviceFolder = TemplateList::DeviceFolder(TheDevice().GetName());
    const bool templatesShown = deviceFolder != juce::File() && TheList().GetUserFolder() == deviceFolder;
    const auto file = [&](const char* name, const char* description, bool active)
    {
        result.setInfo(name, description, "File", 0);
        result.setActive(active && idle && templatesShown);
    };
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const TemplateFile selected = GetSelectedTemplateFile();
    const bool haveTree = mTemplateTree != nullptr;
    switch (commandID)
    {
    case kNew:
        file("New", "Create a new template.", true);
        result.addDefaultKeypress('n', ctrl);
        return;
    case kDelete:
        file("Delete", "Delete the selected template.", haveTree && selected.ExistsAsFile() && !selected.IsFactory());
        return;
    case kSave:
        file("Save", "Save the template.", haveTree && TheEditor().IsModified() && !selected.IsFactory());
        result.addDefaultKeypress('s', ctrl);
        return;
    case kSaveAs:
        file("Save As...", "Save to another template.", true);
        result.addDefaultKeypress('s', ctrl | juce::ModifierKeys::shiftModifier);
        return;
    case kImport:
        file("Import", "Import a template to the library.", true);
        result.addDefaultKeypress('i', ctrl);
        return;
    case kExport:
        file("Export", "Export a template to a file.", true);
        result.addDefaultKeypress('e', ctrl);
        return;
    case kLoad:
        file("Load", "Load the selected template.", haveTree && mTemplateTree->GetSelectedId() >= 0);
        return;
    default:
        break;
    }
    const int count = MemoryCount();
    if (commandID >= kStoreMemoryBase && commandID <= kStoreMemoryBase + count)
    {
        result.setInfo(MemoryName(commandID - kStoreMemoryBase), kStoreDescription, "Device", 0);
        result.setActive(MemoryActionAvailable(kStoreAction) && idle);
    }
    else if (commandID >= kRecallMemoryBase && commandID <= kRecallMemoryBase + count)
    {
        result.setInfo(MemoryName(commandID - kRecallMemoryBase), kRecallDescription, "Device", 0);
        result.setActive(MemoryActionAvailable(kRecallAction) && idle);
    }
}

bool PresetController::perform(const InvocationInfo& info)
{
    using namespace CommandIds;
    const int id = info.commandID;
    const int count = MemoryCount();
    const bool store = id >= kStoreMemoryBase && id <= kStoreMemoryBase + count;
    const bool recall = id >= kRecallMemoryBase && id <= kRecallMemoryBase + count;
    const bool templateCommand =
        id == kNew || id == kDelete || id == kSave || id == kSaveAs || id == kImport || id == kExport || id == kLoad;
    if (!store && !recall && !templateCommand)
        return false;
    if (BusyState::IsBusy())
    {
        Log().LogWarning("preset", "Command ", id, " dropped during a device transfer");
        return true;
    }
    switch (id)
    {
    case kNew:
        NewTemplate(true);
        return true;
    case kDelete:
        DeleteSelected();
        return true;
    case kSave:
        Save();
        return true;
    case kSaveAs:
        SaveAs(GetSelectedTemplateFile().GetName());
        return true;
    case kImport:
        ImportFromChooser();
        return true;
    case kExport:
        ExportTemplate(GetSelectedTemplateFile());
        return true;
    case kLoad:
        LoadSelected();
        return true;
    default:
        break;
    }
    if (store)
    {
        StoreToMemory(id - kStoreMemoryBase);
        return true;
    }
    if (AskToSaveChanges(false, false))
        RecallMemoryToNewTemplate(id - kRecallMemoryBase);
    return true;
}
} // namespace nrv
