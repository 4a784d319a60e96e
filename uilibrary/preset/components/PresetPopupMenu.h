#pragma once

#include "uilibrary/interfaces/IPresetManager.h"
#include "uilibrary/preset/PresetData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class IPresetBrowserController;

// The presets of the database front as a menu by pack and type, and stepping through the same
// list. Menu item n (from 1) stands for list entry n - 1; the list is kept after a menu was built
// so that Next and Previous step through what was offered.
class PresetPopupMenu : public IPresetManager::IListener
{
public:
    // Mode 0 single, 1 multi, 2 all: passed to every query. Listens to `manager`.
    PresetPopupMenu(IPresetManager* manager, int mode);
    ~PresetPopupMenu() override;

    PresetPopupMenu(const PresetPopupMenu&) = delete;
    PresetPopupMenu& operator=(const PresetPopupMenu&) = delete;

    // Kind 0 the pack menu, 1 the type menu of every pack, others an empty menu; shown when `show`.
    // The chosen item (0 dismissed or out of the list), -1 when not shown. Throws
    // std::runtime_error without a database front.
    int ShowMenu(int kind, bool show);
    // The list position stepped to, or the list size when nothing changed. Throw as ShowMenu.
    int Next();
    int Previous();

    PresetDataId GetSelectedPresetId() const { return mCurrent; }
    void SetSelectedPresetId(const PresetDataId& id) { mCurrent = id; }
    void SetOwner(juce::Component* owner) { mOwner = owner; }
    void SetMinimumWidth(int width) { mMinimumWidth = width; }
    void SetItemHeight(int height) { mItemHeight = height; }
    void SetShowFilterMenu(bool show) { mWithFilterMenu = show; }

    void PresetManagerChanged() override { mList.clear(); }
    void CurrentPresetChanged() override {}
    void PresetIdChanged(const PresetDataId&, bool) override {}

    int GetMode() const { return mMode; }
    int GetInstrumentFilter() const { return mInstrumentFilter; }
    bool IsShowingFilterMenu() const { return mWithFilterMenu; }
    const std::vector<PresetDataId>& GetList() const { return mList; }
    // The items of the "FILTER" and "ALL TYPES" blocks of the last type menu; the "ALL TYPES"
    // block follows the "FILTER" one in the numbering.
    int GetFilterCount() const { return mFilterCount; }
    int GetAllTypesCount() const { return mAllTypesCount; }
    // The menu the last ShowMenu built.
    const juce::PopupMenu& GetLastMenu() const { return mMenu; }

private:
    IPresetBrowserController& Controller();
    void Build(int kind);
    juce::PopupMenu PackMenu();
    juce::PopupMenu TypeMenu(const std::string& pack, int scope);
    juce::PopupMenu PresetItems(const std::string& pack, int scope, const std::string& type);
    juce::PopupMenu FilterItems();
    void AddPresets(juce::PopupMenu& menu, std::vector<PresetDataId> presets);

    IPresetManager* mManager;
    int mMode;
    int mInstrumentFilter = 1;
    bool mWithFilterMenu = true;
    PresetDataId mCurrent;
    std::vector<PresetDataId> mList;
    int mFirstAllTypesItem = 0;
    int mFilterCount = 0;
    int mAllTypesCount = 0;
    int mMinimumWidth = 0;
    int mItemHeight = 0;
    juce::Component* mOwner = nullptr;
    juce::PopupMenu mMenu;
};
} // namespace Velmora::JuceVelmoraLib
