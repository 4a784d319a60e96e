/*
 * Keeps a drop-down and one discrete parameter in step, in a version that opens a JUCE menu and
 * one that opens an existing window. Two index tables sit between them: mDisplayToParam goes from
 * a row to a parameter item, mParamToDisplay goes back, and -1 marks an entry with no partner. A
 * parameter change comes in through OnParameterChanged, which sets mDisplayValue, the current row,
 * and refreshes the text. A user's choice sets mDisplayValue first and then calls
 * UpdateParameterFromIndex, which reads it and writes the parameter. The window version must be
 * placed by UpdateAfterChildrenLoading before its first click.
 */
#include "uilibrary/widgets/Combobox.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Modal.h"
#include "platform/Utf8.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/interfaces/ITooltipManagers.h"
#include "uilibrary/look/VelmoraImageManager.h"
#include "uilibrary/widgets/BindWidgetParameters.h"
#include "uilibrary/widgets/Button.h"

#include <algorithm>
#include <memory>
#include <sstream>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SlotFunction;
using DeclarativeUI::SmartComponent;
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

namespace
{
using xml_tools::Text;

CLog& ComboboxLogger()
{
    return *CSingleton<CLog>::GetInstance();
}

// At most `bytes` bytes, never ending inside a UTF-8 character.
std::string CutToBytes(const std::string& text, std::size_t bytes)
{
    std::size_t cut = std::min(bytes, text.size());
    // A byte of the form 10xxxxxx continues a character, so the cut moves back until it stands on
    // a first byte. For the bytes 61 C3 A9 and a limit of 2, the cut starts on A9, moves to C3 and
    // leaves just 61. A cut at the very end of the text needs no move, and the size test keeps the
    // read in range.
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}
} // namespace

Combobox::Combobox(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator, int parameterId)
    : SmartComponent(name)
    , IViewControlled(generator, parameterId, this)
{
    RegisterSignal("TextChanged", 4, &mTextChanged);
    RegisterSignal("SwitchIdx", 1, &mSwitchIdx);
    RegisterSlot<int>("SwitchToIdx", 1, SlotFunction<int>([this](int index) { SetNormalisedIndex(index); }));
    RegisterSlot<int, int>(
        "SetItemDisabled", 2,
        SlotFunction<int, int>([this](int position, int flag) { SetItemDisabled(position, flag != 0); }));
    SetShowTooltip(false);
    // The order of these three steps matters: the tables get their size from the parameter's item
    // count, the disabled flags copy that size, and OnParameterChanged then looks up the first row
    // in the tables. Virtual calls made from here reach Combobox's own versions, even when a
    // derived object is being built.
    ResetDisplayOrder();
    mDisabled.assign(mParamToDisplay.size(), false);
    OnParameterChanged(BoundParameterId());
}

Combobox::~Combobox() = default;

Combobox* Combobox::Create(XmlNode* element, const std::string& name,
                           DeclarativeUI::IParameterControllerGenerator* generator,
                           IMidiAssignmentManager* midiAssignmentManager,
                           DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters =
        DeclarativeUI::GetParametersAttributes(element, name, context);
    // The unique_ptr owns the widget until the final release, so an exception from a malformed
    // attribute frees it. After the release the caller holds the only pointer handed out as the
    // result.
    auto combobox = std::make_unique<Combobox>(name, generator, parameters.mMainParameter.mParameterId);
    BindWidgetParameters(element, name, context, parameters, *combobox);
    combobox->InitMidiAssignables(midiAssignmentManager, combobox.get());

    const std::string elementName(element->name(), element->name_size());
    const XmlNode* style =
        DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    const auto attribute = [&](const char* key) { return DeclarativeUI::GetStyledAttribute(key, element, style); };
    const auto flag = [&](const XmlAttribute* value) { return xml_tools::GetBoolAttribute(value, elementName); };
    if (const XmlAttribute* count = attribute("nb-char-max"))
        combobox->SetNbCharMax(Numbers::Atoi(Text(count).c_str()));
    // The height is an expression: aliases are replaced first, then it is evaluated with the
    // context's variables and truncated to a whole number. It is stored as a size at load time and
    // becomes a ratio in UpdateAfterChildrenLoading.
    if (const XmlAttribute* height = attribute("item-height"))
        combobox->SetItemHeight(static_cast<int>(ArithmeticExpression::Evaluate(
            DeclarativeUI::ReplaceAliases(Text(height), context.mConstants), context.mVariables)));
    if (const XmlAttribute* header = attribute("header"))
        combobox->SetHeader(flag(header));
    if (const XmlAttribute* text = attribute("default-text"))
        combobox->SetDefaultText(Text(text));
    if (const XmlAttribute* usesIcon = attribute("uses-icon"))
        combobox->SetUsesIcon(flag(usesIcon));
    if (const XmlAttribute* headerName = attribute("header-name"))
        combobox->SetHeaderName(Text(headerName));
    // Applied after nb-char-max and default-text because SetDisplayOrder refreshes the shown text,
    // which then already follows both settings.
    if (const XmlAttribute* order = attribute("display-order"))
        combobox->SetDisplayOrder(Text(order));
    if (const XmlAttribute* showPopup = attribute("show-popup"))
        combobox->SetShowPopup(flag(showPopup));
    if (context.mParamTooltipManager != nullptr && parameters.mMainParameter.mShowTooltip)
        context.mParamTooltipManager->AddComponent(combobox.get());
    return combobox.release();
}

