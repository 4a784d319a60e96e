// The controller's message-thread side: its timers, which row is current, stepping through the
// results and the views it is handed.
#include "uilibrary/presetdb/PresetBrowserController.h"

#include "app/core/Log.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
namespace
{
constexpr const char* kNavigationPreset = "preset";
// SetPlaylistsFilter passes this and the character set below to the playlists list as the limits
// for typed names.
constexpr int kPlaylistNameLength = 21;
constexpr const char* kPlaylistNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";

CLog& PresetBrowserNavigationLog()
{
    return *CSingleton<CLog>::GetInstance();
}

} // namespace

// Without a browser nothing is refreshed. SelectCurrentInstrument and ToggleFocusedFilterEntry
// differ in that they fall back to RefreshResults.
void PresetBrowserController::RefreshView()
{
    if (mBrowser != nullptr)
        mBrowser->RefreshResults(true);
}

// Two timers share this callback. The selection timer finishes a delayed choice from
// MoveSelection. The watch timer looks, in this order, for a finished update task, a raised
// mChanged flag and a new update counter, and a tick handles the first one it finds.
void PresetBrowserController::timerCallback(int timerId)
{
    if (timerId == kSelectionTimer)
    {
        ApplyPendingSelection();
        return;
    }
    if (timerId != kWatchTimer)
        return;

    // A future stays valid until get() is called on it, so a finished task is handled exactly
    // once. While the task still runs, control falls through to the mChanged test below.
    if (mUpdateTask.valid())
    {
        // The wait is limited to one millisecond so that the message thread is not held up by a
        // running update.
        if (mUpdateTask.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready)
        {
            try
            {
                // get() rethrows whatever exception the task ended with. Catching it here keeps it
                // out of the timer callback and lets the refill below run after a failed update
                // too.
                mUpdateTask.get();
            }
            catch (const std::exception& error)
            {
                PresetBrowserNavigationLog().Log(kNavigationPreset, CLog::kError,
                                                 "Preset database update ended with an error : ", error.what());
            }
            catch (...)
            {
                PresetBrowserNavigationLog().Log(kNavigationPreset, CLog::kError,
                                                 "Preset database update ended with an error");
            }
            // The refill also covers a change flagged during the update, so mChanged is cleared to
            // spare the next tick the same work.
            UpdateFilters();
            mChanged = false;
            RefreshView();
            startTimer(kWatchTimer, kWatchInterval);
            return;
        }
    }
    // This is reached while an update is still running as well, so flagged changes show up before
    // the task ends.
    if (mChanged)
    {
        UpdateFilters();
        mChanged = false;
        RefreshView();
        return;
    }
    // The stored counter is not compared during a running update; the branch above refills the
    // lists when that task ends.
    if (mUpdateTask.valid())
        return;

    std::string counter;
    std::uint64_t stamp = 0;
    // A return of 0 is taken as a successful read. Counters are compared as text and for
    // inequality, so any different value causes a refresh, not just a higher one. The stamp is
    // filled by the call but not used.
    if (mPresetDatabase.ReadStatus("UpdateCounter", counter, stamp) == 0 && counter != mLastUpdateCounter)
    {
        mLastUpdateCounter = counter;
        UpdateFilters();
        RefreshView();
    }
}

// Runs when the delay started by MoveSelection has passed. A row of -1 means there is nothing to
// apply.
void PresetBrowserController::ApplyPendingSelection()
{
    const std::int32_t row = mPresetDatabase.TakePendingSelection();
    if (mBrowser != nullptr && row != -1)
    {
        mBrowser->SelectResult(row);
        // Takes back the highlight that MoveSelection put on the row, now that the row is really
        // selected.
        mBrowser->SetHighlightedRow(-1);
    }
    // Stopping the timer here makes it a one-shot. Without this it would fire again at each
    // interval until something else stopped it.
    stopTimer(kSelectionTimer);
}

bool PresetBrowserController::MakeCurrent(std::int32_t row)
{
    return mPresetDatabase.MakeCurrent(row);
}

