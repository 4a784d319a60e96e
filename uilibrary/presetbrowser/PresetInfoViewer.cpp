/*
 * Shows the merged database record of the selected presets and writes edits of it back. A
 * selection change makes ShowSelection fill mInfo from the selected keys, ShowInfo copy it into
 * the child components and UpdateEditState set what can be used. The mEditing and mNewMultiShown
 * flags decide what the edit and delete buttons do. Saving reads the child components, plans a
 * target for the shown presets, then writes files and database rows. UpdateAfterChildrenLoading
 * must run before the child pointers are used, and InitAfterAllGUILoaded before the browser and
 * the confirm dialog are.
 */
#include "uilibrary/presetbrowser/PresetInfoViewer.h"

#include "app/core/Log.h"
#include "app/core/Singleton.h"
#include "uilibrary/dialogs/OkCancelDialog.h"
#include "uilibrary/preset/PresetData.h"
#include "uilibrary/preset/PresetFiles.h"
#include "uilibrary/presetbrowser/BrowserCombobox.h"
#include "uilibrary/presetbrowser/EditableButton.h"
#include "uilibrary/presetbrowser/PlaylistComponent.h"
#include "uilibrary/presetbrowser/PresetBrowser.h"
#include "uilibrary/presetbrowser/PresetBrowserElements.h"
#include "uilibrary/presetbrowser/SmartFilledComponent.h"
#include "uilibrary/presetdb/PresetBrowserController.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/TextBox.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
namespace
{
namespace fs = std::filesystem;

CLog& PresetInfoViewerLog()
{
    return *CSingleton<CLog>::GetInstance();
}

// A std::string copy of the marker, so that it compares with the record's fields by content and
// can share a conditional expression with them.
const std::string kMultiple = PresetInfo::kMultipleSelection;

// Whole seconds, the same unit as the std::time_t that SaveEdits reads from a written file, so
// either value can go into the row.
std::uint64_t InfoViewerNowInSeconds()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// The dynamic_cast makes a child of another type look the same as a missing one: both give null.
template <typename Component>
Component* InfoViewerFindChild(DeclarativeUI::SmartComponent& parent, const std::string& name)
{
    return dynamic_cast<Component*>(parent.GetChildComponent(name, true));
}

// For children the viewer cannot work without: the returned reference needs no null check, as a
// missing child ends in an exception that names it.
template <typename Component> Component& RequireChild(DeclarativeUI::SmartComponent& parent, const std::string& name)
{
    auto* child = InfoViewerFindChild<Component>(parent, name);
    if (child == nullptr)
        throw std::runtime_error("Mandatory component " + name + " not found");
    return *child;
}

// "?, ?, …" with the keys as values.
std::string Placeholders(const std::vector<std::string>& keys, SqlValues& values)
{
    // Keys "4" and "9" give "?, ?" and append both keys to values in that order. The number of
    // marks has to equal the number of values added, as the two are matched by position.
    std::string text;
    for (const std::string& key : keys)
    {
        text += text.empty() ? "?" : ", ?";
        values.emplace_back(key);
    }
    return text;
}

// Rows of the merge query, in its column order.
int MergeRow(void* user, int columns, char** values, char**)
{
    auto& info = *static_cast<PresetInfo*>(user);
    // The lambda below reads columns 0 to 10, so a shorter row is passed over before an index
    // could run past the array.
    if (columns < 11)
        return 0;
    // A NULL column arrives as a null pointer, which std::string must not be built from, so it
    // becomes empty text.
    auto text = [values](int column) { return std::string(values[column] != nullptr ? values[column] : ""); };
    // The keys are collected while the other columns are merged, so keyIds keeps one entry per row
    // found, even where the presets differ.
    info.keyIds.push_back(text(0));
    PresetInfo::Merge(info.comment, text(1));
    PresetInfo::Merge(info.name, text(2));
    PresetInfo::Merge(info.packKey, text(3));
    PresetInfo::Merge(info.instrumentName, text(4));
    PresetInfo::Merge(info.soundDesigner, text(5));
    PresetInfo::Merge(info.typeKey, text(6));
    PresetInfo::Merge(info.typeName, text(7));
    PresetInfo::Merge(info.packName, text(8));
    PresetInfo::Merge(info.favourite, text(9));
    PresetInfo::Merge(info.filePath, text(10));
    return 0;
}

// Both sides are normalised first, so two spellings that normalise to the same text count as one
// file. SaveEdits relies on this to avoid taking a preset's own file for a foreign one.
bool SamePath(const std::string& first, const std::string& second)
{
    return PresetBrowserController::NormalisePresetPath(first) == PresetBrowserController::NormalisePresetPath(second);
}

bool ExistsOnDisk(const std::string& path)
{
    // symlink_status looks at the link itself, so a link whose target is gone still counts as an
    // existing entry. The error_code overload keeps a file system error from being thrown into the
    // save.
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}
} // namespace

// ---- the record

