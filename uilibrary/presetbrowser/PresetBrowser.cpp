/*
 * Joins a preset result list to its filters, playlists, search bar, header and footer, and reports
 * the chosen preset and the text to display through two signals. The controller holds the results,
 * and a row number here is an index into them, so the rows must be rebuilt in the same order
 * whenever the results change. LoadFilterPanel looks up the child elements once they are loaded,
 * hands the filters to the controller and keeps pointers to the others. After that, filter clicks,
 * sort changes, favourites and playlist edits end in RefreshResults, which fills the list in
 * either playlist mode or filter mode. The current preset, its path and its index live in the
 * controller's database, shared by the selection methods.
 */
#include "uilibrary/presetbrowser/PresetBrowser.h"

#include "app/core/Log.h"
#include "app/core/Singleton.h"
#include "basictools/NumberReaders.h"
#include "uilibrary/interfaces/IPresetManager.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/presetbrowser/PlaylistComponent.h"
#include "uilibrary/presetbrowser/PresetBrowserElements.h"
#include "uilibrary/presetbrowser/SmartFilledComponent.h"
#include "uilibrary/presetbrowser/SmartSearchBar.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/ZoomableComponent.h"

#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SmartComponent;

namespace
{
// Margin, in rows, asked for around a row that is scrolled to: with rows 20 high the border passed
// is 60.
constexpr int kScrollBorderRows = 3;
constexpr int kUnlimitedSpeed = INT_MAX;

// Gives null both when no child has the name and when the child is of another type, so callers
// have one case to test.
template <typename Component> Component* FindChild(SmartComponent& owner, const std::string& name)
{
    return dynamic_cast<Component*>(owner.GetChildComponent(name, true));
}

// For elements the browser can't work without: a missing child and one of the wrong type both
// throw the given error, so the result is never null.
template <typename Component>
Component* RequireChild(SmartComponent& owner, const std::string& name, const std::string& error)
{
    auto* found = FindChild<Component>(owner, name);
    if (found == nullptr)
        throw std::runtime_error(error);
    return found;
}
} // namespace

PresetBrowser::PresetBrowser(const std::string& name, IPresetManager* presetManager,
                             PresetBrowserController* controller)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mPresetManager(presetManager)
    , mController(controller)
{
    RegisterSignal("NewPresetSelected", 6, &mNewPresetSelected);
    RegisterSignal("NewPresetToDisplay", 6, &mNewPresetToDisplay);
    RegisterSlot<>("UpdateResult", 0,
                   DeclarativeUI::SlotFunction<>(
                       [this]
                       {
                           // The controller refreshes the browser it knows; when that is this one, a
                           // second refresh would only run the same query again.
                           mController->SetPlaylistMode(false);
                           if (mController->GetBrowser() != this)
                               RefreshResults(true);
                       }));
    RegisterSlot<const std::string&>("UpdateResultStr", 4,
                                     DeclarativeUI::SlotFunction<const std::string&>(
                                         [this](const std::string&)
                                         {
                                             // The text argument is ignored. The query runs first
                                             // because SelectLoadedPreset looks for the path in
                                             // the results.
                                             RefreshResults(true);
                                             const PresetDatabase& database = mController->GetDatabase();
                                             // Both arguments refer to the database's own fields,
                                             // so when SelectLoadedPreset writes the preset and
                                             // path back they keep their values, and only the two
                                             // indexes can change.
                                             SelectLoadedPreset(database.mCurrentPreset, database.mCurrentPresetPath);
                                         }));
    RegisterSlot<>("UpdateResultPlaylist", 0,
                   DeclarativeUI::SlotFunction<>(
                       [this]
                       {
                           // The mode is set before the refresh because RefreshResults asks the
                           // controller which mode to fill the list for.
                           mController->SetPlaylistMode(true);
                           if (!mController->GetDatabase().mCurrentPresetPath.empty() && mResultList != nullptr)
                           {
                               mResultList->SetHighlightedRow(0);
                               mResultList->SetHighlightedRow(-1);
                           }
                           RefreshResults(true);
                       }));
    RegisterSlot<const std::string&, int>("SetSelectedPreset", 6,
                                          DeclarativeUI::SlotFunction<const std::string&, int>(
                                              [this](const std::string&, int row) { SelectResult(row); }));
    // The type column shown last time is stored as a float preference. Without a manager, or when
    // the read reports false, the member keeps its initial value.
    float stored = 0.0f;
    if (mPresetManager != nullptr && mPresetManager->GetFloatPreference(kColumnPreference, stored))
        mSecondarySortColumn = static_cast<int>(stored);
}