// Returns the row of a preset in the present results, or -1. Rows are compared by pack and name
// alone. The hint is tried first, which saves the scan and settles duplicates: with hint 7 and
// matches in rows 2 and 7, the answer is 7, while a hint that does not match gives 2.
std::int32_t PresetBrowserController::FindPresetIndex(const PresetDataId& preset, std::int32_t hint) const
{
    const auto& results = mPresetDatabase.mResults;
    const auto matches = [&](const ResultRecord& record)
    { return record.id.pack == preset.pack && record.id.name == preset.name; };
    // The hint may come from an earlier result list, so both its range and the record it points at
    // are checked before it is believed.
    if (hint >= 0 && static_cast<std::size_t>(hint) < results.size() &&
        matches(results[static_cast<std::size_t>(hint)]))
        return hint;
    for (std::size_t row = 0; row < results.size(); ++row)
        if (matches(results[row]))
            return static_cast<std::int32_t>(row);
    return -1;
}

std::int32_t PresetBrowserController::FindCurrentPresetIndex() const
{
    return FindPresetIndex(mPresetDatabase.mCurrentPreset, mPresetDatabase.mCurrentIndex);
}

// An empty result list is silently ignored, but a row outside a filled list throws
// std::out_of_range. Callers unsure of their row can use SelectResultIfValid, which ignores it
// instead.
void PresetBrowserController::SelectResult(std::int32_t row)
{
    const auto& results = mPresetDatabase.mResults;
    if (results.empty())
        return;
    if (row < 0 || static_cast<std::size_t>(row) >= results.size())
        throw std::out_of_range("invalid vector<T> subscript");
    MakeCurrent(row);
}

void PresetBrowserController::SelectResultIfValid(std::int32_t row)
{
    if (row >= 0 && static_cast<std::size_t>(row) < mPresetDatabase.mResults.size())
        SelectResult(row);
}

// Writes the current preset straight into the database's fields without going through MakeCurrent.
// An id with instrument 0 or an empty path leaves the old preset in place. The row is later just a
// hint for FindPresetIndex, so it need not match the present results.
void PresetBrowserController::SetPendingPreset(const PresetDataId& id, const std::string& path, std::int32_t row)
{
    if (id.instrument == 0 || path.empty())
        return;
    mPresetDatabase.mCurrentPreset = id;
    mPresetDatabase.mCurrentPresetPath = path;
    mPresetDatabase.mCurrentIndex = row;
    // With no pending row, the next MoveSelection starts from this preset and not from an earlier,
    // unfinished move.
    mPresetDatabase.mPendingIndex = -1;
}

// Makes the first row with a file path current, starting with the given row itself. If rows 3 and
// 4 have no path and row 5 has one, SelectForward(3) picks row 5. When no such row follows, the
// current preset stays as it is.
void PresetBrowserController::SelectForward(std::int32_t row)
{
    const auto count = static_cast<std::int32_t>(mPresetDatabase.mResults.size());
    if (row < 0 || row >= count)
        return;
    for (std::int32_t at = row; at < count; ++at)
        if (!mPresetDatabase.mResults[static_cast<std::size_t>(at)].filePath.empty())
        {
            MakeCurrent(at);
            return;
        }
}

// The counterpart of SelectForward, searching down to row 0. Called with 0 it can pick no other
// row than the first.
void PresetBrowserController::SelectBackward(std::int32_t row)
{
    const auto count = static_cast<std::int32_t>(mPresetDatabase.mResults.size());
    if (row < 0 || row >= count)
        return;
    for (std::int32_t at = row; at >= 0; --at)
        if (!mPresetDatabase.mResults[static_cast<std::size_t>(at)].filePath.empty())
        {
            MakeCurrent(at);
            return;
        }
}

// Returns the instrument that stepping must stay within, or 0 for no restriction. The restriction
// needs playlist mode, playlist 0 and the studio view all at once.
int PresetBrowserController::StudioInstrument() const
{
    if (mPlaylists == nullptr || !mPlaylistMode || mPlaylists->GetSelectedPlaylist() != 0 ||
        !mPlaylists->IsStudioView())
        return 0;
    return mPlaylists->GetStudioInstrument();
}

