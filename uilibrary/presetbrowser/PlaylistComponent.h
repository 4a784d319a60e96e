#pragma once

#include "uilibrary/presetbrowser/SmartFilledComponent.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class OkCancelDialog;

// The browser's list of playlists: one entry per playlist of the current instrument, labelled
// "number + 1 - name", and the add entry. Selects the playlist the browser shows, creates, renames,
// deletes (after a confirmation) and renumbers playlists, and takes presets dropped from the result
// list onto the end of a playlist. Every change goes through the controller, which keeps the
// playlist file in step.
class PlaylistComponent : public EditableSmartFilledComponent,
                          public IPlaylistsList,
                          public juce::DragAndDropTarget,
                          public juce::Timer
{
public:
    static constexpr const char* kPlaylistDragDescription = "DRAG_PLAYLIST";
    static constexpr int kMaxSlots = 128;
    static constexpr int kFlashSteps = 10;

    PlaylistComponent(const std::string& name, const SmartFilledComponentAttributes& attributes,
                      PresetBrowserController* controller);
    // Withdraws from the controller.
    ~PlaylistComponent() override;

    // "playlistcomponent"; "edit-width" is the add entry's width while typing.
    static PlaylistComponent* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                     IPresetManager* presetManager, DeclarativeUI::SmartComponentAttributes& context);

    // The playlist file, through the controller's file code.
    static std::string InitPlaylistFile();
    static bool ParseFromFile(std::vector<PlaylistFileEntry>& entries, bool firstOnly);
    static bool SaveToFile(PresetBrowserController& controller);

    // ---- entries
    void SetPlaylistEntries(const std::vector<std::string>& names, bool matchingToo);
    void SetUpPlaylistEntry(int index);
    // An empty name and number -1 out of range.
    PlaylistInfo GetPlaylistAt(int position) const;
    // "number + 1 - name".
    static std::string PlaylistLabel(const PlaylistInfo& playlist);
    std::int32_t NextPlaylistIndex() const;
    // The slot after the last filled one; -1 when full or no playlist has the number.
    int UsedLength(int number) const;

    // ---- selection
    void SelectPlaylistIfChanged(int number);
    std::string GetSelectedPlaylistName() const;
    int GetSelectedSlot() const { return mSelectedSlot; }
    void SetSelectedSlot(int slot) override;
    void StoreSelectedSlot(int slot) { mSelectedSlot = slot; }

    // ---- adding, deleting, moving
    void AddPlaylist(const std::string& name);
    void AddEntry(const std::string& name) override { AddPlaylist(name); }
    void ConfirmDeletePlaylist(int number);
    int GetPendingDeletion() const { return mPendingDeletion; }
    OkCancelDialog* GetDeleteDialog() const { return mDeleteDialog; }

    // ---- drops
    void StartDraggingPresetList(int count);
    void UpdateDropHighlight(const SourceDetails& details);
    void AddPresetToPlaylist(const SourceDetails& details);
    void UpdateDraggingLine(const SourceDetails& details);
    int GapNumberAt(const SourceDetails& details) const;
    void MovePlaylist(const SourceDetails& details);
    const std::vector<bool>& GetAcceptsDrop() const { return mAcceptsDrop; }
    void SetFlashCountdown(int count) { mFlashCountdown = count; }
    int GetFlashCountdown() const { return mFlashCountdown; }
    DeclarativeUI::SmartComponent& GetDraggingLine() { return mDraggingLine; }

    // ---- studio view
    void SetStudioView(int value);
    void StudioViewSwitchInstrument(int value);

    // ---- the playlists-list interface
    int GetSelectedPlaylist() const override { return mSelectedPlaylist; }
    void SelectPlaylist(int number) override;
    bool IsStudioView() const override { return mStudioView; }
    int GetStudioInstrument() const override { return mStudioInstrument; }
    void NextStudioInstrument() override;

    // ---- the filter-list interface, answered by the list itself
    Kind GetKind() const override { return Kind::Playlists; }
    std::string GetTable() const override { return mTable; }
    std::string GetColumn() const override { return mColumn; }
    std::string GetFilterColumn() const override { return mFilterColumn; }
    std::string GetFilterValue() const override { return mFilterValue; }
    std::vector<std::string> GetSelectedNames() const override { return GetSelectedItems(); }
    bool IsListVisible() const override { return isVisible(); }
    void SetItems(const std::vector<std::string>& names, bool matchingToo, bool callerFlag) override;
    void SetMatchingNames(const std::vector<std::string>& names) override
    {
        SmartFilledComponent::SetMatchingNames(names);
    }
    void ResizeToContent() override { SmartFilledComponent::ResizeToContent(); }
    void ClearSelection() override;
    void SetSelectedNames(const std::vector<std::string>& names) override { SetSelection(names); }
    void SetDisplayAlias(const std::string& value, const std::string& label) override
    {
        SmartFilledComponent::SetDisplayAlias(value, label);
    }
    void ShowList() override { setVisible(true); }
    void SetInputRestrictions(int maxLength, const std::string& allowed) override
    {
        SmartFilledComponent::SetInputRestrictions(maxLength, allowed);
    }
    int GetUsedCount() const override { return static_cast<int>(mUsedCount); }
    int GetCurrentIndex() const override { return mCurrentIndex; }
    void SetCurrentIndex(int index) override { SmartFilledComponent::SetCurrentIndex(index); }
    int FindMatchingFrom(int start, bool forward) const override
    {
        return SmartFilledComponent::FindMatchingFrom(start, forward);
    }
    void ToggleCurrentEntry() override { SmartFilledComponent::ToggleCurrentEntry(); }
    FilterEntryInfo GetCurrentEntry() const override { return SmartFilledComponent::GetCurrentEntry(); }

    SqlCondition BuildListQuery(const SqlCondition& where, const std::string& alias) const override;

    // ---- hooks
    void InitAfterAllGUILoaded(DeclarativeUI::SmartComponent* root) override;
    void OnComponentMouseUp(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    // A playlist entry's text box commits on Return or focus loss only: then the playlist is
    // renamed, once.
    void OnComponentTextChanged(DeclarativeUI::SmartComponent* component) override;
    void OnComponentEditEnded(DeclarativeUI::SmartComponent* component) override;

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;
    void timerCallback() override;

private:
    std::vector<PlaylistInfo> Playlists() const;
    std::vector<std::string> PlaylistNames() const;
    void ComputeAcceptsDrop(int count);
    void RestoreEntryColours();
    void EmitMouseDownVoid();
    void DeletePending();
    void DestroyEntries();
    // The entry whose text box is `component`, or -1.
    int EntryOfEditor(const DeclarativeUI::SmartComponent* component) const;

    int mSelectedPlaylist = 0;
    int mSelectedSlot = 0;
    int mPendingDeletion = -1;
    int mFlashCountdown = kFlashSteps;
    std::vector<bool> mAcceptsDrop;
    bool mStudioView = false;
    int mStudioInstrument = 0;
    DeclarativeUI::SmartComponent mDraggingLine;
    OkCancelDialog* mDeleteDialog = nullptr;
    IPresetManager* mPresetManager = nullptr;
    DeclarativeUI::Signal<> mUpdatePresetInfo;
    DeclarativeUI::Signal<> mStudioViewSwitchInstrument;
    DeclarativeUI::Signal<int> mStudioViewSwitchInstrumentId;
};
} // namespace Velmora::JuceVelmoraLib
