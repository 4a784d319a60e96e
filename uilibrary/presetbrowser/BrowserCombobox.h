#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class Button;
class IPresetManager;
class PresetBrowserController;
class TextBox;

// A text box with a drop-down of the preset database's packs or types: the user picks one or
// types a new name. Its text box and button are its children in the view description (names
// holding "text" and "button").
class BrowserCombobox : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    enum ItemType : std::int32_t
    {
        kTypes = 0,
        kPacks = 1,
        kNone = 2
    };
    static constexpr const char* kAllowedCharacters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";

    BrowserCombobox(const std::string& name, PresetBrowserController* controller);
    ~BrowserCombobox() override;

    // "browsercombobox": "item-type" ("Types", "Packs", anything else for none) is required;
    // std::runtime_error when the manager has no browser controller.
    static BrowserCombobox* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                   IPresetManager* presetManager, DeclarativeUI::SmartComponentAttributes& context);

    // Refills the items and shows the text, selecting it when it is one of them.
    void SetText(const std::string& text);
    std::string GetText() const;
    // The chosen item's index while the text box still shows it, else 0.
    int GetSelectedIndex() const;
    // Every pack or type, whatever the controller's factory editing says.
    void FillAllItems();

    void SetItemType(std::int32_t type) { mItemType = type; }
    std::int32_t GetItemType() const { return mItemType; }
    const std::vector<std::string>& GetItems() const { return mItems; }
    TextBox* GetTextBox() const { return mTextBox; }
    Button* GetButton() const { return mButton; }

    // Throws std::runtime_error for a "text" child that is no text box or a "button" child that
    // is no button.
    void UpdateAfterChildrenLoading() override;
    void enablementChanged() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentMouseUp(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDoubleClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;

private:
    void FillItems(int packSelector);
    void FillItems();
    void ShowDropDown();

    TextBox* mTextBox = nullptr;
    Button* mButton = nullptr;
    std::int32_t mSelectedIndex = -1;
    PresetBrowserController* mController;
    std::vector<std::string> mItems;
    std::int32_t mItemType = kNone;
};
} // namespace Velmora::JuceVelmoraLib
