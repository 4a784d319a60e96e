/*
 * Shows the playlists as editable entries, followed by a last entry for adding one, and turns
 * clicks, edits and drops into changes of the controller's playlists. The controller holds the
 * data: labels, numbers and contents are read from it again when needed, so a change goes to the
 * controller first and the entries are updated or rebuilt after it. An entry's position is an
 * index into the controller's list, while the selection is kept as a playlist number, and the two
 * can differ. One timer drives both the flash of possible drop targets and the delayed deletion.
 * Changes of selection are announced through "MouseDownVoid".
 */
#include "uilibrary/presetbrowser/PlaylistComponent.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/core/Singleton.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Utf8.h"
#include "uilibrary/dialogs/OkCancelDialog.h"
#include "uilibrary/interfaces/IPresetManager.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/presetbrowser/PresetBrowserElements.h"
#include "uilibrary/presetbrowser/PresetBrowserResultList.h"

#include <algorithm>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SmartComponent;

namespace
{
// Both delays are timer intervals in milliseconds: the flash starts almost at once and then
// advances every tenth of a second.
constexpr int kFlashStartDelay = 10;
constexpr int kStepDelay = 100;
// Instrument codes run from 0 to 19; NextStudioInstrument() wraps around at this count.
constexpr int kInstrumentCodes = 20;
} // namespace

PlaylistComponent::PlaylistComponent(const std::string& name, const SmartFilledComponentAttributes& attributes,
                                     PresetBrowserController* controller)
    : EditableSmartFilledComponent(name, attributes, controller)
    , mDraggingLine(name + "_DraggingLine")
{
    addChildComponent(mDraggingLine, -1);
    RegisterSignal("UpdatePresetInfo", 0, &mUpdatePresetInfo);
    RegisterSignal("StudioViewSwitchInstrument", 0, &mStudioViewSwitchInstrument);
    RegisterSignal("StudioViewSwitchInstrument_Id", 1, &mStudioViewSwitchInstrumentId);
    RegisterSlot<int>("StartDraggingPresetList", 1,
                      DeclarativeUI::SlotFunction<int>([this](int count) { StartDraggingPresetList(count); }));
    RegisterSlot<int>("SetStudioView", 1,
                      DeclarativeUI::SlotFunction<int>([this](int value) { SetStudioView(value); }));
    // The name is used twice: as a signal without arguments and as this slot, which takes the
    // instrument value.
    RegisterSlot<int>("StudioViewSwitchInstrument", 1,
                      DeclarativeUI::SlotFunction<int>([this](int value) { StudioViewSwitchInstrument(value); }));
}

PlaylistComponent::~PlaylistComponent()
{
    // No tick may arrive while the entries are being taken apart below.
    stopTimer();
    // The base withdraws its own filter-list face; the controller holds this one.
    if (mController != nullptr)
        mController->ForgetFilterList(static_cast<IPlaylistsList*>(this));
    for (const auto& entry : mEntries)
    {
        entry->GetEditor().RemoveListener(this);
        for (Button* side : {entry->GetDeleteButton(), entry->GetEditButton()})
            if (side != nullptr)
                side->RemoveListener(this);
    }
    mUpdatePresetInfo.disconnect_all_slots();
    mStudioViewSwitchInstrument.disconnect_all_slots();
    mStudioViewSwitchInstrumentId.disconnect_all_slots();
}

PlaylistComponent* PlaylistComponent::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                             IPresetManager* presetManager,
                                             DeclarativeUI::SmartComponentAttributes& context)
{
    const SmartFilledComponentAttributes record = ReadAttributes(element, context);
    if (presetManager == nullptr)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    // The unique_ptr frees the list if reading the optional width throws. On success the caller
    // receives the raw pointer and with it the ownership.
    auto list = std::make_unique<PlaylistComponent>(name, record, &GetBrowserController(*presetManager));
    if (const DeclarativeUI::XmlAttribute* width = element->first_attribute("edit-width"))
        list->SetEditWidth(Numbers::Atoi(xml_tools::Text(width).c_str()));
    list->mPresetManager = presetManager;
    return list.release();
}

std::string PlaylistComponent::InitPlaylistFile()
{
    // The qualified name selects the function of the namespace; unqualified, the method would call
    // itself. The same holds for the wrappers below.
    return Velmora::JuceVelmoraLib::InitPlaylistFile();
}