PresetBrowser::~PresetBrowser()
{
    // The controller was given this pointer in LoadFilterPanel and must drop it before the browser
    // is gone.
    if (mController != nullptr)
        mController->ForgetBrowser(this);
    // The cast names the same listener base that was used when adding, so that the list is handed
    // the identical pointer to remove.
    if (mResultList != nullptr)
        mResultList->RemoveListener(static_cast<PresetBrowserResultList::IListener*>(this));
    if (mHeader != nullptr)
        mHeader->RemoveListener(static_cast<PresetBrowserResultListHeader::IListener*>(this));
    mNewPresetSelected.disconnect_all_slots();
    mNewPresetToDisplay.disconnect_all_slots();
}

// Builds the browser from its XML element. Both attributes are optional, and the caller takes
// ownership of the raw pointer returned.
PresetBrowser* PresetBrowser::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                     IPresetManager* presetManager, DeclarativeUI::SmartComponentAttributes& context)
{
    if (presetManager == nullptr)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    // Held by a unique_ptr until the end, so the browser is freed if reading an attribute throws.
    auto browser = std::make_unique<PresetBrowser>(name, presetManager, &GetBrowserController(*presetManager));
    if (const DeclarativeUI::XmlAttribute* colour = element->first_attribute("highlight-color"))
        browser->SetHighlightColour(AColour::ParseColourValue(colour, context));
    // The value is copied by its length into a string because Atof needs terminated text.
    if (const DeclarativeUI::XmlAttribute* coefficient = element->first_attribute("darker-color-coef"))
        browser->SetDarkerColourCoef(
            static_cast<float>(Numbers::Atof(std::string(coefficient->value(), coefficient->value_size()).c_str())));
    return browser.release();
}

// ---- loading

void PresetBrowser::UpdateAfterChildrenLoading()
{
    // A button missing from the layout is skipped here, but LoadFilterPanel throws if it has to
    // look up clear_filter_button and can't find it.
    for (const char* name : {"filter_button", "clear_filter_button", "sort_button"})
        if (SmartComponent* button = GetChildComponent(name, true))
            button->AddListener(this);
    // Must come before the two steps below: it assigns mHeader and mResultList, and RefreshResults
    // does nothing without a result list.
    LoadFilterPanel();
    if (mHeader != nullptr)
        mHeader->SetColumnType(mSecondarySortColumn);
    RefreshResults(true);
}