int Combobox::BoundParameterId() const
{
    // A negative current index falls back to slot 0, so the lookup is not made with a negative
    // slot.
    return GetParamIdFromIndex(GetCurrentIndex() >= 0 ? GetCurrentIndex() : 0);
}

IParameterController* Combobox::Controller()
{
    return GetParameterController(BoundParameterId());
}

// Makes both tables the identity, so row i shows item i and nothing is hidden. A negative item
// count is treated as zero, which leaves the tables empty. The disabled flags are not touched.
void Combobox::ResetDisplayOrder()
{
    const int count = std::max(0, Controller()->GetNbItems());
    mParamToDisplay.resize(static_cast<std::size_t>(count));
    mDisplayToParam.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        mParamToDisplay[static_cast<std::size_t>(i)] = i;
        mDisplayToParam[static_cast<std::size_t>(i)] = i;
    }
}

// Rebuilds both tables from the listed items. With three items, "2_0" gives mDisplayToParam = {2,
// 0, -1} and mParamToDisplay = {1, -1, 0}: item 2 comes first, item 0 second, and item 1 is
// hidden. If an item is listed twice, both rows lead to it, but mParamToDisplay keeps the later
// row. The tables are cleared before the text is checked, so after an exception they no longer
// hold the former order.
void Combobox::SetDisplayOrder(const std::string& text)
{
    std::fill(mParamToDisplay.begin(), mParamToDisplay.end(), -1);
    std::fill(mDisplayToParam.begin(), mDisplayToParam.end(), -1);
    std::vector<std::string> tokens;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find('_', start);
        tokens.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    const std::string prefix = "display-order " + text + " attribute on component " + getName().toStdString();
    if (static_cast<int>(tokens.size()) > Controller()->GetNbItems())
        NRV_THROW(prefix + " not well formed (idxVstX_idxVstY_...)");
    const int size = static_cast<int>(mParamToDisplay.size());
    for (int i = 0; i < static_cast<int>(tokens.size()); ++i)
    {
        const int index = Numbers::ToInt(tokens[static_cast<std::size_t>(i)]);
        if (index < 0 || index >= size)
            NRV_THROW(prefix + " out of order for indexParam " + std::to_string(index));
        if (i >= size)
            NRV_THROW(prefix + " out of order for indexDisplay " + std::to_string(i));
        mParamToDisplay[static_cast<std::size_t>(index)] = i;
        mDisplayToParam[static_cast<std::size_t>(i)] = index;
    }
    // mDisplayValue still holds a row of the former order, so it is worked out again from the
    // parameter's value.
    OnParameterChanged(BoundParameterId());
}