bool PlaylistComponent::ParseFromFile(std::vector<PlaylistFileEntry>& entries, bool firstOnly)
{
    return Velmora::JuceVelmoraLib::ParseFromFile(entries, firstOnly);
}

bool PlaylistComponent::SaveToFile(PresetBrowserController& controller)
{
    return Velmora::JuceVelmoraLib::SaveToFile(controller);
}

// ---- entries

std::vector<PlaylistInfo> PlaylistComponent::Playlists() const
{
    // Having no controller counts as having no playlists, so callers that loop over the result
    // need no check of their own.
    if (mController == nullptr)
        return {};
    return mController->GetPlaylists();
}

std::vector<std::string> PlaylistComponent::PlaylistNames() const
{
    std::vector<std::string> names;
    for (const PlaylistInfo& playlist : Playlists())
        names.push_back(playlist.name);
    return names;
}

// A position outside the list, such as that of the add entry, yields a default PlaylistInfo. The
// drop handlers test for a number below 0 to recognise it.
PlaylistInfo PlaylistComponent::GetPlaylistAt(int position) const
{
    const std::vector<PlaylistInfo> playlists = Playlists();
    if (position < 0 || static_cast<std::size_t>(position) >= playlists.size())
        return {};
    return playlists[static_cast<std::size_t>(position)];
}

// Numbers start at 0 but are shown from 1: number 0 with the name "Jazz" reads "1 - Jazz".
std::string PlaylistComponent::PlaylistLabel(const PlaylistInfo& playlist)
{
    return std::to_string(playlist.number + 1) + " - " + playlist.name;
}

void PlaylistComponent::SetItems(const std::vector<std::string>& names, bool matchingToo, bool)
{
    SetPlaylistEntries(names, matchingToo);
}

void PlaylistComponent::SetPlaylistEntries(const std::vector<std::string>& names, bool matchingToo)
{
    std::vector<std::string> extended = names;
    extended.push_back(kAddEntryText);
    // Only the count is compared: three names need four entries, and if four exist nothing is
    // rebuilt. A caller that changes order or names without changing the count must call
    // DestroyEntries() first, as MovePlaylist() does.
    if (extended.size() == mEntries.size())
        return;
    DestroyEntries();
    // The playlists filter nothing: every entry stays usable whatever the other lists select.
    mMatching = std::unordered_set<std::string>(extended.begin(), extended.end());
    SmartFilledComponent::SetItems(extended, matchingToo, false);
    mCallerFlag = false;
    // The last entry is the add entry; it has no playlist behind it and is prepared by
    // ResetAddEntry() instead.
    for (std::size_t i = 0; i + 1 < mEntries.size(); ++i)
        SetUpPlaylistEntry(static_cast<int>(i));
    ResetAddEntry();
}

// Detaches this list from the entries, their editors and side buttons before they are destroyed.
// The used count and the drop flags are reset with them, as both describe entries that no longer
// exist.
void PlaylistComponent::DestroyEntries()
{
    for (const auto& entry : mEntries)
    {
        entry->RemoveListener(this);
        entry->GetEditor().RemoveListener(this);
        for (Button* side : {entry->GetDeleteButton(), entry->GetEditButton()})
            if (side != nullptr)
                side->RemoveListener(this);
    }
    mEntries.clear();
    mUsedCount = 0;
    mAcceptsDrop.clear();
}

// Expects the controller to hold the playlist at the same position already, since the label and
// the factory flag are read from there.
void PlaylistComponent::SetUpPlaylistEntry(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= mEntries.size())
        throw std::out_of_range("PlaylistComponent: index out of range");
    EditableButton& entry = *mEntries[static_cast<std::size_t>(index)];
    if (entry.isVisible())
        entry.EndEdit();
    entry.SetEditOnClick(false);
    const PlaylistInfo playlist = GetPlaylistAt(index);
    const std::string label = PlaylistLabel(playlist);
    // The set was filled with plain names, but the entry shows its numbered label, so that has to
    // be known as matching too.
    mMatching.insert(label);
    entry.SetText(label);
    entry.SetJustification(GetJustification());
    entry.AddListener(this);
    entry.GetEditor().AddListener(this);
    // A rename is taken once, on Return or when the editor loses the focus, not at every key.
    entry.GetEditor().SetImmediateTextUpdate(false);
    // Factory playlists get no drag and no side buttons, so they cannot be moved, renamed or
    // deleted from their entry.
    if (!playlist.factory)
    {
        entry.SetDraggable(true, kPlaylistDragDescription);
        entry.AddDeleteButton();
        entry.AddEditButton();
        entry.GetDeleteButton()->AddListener(this);
        entry.GetEditButton()->AddListener(this);
    }
    entry.repaint();
}