PresetInfo::PresetInfo(PresetBrowserController* owner)
    : controller(owner)
{
}

void PresetInfo::Clear()
{
    // Assigning a fresh record resets members added later as well, without a list to keep up to
    // date. The controller is passed on because the record needs it for its queries.
    PresetInfo empty(controller);
    *this = empty;
}

// Merging "Pad", "Pad", "Lead" gives "Pad", "Pad", "Multiple Selection". The marker then stays,
// because a later value that differs from it sets it again.
void PresetInfo::Merge(std::string& field, const std::string& value)
{
    if (field.empty())
        field = value;
    else if (field != value)
        field = kMultiple;
}

// The rows are merged into what the record already holds, so the caller clears it first; otherwise
// the former selection would mix with the new one. ShowSelection calls this with at least one key.
void PresetInfo::Fill(const std::vector<std::int32_t>& keys)
{
    std::vector<std::string> texts;
    for (const std::int32_t key : keys)
        texts.push_back(std::to_string(key));
    SqlValues values;
    const std::string list = Placeholders(texts, values);
    Database& database = controller->GetDatabase().GetDatabase();
    // The inner joins drop a preset whose type, instrument, sound designer or pack has no row, so
    // keyIds can end up shorter than keys. The column order must match the indexes in MergeRow.
    database.Execute("SELECT pi.key_id AS pID, pi.comment, pi.name AS pName,  pack AS pack_id, i.name AS iName, "
                     "sd.name AS sdName, pi.type AS type_id, t.name AS tName, p.name AS pkName, pi.favorite AS "
                     "pFav, pi.file_path AS pPath FROM Preset_Id pi INNER JOIN Types t ON t.key_id = pi.type INNER "
                     "JOIN Instruments i ON i.key_id = pi.instrument_key INNER JOIN Sound_Designers sd ON sd.key_id = "
                     "pi.sound_designer INNER JOIN Packs p ON p.key_id = pi.pack WHERE pi.key_id IN (" +
                         list + ")",
                     values, MergeRow, this);
    // The same placeholder list and values serve a second query, which reads the factory flag of
    // the packs these presets lie in.
    std::vector<std::string> factories;
    database.QueryAllTexts("SELECT factory FROM Packs WHERE key_id IN ( SELECT DISTINCT pack FROM Preset_Id WHERE "
                           "key_id IN (" +
                               list + "))",
                           factories, values);
    // One factory pack is enough: flags "0" and "1" give true, which makes IsEditable refuse the
    // whole selection unless factory editing is on.
    factory = std::find(factories.begin(), factories.end(), "1") != factories.end();
}

std::vector<std::string> PresetInfo::ReadCharacteristics() const
{
    std::vector<std::string> names;
    // Without keys the query would have an empty IN list. The record of a new multi is such a
    // case, as it has no database row.
    if (keyIds.empty())
        return names;
    SqlValues values;
    const std::string list = Placeholders(keyIds, values);
    controller->GetDatabase().GetDatabase().QueryAllTexts(
        "SELECT DISTINCT c.name FROM Characteristics c INNER JOIN Preset_Characteristics pc ON "
        "pc.characteristic_key = c.key_id WHERE pc.preset_key IN (" +
            list + ") ORDER BY c.name ASC",
        names, values);
    return names;
}

std::vector<std::string> PresetInfo::ReadPlaylistItems() const
{
    std::vector<std::string> items;
    // The lookup goes by filePath, which holds a real path only while the shown presets agree on
    // it. A playlist number of 0 is shown as "1 - name".
    for (const PlaylistReference& playlist : controller->GetPlaylistsOfPreset(filePath))
        items.push_back(std::to_string(playlist.number + 1) + " - " + playlist.name);
    return items;
}

// ---- the viewer

PresetInfoViewer* PresetInfoViewer::Create(DeclarativeUI::XmlNode*, const std::string& name,
                                           IPresetManager* presetManager, DeclarativeUI::SmartComponentAttributes&)
{
    return new PresetInfoViewer(name, presetManager);
}

// The member initialisers run before the body, so mInfo has to test the manager for null itself.
// The check in the body then throws before the viewer registers itself, which matters because the
// destructor does not run for an object whose constructor threw.
PresetInfoViewer::PresetInfoViewer(const std::string& name, IPresetManager* presetManager)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mListenerName(name + "_Listener")
    , mPresetManager(presetManager)
    , mInfo(presetManager != nullptr ? &GetBrowserController(*presetManager) : nullptr)
{
    if (mPresetManager == nullptr)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    mPresetManager->AddListener(this);

    using DeclarativeUI::SlotFunction;
    RegisterSignal("SaveAs", 0, &mSaveAs);
    RegisterSlot<const std::string&, int>("component-event", 6,
                                          SlotFunction<const std::string&, int>(
                                              [this](const std::string&, int)
                                              {
                                                  // The flag must fall before UpdateEditState, which
                                                  // reads it for the button captions and visibility.
                                                  // ShowSelection comes last and replaces the new
                                                  // multi's record with that of the selected presets.
                                                  mNewMultiShown = false;
                                                  UpdateEditState();
                                                  ShowSelection();
                                              }));
    RegisterSlot<>("UpdatePresetInfo", 0,
                   SlotFunction<>(
                       [this]
                       {
                           // A new multi has no row to select, so a refresh would overwrite its
                           // record with the browser's selection.
                           if (!mNewMultiShown)
                               ShowSelection();
                       }));
    RegisterSlot<int>("switch-edit-mode", 1, SlotFunction<int>([this](int value) { SwitchEditMode(value); }));
    RegisterSlot<int>("delete-preset", 1, SlotFunction<int>([this](int value) { DeleteOrCancel(value); }));
}

