#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/interfaces/IPresetManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class BrowserCombobox;
class Button;
class OkCancelDialog;
class PresetBrowser;
class PresetBrowserController;
class SmartFilledComponent;
class TextBox;

// What the viewer shows: the merged information of the shown presets. A field on which they
// differ reads "Multiple Selection".
struct PresetInfo
{
    static constexpr const char* kMultipleSelection = "Multiple Selection";

    explicit PresetInfo(PresetBrowserController* controller);

    // Empties every field and the factory flag.
    void Clear();
    // Reads the presets of those keys into the cleared record; the factory flag is set when one
    // of them lies in a factory pack.
    void Fill(const std::vector<std::int32_t>& keys);
    // An empty field takes the value, an equal one changes nothing, another turns it into
    // "Multiple Selection".
    static void Merge(std::string& field, const std::string& value);
    // The characteristics any shown preset has, by name.
    std::vector<std::string> ReadCharacteristics() const;
    // The playlists holding the record's file, as "number - name" with numbers from 1.
    std::vector<std::string> ReadPlaylistItems() const;

    PresetBrowserController* controller;
    std::string name;
    std::vector<std::string> keyIds;
    std::string comment;
    std::string packName;
    std::string packKey;
    std::string instrumentName;
    std::string soundDesigner;
    std::string typeKey;
    std::string typeName;
    std::string favourite;
    std::string filePath;
    bool factory = false;
};

// The panel beside the browser's result list: the information of the selected presets, their
// editing and saving back to their files, their deletion and their favourite flag.
class PresetInfoViewer : public DeclarativeUI::SmartComponent,
                         public DeclarativeUI::ISmartComponentListener,
                         public IPresetManager::IListener
{
public:
    static constexpr const char* kAllowedCharacters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";
    static constexpr const char* kNewMulti = "New Multi";

    // std::runtime_error when the manager has no browser controller.
    PresetInfoViewer(const std::string& name, IPresetManager* presetManager);
    ~PresetInfoViewer() override;

    // "preset-viewer": no attributes of its own.
    static PresetInfoViewer* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                    IPresetManager* presetManager, DeclarativeUI::SmartComponentAttributes& context);

    // Reads the browser's selected rows into the record and shows it.
    void ShowSelection();
    void ShowInfo();
    void UpdateEditState();
    // The edit button's action: "SaveAs" for the new multi, else start editing or save.
    void SwitchEditMode(int value);
    // The delete button's action: cancel while editing, else delete after the question.
    void DeleteOrCancel(int value);
    void SaveEdits();
    // Editable: factory editing, or no factory preset shown.
    bool IsEditable() const;

    const PresetInfo& GetInfo() const { return mInfo; }
    bool IsEditing() const { return mEditing; }
    bool IsNewMultiShown() const { return mNewMultiShown; }

    // Throws std::runtime_error naming a missing mandatory child.
    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::SmartComponent* root) override;
    void InitAsynchronouslyAtTheEnd() override;
    bool GetShouldSaveBounds() override { return false; }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentMouseUp(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDoubleClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;

    void PresetManagerChanged() override {}
    void CurrentPresetChanged() override;

private:
    // Own mode: the shown presets' characteristics; full mode: every characteristic and the add
    // entry, the shown ones selected.
    void ShowCharacteristics(bool full);
    void AddNewName(BrowserCombobox& selector, bool packs);
    bool IsCharacteristicsListEditing() const;
    void ShowOverwriting();

    std::string mListenerName;
    IPresetManager* mPresetManager;
    PresetBrowser* mPresetBrowser = nullptr;
    Button* mFavoriteButton = nullptr;
    Button* mEditButton = nullptr;
    Button* mDeleteButton = nullptr;
    SmartFilledComponent* mCharacteristics = nullptr;
    OkCancelDialog* mConfirmDialog = nullptr;
    PresetInfo mInfo;
    bool mNewMultiShown = false;
    bool mEditing = false;
    TextBox* mNameEditor = nullptr;
    TextBox* mInstrumentEditor = nullptr;
    SmartFilledComponent* mPlaylistsViewer = nullptr;
    TextBox* mSoundDesignerEditor = nullptr;
    TextBox* mCommentsEditor = nullptr;
    BrowserCombobox* mTypeSelector = nullptr;
    BrowserCombobox* mPackSelector = nullptr;
    DeclarativeUI::Signal<> mSaveAs;
};
} // namespace Velmora::JuceVelmoraLib