std::int32_t PlaylistComponent::NextPlaylistIndex() const
{
    if (mController == nullptr)
        return 0;
    return Velmora::JuceVelmoraLib::NextPlaylistIndex(*mController);
}

// Returns the position just behind the last filled slot, which is where the next preset goes. With
// slots 0 and 2 filled it gives 3, so the gap at 1 is not reused; an empty playlist gives 0. An
// unknown or full playlist gives -1. Without a controller the list is empty, so the method returns
// before using the pointer.
int PlaylistComponent::UsedLength(int number) const
{
    const std::vector<PlaylistInfo> playlists = Playlists();
    if (std::none_of(playlists.begin(), playlists.end(),
                     [number](const PlaylistInfo& playlist) { return playlist.number == number; }))
        return -1;
    const std::vector<PlaylistSlot> content = mController->GetPlaylistContent(number);
    int used = 0;
    for (std::size_t i = content.size(); i > 0; --i)
    {
        const PlaylistSlot& slot = content[i - 1];
        if (!slot.filePath.empty() && slot.slot < kMaxSlots)
        {
            used = static_cast<int>(i);
            break;
        }
    }
    return used == kMaxSlots ? -1 : used;
}

// ---- selection

void PlaylistComponent::SelectPlaylist(int number)
{
    // A slot belongs to its playlist, so another playlist drops it, while selecting the same
    // number again keeps it.
    if (number != mSelectedPlaylist)
        mSelectedSlot = -1;
    mSelectedPlaylist = number;
    const std::vector<PlaylistInfo> playlists = Playlists();
    mSelected.clear();
    // Leaves out the add entry at the end. The entries that are not selected also lose a running
    // edit; nothing is emitted here, that is left to the callers.
    for (std::size_t i = 0; i + 1 < mUsedCount; ++i)
    {
        EditableButton& entry = *mEntries[i];
        if (number >= 0 && i < playlists.size() && playlists[i].number == number)
        {
            entry.SetToggleState(true);
            entry.resized();
            mSelected.insert(PlaylistLabel(playlists[i]));
        }
        else
        {
            entry.EndEdit();
            entry.SetEditOnClick(false);
            entry.SetToggleState(false);
        }
    }
}

void PlaylistComponent::SelectPlaylistIfChanged(int number)
{
    if (number == mSelectedPlaylist)
        return;
    SelectPlaylist(number);
    EmitMouseDownVoid();
}

std::string PlaylistComponent::GetSelectedPlaylistName() const
{
    for (const PlaylistInfo& playlist : Playlists())
        if (playlist.number == mSelectedPlaylist)
            return playlist.name;
    return {};
}

void PlaylistComponent::SetSelectedSlot(int slot)
{
    // Repeating the current slot emits nothing, so listeners hear of real changes only.
    if (slot == mSelectedSlot)
        return;
    mSelectedSlot = slot;
    EmitMouseDownVoid();
}

void PlaylistComponent::ClearSelection()
{
    SmartFilledComponent::ClearSelection();
    ResetAddEntry();
    SelectPlaylist(-1);
}

void PlaylistComponent::EmitMouseDownVoid()
{
    DeclarativeUI::SignalSlotEntry signal;
    // The signal is looked up by name on each call; if it is absent or has other arguments,
    // nothing is emitted.
    if (GetSignal("MouseDownVoid", signal))
        if (auto* mouseDownVoid = DeclarativeUI::SignalOf<>(signal))
            (*mouseDownVoid)();
}

// The condition and text passed in are ignored, so what other lists select does not narrow the
// playlists. The instrument id is bound to the question mark as a value, and sorting by idx sets
// the order of the names.
SqlCondition PlaylistComponent::BuildListQuery(const SqlCondition&, const std::string&) const
{
    SqlCondition query;
    query.text = "SELECT DISTINCT Playlists.name FROM Playlists WHERE instrument_id = ? ORDER BY idx ASC";
    query.values.emplace_back(std::int64_t{GetCurrentInstrumentId()});
    return query;
}

// ---- clicks and renaming