// Hands this browser's filters to the controller, then finds the list, header, footer, search bar
// and viewport. Throws when a mandatory element is missing.
void PresetBrowser::LoadFilterPanel()
{
    // Only one browser attaches its filters to a controller. A later one leaves here without
    // looking up its elements, which the null checks in the other methods allow for.
    if (mController->AreFiltersAttached())
        return;
    mController->SetFiltersAttached(true);
    mController->SetBrowser(this);

    // Both pack filters are needed: if either is missing, the attach fails.
    auto* userPacks = FindChild<SmartFilledComponent>(*this, "User Packs Filter");
    auto* factoryPacks = FindChild<SmartFilledComponent>(*this, "Factory Packs Filter");
    if (userPacks == nullptr || factoryPacks == nullptr)
        throw std::runtime_error("Failed to load mandatory banks filters");
    mController->SetPacksFilters(factoryPacks, userPacks);
    mController->SetTypesFilter(
        RequireChild<SmartFilledComponent>(*this, "Types Filter", "Failed to load mandatory types filters"));
    mController->SetCharacteristicsFilter(RequireChild<FilterCharacteristicsHolder>(
        *this, "Characteristics Filter", "Failed to load mandatory characteristcs filter"));
    auto* playlists =
        RequireChild<PlaylistComponent>(*this, "Playlists Filter", "Failed to load mandatory playlists filter");
    mController->SetPlaylistsFilter(playlists);
    playlists->SetInputRestrictions(kPlaylistNameLength, kPlaylistAllowedCharacters);

    // The instruments filter may be left out only when the host gives at least one instrument key;
    // otherwise nothing would say which instrument to show.
    if (auto* instruments = FindChild<SmartFilledComponent>(*this, "Instruments Filter"))
        mController->SetInstrumentFilter(instruments, GetChildComponent("Instruments Filter Label", true));
    else if (mController->GetDatabase().GetHostInstrumentKeys().empty())
        throw std::runtime_error("Failed to find the instruments filter or a specific instrument id");

    // Runs after the filters are set on the controller, so that it has them all to fill.
    mController->UpdateFilters();

    mClearButton = RequireChild<Button>(*this, "clear_filter_button",
                                        "Failed to load mandatory component clear_filter_button to clear filters");
    mResultList =
        RequireChild<PresetBrowserResultList>(*this, "PRL Body", "Failed to load mandatory component PRL Body");
    mResultList->AddListener(static_cast<PresetBrowserResultList::IListener*>(this));
    mController->StartResults();
    mHeader = RequireChild<PresetBrowserResultListHeader>(*this, "PRL Header",
                                                          "Failed to load mandatory component PRL Header");
    mHeader->AddListener(static_cast<PresetBrowserResultListHeader::IListener*>(this));
    mFooter = RequireChild<PresetBrowserResultListFooter>(*this, "PRL Footer",
                                                          "Failed to load mandatory component PRL Footer");
    mSearchBar = RequireChild<SmartSearchBar>(*this, "searchbar", "Failed to load mandatory component searchbar");
    mFilterViewport =
        RequireChild<ZoomableComponent>(*this, "Filter Viewport", "Failed to load mandatory component filter viewport");
}

// ---- results

PlaylistComponent* PresetBrowser::Playlists() const
{
    // Null when the controller has no playlists filter or has one of another class, so callers
    // test the result.
    return dynamic_cast<PlaylistComponent*>(mController->GetPlaylistsFilter());
}

int PresetBrowser::ResultCount() const
{
    return static_cast<int>(mController->GetResults().size());
}

// The total is always read from the controller, so call this after the results have changed, not
// before.
void PresetBrowser::SetFooterCounts(int selected)
{
    if (mFooter == nullptr)
        return;
    mFooter->SetCounts(selected, ResultCount());
    mFooter->repaint();
}

void PresetBrowser::EmitSelected(const std::string& path)
{
    mNewPresetSelected(path, 0);
}

void PresetBrowser::EmitToDisplay(const std::string& text)
{
    mNewPresetToDisplay(text, 0);
}