PresetInfoViewer::~PresetInfoViewer()
{
    mPresetManager->RemoveListener(this);
    // These are the children UpdateAfterChildrenLoading registered the viewer with. Some are still
    // null if that method was not reached or threw halfway.
    for (DeclarativeUI::SmartComponent* child : std::initializer_list<DeclarativeUI::SmartComponent*>{
             mFavoriteButton, mCharacteristics, mNameEditor, mInstrumentEditor, mSoundDesignerEditor, mCommentsEditor,
             mTypeSelector, mPackSelector})
        if (child != nullptr)
            child->RemoveListener(this);
}

void PresetInfoViewer::UpdateAfterChildrenLoading()
{
    mCharacteristics = InfoViewerFindChild<SmartFilledComponent>(*this, "preset_viewer_characteristics");
    if (mCharacteristics == nullptr)
        throw std::runtime_error("Mandatory component preset_viewer_characteristics for the characteristics not found");

    // One row per text box: the child's name, its length limit, whether it takes input, and the
    // address of the member that receives the pointer. Adding a box here sets it up but does not
    // register it for removal; the destructor has its own list.
    struct Editor
    {
        const char* name;
        int length;
        bool editable;
        TextBox** member;
    };
    const Editor editors[] = {
        {"Preset Comments Editor", 250, true, &mCommentsEditor},
        {"Preset Name Editor", 21, true, &mNameEditor},
        {"Preset Sound Designer Editor", 21, true, &mSoundDesignerEditor},
        {"Preset Instrument Editor", 21, false, &mInstrumentEditor},
    };
    for (const Editor& editor : editors)
    {
        TextBox& box = RequireChild<TextBox>(*this, editor.name);
        box.SetInputRestrictions(editor.length, kAllowedCharacters);
        box.SetEditable(editor.editable);
        box.AddListener(this);
        *editor.member = &box;
    }
    for (auto [name, member] : {std::pair<const char*, BrowserCombobox**>{"Preset Type Selector", &mTypeSelector},
                                std::pair<const char*, BrowserCombobox**>{"Preset Pack Selector", &mPackSelector}})
    {
        BrowserCombobox& selector = RequireChild<BrowserCombobox>(*this, name);
        selector.AddListener(this);
        // The selectors start disabled, in line with mEditing being false; UpdateEditState enables
        // them when editing starts.
        selector.setEnabled(false);
        if (TextBox* text = selector.GetTextBox())
            text->SetInputRestrictions(16, kAllowedCharacters);
        *member = &selector;
    }

    mFavoriteButton = InfoViewerFindChild<Button>(*this, "Preset Favorite Selector");
    if (mFavoriteButton == nullptr)
        throw std::runtime_error("Mandatory component Preset Favorite Selector for the favorite button not found");
    mFavoriteButton->setEnabled(true);
    mFavoriteButton->AddListener(this);
    mEditButton = &RequireChild<Button>(*this, "edit save preset view button");
    mDeleteButton = &RequireChild<Button>(*this, "delete cancel preset button");

    mCharacteristics->ResizeToContent();
    mCharacteristics->setEnabled(false);
    mCharacteristics->AddListener(this);

    // Replaces the limit of 21 that the table above gave the instrument box; the box itself stays
    // non-editable.
    mInstrumentEditor->SetInputRestrictions(0, kAllowedCharacters);

    mPlaylistsViewer = InfoViewerFindChild<SmartFilledComponent>(*this, "Playlists Viewer");
    // Unlike the other children, this one may be missing: the gap is logged and ShowInfo tests the
    // pointer before use.
    if (mPlaylistsViewer != nullptr)
    {
        mPlaylistsViewer->ResizeToContent();
        mPlaylistsViewer->setEnabled(false);
    }
    else
        PresetInfoViewerLog().Log("notice", CLog::kError, "Mandatory component Playlists Viewer not found");
}