void PlaylistComponent::OnComponentMouseUp(SmartComponent* component, const juce::MouseEvent& event)
{
    for (std::size_t i = 0; i < mUsedCount; ++i)
    {
        EditableButton& entry = *mEntries[i];
        if (component == entry.GetDeleteButton())
        {
            ConfirmDeletePlaylist(GetPlaylistAt(static_cast<int>(i)).number);
            return;
        }
        if (component == entry.GetEditButton())
        {
            // Editing on click stays enabled after this, until the entry itself is clicked or
            // another selection switches it off.
            entry.SetEditOnClick(true);
            entry.BeginEdit();
            return;
        }
        if (component != &entry)
            continue;
        if (i + 1 == mUsedCount)
            return;
        // A rename leaves in-place editing on until the entry is clicked again.
        entry.SetEditOnClick(false);
        // Clearing the number first covers a click that toggles the entry off: nothing stays
        // selected. If the entry is on, SelectPlaylist() then sees a changed number and also
        // clears the selected slot.
        mSelectedPlaylist = -1;
        if (entry.GetToggleState())
            SelectPlaylist(GetPlaylistAt(static_cast<int>(i)).number);
        SmartFilledComponent::OnComponentMouseUp(component, event);
        return;
    }
}

// Finds the entry by comparing addresses; -1 means the component is not the editor of any entry
// here.
int PlaylistComponent::EntryOfEditor(const SmartComponent* component) const
{
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (component == &mEntries[i]->GetEditor())
            return static_cast<int>(i);
    return -1;
}

void PlaylistComponent::OnComponentTextChanged(SmartComponent* component)
{
    const int index = EntryOfEditor(component);
    // Skips unknown editors and the add entry: with four entries in use, indexes 0 to 2 pass and 3
    // does not.
    if (index < 0 || static_cast<std::size_t>(index) + 1 >= mUsedCount)
        return;
    const std::string text = mEntries[static_cast<std::size_t>(index)]->GetEditor().GetText();
    // Ending an edit empties the text box; that is no name.
    if (text.empty())
        return;
    const PlaylistInfo playlist = GetPlaylistAt(index);
    // Confirming the unchanged label is not a rename.
    if (text == PlaylistLabel(playlist))
        return;
    CSingleton<CLog>::GetInstance()->Log("gui", CLog::kError, "Update Playlist ", text, " in index ", playlist.number);
    mController->AddOrRenamePlaylist(text, playlist.number, false);
    // The label is built from what the controller now holds, not from the typed text, so the entry
    // shows the stored name and its number.
    const std::string label = PlaylistLabel(GetPlaylistAt(index));
    EditableButton& entry = *mEntries[static_cast<std::size_t>(index)];
    entry.SetText(label);
    mMatching.insert(label);
    // The entry ends the edit itself once the text box has committed (Return or focus loss).
}

void PlaylistComponent::OnComponentEditEnded(SmartComponent* component)
{
    const int index = EntryOfEditor(component);
    if (index < 0 || static_cast<std::size_t>(index) + 1 >= mUsedCount)
        return;
    // After Return or Escape the entry takes its text box's text as its label: renamed or not,
    // that is the playlist's label.
    const std::string label = PlaylistLabel(GetPlaylistAt(index));
    // The false suppresses the editor's change notice, so putting the label back is not taken for
    // another rename.
    mEntries[static_cast<std::size_t>(index)]->GetEditor().GetEditor().setText(nrv::text::TextFromBytes(label), false);
}

// ---- adding and deleting

void PlaylistComponent::AddPlaylist(const std::string& name)
{
    const std::int32_t number = NextPlaylistIndex();
    // A negative number means there is no place for another playlist; the add entry is just put
    // back to its idle state.
    if (number < 0)
    {
        ResetAddEntry();
        return;
    }
    CSingleton<CLog>::GetInstance()->Log("gui", CLog::kNotice, "Add Playlist ", name, " in index ", number);
    // The controller has to know the playlist before SetUpPlaylistEntry() runs, because that reads
    // its data by position.
    mController->AddOrRenamePlaylist(name, number, false);
    EditableSmartFilledComponent::AddEntry(name);
    mSelected.erase(name);
    // The new entry sits just before the add entry. With three playlists four entries were in use
    // and now there are five, so its index is 3.
    const std::size_t added = mUsedCount - 2;
    SetUpPlaylistEntry(static_cast<int>(added));
    mEntries[added]->EndEdit();
    mEntries[added]->SetToggleState(false);
    ResetAddEntry();
    ResizeToContent();
}