// Refills the list from the controller's results and restores the selection. With requery true the
// results are fetched again first; with false the ones already held are shown. In playlist mode
// the remembered slot is selected again, in filter mode the presets that were selected before.
void PresetBrowser::RefreshResults(bool requery)
{
    if (mResultList == nullptr || mBusy)
        return;
    PlaylistComponent* playlists = Playlists();
    // Number and slot are read up front because ResetSearch, called further down, asks the
    // playlists list to select -1. A missing list also counts as -1.
    const int selectedPlaylist = playlists != nullptr ? playlists->GetSelectedPlaylist() : -1;
    const int selectedSlot = playlists != nullptr ? playlists->GetSelectedSlot() : -1;
    // A refresh started from within this one returns at once. The setter puts the flag back on
    // every way out, including an exception.
    const juce::ScopedValueSetter<bool> busy(mBusy, true);
    // -1 means no playlist. The else branch needs no null check, since a missing list has already
    // given -1.
    if (selectedPlaylist == -1)
        mController->SetPlaylistMode(false);
    else
        playlists->SelectPlaylist(selectedPlaylist);

    if (mController->IsPlaylistMode())
    {
        if (requery)
        {
            // Clears the search text and filters, so that they don't narrow the playlist. False
            // avoids a nested refresh, and the number saved above is still valid for ShowPlaylist.
            ResetSearch(false);
            mController->ShowPlaylist(selectedPlaylist);
        }
        const std::vector<PresetBrowserResultList::Row> rows = BuildResultRows();
        PlaylistInfo shown;
        // If no playlist has the number, the header and list get the values of a default
        // PlaylistInfo.
        for (const PlaylistInfo& playlist : mController->GetPlaylists())
            if (playlist.number == selectedPlaylist)
            {
                shown = playlist;
                break;
            }
        if (mHeader != nullptr)
            mHeader->SetTitle(true, shown.name);
        mResultList->SetPlaylistMode(true, shown.factory);
        mResultList->SetRows(rows);
        // Going through SelectResult means that a refresh in playlist mode also selects the preset
        // in the controller and emits NewPresetSelected.
        if (selectedSlot != -1)
        {
            SelectResult(selectedSlot);
            SetFooterCounts(1);
            mResultList->SetHighlightedRow(-1);
            mResultList->repaint();
        }
        else
        {
            mResultList->SetSelectedRows({}, true);
            SetFooterCounts(0);
        }
        return;
    }

    if (playlists != nullptr)
        playlists->ClearSelection();
    // Remembers the selection by key, because the query below may put other presets on the same
    // rows.
    const std::vector<std::int32_t> keys = GetSelectedKeys();
    if (requery)
        mController->filterPresetList(GetSearchText(), false, mPrimarySortColumn, mPrimaryDescending,
                                      mSecondarySortColumn, mSecondaryDescending);
    const std::vector<PresetBrowserResultList::Row> rows = BuildResultRows();
    mResultList->SetPlaylistMode(false, false);
    if (mHeader != nullptr)
        mHeader->SetTitle(false, "");
    const std::vector<ResultRecord>& results = mController->GetResults();
    std::vector<int> kept;
    // Looks up each remembered key in the new results and drops those no longer there. With keys
    // 40 and 7 selected, and 7 now at index 0 and 40 filtered out, kept becomes {0}.
    for (const std::int32_t key : keys)
        for (std::size_t i = 0; i < results.size(); ++i)
            if (results[i].key == key)
            {
                kept.push_back(static_cast<int>(i));
                break;
            }
    // The rows go in first: a selection is kept and scrolled to only among the rows the list has.
    mResultList->SetRows(rows);
    mResultList->SetSelectedRows(kept, true);
    SetFooterCounts(static_cast<int>(kept.size()));
    mResultList->SetHighlightedRow(-1);
    mResultList->repaint();
}

// Makes one row per result, in the same order, since the row numbers the list reports are used as
// indexes into the results.
std::vector<PresetBrowserResultList::Row> PresetBrowser::BuildResultRows() const
{
    std::vector<PresetBrowserResultList::Row> rows;
    int column = 0;
    // Finds what the second column shows: the first candidate that is one of the two sort columns.
    // With primary 1 and secondary 4 it is 4, the favourites; with primary 3 and secondary 1 it is
    // 3, the sound designer.
    for (const int candidate : {3, 2, 4, 5, 6})
        if (candidate == mPrimarySortColumn || candidate == mSecondarySortColumn)
        {
            column = candidate;
            break;
        }
    // Neither sort column has contents for the second column, so the list gets no rows, even if
    // there are results.
    if (column == 0)
        return rows;
    const std::vector<ResultRecord>& results = mController->GetResults();
    rows.reserve(results.size());
    for (const ResultRecord& record : results)
    {
        const PresetDataId& id = record.id;
        std::string second;
        switch (column)
        {
        case 3:
            second = id.soundDesigner;
            break;
        case 2:
            second = id.type;
            break;
        case 4:
            second = id.favourite ? "Yes" : "";
            break;
        case 5:
            second = mPresetManager != nullptr ? mPresetManager->GetInstrumentName(id.instrument) : std::string();
            break;
        default:
            second = id.pack;
            break;
        }
        rows.emplace_back(id.name, second, id.mode == 1 && id.instrument == 1, id.favourite);
    }
    return rows;
}