// Steps to the following row and returns an index, or -1 at the end of the results, where it does
// not wrap. With no current preset, or one that is not in the results, stepping starts at row 0.
std::int32_t PresetBrowserController::GetNextIndex()
{
    const auto& results = mPresetDatabase.mResults;
    const auto count = static_cast<std::int32_t>(results.size());
    if (mPresetDatabase.mCurrentPreset.name.empty() && count > 0)
    {
        SelectForward(0);
        return 0;
    }
    std::int32_t row = FindCurrentPresetIndex();
    if (row == -1)
    {
        if (count == 0)
            return -1;
        SelectForward(0);
        return 0;
    }
    ++row;
    if (const int studio = StudioInstrument(); studio != 0)
    {
        PresetBrowserNavigationLog().Log(kNavigationPreset, CLog::kError,
                                         "Next Preset in Studio View with Instrument Id ", studio);
        // Skips rows of other instruments. If the rows after the current one have instruments 4,
        // 4, 7 and the studio instrument is 7, two rows are passed over.
        while (row < count && results[static_cast<std::size_t>(row)].id.instrument != studio)
            ++row;
        if (row >= count)
        {
            // No later row belongs to this instrument, so the playlists list is told to go on to
            // its next one.
            mPlaylists->NextStudioInstrument();
            return 0;
        }
    }
    if (row >= count)
        return -1;
    SelectForward(row);
    // The index is read back from the database because SelectForward may have gone past row to
    // reach one with a file path.
    return mPresetDatabase.mCurrentIndex;
}

std::int32_t PresetBrowserController::GetPreviousIndex()
{
    const auto& results = mPresetDatabase.mResults;
    const auto count = static_cast<std::int32_t>(results.size());
    if (mPresetDatabase.mCurrentPreset.name.empty() && count > 0)
    {
        SelectBackward(0);
        return 0;
    }
    std::int32_t row = FindCurrentPresetIndex();
    // Row 0 fails this test and also the -1 test further down, so a step back from the first row
    // returns -1 and changes nothing.
    if (row > 0 && row < count)
    {
        --row;
        if (const int studio = StudioInstrument(); studio != 0)
        {
            PresetBrowserNavigationLog().Log(kNavigationPreset, CLog::kError,
                                             "Previous Preset in Studio View with Instrument Id ", studio);
            while (row >= 0 && results[static_cast<std::size_t>(row)].id.instrument != studio)
                --row;
            if (row < 0)
            {
                mPlaylists->NextStudioInstrument();
                return 0;
            }
        }
        SelectBackward(row);
        return mPresetDatabase.mCurrentIndex;
    }
    if (row == -1 && count > 0)
    {
        SelectBackward(0);
        return 0;
    }
    return -1;
}

// Moves the highlight at once but delays the real selection until the timer fires, so that running
// quickly through the list does not apply each row passed.
void PresetBrowserController::MoveSelection(std::int32_t offset)
{
    // A pending row is the better base, because quick repeated moves then add up instead of each
    // starting again from the current preset.
    std::int32_t base = mPresetDatabase.mPendingIndex;
    if (base < 0)
    {
        base = FindCurrentPresetIndex();
        if (base == -1)
            base = 0;
    }
    const auto count = static_cast<std::int64_t>(mPresetDatabase.mResults.size());
    if (count > 0)
    {
        // Wraps both ways; the remainder is taken of a non-negative number for any offset.
        const std::int64_t step = offset % count;
        // With 10 results, base 2 and offset -5, step is -5 and the row is (2 + 10 - 5) % 10 = 7.
        // Taking base % count first covers a base of a former, longer list.
        const auto row = static_cast<std::int32_t>((base % count + count + step) % count);
        mPresetDatabase.SelectRecord(row);
        if (mBrowser != nullptr)
            mBrowser->SetHighlightedRow(row);
    }
    // Starting a running JUCE timer restarts its countdown, so the delay counts from the last
    // move.
    startTimer(kSelectionTimer, kSelectionDelay);
}

void PresetBrowserController::ShowPlaylistAt(std::int32_t number)
{
    mPlaylistMode = true;
    RefreshView();
    ShowPlaylist(number);
}

// The playlist is loaded first because the slot is used as a row of mResults. A slot outside a
// non-empty playlist makes SelectResult throw, and the two views are then left untouched.
void PresetBrowserController::SelectPlaylistSlot(std::int32_t slot)
{
    mPlaylistMode = true;
    RefreshView();
    ShowPlaylist(mFilterState.playlistNumber);
    SelectResult(slot);
    if (mPlaylists != nullptr)
        mPlaylists->SetSelectedSlot(slot);
    if (mBrowser != nullptr)
        mBrowser->SelectResult(slot);
}