void PlaylistComponent::ConfirmDeletePlaylist(int number)
{
    if (mDeleteDialog != nullptr)
    {
        std::string name;
        for (const PlaylistInfo& playlist : Playlists())
            if (playlist.number == number)
            {
                name = playlist.name;
                break;
            }
        mDeleteDialog->SetTitle("Delete Playlist");
        mDeleteDialog->SetMessage("Are you sure you want to delete the playlist " + name + " ?", -1);
        // Only a result of 1 confirms. While the dialog has not been looked up yet, the deletion
        // goes ahead without asking.
        if (mDeleteDialog->ShowModal() != 1)
        {
            CSingleton<CLog>::GetInstance()->Log("preset", CLog::kInfo, "delete playlist action canceled by the user");
            return;
        }
    }
    // The deletion waits for the timer because it destroys all entries, including the one whose
    // delete button is still handling this click.
    mPendingDeletion = number;
    startTimer(kStepDelay);
}

void PlaylistComponent::DeletePending()
{
    const int number = mPendingDeletion;
    CSingleton<CLog>::GetInstance()->Log("gui", CLog::kError, "Delete Playlist ", number);
    const int selected = mSelectedPlaylist;
    mController->DeletePlaylist(number);
    // One name fewer changes the count, so the entries are rebuilt. The new ones carry no
    // selection, which is why the surviving one is applied again below.
    SetPlaylistEntries(PlaylistNames(), true);
    if (selected == number)
        mSelectedPlaylist = -1;
    else
        SelectPlaylist(selected);
    EmitMouseDownVoid();
    mPendingDeletion = -1;
    mUpdatePresetInfo();
}

void PlaylistComponent::timerCallback()
{
    stopTimer();
    if (mFlashCountdown > 0)
    {
        // The flash fades out: a countdown of 10 shows the full alpha of the active colour, 5
        // shows half of it. After the last step the normal colours come back, and one more tick
        // then stops the timer for good.
        const float alpha = static_cast<float>(mFlashCountdown) * 0.1f * mActiveColour.getFloatAlpha();
        for (std::size_t i = 0; i < mAcceptsDrop.size() && i < mEntries.size(); ++i)
            if (mAcceptsDrop[i])
                mEntries[i]->SetBackgroundColour(mActiveColour.withAlpha(alpha));
        repaint();
        --mFlashCountdown;
        if (mFlashCountdown == 0)
            RestoreEntryColours();
        startTimer(kStepDelay);
    }
    // Checked whether or not a flash is running, so a deletion requested during a flash is carried
    // out at the next tick.
    if (mPendingDeletion != -1)
        DeletePending();
}

// ---- drops

bool PlaylistComponent::isInterestedInDragSource(const SourceDetails& details)
{
    const juce::String description = details.description.toString();
    return description == PresetBrowserResultList::kRowDragDescription || description == kPlaylistDragDescription;
}

void PlaylistComponent::itemDragMove(const SourceDetails& details)
{
    const juce::String description = details.description.toString();
    if (description == PresetBrowserResultList::kRowDragDescription)
        UpdateDropHighlight(details);
    else if (description == kPlaylistDragDescription)
        UpdateDraggingLine(details);
}

void PlaylistComponent::itemDragExit(const SourceDetails&)
{
    RestoreEntryColours();
    mDraggingLine.Close("");
    repaint();
}

void PlaylistComponent::itemDropped(const SourceDetails& details)
{
    const juce::String description = details.description.toString();
    if (description == PresetBrowserResultList::kRowDragDescription)
        AddPresetToPlaylist(details);
    else if (description == kPlaylistDragDescription)
        MovePlaylist(details);
    // Emitted after each drop handled here, even if the drop was refused and changed nothing.
    mUpdatePresetInfo();
}

void PlaylistComponent::RestoreEntryColours()
{
    for (const auto& entry : mEntries)
        entry->SetBackgroundColour(entry->GetToggleState() ? mActiveColour : mBackgroundColour);
}

void PlaylistComponent::ComputeAcceptsDrop(int count)
{
    const std::vector<PlaylistInfo> playlists = Playlists();
    // The flags run parallel to the entries and start as false. They stay so for factory
    // playlists, for those UsedLength() reports as unknown or full, and for the add entry, which
    // lies beyond the playlists.
    mAcceptsDrop.assign(mEntries.size(), false);
    for (std::size_t i = 0; i < mEntries.size() && i < playlists.size(); ++i)
    {
        if (playlists[i].factory)
            continue;
        const int used = UsedLength(playlists[i].number);
        mAcceptsDrop[i] = used >= 0 && used + count < kMaxSlots;
    }
}