// The browser and the dialog are looked up from the root and not from this component, so this has
// to wait until the whole tree is loaded. A null root ends in the same exception as a missing
// component.
void PresetInfoViewer::InitAfterAllGUILoaded(DeclarativeUI::SmartComponent* root)
{
    auto find = [root](const std::string& name) -> DeclarativeUI::SmartComponent*
    {
        if (root == nullptr)
            return nullptr;
        return root->GetChildComponent(name, true);
    };
    mPresetBrowser = dynamic_cast<PresetBrowser*>(find("Smart_preset_browser"));
    if (mPresetBrowser == nullptr)
        throw std::runtime_error("Mandatory component preset browser not found");
    mConfirmDialog = dynamic_cast<OkCancelDialog*>(find("confirm delete preset dialog"));
    if (mConfirmDialog == nullptr)
        throw std::runtime_error("Mandatory component confirm delete preset dialog not found");
}

void PresetInfoViewer::InitAsynchronouslyAtTheEnd()
{
    // The order matters: CurrentPresetChanged may put a new multi in place of the selection, and
    // ShowSelection, which does not test mNewMultiShown, would overwrite it if it ran second.
    ShowSelection();
    CurrentPresetChanged();
}

bool PresetInfoViewer::IsEditable() const
{
    return mInfo.controller->IsFactoryEditing() || !mInfo.factory;
}

void PresetInfoViewer::ShowSelection()
{
    // Until both loading steps have run there is nothing to read from or show in, so an early
    // signal is ignored.
    if (mPresetBrowser == nullptr || mEditButton == nullptr || mDeleteButton == nullptr)
        return;
    // A change of selection ends editing without saving; what was typed is replaced when ShowInfo
    // runs below.
    if (mEditing)
    {
        mEditButton->SetToggleState(false);
        mEditing = false;
        UpdateEditState();
    }
    const std::vector<std::int32_t> keys = mPresetBrowser->GetSelectedKeys();
    // With no key selected or an empty result list the former record is kept and shown again.
    if (!keys.empty() && !mInfo.controller->GetResults().empty())
    {
        mInfo.Clear();
        mInfo.Fill(keys);
    }
    ShowInfo();
    // Asked again after the refill, because the UpdateEditState call above still judged the former
    // record. A selection that moves from a user preset to a factory preset hides both buttons
    // here.
    const bool editable = IsEditable();
    for (Button* button : {mEditButton, mDeleteButton})
    {
        button->setEnabled(editable);
        button->setVisible(editable);
    }
}

void PresetInfoViewer::ShowCharacteristics(bool full)
{
    if (mCharacteristics == nullptr)
        return;
    // Read in both modes: in full mode it marks which of the listed names the presets have, in own
    // mode it is the list itself.
    const std::vector<std::string> shown = mInfo.ReadCharacteristics();
    if (full)
    {
        std::vector<std::string> all;
        mInfo.controller->GetAllCharacteristicNames(all);
        all.push_back(SmartFilledComponent::kAddEntryText);
        mCharacteristics->SetItems(all, true, false);
    }
    else
    {
        // Counts the selected rows of the result list and not mInfo.keyIds, so it follows what the
        // browser shows as selected.
        const bool several = mPresetBrowser != nullptr && mPresetBrowser->GetResultList() != nullptr &&
                             mPresetBrowser->GetResultList()->GetSelectedRows().size() > 1;
        mCharacteristics->SetItems(shown, true, several);
    }
    // The selection goes in after the items, since the names to be marked have to be in the list
    // first.
    mCharacteristics->SetSelection(shown);
}

void PresetInfoViewer::ShowInfo()
{
    // The text boxes and selectors are set together while the children load, so the name editor
    // stands for the rest.
    if (mNameEditor == nullptr)
        return;
    mNameEditor->SetTextValue(mInfo.name);
    mNameEditor->resized();
    mInstrumentEditor->SetTextValue(mInfo.instrumentName);
    mSoundDesignerEditor->SetTextValue(mInfo.soundDesigner);
    mCommentsEditor->SetTextValue(mInfo.comment);
    for (TextBox* editor : {mNameEditor, mInstrumentEditor, mSoundDesignerEditor, mCommentsEditor})
        editor->repaint();

    const bool several = mPresetBrowser != nullptr && mPresetBrowser->GetResultList() != nullptr &&
                         mPresetBrowser->GetResultList()->GetSelectedRows().size() > 1;
    if (mPlaylistsViewer != nullptr)
    {
        mPlaylistsViewer->SetItems(mInfo.ReadPlaylistItems(), true, several);
        mPlaylistsViewer->repaint();
    }
    if (!mNewMultiShown)
        ShowCharacteristics(false);
    // The key decides, not the name. For a user pack and a factory pack both called "Bass",
    // packName merges to "Bass" while packKey becomes the marker, so the selector reads "Multiple
    // Selection" and a save leaves the packs alone.
    mTypeSelector->SetText(mInfo.typeKey == kMultiple ? kMultiple : mInfo.typeName);
    mPackSelector->SetText(mInfo.packKey == kMultiple ? kMultiple : mInfo.packName);
    mFavoriteButton->SetToggleState(mInfo.favourite == "1");
}