// Turns the selected rows into record keys, which stay usable after a new query. Rows beyond the
// current results are left out.
std::vector<std::int32_t> PresetBrowser::GetSelectedKeys() const
{
    std::vector<std::int32_t> keys;
    if (mResultList == nullptr)
        return keys;
    const std::vector<ResultRecord>& results = mController->GetResults();
    for (const int row : mResultList->GetSelectedRows())
        if (row >= 0 && static_cast<std::size_t>(row) < results.size())
            keys.push_back(results[static_cast<std::size_t>(row)].key);
    return keys;
}

// ---- search and selection

void PresetBrowser::ClearSearchText()
{
    if (mSearchBar != nullptr)
        mSearchBar->SetTextValue("");
}

std::string PresetBrowser::GetSearchText() const
{
    return mSearchBar != nullptr ? mSearchBar->GetText() : std::string();
}

// Empties the search text, filters and playlist selection but keeps the sort order. RefreshResults
// passes false, as it is already refreshing and calls ShowPlaylist itself.
void PresetBrowser::ResetSearch(bool refresh)
{
    ClearSearchText();
    mController->ClearFiltersAndFilter("", false, mPrimarySortColumn, mPrimaryDescending, mSecondarySortColumn,
                                       mSecondaryDescending);
    ClearPlaylistSelection();
    // No new query here: the rows are rebuilt from the results the controller holds after the call
    // above.
    if (refresh)
        RefreshResults(false);
}

void PresetBrowser::ClearPlaylistSelection()
{
    if (PlaylistComponent* playlists = Playlists())
    {
        playlists->ClearSelection();
        // RefreshResults reads -1 as no playlist and leaves playlist mode.
        playlists->SelectPlaylist(-1);
    }
}

// Changes only what the list and footer show: the controller's current preset is left alone and no
// signal is sent. Row -1 clears the selection.
void PresetBrowser::SetResultSelection(int row)
{
    if (mResultList == nullptr)
        return;
    if (row == -1)
    {
        mResultList->SetSelectedRows({}, false);
        mResultList->repaint();
        SetFooterCounts(0);
        return;
    }
    const std::vector<int> only{row};
    // Compares with the old selection, so it must run before the new one is set. A row that is
    // already the only one selected is not scrolled to, which leaves the user's scroll position as
    // it was.
    if (mResultList->GetSelectedRows() != only)
        mResultList->ScrollToRow(row, kScrollBorderRows * mResultList->GetRowHeight(), kUnlimitedSpeed);
    mResultList->SetSelectedRows(only, false);
    mResultList->repaint();
    SetFooterCounts(1);
}

// Selects a row on behalf of code, where OnSelectionChanged answers the user. A row outside the
// results, such as -1, skips the controller, but the current path is still emitted.
void PresetBrowser::SelectResult(int row)
{
    if (row >= 0 && row < ResultCount())
        mController->SelectResult(row);
    EmitSelected(mController->GetDatabase().mCurrentPresetPath);
    SetResultSelection(row);
    EmitToDisplay("");
}

// Matches the list and database to a preset that is already loaded, found by its file path. The
// signals go out even if it isn't among the results.
void PresetBrowser::SelectLoadedPreset(const PresetDataId& preset, const std::string& path)
{
    const std::vector<ResultRecord>& results = mController->GetResults();
    int found = -1;
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].filePath == path)
        {
            found = static_cast<int>(i);
            break;
        }
    if (found != -1 && mResultList != nullptr)
    {
        const std::vector<int> only{found};
        mResultList->SetSelectedRows(only, mResultList->GetSelectedRows() != only);
        mResultList->repaint();
    }
    // A preset without an instrument or a path does not replace the current one. If it is valid
    // but not in the results, mCurrentIndex becomes -1.
    if (preset.instrument != 0 && !path.empty())
    {
        PresetDatabase& database = mController->GetDatabase();
        database.mCurrentPreset = preset;
        database.mCurrentPresetPath = path;
        database.mCurrentIndex = found;
        database.mPendingIndex = -1;
    }
    // Both are handed over by value: a listener may change what the path was read from.
    EmitSelected(std::string(path));
    EmitToDisplay(std::string(path));
}