void PresetBrowserController::StartResults()
{
    // Clearing a vector keeps its capacity, so this reservation outlasts the clear in
    // RunResultQuery and spares the first load repeated growth.
    mPresetDatabase.mResults.reserve(static_cast<std::size_t>(CountPresets()) + 5);
    // No search text, no favourites restriction, sorted by preset name ascending; the secondary
    // column 0 sorts nothing.
    filterPresetList("", false, 1, false, 0, false);
}

// Returns true just when the selection was replaced. Clearing it, or finding the instrument
// already selected, returns false, though the results are refreshed in both cases.
bool PresetBrowserController::SelectCurrentInstrument(bool select)
{
    if (mCurrentInstrumentName.empty() || mInstruments == nullptr)
        return false;
    bool changed = false;
    if (select)
    {
        const auto selected = mInstruments->GetSelectedNames();
        // If the instrument is already among several selected ones, the others stay selected;
        // otherwise it replaces them all.
        if (std::find(selected.begin(), selected.end(), mCurrentInstrumentName) == selected.end())
        {
            mInstruments->SetSelectedNames({mCurrentInstrumentName});
            changed = true;
        }
    }
    else
    {
        mInstruments->ClearSelection();
    }
    if (mBrowser != nullptr)
        mBrowser->RefreshResults(true);
    else
        RefreshResults();
    return changed;
}

// The order here defines the single running index across all lists that GetFilterFocusIndex and
// MoveFilterFocus share. Both must use it, or the positions no longer agree. Playlists take no
// part.
std::vector<IPresetFilterList*> PresetBrowserController::FocusLists() const
{
    std::vector<IPresetFilterList*> lists;
    for (IPresetFilterList* list : {mTypes, mUserPacks, mFactoryPacks, mCharacteristics, mInstruments})
        if (list != nullptr)
            lists.push_back(list);
    return lists;
}

// Adds the used entries of the lists before the focused one. With 10 types and the focus on entry
// 2 of the next list, the result is 12. Without a focus it is -1.
std::int32_t PresetBrowserController::GetFilterFocusIndex() const
{
    std::int32_t before = 0;
    for (const IPresetFilterList* list : FocusLists())
    {
        if (list->GetCurrentIndex() >= 0)
            return before + list->GetCurrentIndex();
        before += list->GetUsedCount();
    }
    return -1;
}

// Puts the focus on the matching entry at or nearest after the target, or before it when going
// backward, and returns that entry. An empty entry comes back when the lists hold nothing or
// nothing matches.
FilterEntryInfo PresetBrowserController::MoveFilterFocus(std::int32_t target, bool forward)
{
    const auto lists = FocusLists();
    std::int64_t total = 0;
    for (const IPresetFilterList* list : lists)
        total += list->GetUsedCount();
    if (total <= 0)
        return {};
    // Wraps in both directions: with 20 entries in total, target -1 becomes 19 and target 20
    // becomes 0.
    std::int64_t position = ((target % total) + total) % total;
    std::size_t at = 0;
    // Turns the running position into a list and a place in it. With 10, 4 and 6 entries, position
    // 12 becomes place 2 of the second list. The loop ends inside the lists because position is
    // below total.
    while (position >= lists[at]->GetUsedCount())
        position -= lists[at++]->GetUsedCount();

    // From the position in its list, then each following (or preceding) list from its end,
    // round to the start of the first list again.
    const std::size_t count = lists.size();
    // The count is included on purpose: the last round visits the starting list again from its
    // end, reaching the entries that the first round began beyond.
    for (std::size_t step = 0; step <= count; ++step)
    {
        // Adding count * 2 keeps the backward index from going negative. From list 1 of 3 the
        // backward order is 1, 0, 2, 1.
        const std::size_t index = forward ? (at + step) % count : (at + count * 2 - step) % count;
        IPresetFilterList* list = lists[index];
        const int used = list->GetUsedCount();
        const int start = step == 0 ? static_cast<int>(position) : (forward ? 0 : used - 1);
        const int found = list->FindMatchingFrom(start, forward);
        if (found < 0)
            continue;
        // All other lists lose their focus, so that at most one holds it; GetFilterFocusIndex
        // stops at the first list that has one.
        for (IPresetFilterList* other : lists)
            other->SetCurrentIndex(other == list ? found : -1);
        return list->GetCurrentEntry();
    }
    return {};
}

