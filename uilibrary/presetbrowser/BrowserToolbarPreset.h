#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/interfaces/IPresetManager.h"
#include "uilibrary/interfaces/ISavePopup.h"
#include "uilibrary/preset/PresetData.h"
#include "uilibrary/preset/components/PresetPopupMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class Button;
class PresetBrowser;
class PresetBrowserController;

namespace DeclarativeUI
{
class UIBuilder;
}

// The strip above the preset browser: the current preset's name, previous and next, the preset
// and type popups and the settings menu. Every load request becomes a pending preset that one
// one-shot timer resolves from its file, holds until the manager reports it preloaded and then
// hands to the manager. Saves that need a name go through the view's save popup, which calls
// back OnSave.
class BrowserToolbarPreset : public DeclarativeUI::SmartComponent,
                             public DeclarativeUI::ISmartComponentListener,
                             public IPresetManager::IListener,
                             public SavePopupListener,
                             private juce::Timer
{
public:
    static constexpr int kVisibilityDelay = 1000;
    static constexpr int kReloadDelay = 150;
    static constexpr int kPreloadPollPeriod = 20;
    static constexpr int kMaxPreloadAttempts = 600;

    // Settings menu items.
    enum MenuItem
    {
        kSave = 1,
        kSaveAs = 2,
        kImport = 3,
        kExportPreset = 4,
        kAudioSettings = 5,
        kAbout = 6,
        kFirstBank = 101,
        kFirstResolution = 201,
    };

    // "browser_toolbar_preset".
    static BrowserToolbarPreset* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                        IPresetManager* presetManager, DeclarativeUI::SmartComponentAttributes& context,
                                        DeclarativeUI::UIBuilder* builder);

    BrowserToolbarPreset(const std::string& name, IPresetManager* presetManager, std::string extension, int slot);
    ~BrowserToolbarPreset() override;

    // ---- smart component hooks
    void visibilityChanged() override;
    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::SmartComponent* root) override;
    void PaintOverChildrenComponent(juce::Graphics& g) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentMouseUp(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;

    // ---- preset manager notifications
    void PresetManagerChanged() override;
    void CurrentPresetChanged() override;
    void PresetIdChanged(const PresetDataId& id, bool isSlot) override;

    void OnSave(const PresetDataId& identity) override;

    // ---- operations behind the slots and clicks
    bool IsMandatoryButtonsDefined() const;
    void LoadNext();
    void LoadPrevious();
    void NewPresetToLoad(const std::string& path, int slot);
    void ResetSlot(int slot);
    void ConvertSingleToMultiUsingSlots();
    void UpdateTypeButtonText();
    void Save(bool asNew, int slot);
    void ShowSettingsMenu();
    void ShowTypePopup();
    void ShowPresetListPopup();

    // ---- the toolbar's parts
    Button* GetTypeButton() const { return mTypeButton; }
    Button* GetPresetButton() const { return mPresetButton; }
    Button* GetSettingsButton() const { return mSettingsButton; }
    Button* GetNextButton() const { return mNextButton; }
    Button* GetPreviousButton() const { return mPreviousButton; }
    int GetToolbarSlot() const { return mToolbarSlot; }
    int GetPopupItemHeight() const { return mPopupItemHeight; }
    float GetPopupItemRatio() const { return mPopupItemRatio; }
    const std::string& GetExtension() const { return mExtension; }
    const std::string& GetCurrentPresetPath() const { return mCurrentPresetPath; }
    const std::string& GetPendingPath() const { return mPendingPath; }
    int GetPendingSlot() const { return mPendingSlot; }
    const PresetData& GetPendingPreset() const { return mPendingPreset; }
    int GetPreloadAttempts() const { return mPreloadAttempts; }
    bool HasMenuIcons() const { return mSaveIcon != nullptr; }
    bool IsAudioSettingsEnabled() const { return mAudioSettingsEnabled; }
    bool IsLoadTimerRunning() const { return isTimerRunning(); }
    int GetLoadTimerInterval() const { return getTimerInterval(); }
    PresetPopupMenu& GetTypePopup() { return mTypePopup; }
    // The same as a timer expiry.
    void RunLoadTimer() { timerCallback(); }
    // The preload poll period; the attempt limit stays.
    void SetPreloadPollPeriod(int milliseconds) { mPollPeriod = milliseconds; }
    // The local clock of the save times and the proposed export names.
    void SetClock(std::function<juce::Time()> clock) { mClock = std::move(clock); }
    // The file an export of the current preset or of a pack proposes, in the user's documents folder
    // (juce::File() when that cannot be named).
    juce::File ProposedExportFile(const std::string& kind, const std::string& name) const;
    // The circle marks of the multi-instrument player, in this toolbar's coordinates.
    std::vector<juce::Rectangle<float>> GetMarkBounds() const;

private:
    void timerCallback() override;
    void RestartTimer(int milliseconds);
    PresetBrowser& Browser() const;
    PresetBrowserController& Controller() const;
    void OnReloadTimer();
    void ResolvePendingPreset(const std::string& path, int slot, int instrumentId);
    // The preset this toolbar shows: its slot of the current multi, or the current preset.
    PresetDataId ShownPreset() const;
    void UpdateNames();
    void SecondNotification();
    void SetPresetButtonText(const std::string& text);
    void LoadMenuIcons();
    void ApplyMultiInstrumentLayout();
    void SetStepButtonsEnabled(bool enabled);
    juce::String FilePatterns() const;
    void Import();
    void ExportPreset();
    void ExportBank(const std::string& pack, int selector);
    int ItemHeight() const;

    IPresetManager* mPresetManager;
    Button* mTypeButton = nullptr;
    Button* mPresetButton = nullptr;
    Button* mSettingsButton = nullptr;
    Button* mNextButton = nullptr;
    Button* mPreviousButton = nullptr;
    PresetBrowser* mPresetBrowser = nullptr;
    bool mAudioSettingsEnabled = false;
    ISavePopup* mSavePopup = nullptr;
    int mSavingSlot = 0;
    int mToolbarSlot;
    bool mLoading = false;
    int mPreloadAttempts = 0;
    int mPopupItemHeight = 0;
    // The marks' colour once the multi-instrument layout has hidden the preset button's text:
    // its off-state text colour from before.
    std::optional<juce::Colour> mMarkColour;
    float mPopupItemRatio = 0.0f;
    std::string mExtension;
    PresetData mPendingPreset;
    std::string mCurrentPresetPath;
    int mPendingSlot = 0;
    std::string mPendingPath;
    PresetPopupMenu mTypePopup;
    DeclarativeUI::UIBuilder* mBuilder = nullptr;
    juce::Drawable* mSaveIcon = nullptr;
    juce::Drawable* mSaveAsIcon = nullptr;
    juce::Drawable* mExportIcon = nullptr;
    juce::Drawable* mImportIcon = nullptr;
    juce::Drawable* mAboutIcon = nullptr;
    juce::Drawable* mAudioSettingsIcon = nullptr;
    juce::Drawable* mResizeIcon = nullptr;
    bool mButtonsListened = false;
    int mPollPeriod = kPreloadPollPeriod;
    std::function<juce::Time()> mClock = [] { return juce::Time::getCurrentTime(); };

    DeclarativeUI::Signal<> mLoadPreset;
    DeclarativeUI::Signal<> mLoadPresetMulti;
    DeclarativeUI::Signal<> mStartLoadingSingleOnAnotherInstrument;
    DeclarativeUI::Signal<const std::string&> mChangeCurrentPresetName;
    DeclarativeUI::Signal<const std::string&> mChangeCurrentPresetMultiName;
    DeclarativeUI::Signal<const std::string&> mChangeCurrentInstrumentName;
    DeclarativeUI::Signal<> mStartLoadPresetMulti;
    DeclarativeUI::Signal<> mStopLoadPresetMulti;
    DeclarativeUI::Signal<> mStartLoadPreset;
    DeclarativeUI::Signal<> mStopLoadPreset;
    DeclarativeUI::Signal<const std::string&, int> mSlotPresetNameChanged;
    DeclarativeUI::Signal<const std::string&, int> mSlotInstrumentNameChanged;
    DeclarativeUI::Signal<> mOpenAudioSettings;
    DeclarativeUI::Signal<> mOpenAbout;
};
} // namespace Velmora::JuceVelmoraLib