void PlaylistComponent::StartDraggingPresetList(int count)
{
    ComputeAcceptsDrop(count);
    mFlashCountdown = kFlashSteps;
    // The flags are computed once here and reused by each step of the flash; the first step
    // follows after the short delay.
    startTimer(kFlashStartDelay);
}

void PlaylistComponent::UpdateDropHighlight(const SourceDetails& details)
{
    // Cleared before the source is checked, so a drag that does not come from a result list leaves
    // no entry marked as accepting.
    mAcceptsDrop.assign(mEntries.size(), false);
    const auto* list = dynamic_cast<const PresetBrowserResultList*>(details.sourceComponent.get());
    if (list == nullptr)
        return;
    // A drag leaves the selection as it was: the dragged rows are the ones that count.
    ComputeAcceptsDrop(list->IsDragStale() ? 0 : static_cast<int>(list->GetDraggedRows().size()));
    const int hovered = EntryIndexAt(details);
    for (std::size_t i = 0; i < mEntries.size(); ++i)
    {
        EditableButton& entry = *mEntries[i];
        if (static_cast<int>(i) == hovered && mAcceptsDrop[i])
            entry.SetBackgroundColour(mHoverColour);
        else
            entry.SetBackgroundColour(entry.GetToggleState() ? mActiveColour : mBackgroundColour);
    }
    repaint();
}

void PlaylistComponent::AddPresetToPlaylist(const SourceDetails& details)
{
    const int at = EntryIndexAt(details);
    if (at == -1)
        return;
    const PlaylistInfo playlist = GetPlaylistAt(at);
    if (playlist.number < 0)
        return;
    auto* log = CSingleton<CLog>::GetInstance();
    if (playlist.factory)
    {
        log->Log("preset", CLog::kWarning, "Cannot add preset on factory playlist ", playlist.name);
        return;
    }
    const auto* list = dynamic_cast<const PresetBrowserResultList*>(details.sourceComponent.get());
    // Rows replaced since the drag began name other presets than the dragged ones.
    if (list == nullptr || list->IsDragStale())
        return;
    // One copy of the results serves the whole loop, so the row numbers keep referring to the same
    // list while slots are being written.
    const std::vector<ResultRecord> results = mController->GetResults();
    // The dragged rows, not the selection, which a drag leaves as it was.
    for (const int row : list->GetDraggedRows())
    {
        if (row < 0 || static_cast<std::size_t>(row) >= results.size())
            continue;
        const PresetDataId& id = results[static_cast<std::size_t>(row)].id;
        if (id.name.empty() || id.pack.empty())
            continue;
        // Read again for each row, because the previous one has moved the end: with three slots
        // used, two rows go to 3 and 4. Once the playlist is full the remaining rows are only
        // logged.
        const int used = UsedLength(playlist.number);
        if (used >= 0 && used < kMaxSlots)
        {
            log->Log("preset", CLog::kNotice, "Add preset ", id.ToString(), " on playlist ", playlist.number,
                     " at the end - idx:", used);
            mController->SetPlaylistSlot(mController->GetPresetFilePath(id), playlist.number, used);
        }
        else
            log->Log("preset", CLog::kWarning, "Cannot add preset idx ", used, " on playlist ", playlist.number);
    }
    repaint();
}

// Returns a free playlist number between the entry under the pointer and the one above it, or -1.
// Numbers 2 and 5 give 3, while 2 and 3 leave nothing between them. The first entry has none above
// it, and the add entry has no number, so neither accepts the move.
int PlaylistComponent::GapNumberAt(const SourceDetails& details) const
{
    const int at = EntryIndexAt(details);
    if (at <= 0 || static_cast<std::size_t>(at) >= mEntries.size())
        return -1;
    const EditableButton& entry = *mEntries[static_cast<std::size_t>(at)];
    const int y = entry.getLocalPoint(this, details.localPosition).y;
    // Only the upper third of the entry counts: with a height of 30, y must be below 10.
    if (y >= entry.getHeight() / 3)
        return -1;
    const std::vector<PlaylistInfo> playlists = Playlists();
    if (static_cast<std::size_t>(at) >= playlists.size())
        return -1;
    const int gap = playlists[static_cast<std::size_t>(at) - 1].number + 1;
    return gap < playlists[static_cast<std::size_t>(at)].number ? gap : -1;
}