void PresetInfoViewer::UpdateEditState()
{
    if (mNameEditor == nullptr)
        return;
    // The fields that open and close together. The name editor is handled apart because it depends
    // on the number of presets, and the instrument editor is left out as it is not editable.
    const std::vector<DeclarativeUI::SmartComponent*> fields = {mCommentsEditor, mTypeSelector, mPackSelector,
                                                                mCharacteristics, mSoundDesignerEditor};
    if (mEditing)
    {
        // A name is tied to one file, so it can be changed while exactly one preset is shown; with
        // three presets the box stays disabled.
        mNameEditor->setEnabled(mInfo.keyIds.size() == 1);
        for (DeclarativeUI::SmartComponent* field : fields)
            field->setEnabled(true);
        // Editing needs the complete list, so that characteristics the presets lack can be added.
        ShowCharacteristics(true);
        mDeleteButton->SetText("Cancel");
        mDeleteButton->setVisible(true);
        mEditButton->SetText("Save");
        mFavoriteButton->setEnabled(true);
        return;
    }
    mNameEditor->setEnabled(false);
    for (DeclarativeUI::SmartComponent* field : fields)
        field->setEnabled(false);
    ShowCharacteristics(false);
    mDeleteButton->SetText("Delete");
    // For a new multi the same button stores it through the SaveAs signal, so it reads "Save"
    // although mEditing is false.
    mEditButton->SetText(mNewMultiShown ? "Save" : "Edit");
    mFavoriteButton->setEnabled(!mNewMultiShown);
    if (IsEditable())
    {
        mEditButton->setEnabled(true);
        mEditButton->setVisible(true);
        mDeleteButton->setEnabled(!mNewMultiShown);
        mDeleteButton->setVisible(!mNewMultiShown);
    }
    else
    {
        // With a factory record and factory editing off, the edit button stays usable just for the
        // new multi, whose save does not touch the record's presets. Deleting is closed in either
        // case.
        mEditButton->setEnabled(mNewMultiShown);
        mEditButton->setVisible(mNewMultiShown);
        mDeleteButton->setEnabled(false);
        mDeleteButton->setVisible(false);
    }
}

void PresetInfoViewer::SwitchEditMode(int value)
{
    // Tested first, so that the new multi goes to SaveAs whatever the value is; it has no keys for
    // SaveEdits to work on.
    if (mNewMultiShown)
    {
        mSaveAs();
        return;
    }
    // A first call with 1 starts editing, a second saves and ends it. A value of 0 changes no mode
    // and just brings the controls in line with the flags.
    if (value != 0)
    {
        if (mEditing)
        {
            // SaveEdits returns no result, so edit mode ends also when it stopped early, for
            // example after the overwriting message.
            SaveEdits();
            mEditing = false;
        }
        else if (IsEditable())
            mEditing = true;
    }
    UpdateEditState();
}

void PresetInfoViewer::DeleteOrCancel(int value)
{
    PresetBrowserController& controller = *mInfo.controller;
    if (!controller.AreFiltersAttached())
        return;
    // Cancelling comes before the test of value, so it works for 0 as well. ShowInfo puts the
    // record's values back into the fields; a favourite change is not undone, because
    // OnComponentMouseUp has already stored it.
    if (mEditing)
    {
        ShowInfo();
        mEditing = false;
        UpdateEditState();
        return;
    }
    if (value == 0 || mConfirmDialog == nullptr)
        return;
    const bool allowed = IsEditable();
    const std::size_t count = mInfo.keyIds.size();
    if (count == 0)
        return;
    // One key gives "delete 1 preset ?", three give "delete 3 presets ?". A refused deletion still
    // opens the dialog, with the other text and the OK button disabled.
    const std::string text =
        allowed ? "Are you sure you want to delete " + std::to_string(count) + (count == 1 ? " preset ?" : " presets ?")
                : "You are not allowed to delete the selected presets";
    mConfirmDialog->SetTitle("Delete Presets");
    mConfirmDialog->SetMessage(text, -1);
    mConfirmDialog->SetCancelButtonVisible(true);
    mConfirmDialog->SetOkButtonEnabled(allowed);
    const int answer = mConfirmDialog->ShowModal();
    // ShowOverwriting uses the same dialog, so the button state changed for this question is put
    // back before the answer is looked at.
    mConfirmDialog->SetOkButtonEnabled(true);
    if (answer != 1 || !allowed)
        return;
    for (const std::string& key : mInfo.keyIds)
        controller.RemovePresetByKey(key);
    // Runs after the loop, when the removed presets no longer hold on to their related entries.
    // The filters and then the result list are refreshed from that state, and the first result
    // replaces the deleted selection.
    controller.DeleteOrphans(true);
    controller.UpdateFilters();
    if (mPresetBrowser != nullptr)
    {
        mPresetBrowser->RefreshResults(true);
        mPresetBrowser->SelectResult(0);
    }
}