// Makes a preset current and selects its row without emitting NewPresetSelected. Nothing happens
// if name, factory flag and instrument already match the current one.
void PresetBrowser::ShowLoadedPreset(const PresetDataId& preset)
{
    PresetDatabase& database = mController->GetDatabase();
    const PresetDataId& current = database.mCurrentPreset;
    if (preset.name == current.name && preset.factory == current.factory && preset.instrument == current.instrument)
        return;
    const std::string path = mController->GetPresetFilePath(preset);
    if (preset.instrument != 0 && !path.empty())
    {
        database.mCurrentPreset = preset;
        database.mCurrentPresetPath = path;
        database.mCurrentIndex = -1;
        database.mPendingIndex = -1;
    }
    // Only matters when no path was found and the database kept its old preset: the search goes on
    // only if that one shares the factory flag and instrument. After an update above, both sides
    // are equal.
    if (preset.factory != database.mCurrentPreset.factory || preset.instrument != database.mCurrentPreset.instrument)
        return;
    const std::vector<ResultRecord>& results = mController->GetResults();
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].id.name == preset.name)
        {
            SetResultSelection(static_cast<int>(i));
            EmitToDisplay("");
            return;
        }
}

// Resets preset, path and both indexes together, so that no index is left pointing at a preset
// that is no longer current.
void PresetBrowser::ClearLoadedPreset()
{
    PresetDatabase& database = mController->GetDatabase();
    database.mCurrentPreset = PresetDataId();
    database.mCurrentPresetPath.clear();
    database.mCurrentIndex = -1;
    database.mPendingIndex = -1;
    SetResultSelection(-1);
}

bool PresetBrowser::LoadNextPreset()
{
    // The controller picks the row. A negative one means there is nowhere to go: the selection
    // stays and the caller gets false.
    const int row = mController->GetNextIndex();
    if (row < 0)
        return false;
    SetResultSelection(row);
    EmitToDisplay("");
    return true;
}

bool PresetBrowser::LoadPreviousPreset()
{
    const int row = mController->GetPreviousIndex();
    if (row < 0)
        return false;
    SetResultSelection(row);
    EmitToDisplay("");
    return true;
}

void PresetBrowser::SetHighlightedRow(int row)
{
    if (mResultList != nullptr)
        mResultList->SetHighlightedRow(row);
}

SqlCondition PresetBrowser::GetResultQueryTail(const std::string& searchText)
{
    SqlCondition tail = mController->GetWhereClause(searchText, false, false);
    // ORDER BY has to follow the WHERE text in SQL, so it is appended to the clause and not put
    // before it.
    tail.text += PresetBrowserController::BuildOrderBy(mPrimarySortColumn, mPrimaryDescending, mSecondarySortColumn,
                                                       mSecondaryDescending);
    return tail;
}

void PresetBrowser::AddPresetAndRefresh(const PresetDataId& preset, const std::string& path)
{
    // The order matters: the preset is stored first, so that the filters and then the query can
    // take it into account.
    mController->AddOrUpdatePreset(preset, path, 0, true);
    mController->UpdateFilters();
    RefreshResults(true);
}

bool PresetBrowser::HasSingleInstrument() const
{
    // Also true when the host gives no instrument keys at all.
    return mController->GetDatabase().GetHostInstrumentKeys().size() <= 1;
}

bool PresetBrowser::IsFactoryEditing() const
{
    return mController->IsFactoryEditing();
}

// Scrolls the filter panel to y, which is relative to the component if one is given and to the
// panel's content otherwise.
void PresetBrowser::ScrollFilterPanelTo(int y, int border, int speed, juce::Component* component)
{
    if (mFilterViewport == nullptr)
        return;
    if (component != nullptr)
        if (SmartComponent* zoomed = mFilterViewport->GetZoomedComponent())
            y += component->getScreenY() - zoomed->getScreenY();
    mFilterViewport->ScrollToPosition(0, y, border, speed);
}

// ---- clicks and notifications

void PresetBrowser::onSmartComponentClicked(SmartComponent* component, const juce::MouseEvent&)
{
    // Without the null test, a null component would equal the null lookup of a missing button and
    // count as a click on it.
    if (component != nullptr && component == GetChildComponent("filter_button", true))
    {
        RefreshResults(true);
        return;
    }
    if (component != nullptr && component == mClearButton)
    {
        ClearPlaylistSelection();
        ResetSearch(true);
    }
}