// Turns the parameter's value, from 0 to 1, into a row. The argument is ignored and the value is
// read from the controller. If the item has no row in the display order, mDisplayValue becomes -1
// and the text already shown stays.
void Combobox::OnParameterChanged(int)
{
    IParameterController* controller = Controller();
    const int count = controller->GetNbItems();
    // A changed item count brings back the identity order, replacing one set by SetDisplayOrder.
    // This also keeps the table lookup below in range, since the index is limited by the same
    // count.
    if (static_cast<int>(mParamToDisplay.size()) != std::max(0, count))
        ResetDisplayOrder();
    float value = controller->GetValue();
    const auto logValue = [&](const char* text)
    {
        ComboboxLogger().Log("gui", CLog::kError, text, "\n", "[LOG] ## ", "getName()", " = ", getName().toStdString(),
                             "\n", "[LOG] ## ", "param_value", " = ", value);
    };
    if (value < 0.0f)
    {
        logValue("Combobox updated to a negative value");
        value = 0.0f;
    }
    else if (value > 1.0f)
    {
        logValue("Combobox updated to a > 1 value");
        value = 1.0f;
    }
    // Multiplying by the count and truncating undoes the item / (count - 1) used when writing.
    // With 4 items, item 2 is written as 0.667 and read as 2.67, which gives 2. The last item is
    // written as 1.0 and read as 4, so the minimum brings it back to 3.
    const int index = count <= 0 ? 0 : std::min(count - 1, static_cast<int>(static_cast<float>(count) * value));
    mDisplayValue = mParamToDisplay.empty() ? 0 : mParamToDisplay[static_cast<std::size_t>(index)];
    UpdateTextValue();
}

// Returns -1 without logging for a hidden item, since that is a normal state. Empty tables with
// row 0 give item 0, matching GetParamFromDisplay. Any other row outside the table is logged as an
// error and also gives -1.
int Combobox::GetParamIndex()
{
    if (mDisplayValue == -1)
        return -1;
    if (mDisplayValue >= 0 && mDisplayValue < static_cast<int>(mDisplayToParam.size()))
        return mDisplayToParam[static_cast<std::size_t>(mDisplayValue)];
    if (mDisplayToParam.empty() && mDisplayValue == 0)
        return 0;
    ComboboxLogger().Log("parameters", CLog::kError, "Combobox::UpdateTextValue failed - invalid mDisplayValue", "\n",
                         "[LOG] ## ", "mDisplayValue", " = ", mDisplayValue, "\n", "[LOG] ## ",
                         "mDisplayToParam.size()", " = ", mDisplayToParam.size());
    return -1;
}

void Combobox::UpdateTextValue()
{
    const int index = GetParamIndex();
    if (index != -1)
    {
        const std::vector<std::string> texts = Controller()->GetTextArray();
        if (index >= 0 && index < static_cast<int>(texts.size()))
        {
            const std::string& item = texts[static_cast<std::size_t>(index)];
            std::string shown = item;
            // The limit counts bytes, not characters, and a negative limit means no cut. A limit
            // of 0 leaves an empty text.
            if (mNbCharMax >= 0 && static_cast<std::size_t>(mNbCharMax) < item.size())
                shown = CutToBytes(item, static_cast<std::size_t>(mNbCharMax));
            // The default text, when set, replaces the item's text on the widget only. The signals
            // below still carry the full, uncut item text and the parameter's item index, not the
            // row.
            SetText(mDefaultText.empty() ? shown : mDefaultText);
            mTextChanged(item);
            mSwitchIdx(index);
        }
        else
        {
            ComboboxLogger().Log("parameters", CLog::kError, "Combobox::UpdateTextValue failed", "\n", "[LOG] ## ",
                                 "paramIdx", " = ", index, "\n", "[LOG] ## ", "getName()", " = ",
                                 getName().toStdString(), "\n", "[LOG] ## ",
                                 "GetParameterController().GetTextArray().size()", " = ", texts.size());
        }
    }
    repaint();
}

// Writes the item of the current row to the parameter, so mDisplayValue must be set before the
// call. Each path that calls BeginChange also calls EndChange, including the early return for a
// row without an item.
void Combobox::UpdateParameterFromIndex()
{
    IParameterController* controller = Controller();
    controller->BeginChange();
    int item = 0;
    if (!mDisplayToParam.empty())
        item = mDisplayValue >= 0 && mDisplayValue < static_cast<int>(mDisplayToParam.size())
                   ? mDisplayToParam[static_cast<std::size_t>(mDisplayValue)]
                   : -1;
    if (item < 0)
    {
        // A position that shows nothing stands for no item: nothing to write.
        controller->EndChange();
        return;
    }
    const int count = controller->GetNbItems();
    // Spreads the items evenly from 0 to 1: with 5 items, item 2 becomes 0.5 and item 4 becomes
    // 1.0. A single item is written as 0, which avoids a division by zero.
    const float value = count - 1 == 0 ? 0.0f : static_cast<float>(item) / static_cast<float>(count - 1);
    // An unchanged value is not written again, but the signal after EndChange is sent either way,
    // so picking the current entry again still reaches its receivers.
    if (value != controller->GetValue())
        SetValue(BoundParameterId(), value, true);
    controller->EndChange();
    mValueChangedWithParamId(BoundParameterId(), value);
}