void PresetInfoViewer::AddNewName(BrowserCombobox& selector, bool packs)
{
    PresetBrowserController& controller = *mInfo.controller;
    const std::string text = selector.GetText();
    // Index 0 together with a text other than the marker is taken as a newly typed name. Other
    // indexes, empty text and "Multiple Selection" add nothing.
    if (selector.GetSelectedIndex() != 0 || text.empty() || text == kMultiple)
        return;
    if (packs)
    {
        // A pack is one name of one kind: a user pack does not stand for a factory pack of the
        // same name.
        const std::int64_t factory = controller.IsFactoryEditing() ? 1 : 0;
        // The NOT EXISTS clause keeps a repeated save from adding the same name and kind twice.
        // The values are bound by position, hence text and factory are given twice.
        controller.GetDatabase().GetDatabase().Execute(
            "INSERT INTO Packs (name, factory) SELECT ?, ? WHERE NOT EXISTS(SELECT name FROM Packs WHERE name = ? "
            "AND factory = ?)",
            {text, factory, text, factory});
    }
    else
        controller.GetTypeKey(text);
    // The refill lets the new name appear in the list. If it is still not among the items, the
    // text is put back, because SaveEdits reads it from the selector afterwards.
    selector.FillAllItems();
    const std::vector<std::string>& items = selector.GetItems();
    if (std::find(items.begin(), items.end(), text) == items.end())
        selector.SetText(text);
}

// Tells SaveEdits that an entry is still being typed, in which case it leaves the stored
// characteristics as they are.
bool PresetInfoViewer::IsCharacteristicsListEditing() const
{
    if (mCharacteristics == nullptr)
        return false;
    for (int entry = 0; entry < mCharacteristics->GetEntryCount(); ++entry)
        if (mCharacteristics->GetEntry(entry)->IsEditing())
            return true;
    return false;
}

void PresetInfoViewer::ShowOverwriting()
{
    mConfirmDialog->SetTitle("Overwriting");
    mConfirmDialog->SetMessage("You are trying to update to an existing preset.\nOperation not permitted.", -1);
    mConfirmDialog->SetOkButtonEnabled(true);
    // There is nothing to choose in this message, so Cancel is hidden for its duration and shown
    // again for the delete question.
    mConfirmDialog->SetCancelButtonVisible(false);
    mConfirmDialog->ShowModal();
    mConfirmDialog->SetCancelButtonVisible(true);
    // Drops the refused input by showing the record's values again.
    ShowInfo();
}

namespace
{
// One shown preset as the save will write it.
struct PlannedSave
{
    std::string key;
    std::string soundDesignerKey;
    std::string oldPath;
    std::string newPath;
    PresetData preset;
    bool moved = false;
};
} // namespace

