/*
 * Makes a combobox into a cable connector with no text and no list, whose right click opens a menu
 * of its own. Create reads the submenus and the two special indices from the element and its
 * style. Each submenu's order text is checked once, when it is added, so an entry out of range is
 * refused at loading and not when the menu opens. A choice goes through Select, which sets the
 * combobox's display value and has the combobox write the parameter.
 */
#include "uilibrary/widgets/extended/cables/CableInput.h"

#include "app/core/Exception.h"
#include "app/core/Utilities.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Modal.h"
#include "platform/Utf8.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <memory>

namespace Velmora::JuceVelmoraLib
{
// With a limit of 3 and enough values, "2_0_1" gives {2, 0, 1}, while "3" throws. Repeated indices
// are accepted.
std::vector<int> ReadCableDisplayOrder(const std::string& order, const std::string& componentName, int valueCount,
                                       int limit)
{
    std::vector<std::string> tokens;
    Tokenize(order, tokens, "_", false);
    const std::string prefix = "display-order " + order + " attribute on component " + componentName;
    // Checked before any token is read as a number, so an overlong text is refused for its length
    // whatever its tokens are.
    if (static_cast<int>(tokens.size()) > valueCount)
        NRV_THROW(prefix + " not well formed (idxVstX_idxVstY_...)");
    std::vector<int> indices;
    indices.reserve(tokens.size());
    for (std::size_t p = 0; p < tokens.size(); ++p)
    {
        const int x = Numbers::ToInt(tokens[p]);
        // A negative index would be used to index the tables later: refused with the same text.
        if (x < 0 || x >= limit)
            NRV_THROW(prefix + " out of order for indexParam " + std::to_string(x));
        // The number of tokens is bounded by the limit as well: with 5 values and a limit of 2,
        // "0_1_0" passes the first check and fails here at place 2.
        if (static_cast<int>(p) >= limit)
            NRV_THROW(prefix + " out of order for indexDisplay " + std::to_string(p));
        indices.push_back(x);
    }
    return indices;
}

CableInput::CableInput(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                       int parameterId)
    : Combobox(name, generator, parameterId)
    , mParameterId(parameterId)
{
    CheckDiscrete(parameterId);
    // While the base constructor runs, a virtual call reaches the base's version and not this one,
    // so the text is emptied here.
    UpdateTextValue();
}

CableInput::~CableInput() = default;

CableInput* CableInput::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                               DeclarativeUI::IParameterControllerGenerator* generator,
                               DeclarativeUI::SmartComponentAttributes& context)
{
    DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    // Held by a smart pointer until the end, so that an exception from a submenu or a number frees
    // the half-configured input.
    auto input = std::make_unique<CableInput>(name, generator, parameters.mMainParameter.mParameterId);
    // Submenus of the element come first and those of its style are added after them; neither
    // replaces the other.
    for (DeclarativeUI::XmlNode* holder : {element, style})
    {
        if (holder == nullptr)
            continue;
        for (const DeclarativeUI::XmlNode* child = holder->first_node("submenu"); child != nullptr;
             child = child->next_sibling("submenu"))
        {
            const DeclarativeUI::XmlAttribute* title = ExtendedFactory::StyledAttribute(child, style, "title");
            const DeclarativeUI::XmlAttribute* order = ExtendedFactory::StyledAttribute(child, style, "display-order");
            // A submenu lacking either attribute is left out without an error.
            if (title != nullptr && order != nullptr)
                input->AddSubMenu(xml_tools::Text(title), xml_tools::Text(order));
        }
    }
    if (const DeclarativeUI::XmlAttribute* none = ExtendedFactory::StyledAttribute(element, style, "none-index"))
        input->SetNoneIndex(Numbers::Atoi(xml_tools::Text(none).c_str()));
    if (const DeclarativeUI::XmlAttribute* bypass = ExtendedFactory::StyledAttribute(element, style, "bypass-index"))
        input->SetBypassIndex(Numbers::Atoi(xml_tools::Text(bypass).c_str()));
    return input.release();
}

void CableInput::AddSubMenu(const std::string& title, const std::string& displayOrder)
{
    // The number of values bounds how many entries the text may list, the size of the display
    // table bounds each index. If the reading throws, no submenu is added.
    const int count = Controller()->GetNbItems();
    const int entries = static_cast<int>(mDisplayToParam.size());
    mSubMenus.push_back({title, ReadCableDisplayOrder(displayOrder, getName().toStdString(), count, entries)});
}

void CableInput::mouseDown(const juce::MouseEvent& event)
{
    // The press belongs to the cable manager listening: the list never opens.
    SmartComponent::mouseDown(event);
}

void CableInput::mouseUp(const juce::MouseEvent& event)
{
    SmartComponent::mouseUp(event);
    // In JUCE a mouse-up event still carries the button being released, so this test holds at the
    // end of a right click.
    if (!event.mods.isRightButtonDown())
        return;
    IParameterController* controller = Controller();
    const int current = controller->GetDiscreteIndex();
    juce::PopupMenu menu;
    if (GetHeader())
        menu.addSectionHeader(
            nrv::text::TextFromBytes(GetHeaderName().empty() ? controller->GetName() : GetHeaderName()));
    const std::vector<std::string> texts = controller->GetTextArray();
    for (const CableSubMenu& subMenu : mSubMenus)
    {
        juce::PopupMenu items;
        bool ticked = false;
        for (const int entry : subMenu.entries)
        {
            const int item = GetParamFromDisplay(entry);
            // An entry without a text yields an empty item instead of a read past the table.
            const std::string text =
                item >= 0 && item < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(item)] : "";
            // Ids start at 10 to keep clear of the fixed items 1 and 2 and of 0, JUCE's result for
            // a dismissed menu. Entry 3 gets id 13, and 13 - 10 is what reaches Select.
            items.addItem(entry + 10, nrv::text::TextFromBytes(text), true, entry == current);
            ticked = ticked || entry == current;
        }
        menu.addSubMenu(nrv::text::TextFromBytes(subMenu.title), items, true, nullptr, ticked);
    }
    menu.addSeparator();
    if (current != mNoneIndex)
        menu.addItem(2, "Remove Connection");
    // Offered only to an unconnected input for which a bypass index was set; -1 stands for not
    // set.
    if (mBypassIndex != -1 && current == mNoneIndex)
        menu.addItem(1, "Bypass Default Connection");
    const int result = nrv::platform::GetModal().ShowMenu(menu, juce::PopupMenu::Options().withMousePosition());
    if (result == 2)
        Select(mNoneIndex);
    else if (result == 1)
        Select(mBypassIndex);
    else if (result >= 10)
        Select(result - 10);
}

void CableInput::Select(int index)
{
    // Also catches the unset special indices: Select(-1) ends here.
    if (index < 0 || index >= static_cast<int>(mParamToDisplay.size()))
        return;
    // Must be set first, because the write below takes no argument.
    mDisplayValue = mParamToDisplay[static_cast<std::size_t>(index)];
    UpdateParameterFromIndex();
}

void CableInput::UpdateTextValue()
{
    // Leaves the connector blank whatever the value is; the patch shows as a cable instead.
    SetText("");
    repaint();
}
} // namespace Velmora::JuceVelmoraLib