// Takes a parameter item index, not a row, so the display order plays no part here. Unlike
// UpdateParameterFromIndex, it writes the value even when it is unchanged.
void Combobox::SetNormalisedIndex(int index)
{
    const int count = Controller()->GetNbItems();
    const float value = count == 1 ? 0.0f : static_cast<float>(index) / static_cast<float>(count - 1);
    SetValue(BoundParameterId(), value, true);
    mValueChangedWithParamId(BoundParameterId(), value);
}

// The flags belong to rows, not to items: after a new display order, a flag stays on its row and
// applies to whichever item now stands there. A position outside the flags is ignored.
void Combobox::SetItemDisabled(int position, bool disabled)
{
    if (position >= 0 && position < static_cast<int>(mDisabled.size()))
        mDisabled[static_cast<std::size_t>(position)] = disabled;
}

bool Combobox::IsItemDisabled(int position) const
{
    // Positions past the flags (the item count grew since construction) count as enabled.
    return position >= 0 && position < static_cast<int>(mDisabled.size()) &&
           mDisabled[static_cast<std::size_t>(position)];
}

// Gives -1 both for an index out of range and for an item the display order hides. Empty tables
// give 0, the same row OnParameterChanged picks in that case.
int Combobox::GetDisplayFromParam(int index) const
{
    if (mParamToDisplay.empty())
        return 0;
    return index >= 0 && index < static_cast<int>(mParamToDisplay.size())
               ? mParamToDisplay[static_cast<std::size_t>(index)]
               : -1;
}

int Combobox::GetParamFromDisplay(int position) const
{
    if (mDisplayToParam.empty())
        return 0;
    return position >= 0 && position < static_cast<int>(mDisplayToParam.size())
               ? mDisplayToParam[static_cast<std::size_t>(position)]
               : -1;
}

bool Combobox::AcceptClick(const juce::MouseEvent& event)
{
    IParameterController* controller = Controller();
    // The controller is told about the button before the other checks, so it can take a right
    // click even while the widget is disabled. A click it takes stops here without a log entry.
    const bool taken = controller->SetRightClick(event.mods.isRightButtonDown());
    const bool valid = controller->IsValid();
    if (isEnabled() && !taken && valid && !controller->GetTextArray().empty())
        return true;
    if (!taken)
        ComboboxLogger().Log("parameters", CLog::kError, "\n", "[LOG] ## ", "isEnabled()", " = ", isEnabled(), "\n",
                             "[LOG] ## ", "GetParameterController().IsValid()", " = ", valid);
    return false;
}

void Combobox::mouseDown(const juce::MouseEvent& event)
{
    if (!AcceptClick(event))
        return;
    // This must come before the popup: ShowPopup returns only once the menu has given its result,
    // so the base class would otherwise handle the press after the choice was made.
    SmartComponent::mouseDown(event);
    if (mShowPopup)
        ShowPopup();
}