// Works in two passes. The first loads the files and works out their targets, and a clash there
// ends the save before a preset file or row is changed. The second writes file by file, and a
// failure skips that preset and goes on with the next. A field that reads "Multiple Selection" is
// left as each preset has it.
void PresetInfoViewer::SaveEdits()
{
    PresetBrowserController& controller = *mInfo.controller;
    if (!controller.AreFiltersAttached() || mInfo.keyIds.empty() || mConfirmDialog == nullptr)
        return;
    Database& database = controller.GetDatabase().GetDatabase();

    // New names have to be in the database before the key queries below look for them.
    AddNewName(*mPackSelector, true);
    AddNewName(*mTypeSelector, false);

    PresetInfo edited(&controller);
    edited.keyIds = mInfo.keyIds;
    // "New Multi" is not accepted as a name, because CurrentPresetChanged recognises the unsaved
    // multi by it; the former name is kept instead.
    edited.name = mNameEditor->GetText() == kNewMulti ? mInfo.name : mNameEditor->GetText();
    edited.comment = mCommentsEditor->GetText();
    edited.soundDesigner = mSoundDesignerEditor->GetText();
    edited.typeName = mTypeSelector->GetText();
    edited.packName = mPackSelector->GetText();
    database.QueryFirstText("SELECT key_id FROM Types WHERE name = ?", edited.typeKey, {edited.typeName});
    database.QueryFirstText("SELECT key_id FROM Packs WHERE name = ?", edited.packKey, {edited.packName});
    edited.favourite = mFavoriteButton->GetToggleState() ? "1" : "0";
    // With one preset the comment is written whatever it says. With several, the marker means the
    // user did not replace their differing comments.
    const bool writeComment = mInfo.keyIds.size() == 1 || edited.comment != kMultiple;

    // Every shown preset's file and target first: nothing is written while one of them would
    // replace another file.
    std::vector<PlannedSave> plans;
    std::set<std::string> targets;
    for (const std::string& key : mInfo.keyIds)
    {
        std::map<std::string, std::string> row;
        database.QueryNamedTexts("SELECT file_path, sound_designer FROM Preset_Id WHERE key_id = ?", row, {key});
        if (row.empty())
        {
            PresetInfoViewerLog().Log("preset", CLog::kError, "Preset not found in DB. key_id=", key);
            continue;
        }
        PlannedSave plan;
        plan.key = key;
        plan.oldPath = row["file_path"];
        plan.soundDesignerKey = row["sound_designer"];
        if (plan.oldPath.empty())
        {
            PresetInfoViewerLog().Log("preset", CLog::kError, "Preset path not exiting. key_id=", key);
            continue;
        }
        if (!LoadPresetFile(plan.oldPath, plan.preset, false))
        {
            PresetInfoViewerLog().Log("preset", CLog::kError, "Preset file cannot be read: ", plan.oldPath,
                                      " key_id=", key);
            continue;
        }
        PresetDataId& id = plan.preset.id;
        fs::path target(plan.oldPath);
        // A rename keeps the folder: "Leads/Pad" with the new name "Dark" becomes "Leads/Dark".
        if (edited.name != kMultiple && edited.name != target.filename().string())
            target = target.parent_path() / edited.name;
        if (edited.name != kMultiple)
            id.name = edited.name;
        if (edited.packName != kMultiple && edited.packName != id.pack)
        {
            // A new pack means a new folder, so the path is built anew from the root, for example
            // root, instrument name, "User", "Leads", "Dark". It uses id.name, which already holds
            // the new name, and replaces the target found above.
            target = fs::path(controller.GetPresetRoot()) / mPresetManager->GetInstrumentFullName(id.instrument) /
                     (id.factory ? "Factory" : "User") / edited.packName / id.name;
            plan.moved = true;
        }
        plan.newPath = target.string();
        const std::string normalised = PresetBrowserController::NormalisePresetPath(plan.newPath);
        const bool ownFile = SamePath(plan.newPath, plan.oldPath);
        // An existing target is fine when it is the preset's own file. The set catches clashes
        // within this save: two presets named "Pad" from different packs, moved to one pack of the
        // same instrument and kind, get the same path, and the second insert reports false.
        if ((!ownFile && ExistsOnDisk(plan.newPath)) || !targets.insert(normalised).second)
        {
            ShowOverwriting();
            return;
        }
        plans.push_back(std::move(plan));
    }

    bool characteristicsStored = false;
    std::vector<std::string> characteristics;
    if (!IsCharacteristicsListEditing())
    {
        characteristics = mCharacteristics->GetSelectedItems();
        // The names are added first, so that the links made next have entries to point to.
        controller.AddCharacteristics(characteristics);
        for (const std::string& key : mInfo.keyIds)
            controller.linkPresetToCharacteristics(characteristics, key, true);
        characteristicsStored = true;
        ShowCharacteristics(true);
    }

    // A copy, so the comparisons in the loop use the path from before the save, even though the
    // loop hands the controller a new pending preset.
    const std::string currentPath = controller.GetDatabase().mCurrentPresetPath;
    const std::uint64_t now = InfoViewerNowInSeconds();
    for (PlannedSave& plan : plans)
    {
        PresetDataId& id = plan.preset.id;
        // Starts from the key in the preset's own row, which stays in use when the shown presets
        // have different sound designers.
        std::string soundDesignerKey = plan.soundDesignerKey;
        if (edited.soundDesigner != kMultiple)
        {
            soundDesignerKey = std::to_string(controller.GetSoundDesignerKey(edited.soundDesigner));
            id.soundDesigner = edited.soundDesigner;
        }
        if (edited.typeName != kMultiple)
            id.type = edited.typeName;
        std::string packKey = edited.packKey;
        if (edited.packName != kMultiple)
        {
            id.pack = edited.packName;
            // The preset's own kind decides which of two same-named packs it joins.
            packKey = std::to_string(controller.GetPackKey(edited.packName, id.factory));
        }
        else
            packKey.clear();
        if (edited.favourite != kMultiple)
            id.favourite = edited.favourite == "1";
        if (writeComment)
            id.comment = edited.comment;
        if (characteristicsStored)
            id.characteristics = characteristics;
        id.timeStamp = now;

        // Only a change of pack can lead to a folder that does not exist yet. If it cannot be
        // made, the preset is skipped with its old file still in place.
        if (plan.moved)
        {
            std::error_code error;
            fs::create_directories(fs::path(plan.newPath).parent_path(), error);
            if (error)
            {
                PresetInfoViewerLog().Log("preset", CLog::kError, error.message());
                continue;
            }
        }
        // The new file is written before the old one is removed, so a failed write does not cost
        // the preset its old file.
        if (!SavePresetFile(plan.newPath, plan.preset))
        {
            PresetInfoViewerLog().Log("preset", CLog::kError, "Preset file cannot be written: ", plan.newPath,
                                      " key_id=", plan.key);
            continue;
        }
        // With an unchanged path this step must not run, as it would delete the file just written.
        // A failed removal is logged, and the row is still moved to the new path.
        if (!SamePath(plan.newPath, plan.oldPath))
        {
            std::error_code error;
            fs::remove(plan.oldPath, error);
            if (error)
                PresetInfoViewerLog().Log("preset", CLog::kError, error.message());
        }
        const std::string finalPath = PresetBrowserController::NormalisePresetPath(plan.newPath);
        // Compared with the old path, since that is what the current preset was loaded from. If it
        // is the one being saved, the manager has to follow it to its new id and path.
        if (!currentPath.empty() && SamePath(currentPath, plan.oldPath))
        {
            controller.SetPendingPreset(id, finalPath, -1);
            mPresetManager->SetCurrentPresetId(id);
        }
        // The row gets the file's own modification time, so the two agree; the time of the save
        // stands in when it cannot be read.
        std::uint64_t time = now;
        boost::system::error_code error;
        const std::time_t written = boost::filesystem::last_write_time(plan.newPath, error);
        if (!error)
            time = static_cast<std::uint64_t>(written);
        // Fields left at the marker are passed as empty text, and the last two flags say whether
        // the comment and the favourite are to be written.
        controller.UpdatePresetRow(plan.key, soundDesignerKey, id.favourite, writeComment ? edited.comment : "", time,
                                   std::to_string(id.mode), edited.typeName != kMultiple ? edited.typeKey : "", packKey,
                                   edited.name != kMultiple ? edited.name : "", finalPath, writeComment,
                                   edited.favourite != kMultiple);
    }

    controller.DeleteOrphans(false);
    controller.UpdateFilters();
    if (!controller.HasUpdateTask())
        PlaylistComponent::SaveToFile(controller);
    controller.DeleteOrphans(true);

    if (edited.name != kMultiple)
    {
        // The flag is raised just around the signal, so what runs during it can tell an edit from
        // an ordinary change; it is down again before the notification goes out.
        mPresetManager->SetInfoEdited(true);
        mComponentChanged(edited.name);
        mPresetManager->SetInfoEdited(false);
        mPresetManager->PostNotification(1);
    }
    else if (mPresetBrowser != nullptr)
        mPresetBrowser->RefreshResults(true);
}