FilterEntryInfo PresetBrowserController::MoveFilterFocusBy(std::int32_t step)
{
    const std::int32_t focus = GetFilterFocusIndex();
    // Without a focus the search starts at entry 0 whatever the step's size, and the step's sign
    // still sets the direction.
    return MoveFilterFocus(focus < 0 ? 0 : focus + step, step >= 0);
}

FilterEntryInfo PresetBrowserController::ToggleFocusedFilterEntry()
{
    for (IPresetFilterList* list : FocusLists())
    {
        if (list->GetCurrentIndex() < 0)
            continue;
        list->ToggleCurrentEntry();
        // The entry is read after the toggle, so it shows the new state, and before the refresh,
        // which can change the list's contents.
        const FilterEntryInfo info = list->GetCurrentEntry();
        if (mBrowser != nullptr)
            mBrowser->RefreshResults(true);
        else
            RefreshResults();
        return info;
    }
    return {};
}

void PresetBrowserController::SetInstrumentFilter(IPresetFilterList* list, juce::Component* label)
{
    if (list == nullptr)
        throw std::runtime_error("Failed to load mandatory instrument filter");
    mInstruments = list;
    // With exactly one host instrument there is nothing to choose between, so the list and its
    // label are not shown.
    if (mPresetDatabase.GetHostInstrumentKeys().size() != 1)
    {
        list->ShowList();
        if (label != nullptr)
            label->setVisible(true);
    }
    if (!mCurrentInstrumentName.empty())
        list->SetDisplayAlias(mCurrentInstrumentName, "MULTI");
}

void PresetBrowserController::SetBrowser(IPresetBrowserView* browser)
{
    if (browser == nullptr)
        throw std::runtime_error("Failed to load preset browser");
    mBrowser = browser;
}

void PresetBrowserController::SetPacksFilters(IPresetFilterList* factoryPacks, IPresetFilterList* userPacks)
{
    // Both pointers are checked before either is stored, so a throw leaves the earlier pair
    // intact.
    if (factoryPacks == nullptr || userPacks == nullptr)
        throw std::runtime_error("Failed to load mandatory banks filters");
    mFactoryPacks = factoryPacks;
    mUserPacks = userPacks;
}

void PresetBrowserController::SetTypesFilter(IPresetFilterList* list)
{
    if (list == nullptr)
        throw std::runtime_error("Failed to load mandatory types filters");
    mTypes = list;
}

void PresetBrowserController::SetCharacteristicsFilter(IPresetFilterList* list)
{
    if (list == nullptr)
        throw std::runtime_error("Failed to load mandatory characteristcs filter");
    mCharacteristics = list;
}

void PresetBrowserController::SetPlaylistsFilter(IPlaylistsList* list)
{
    if (list == nullptr)
        throw std::runtime_error("Failed to load mandatory playlists filter");
    mPlaylists = list;
    list->SetInputRestrictions(kPlaylistNameLength, kPlaylistNameCharacters);
}

void PresetBrowserController::SetPlaylistMode(bool on)
{
    mPlaylistMode = on;
    RefreshView();
}

// The views are not owned, so they are dropped without being deleted. Afterwards HasMandatoryLists
// is false and UpdateFilters returns at once.
void PresetBrowserController::ForgetFilters()
{
    mBrowser = nullptr;
    mFactoryPacks = nullptr;
    mUserPacks = nullptr;
    mTypes = nullptr;
    mCharacteristics = nullptr;
    mInstruments = nullptr;
}

void PresetBrowserController::ForgetFilterList(const IPresetFilterList* list)
{
    if (list == nullptr)
        return;
    // Looping over the addresses of the members lets the matching one be reset in place; a list
    // held in two roles is dropped from both.
    for (IPresetFilterList** held : {&mFactoryPacks, &mUserPacks, &mTypes, &mCharacteristics, &mInstruments})
        if (*held == list)
            *held = nullptr;
    // The playlists list has its own type and is compared through its base pointer, since the
    // caller passes the base.
    if (static_cast<const IPresetFilterList*>(mPlaylists) == list)
        mPlaylists = nullptr;
}

void PresetBrowserController::ForgetBrowser(const IPresetBrowserView* browser)
{
    if (browser != nullptr && mBrowser == browser)
        mBrowser = nullptr;
}
} // namespace Velmora::JuceVelmoraLib