void Combobox::ShowPopup()
{
    IParameterController* controller = Controller();
    juce::PopupMenu menu;
    const std::string title = mHeaderName.empty() ? controller->GetName() : mHeaderName;
    if (mHeader)
        menu.addSectionHeader(nrv::text::TextFromBytes(title));
    // The stored ratio is applied to the present height, so rows scale with the widget. An item
    // height of 20 on a widget 40 high gives 0.5, and after a resize to 60 the rows are 30 high.
    const int height =
        mItemHeight > 0 ? static_cast<int>(static_cast<float>(getHeight()) * mItemHeightRatio) : getHeight();
    const std::vector<std::string> texts = controller->GetTextArray();
    // The menu only refers to its custom components, so this list owns the buttons and must live
    // until ShowMenu has returned. They are held by pointer, so a growing list does not move them
    // in memory.
    std::vector<std::unique_ptr<Button>> iconButtons;
    for (int position = 0; position < static_cast<int>(mDisplayToParam.size()); ++position)
    {
        const int item = mDisplayToParam[static_cast<std::size_t>(position)];
        if (item < 0 || item >= static_cast<int>(texts.size()))
            continue;
        const std::string& text = texts[static_cast<std::size_t>(item)];
        if (mUsesIcon)
        {
            auto button = std::make_unique<Button>(text, false);
            button->SetFont(GetFont());
            button->SetHoverColour(GetHoverColour());
            button->SetTextColour(GetTextColour());
            button->setEnabled(true);
            if (position == mDisplayValue)
                button->SetBackgroundColour(GetHoverColour());
            button->SetText(text);
            // Menu ids are the row plus one because JUCE returns 0 when a menu is dismissed
            // without a choice. Hidden rows are skipped but keep their number, so the result minus
            // one is still the right row.
            menu.addCustomItem(position + 1, *button, getWidth(), height, true);
            iconButtons.push_back(std::move(button));
        }
        else
        {
            menu.addItem(position + 1, nrv::text::TextFromBytes(text), !IsItemDisabled(position),
                         position == mDisplayValue);
        }
    }
    menu.setLookAndFeel(&getLookAndFeel());
    auto options = juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(0);
    if (mItemHeight > 0)
        options = options.withMaximumNumColumns(1).withStandardItemHeight(height);
    const int result = nrv::platform::GetModal().ShowMenu(menu, options);
    if (result > 0)
    {
        mDisplayValue = result - 1;
        UpdateParameterFromIndex();
    }
}

void Combobox::UpdateAfterChildrenLoading()
{
    SmartComponent::UpdateAfterChildrenLoading();
    // Needs the final height, which is why the ratio is computed here and not when the attribute
    // is read. A zero height leaves the ratio at 1 and avoids a division by zero.
    if (mItemHeight > 0 && getHeight() > 0)
        mItemHeightRatio = static_cast<float>(mItemHeight) / static_cast<float>(getHeight());
}

void Combobox::PaintComponent(juce::Graphics& g)
{
    SmartComponent::PaintComponent(g);
    MidiAssignable* assignable = GetMidiAssignable(BoundParameterId());
    if (assignable == nullptr || !assignable->DrawAssignment(g))
        return;
    juce::Image* image = GetBackgroundImage();
    if (image == nullptr)
        g.fillRect(getLocalBounds());
    else
        g.drawImage(*image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, true);
}

// ---- ComboboxCustom

ComboboxCustom::ComboboxCustom(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                               int parameterId, SmartComponent* window, float x, float y, bool relative)
    : Combobox(name, generator, parameterId)
    , ISmartComponentListener(name + "_Listener")
    , mWindow(window)
    , mX(x)
    , mY(y)
    , mRelative(relative)
{
    if (mWindow == nullptr)
        NRV_THROW("The window associated to ComboboxCustom " + name +
                  " has not been found. It needs to be defined in the root XML");
    mWindow->AddListener(this);
    mClose = dynamic_cast<Button*>(mWindow->GetChildComponent(mWindow->getName().toStdString() + "_Close", true));
    if (mClose != nullptr)
        mClose->AddListener(this);
    // The destructor does not run when a constructor throws. Without this cleanup, the window and
    // its buttons would keep a pointer to a listener that no longer exists.
    try
    {
        LinkItems();
    }
    catch (...)
    {
        StopListening();
        throw;
    }
}

ComboboxCustom::~ComboboxCustom()
{
    stopTimer();
    StopListening();
}

void ComboboxCustom::StopListening()
{
    for (Button* item : mItems)
        item->RemoveListener(this);
    mItems.clear();
    if (mWindow != nullptr)
        mWindow->RemoveListener(this);
    if (mClose != nullptr)
        mClose->RemoveListener(this);
}