void PresetInfoViewer::CurrentPresetChanged()
{
    const PresetDataId current = mPresetManager->GetCurrentPresetId();
    // Other presets leave the viewer as it is. Once set, mNewMultiShown stays until a
    // "component-event" clears it.
    if (current.name != kNewMulti || current.instrument != 1)
        return;
    mNewMultiShown = true;
    mEditing = false;
    UpdateEditState();
    if (!mInfo.controller->AreFiltersAttached())
        return;
    // The record gets no keyIds, which keeps it away from the database: SaveEdits, the deletion
    // and the favourite update all stop or do nothing without keys.
    PresetInfo multi(mInfo.controller);
    multi.name = kNewMulti;
    multi.instrumentName = mPresetManager->GetMultiTypeName();
    multi.comment = current.comment;
    multi.typeName = current.type;
    multi.packName = current.pack;
    multi.favourite = current.favourite ? "1" : "0";
    multi.soundDesigner = current.soundDesigner;
    mInfo.controller->GetDatabase().GetDatabase().QueryFirstText("SELECT key_id FROM Types WHERE name = ?",
                                                                 multi.typeKey, {current.type});
    mInfo.controller->GetDatabase().GetDatabase().QueryFirstText("SELECT key_id FROM Packs WHERE name = ?",
                                                                 multi.packKey, {current.pack});
    mInfo = multi;
    ShowInfo();
}

void PresetInfoViewer::OnComponentMouseUp(DeclarativeUI::SmartComponent* component, const juce::MouseEvent&)
{
    if (component == nullptr || component != mFavoriteButton)
        return;
    const bool on = mFavoriteButton->GetToggleState();
    // The favourite is stored at once for the shown presets, outside edit mode and without waiting
    // for Save. The record is updated too, so that a later ShowInfo does not switch the button
    // back.
    if (!mInfo.keyIds.empty())
        mInfo.controller->SetFavorite(mInfo.keyIds, on);
    mInfo.favourite = on ? "1" : "0";
}

void PresetInfoViewer::OnComponentDoubleClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent&)
{
    // Two quick clicks on the favourite button are two toggles and must not start editing.
    if (component == nullptr || component == mFavoriteButton)
        return;
    if (mNewMultiShown)
    {
        mSaveAs();
        return;
    }
    if (mEditing)
        return;
    if (IsEditable())
    {
        mEditing = true;
        UpdateEditState();
        // Some fields stay disabled even in edit mode, such as the name with several presets
        // shown, so the focus is moved only to one that takes input.
        if (component->isEnabled())
            component->grabKeyboardFocus();
    }
    else
    {
        UpdateEditState();
        // A preset that may not be changed is offered for saving under another name instead, which
        // needs a single name to start from.
        if (mInfo.name != kMultiple)
            mSaveAs();
    }
}
} // namespace Velmora::JuceVelmoraLib