void PlaylistComponent::UpdateDraggingLine(const SourceDetails& details)
{
    const int gap = GapNumberAt(details);
    if (gap == -1)
        mDraggingLine.Close("");
    else
    {
        const int at = EntryIndexAt(details);
        mDraggingLine.Open("");
        // The line is 5 pixels high and starts 2 above the entry's top edge, so it straddles the
        // boundary to the entry above. The index is valid here, since GapNumberAt() has found a
        // gap for it.
        mDraggingLine.setBounds(0, mEntries[static_cast<std::size_t>(at)]->getY() - 2, getWidth(), 5);
        mDraggingLine.SetBackgroundColour(mActiveColour);
        mDraggingLine.toFront(false);
    }
    repaint();
}

void PlaylistComponent::MovePlaylist(const SourceDetails& details)
{
    mDraggingLine.Close("");
    PlaylistInfo dragged;
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (details.sourceComponent.get() == mEntries[i].get())
            dragged = GetPlaylistAt(static_cast<int>(i));
    // Worked out before the entries are rebuilt, since it needs their positions. If the source is
    // not one of these entries, dragged keeps its default and the move is dropped.
    const int gap = GapNumberAt(details);
    if (gap == -1 || dragged.number < 0)
    {
        repaint();
        return;
    }
    mController->SetPlaylistNumber(dragged.name, dragged.number, gap);
    const int selected = mSelectedPlaylist;
    // Every entry is made again, the dragged one too: it goes while its drop is handled.
    DestroyEntries();
    // A move leaves the count of names as it was; it is the emptied list that makes this call
    // rebuild the entries.
    SetPlaylistEntries(PlaylistNames(), true);
    // The selection follows the moved playlist: if number 5 was selected and moves to 3, then 3 is
    // selected. Any other selection keeps its number.
    SelectPlaylist(selected == dragged.number ? gap : selected);
    EmitMouseDownVoid();
    repaint();
}

// ---- studio view

void PlaylistComponent::SetStudioView(int value)
{
    mStudioInstrument = 0;
    mStudioView = value > 0;
    mSelectedSlot = -1;
    // Entering the studio view selects playlist number 0, leaving it selects none. In both cases
    // the instrument and the slot are reset first.
    SelectPlaylist(mStudioView ? 0 : -1);
    EmitMouseDownVoid();
}

void PlaylistComponent::StudioViewSwitchInstrument(int value)
{
    // A value other than 0 switches the studio view on by itself; 0 is accepted only while the
    // view is on already.
    if (value != 0)
        mStudioView = true;
    if (!mStudioView)
        return;
    mStudioInstrument = value;
    mSelectedSlot = 0;
    EmitMouseDownVoid();
    mStudioViewSwitchInstrument();
}

void PlaylistComponent::NextStudioInstrument()
{
    // Every code is tried once at most, so a manager that refuses them all cannot hold us here.
    for (int step = 0; step < kInstrumentCodes; ++step)
    {
        // Wraps from 19 to 0. Without a preset manager the next code is taken unchecked. If all
        // are refused, the twentieth step is back at the starting code, and that one is emitted.
        mStudioInstrument = (mStudioInstrument + 1) % kInstrumentCodes;
        if (mPresetManager == nullptr || mPresetManager->CheckInstrumentCode(mStudioInstrument))
            break;
    }
    mStudioViewSwitchInstrumentId(mStudioInstrument);
}

// ---- whole view loaded

void PlaylistComponent::InitAfterAllGUILoaded(SmartComponent* root)
{
    // The dialog belongs to the browser's view; this is a plain pointer, found once the view is
    // complete. A missing controller, browser or dialog ends in the same exception, before the
    // base class is initialised.
    mDeleteDialog = nullptr;
    if (mController != nullptr)
        if (auto* browser = dynamic_cast<SmartComponent*>(mController->GetBrowser()))
            mDeleteDialog =
                dynamic_cast<OkCancelDialog*>(browser->GetChildComponent("missing playlist delete dialog", true));
    if (mDeleteDialog == nullptr)
        NRV_THROW("Missing mandatory delete dialog in PresetBrowser");
    SmartFilledComponent::InitAfterAllGUILoaded(root);
}
} // namespace Velmora::JuceVelmoraLib
