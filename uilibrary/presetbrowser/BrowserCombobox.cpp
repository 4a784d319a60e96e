/*
 * Offers a list of names from the preset browser controller next to a text box that also takes
 * typed names. Create reads the kind of list from the view description, and
 * UpdateAfterChildrenLoading later finds the two child widgets, so both pointers are null until
 * then. The names are fetched again for each SetText and each opening of the menu. The stored
 * index therefore counts only while it fits the current list and the text box still shows that
 * item's name.
 */
#include "uilibrary/presetbrowser/BrowserCombobox.h"

#include "basictools/XmlTools.h"
#include "platform/Modal.h"
#include "platform/Utf8.h"
#include "uilibrary/presetbrowser/PresetBrowserElements.h"
#include "uilibrary/presetdb/PresetBrowserController.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/TextBox.h"

#include <algorithm>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
// The controller is borrowed, not owned, and may be null: FillItems then leaves the list empty.
BrowserCombobox::BrowserCombobox(const std::string& name, PresetBrowserController* controller)
    : DeclarativeUI::SmartComponent(name)
    , DeclarativeUI::ISmartComponentListener(name + "_Listener")
    , mController(controller)
{
}

BrowserCombobox::~BrowserCombobox()
{
    // The children go with this component; they must not call back into it meanwhile.
    if (mTextBox != nullptr)
        mTextBox->RemoveListener(this);
    if (mButton != nullptr)
        mButton->RemoveListener(this);
}

BrowserCombobox* BrowserCombobox::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                         IPresetManager* presetManager,
                                         DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style =
        DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    if (presetManager == nullptr)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    // Held in a unique_ptr until the end, so that an exception thrown on the way frees the
    // half-built component.
    auto combobox = std::make_unique<BrowserCombobox>(name, &GetBrowserController(*presetManager));
    const DeclarativeUI::XmlAttribute* itemType = DeclarativeUI::GetStyledAttribute("item-type", element, style);
    xml_tools::CheckAttribute(itemType, "BrowserCombobox::Create", __LINE__, "item-type");
    const std::string type = xml_tools::Text(itemType);
    // For other texts mItemType keeps kNone, and FillItems then yields an empty menu.
    if (type == "Types")
        combobox->SetItemType(kTypes);
    else if (type == "Packs")
        combobox->SetItemType(kPacks);
    // Ownership passes to the caller here.
    return combobox.release();
}

void BrowserCombobox::UpdateAfterChildrenLoading()
{
    for (const auto& record : GetChildRecords())
    {
        // The match is on a part of the name, so a view may call the child "pack_text" or
        // "text_box" alike.
        if (record.name.find("text") != std::string::npos)
        {
            auto* textBox = dynamic_cast<TextBox*>(record.component.get());
            if (textBox == nullptr)
                throw std::runtime_error("TextBox is nullptr");
            mTextBox = textBox;
            mTextBox->SetInputRestrictions(0, kAllowedCharacters);
            mTextBox->setEnabled(true);
            mTextBox->AddListener(this);
        }
        if (record.name.find("button") != std::string::npos)
        {
            auto* button = dynamic_cast<Button*>(record.component.get());
            if (button == nullptr)
                throw std::runtime_error("button is nullptr");
            mButton = button;
            mButton->AddListener(this);
        }
    }
}

void BrowserCombobox::FillItems(int packSelector)
{
    // Cleared before the early return, so that a missing controller or the kNone type gives an
    // empty list and not the previous names.
    mItems.clear();
    if (mController == nullptr)
        return;
    if (mItemType == kTypes)
        mItems = mController->ListTypes(2, 20);
    else if (mItemType == kPacks)
        mItems = mController->GetPackNames(packSelector);
}

void BrowserCombobox::FillItems()
{
    const bool all = mController != nullptr && mController->IsFactoryEditing();
    FillItems(all ? PresetBrowserController::kAllPacks : PresetBrowserController::kUserPacks);
}

void BrowserCombobox::FillAllItems()
{
    FillItems(PresetBrowserController::kAllPacks);
}

void BrowserCombobox::SetText(const std::string& text)
{
    // Refilled before the search, because the index found must refer to the list as it is now.
    FillItems();
    const auto found = std::find(mItems.begin(), mItems.end(), text);
    // An unknown text leaves the index alone. With items "Bass" and "Lead" and index 1,
    // SetText("Pad") keeps 1, and GetSelectedIndex returns 0 because "Pad" is not "Lead".
    if (found != mItems.end())
        mSelectedIndex = static_cast<std::int32_t>(found - mItems.begin());
    if (mTextBox != nullptr)
    {
        mTextBox->SetTextValue(text);
        mTextBox->repaint();
    }
}

std::string BrowserCombobox::GetText() const
{
    return mTextBox != nullptr ? mTextBox->GetText() : std::string();
}

int BrowserCombobox::GetSelectedIndex() const
{
    // Covers both the initial -1 and an index left over from a longer list.
    if (mSelectedIndex < 0 || mSelectedIndex >= static_cast<std::int32_t>(mItems.size()))
        return 0;
    return GetText() == mItems[static_cast<std::size_t>(mSelectedIndex)] ? mSelectedIndex : 0;
}

void BrowserCombobox::ShowDropDown()
{
    FillItems();
    juce::PopupMenu menu;
    // Item ids start at 1 because a PopupMenu reports 0 when it is dismissed; row 0 is id 1, and
    // the row is got back below by subtracting 1.
    for (std::size_t i = 0; i < mItems.size(); ++i)
        menu.addItem(static_cast<int>(i) + 1, nrv::text::TextFromBytes(mItems[i]), true,
                     static_cast<std::int32_t>(i) == mSelectedIndex);
    // The menu is no child of this component, so it does not inherit the look and feel by itself.
    menu.setLookAndFeel(&getLookAndFeel());
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(this)
                             .withMinimumWidth(getWidth())
                             .withMaximumNumColumns(1)
                             .withStandardItemHeight(getHeight());
    const int chosen = nrv::platform::GetModal().ShowMenu(menu, options);
    // The items may have been refilled while the menu was open; only an item still there counts.
    if (chosen <= 0 || chosen > static_cast<int>(mItems.size()))
        return;
    mSelectedIndex = chosen - 1;
    if (mTextBox != nullptr)
        mTextBox->SetTextValue(mItems[static_cast<std::size_t>(mSelectedIndex)]);
}

void BrowserCombobox::OnComponentMouseUp(DeclarativeUI::SmartComponent* component, const juce::MouseEvent&)
{
    // The null test matters: without it a null component would match a button that has not been
    // found yet.
    if (component != nullptr && component == mButton)
        ShowDropDown();
}

void BrowserCombobox::OnComponentDoubleClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event)
{
    if (component == nullptr || (component != mTextBox && component != mButton))
        return;
    // The event's position is relative to the child, so it is converted before this component
    // handles it as its own.
    mouseDoubleClick(event.getEventRelativeTo(this));
}

void BrowserCombobox::enablementChanged()
{
    DeclarativeUI::SmartComponent::enablementChanged();
    // isEnabled is also false while a parent is disabled, so the children follow the effective
    // state and not just this component's own flag.
    const bool enabled = isEnabled();
    if (mTextBox != nullptr)
    {
        mTextBox->setEnabled(enabled);
        mTextBox->ShowEditor(enabled);
    }
    if (mButton != nullptr)
    {
        mButton->setEnabled(enabled);
        mButton->setVisible(enabled);
    }
}
} // namespace Velmora::JuceVelmoraLib