ComboboxCustom* ComboboxCustom::Create(XmlNode* element, const std::string& name,
                                       DeclarativeUI::IParameterControllerGenerator* generator,
                                       DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::StyledElement styled(element, context);
    const XmlAttribute* custom = styled.Required("custom-comp", __FILE__, __LINE__);
    const std::string windowName = Text(custom);
    auto* root = dynamic_cast<SmartComponent*>(context.mRootComponent);
    if (root == nullptr || root->GetChildCount() == 0)
        NRV_THROW("The RootComponent has not yet loaded its children so the custom component " + windowName +
                  " cannot be found. \nPlease move the custom component definition outside of this component");
    SmartComponent* window = root->GetChildComponent(windowName, true);
    if (window == nullptr)
        NRV_THROW("The custom component " + windowName + " has not been found.");

    const auto number = [&](const char* key) -> const XmlAttribute* { return styled.Find(key); };
    const auto evaluate = [&](const XmlAttribute* attribute)
    {
        return static_cast<float>(static_cast<int>(ArithmeticExpression::Evaluate(
            DeclarativeUI::ReplaceAliases(Text(attribute), context.mConstants), context.mVariables)));
    };
    // -1 for both coordinates means that no position was given, and UpdateAfterChildrenLoading
    // then puts the window above the combobox. One flag serves both axes: if either "-rel" key is
    // present, both numbers are offsets from the combobox's corner.
    float x = -1.0f;
    float y = -1.0f;
    bool relative = false;
    if (const XmlAttribute* attribute = number("custom-comp-x-rel"))
    {
        x = evaluate(attribute);
        relative = true;
    }
    if (const XmlAttribute* attribute = number("custom-comp-x"))
        x = evaluate(attribute);
    if (const XmlAttribute* attribute = number("custom-comp-y-rel"))
    {
        y = evaluate(attribute);
        relative = true;
    }
    if (const XmlAttribute* attribute = number("custom-comp-y"))
        y = evaluate(attribute);

    const DeclarativeUI::ParametersAttributes parameters =
        DeclarativeUI::GetParametersAttributes(element, name, context);
    auto combobox = std::make_unique<ComboboxCustom>(name, generator, parameters.mMainParameter.mParameterId, window, x,
                                                     y, relative);
    BindWidgetParameters(element, name, context, parameters, *combobox);
    return combobox.release();
}

// Old links are removed first, so that a repeated call does not register this listener twice on
// one button. Names count from 1 while mItems counts from 0, so "_Item1" is entry 0. If a button
// is missing, those linked so far remain in mItems, where StopListening or the next call can still
// unlink them.
void ComboboxCustom::LinkItems()
{
    for (Button* item : mItems)
        item->RemoveListener(this);
    mItems.clear();
    if (mWindow == nullptr)
        return;
    const int count = Controller()->GetNbItems();
    for (int i = 1; i <= count; ++i)
    {
        const std::string itemName = mWindow->getName().toStdString() + "_Item" + std::to_string(i);
        auto* button = dynamic_cast<Button*>(mWindow->GetChildComponent(itemName, true));
        if (button == nullptr)
            NRV_THROW("The item has not been defined " + itemName + " for component " + getName().toStdString());
        button->AddListener(this);
        mItems.push_back(button);
    }
}

// Turns the pixel position into fractions of the parent's size and stores them in the same mX and
// mY. It must therefore run once only, since a second run would read the fractions as pixels. A
// window that would not fit wholly inside its parent raises an exception.
void ComboboxCustom::UpdateAfterChildrenLoading()
{
    Combobox::UpdateAfterChildrenLoading();
    juce::Component* parent = mWindow != nullptr ? mWindow->getParentComponent() : nullptr;
    if (getParentComponent() == nullptr || parent == nullptr)
        NRV_THROW("Shoud never happened, a component has always a parent");
    const juce::Point<int> corner = parent->getLocalPoint(this, juce::Point<int>());
    float x = mX;
    float y = mY;
    // By default the window's lower edge meets the combobox's upper edge: a corner at y 100 and a
    // window 80 high give y 20.
    if (mX == -1.0f && mY == -1.0f)
    {
        x = static_cast<float>(corner.x);
        y = static_cast<float>(corner.y - mWindow->getHeight());
    }
    else if (mRelative)
    {
        x = static_cast<float>(corner.x) + mX;
        y = static_cast<float>(corner.y) + mY;
    }
    const int width = parent->getWidth();
    const int height = parent->getHeight();
    const auto number = [](float value)
    {
        std::ostringstream text;
        text << value;
        return text.str();
    };
    if (x < 0.0f)
        NRV_THROW("Custom Component not well positionned - x:" + number(x));
    if (static_cast<float>(mWindow->getWidth()) + x > static_cast<float>(width))
        NRV_THROW("Custom Component too large - x:" + number(x) + " w:" + std::to_string(mWindow->getWidth()) +
                  " pw:" + std::to_string(width) + " for component " + getName().toStdString());
    if (y < 0.0f)
        NRV_THROW("Custom Component not well positionned - y:" + number(y));
    if (static_cast<float>(mWindow->getHeight()) + y > static_cast<float>(height))
        NRV_THROW("Custom Component too high - y:" + number(y) + " h:" + std::to_string(mWindow->getHeight()) +
                  " ph:" + std::to_string(height) + " for component " + getName().toStdString());
    mX = width > 0 ? x / static_cast<float>(width) : 0.0f;
    mY = height > 0 ? y / static_cast<float>(height) : 0.0f;
}

