#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class ZoomableComponent;

// The body of the preset browser's result list: one row per preset with two text columns, a
// favourite mark and, for a playlist, row numbers and a remove mark. Only the rows in view are
// painted; the list is as tall as all its rows and scrolled by its zoomable parent.
class PresetBrowserResultList : public DeclarativeUI::SmartComponent, public juce::DragAndDropTarget
{
public:
    struct Row
    {
        Row() = default;
        Row(std::string rowName, std::string rowSecond, bool rowMulti, bool rowFavorite)
            : name(std::move(rowName))
            , secondText(std::move(rowSecond))
            , multi(rowMulti)
            , favorite(rowFavorite)
        {
        }
        std::string name;
        std::string secondText;
        bool multi = false;
        bool favorite = false;
    };

    class IListener
    {
    public:
        virtual ~IListener() = default;
        virtual void OnPlaylistItemChanged(int position, int row) = 0;
        virtual void OnSelectionChanged(const std::vector<int>& selectedRows) = 0;
        virtual void OnFavoriteChanged(int row, const Row& contents) = 0;
    };

    static constexpr const char* kRowDragDescription = "ROW_PRESET_DRAG";

    PresetBrowserResultList(const std::string& name, juce::Colour colour0, juce::Colour colour1, juce::Colour colour2,
                            juce::Colour colour3, juce::Colour colour4, juce::Colour colour5, juce::Colour colour6,
                            const std::string& fontName, float fontSize, float lineHeight);
    ~PresetBrowserResultList() override;

    // Throws Velmora::CException for a missing constant, the number readers' errors for a bad colour.
    static PresetBrowserResultList* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                           DeclarativeUI::SmartComponentAttributes& context);

    void AddListener(IListener* listener) { mListeners.insert(listener); }
    void RemoveListener(IListener* listener) { mListeners.erase(listener); }
    using DeclarativeUI::SmartComponent::AddListener;
    using DeclarativeUI::SmartComponent::RemoveListener;

    void SetRows(const std::vector<Row>& rows);
    const std::vector<Row>& GetRows() const { return mRows; }
    void SetSelectedRows(const std::vector<int>& rows, bool scroll);
    const std::vector<int>& GetSelectedRows() const { return mSelectedRows; }
    void ClearSelection();
    void AddToSelection(int row);
    void ToggleRowSelection(int row);
    void RemoveFromSelection(int row);
    void SelectRange(int row);
    bool IsRowSelected(int row) const;
    int GetRowAt(int y) const;
    int GetRowHeight() const;
    int GetPageUpRow() const;
    int GetPageDownRow() const;
    int GetRowPosition(int row) const;
    void ScrollToRow(int row, int border, int speed);
    void SetPlaylistMode(bool playlist, bool readOnly);
    void SetHighlightedRow(int row);
    int GetHoveredRow() const { return mHoveredRow; }
    int GetHighlightedRow() const { return mHighlightedRow; }
    bool IsLoaded() const { return mLoaded; }
    ZoomableComponent* GetViewport() const { return mViewport; }

    const std::vector<int>& GetDraggedRows() const { return mDraggedRows; }
    // Whether the rows were replaced since the last drag of this list started: its dragged rows
    // then no longer name the presets that were dragged.
    bool IsDragStale() const { return mDragRowsGeneration != mRowsGeneration; }

    // The drag image of the dragged rows and its offset from the pointer.
    juce::Image CreateDragImage(const juce::MouseEvent& event, juce::Point<int>& offset) const;

    // Replaces the clock (milliseconds) of the click gate.
    void SetClickClock(std::function<juce::int64()> clock);

    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::SmartComponent* root) override;
    void UpdateChildrenBounds() override;
    void PaintComponent(juce::Graphics& g) override;
    void parentHierarchyChanged() override;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

private:
    void FindViewport();
    bool IsValidRow(int row) const { return row >= 0 && row < static_cast<int>(mRows.size()); }
    int Width() const { return getWidth(); }
    void NotifySelection();

    std::set<IListener*> mListeners;
    bool mLoaded = false;
    std::function<juce::int64()> mClock;
    juce::int64 mLastClickTime = 0;
    juce::Colour mColours[7];
    std::string mFontName;
    float mFontSize;
    float mLineHeight;
    std::vector<Row> mRows{Row()};
    std::vector<int> mSelectedRows;
    std::vector<int> mDraggedRows;
    Row mSavedRow;
    bool mDragging = false;
    int mHoveredRow = -1;
    int mHighlightedRow = -1;
    bool mPlaylistMode = false;
    bool mReadOnlyPlaylist = false;
    ZoomableComponent* mViewport = nullptr;
    std::uint64_t mRowsGeneration = 0;
    std::uint64_t mDragRowsGeneration = 0;

    DeclarativeUI::Signal<> mListChanged;
    DeclarativeUI::Signal<> mListDoubleClicked;
    DeclarativeUI::Signal<int> mStartDraggingPreset;
    DeclarativeUI::Signal<int> mStartDraggingPresetList;
};
} // namespace Velmora::JuceVelmoraLib
