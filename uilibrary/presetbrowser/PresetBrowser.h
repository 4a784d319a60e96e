#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/interfaces/IPresetBrowserViews.h"
#include "uilibrary/presetbrowser/PresetBrowserResultList.h"
#include "uilibrary/presetbrowser/PresetBrowserResultListHeader.h"
#include "uilibrary/presetdb/PresetBrowserController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class Button;
class IPresetManager;
class PlaylistComponent;
class SmartSearchBar;
class ZoomableComponent;

// The preset browser view: finds its filter panel, result list, header, footer and search bar
// among its children, hands the filter lists to the controller and turns the controller's results
// into rows. It keeps the sort state and the selection across queries; the results, the current
// preset and the filters belong to the controller. Only the first browser on a controller attaches
// the panel; another one shows nothing.
class PresetBrowser : public DeclarativeUI::SmartComponent,
                      public DeclarativeUI::ISmartComponentListener,
                      public PresetBrowserResultList::IListener,
                      public PresetBrowserResultListHeader::IListener,
                      public IPresetBrowserView
{
public:
    static constexpr const char* kColumnPreference = "Pref_presetbrowserresultlist_column2_type";
    static constexpr const char* kPlaylistAllowedCharacters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";
    static constexpr int kPlaylistNameLength = 21;

    PresetBrowser(const std::string& name, IPresetManager* presetManager, PresetBrowserController* controller);
    // Withdraws from the controller, the result list and the header.
    ~PresetBrowser() override;

    // "presetbrowser"; std::runtime_error without a controller.
    static PresetBrowser* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                 IPresetManager* presetManager, DeclarativeUI::SmartComponentAttributes& context);

    // Throws std::runtime_error naming the first mandatory child missing.
    void LoadFilterPanel();
    // Nothing while a refresh runs or before the panel is attached.
    void RefreshResults(bool requery) override;
    std::vector<PresetBrowserResultList::Row> BuildResultRows() const;

    void ResetSearch(bool refresh);
    void ClearSearchText();
    std::string GetSearchText() const;
    void SetResultSelection(int row);
    void SelectResult(int row) override;
    void SelectLoadedPreset(const PresetDataId& preset, const std::string& path);
    void ShowLoadedPreset(const PresetDataId& preset);
    void ClearLoadedPreset();
    bool LoadNextPreset();
    bool LoadPreviousPreset();
    void ClearPlaylistSelection();
    void SetHighlightedRow(int row) override;
    SqlCondition GetResultQueryTail(const std::string& searchText);
    std::vector<std::int32_t> GetSelectedKeys() const;
    void AddPresetAndRefresh(const PresetDataId& preset, const std::string& path);
    bool HasSingleInstrument() const;
    bool IsFactoryEditing() const;
    void ScrollFilterPanelTo(int y, int border, int speed, juce::Component* component);

    void SetHighlightColour(juce::Colour colour) { mHighlightColour = colour; }
    void SetDarkerColourCoef(float coefficient) { mDarkerColourCoef = coefficient; }
    juce::Colour GetHighlightColour() const { return mHighlightColour; }
    float GetDarkerColourCoef() const { return mDarkerColourCoef; }

    // ---- inspection
    int GetPrimarySortColumn() const { return mPrimarySortColumn; }
    bool IsPrimaryDescending() const { return mPrimaryDescending; }
    int GetSecondarySortColumn() const { return mSecondarySortColumn; }
    bool IsSecondaryDescending() const { return mSecondaryDescending; }
    PresetBrowserResultList* GetResultList() const { return mResultList; }
    PresetBrowserResultListHeader* GetHeader() const { return mHeader; }
    PresetBrowserResultListFooter* GetFooter() const { return mFooter; }
    SmartSearchBar* GetSearchBar() const { return mSearchBar; }
    ZoomableComponent* GetFilterViewport() const { return mFilterViewport; }
    Button* GetClearButton() const { return mClearButton; }

    // ---- smart component, list and header hooks
    void UpdateAfterChildrenLoading() override;
    bool GetShouldSaveBounds() override { return false; }
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnPlaylistItemChanged(int position, int row) override;
    void OnSelectionChanged(const std::vector<int>& selectedRows) override;
    void OnFavoriteChanged(int row, const PresetBrowserResultList::Row& contents) override;
    void OnColumnTypeChanged(int columnType) override;
    void OnSortChanged(int column, bool ascending) override;

private:
    PlaylistComponent* Playlists() const;
    int ResultCount() const;
    void SetFooterCounts(int selected);
    void EmitSelected(const std::string& path);
    void EmitToDisplay(const std::string& text);

    IPresetManager* mPresetManager;
    PresetBrowserController* mController;
    PresetBrowserResultList* mResultList = nullptr;
    PresetBrowserResultListHeader* mHeader = nullptr;
    PresetBrowserResultListFooter* mFooter = nullptr;
    bool mBusy = false;
    Button* mClearButton = nullptr;
    SmartSearchBar* mSearchBar = nullptr;
    ZoomableComponent* mFilterViewport = nullptr;
    bool mPrimaryDescending = false;
    int mPrimarySortColumn = 1;
    bool mSecondaryDescending = false;
    int mSecondarySortColumn = 2;
    juce::Colour mHighlightColour = juce::Colours::grey;
    float mDarkerColourCoef = 0.5f;
    DeclarativeUI::Signal<const std::string&, int> mNewPresetSelected;
    DeclarativeUI::Signal<const std::string&, int> mNewPresetToDisplay;
};
} // namespace Velmora::JuceVelmoraLib
