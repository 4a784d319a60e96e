#pragma once

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// One entry of a filter list as keyboard navigation reports it.
struct FilterEntryInfo
{
    std::string value;
    std::string displayName;
    bool selected = false;
};

// A filter list of the preset browser as the preset index sees it: what it filters on, what the
// user selected, and where the index puts the names it finds.
class IPresetFilterList
{
public:
    enum class Kind
    {
        Plain,           // packs, types, instruments
        Characteristics, // a preset must have every selected name
        Playlists,       // lists the playlists; filters nothing
    };

    virtual ~IPresetFilterList() = default;

    virtual Kind GetKind() const = 0;
    // The table whose names the list shows, and the result column compared with their keys.
    virtual std::string GetTable() const = 0;
    virtual std::string GetColumn() const = 0;
    // A fixed restriction of the list; both empty when there is none.
    virtual std::string GetFilterColumn() const = 0;
    virtual std::string GetFilterValue() const = 0;
    // In ascending byte order.
    virtual std::vector<std::string> GetSelectedNames() const = 0;
    virtual bool IsListVisible() const = 0;

    // `matchingToo`: the names are also the matching ones; `fromCaller`: the list asked for them.
    virtual void SetItems(const std::vector<std::string>& names, bool matchingToo, bool fromCaller) = 0;
    // The names that still lead to presets under the other lists' filters.
    virtual void SetMatchingNames(const std::vector<std::string>& names) = 0;
    virtual void ResizeToContent() = 0;
    virtual void ClearSelection() = 0;

    // Lists that the controller restricts or shows implement these; the others ignore them.
    // Replaces the selection with exactly these names.
    virtual void SetSelectedNames(const std::vector<std::string>& /*names*/) {}
    // The entry whose name is `value` shows `label` instead.
    virtual void SetDisplayAlias(const std::string& /*value*/, const std::string& /*label*/) {}
    virtual void ShowList() {}
    // Length 0: no limit.
    virtual void SetInputRestrictions(int /*maximumLength*/, const std::string& /*allowedCharacters*/) {}

    // Keyboard focus: the entries in use, the focused one (-1 for none), the first entry from
    // `start` in that direction whose name still leads to presets (-1 for none or a start outside
    // the entries), and the focused entry's selection.
    virtual int GetUsedCount() const { return 0; }
    virtual int GetCurrentIndex() const { return -1; }
    virtual void SetCurrentIndex(int /*index*/) {}
    virtual int FindMatchingFrom(int /*start*/, bool /*forward*/) const { return -1; }
    virtual void ToggleCurrentEntry() {}
    virtual FilterEntryInfo GetCurrentEntry() const { return {}; }
};

// The playlists list.
class IPlaylistsList : public IPresetFilterList
{
public:
    // -1 when none is selected.
    virtual int GetSelectedPlaylist() const = 0;
    virtual void SelectPlaylist(int number) = 0;

    // The studio view steps through one instrument's presets; 0 when it has none.
    virtual bool IsStudioView() const { return false; }
    virtual int GetStudioInstrument() const { return 0; }
    // Moves the studio view on to its next instrument.
    virtual void NextStudioInstrument() {}
    virtual void SetSelectedSlot(int /*slot*/) {}
};

// The preset browser view that shows the results.
class IPresetBrowserView
{
public:
    virtual ~IPresetBrowserView() = default;
    virtual void RefreshResults(bool keepSelection) = 0;
    virtual void SelectResult(int row) = 0;
    // The result list's highlighted row.
    virtual void SetHighlightedRow(int row) = 0;
};
} // namespace Velmora::JuceVelmoraLib