// The list reports the user's selection here. Just one selected row makes its preset current;
// several rows, or none, only update the footer and the display.
void PresetBrowser::OnSelectionChanged(const std::vector<int>& selectedRows)
{
    if (selectedRows.size() == 1)
    {
        const int row = selectedRows.front();
        if (row >= 0 && row < ResultCount())
            mController->SelectResult(row);
        // Only stores the number, so that a later refresh in playlist mode can select the same
        // slot again.
        if (PlaylistComponent* playlists = Playlists())
            playlists->StoreSelectedSlot(row);
        EmitSelected(mController->GetDatabase().mCurrentPresetPath);
    }
    if (mResultList != nullptr)
        SetFooterCounts(static_cast<int>(mResultList->GetSelectedRows().size()));
    EmitToDisplay("");
}

void PresetBrowser::OnFavoriteChanged(int row, const PresetBrowserResultList::Row& contents)
{
    if (row < 0 || row >= ResultCount())
        return;
    // A reference into the controller's results: don't use it after RefreshResults, whose query
    // may replace them.
    const ResultRecord& record = mController->GetResults()[static_cast<std::size_t>(row)];
    mController->SetFavorite({std::to_string(record.key)}, contents.favorite);
    // A new query is needed because the change can move the preset or take it out of a filtered
    // list.
    RefreshResults(true);
}

// Puts the preset of a result row into a slot of the selected playlist, or empties the slot when
// row is -1. For example, position 4 with row -1 writes an empty path to slot 4. Any other row
// outside the results changes nothing.
void PresetBrowser::OnPlaylistItemChanged(int position, int row)
{
    if (position < 0 || position >= ResultCount())
        return;
    PlaylistComponent* playlists = Playlists();
    const int number = playlists != nullptr ? playlists->GetSelectedPlaylist() : 0;
    auto* log = CSingleton<CLog>::GetInstance();
    std::string path;
    if (row == -1)
        log->Log("preset", CLog::kNotice, "Clean preset on playlist ", number, " at idx ", position);
    else
    {
        if (row < 0 || row >= ResultCount())
            return;
        const PresetDataId id = mController->GetResults()[static_cast<std::size_t>(row)].id;
        log->Log("preset", CLog::kNotice, "Update preset ", id.ToString(), " on playlist ", number, " at idx ",
                 position);
        path = mController->GetPresetFilePath(id);
    }
    mController->SetPlaylistSlot(path, number, position);
    RefreshResults(true);
}

// Changes which type column is shown while keeping its place in the sort. If column 1 is
// secondary, the type column is the primary one and is replaced there; otherwise it is the
// secondary one, and only then is the choice stored as a preference.
void PresetBrowser::OnColumnTypeChanged(int columnType)
{
    if (mSecondarySortColumn == 1)
        mPrimarySortColumn = columnType;
    else
    {
        mSecondarySortColumn = columnType;
        if (mPresetManager != nullptr)
            mPresetManager->StorePreference(kColumnPreference, static_cast<float>(columnType));
    }
    RefreshResults(true);
}

// Keeps column 1 and the type column as the two sort columns and swaps them when the other one is
// clicked. From primary 1 and secondary 3, a click on 3 gives primary 3 and secondary 1; a click
// on 1 swaps them back. If the clicked one is already primary, only the direction changes.
void PresetBrowser::OnSortChanged(int column, bool ascending)
{
    if (column == 1)
    {
        if (mPrimarySortColumn != 1)
        {
            mSecondarySortColumn = mPrimarySortColumn;
            mPrimarySortColumn = 1;
            // The former primary column keeps its direction as it moves to second place, so this
            // has to be copied before mPrimaryDescending is overwritten below.
            mSecondaryDescending = mPrimaryDescending;
        }
    }
    else if (mPrimarySortColumn == 1)
    {
        mSecondarySortColumn = 1;
        mPrimarySortColumn = column;
        mSecondaryDescending = mPrimaryDescending;
    }
    // The header reports ascending while the sort fields hold descending, hence the negation. It
    // applies to whichever column is primary after the swap.
    mPrimaryDescending = !ascending;
    RefreshResults(true);
}
} // namespace Velmora::JuceVelmoraLib