void ComboboxCustom::mouseDown(const juce::MouseEvent& event)
{
    if (!AcceptClick(event) || mWindow == nullptr)
        return;
    mPopupOpen = true;
    SmartComponent::mouseDown(event);
    // A mismatch triggers a new search for the item buttons. After a failure mItems stays shorter
    // than the item count, so the next click tries again.
    if (static_cast<int>(mItems.size()) != Controller()->GetNbItems())
    {
        // The parameter gained items the window has no button for: an exception out of a JUCE
        // mouse callback would end the program, so the popup stays closed and the reason is logged.
        try
        {
            LinkItems();
        }
        catch (const std::exception& error)
        {
            mPopupOpen = false;
            CSingleton<CLog>::GetInstance()->Log("gui", CLog::kError, error.what());
            return;
        }
    }
    // Each button is set on or off, which clears a mark left by the previous opening.
    for (std::size_t i = 0; i < mItems.size(); ++i)
        mItems[i]->SetToggleState(static_cast<int>(i) == mDisplayValue);
    mWindow->Open({});
    juce::Component* parent = mWindow->getParentComponent();
    // The fractions are applied to the parent's present size, so the window keeps its relative
    // place after a resize: 0.25 gives x 100 in a parent 400 wide and 200 in one 800 wide.
    if (parent != nullptr)
        mWindow->setTopLeftPosition(static_cast<int>(static_cast<float>(parent->getWidth()) * mX),
                                    static_cast<int>(static_cast<float>(parent->getHeight()) * mY));
}

// Handles clicks from the window, its close button and the item buttons. The parameter is written
// at once, while the window stays visible for another 300 ms. Clearing mPopupOpen at the end means
// that one opening accepts one click, so a second press during that delay changes nothing.
void ComboboxCustom::onSmartComponentClicked(SmartComponent* component, const juce::MouseEvent&)
{
    if (mPopupOpen && mWindow != nullptr)
    {
        if (component == mWindow || (mClose != nullptr && component == mClose))
        {
            mWindow->Close({});
        }
        else
        {
            const auto found = std::find(mItems.begin(), mItems.end(), component);
            if (found != mItems.end())
            {
                mDisplayValue = static_cast<int>(std::distance(mItems.begin(), found));
                UpdateParameterFromIndex();
                startTimer(300);
            }
        }
    }
    mPopupOpen = false;
}

void ComboboxCustom::timerCallback()
{
    // JUCE timers repeat until stopped, so this makes it fire once. The window may have been
    // deleted since the timer started, hence the null test.
    stopTimer();
    if (mWindow != nullptr)
        mWindow->Close({});
}

// The loss of any linked component shuts down the whole popup. The deleted component is only
// compared, never called. With the pointers cleared, later clicks return early, a pending timer
// has nothing to close and the destructor has nothing left to unlink.
void ComboboxCustom::OnComponentDeleted(SmartComponent* component)
{
    // Whatever went, stop listening to the rest so none of them calls back later.
    for (Button* item : mItems)
        if (item != component)
            item->RemoveListener(this);
    if (mWindow != nullptr && mWindow != component)
        mWindow->RemoveListener(this);
    if (mClose != nullptr && mClose != component)
        mClose->RemoveListener(this);
    mItems.clear();
    mWindow = nullptr;
    mClose = nullptr;
}
} // namespace Velmora::JuceVelmoraLib
