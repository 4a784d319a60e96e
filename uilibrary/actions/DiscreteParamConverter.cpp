/*
 * Builds a table of rows from XML and turns a parameter's float value into one row of it. Create
 * reads the type and the "child" elements, and the constructor checks the parameter, fills in
 * default integer rows where needed and registers the signals. From then on OnParameterChanged
 * scales the value to a row number and fires the one signal that belongs to the type. OnUIBuilt
 * runs the same path once, so that connected components show the current item before the parameter
 * is next written.
 */
#include "uilibrary/actions/DiscreteParamConverter.h"

#include "app/core/Exception.h"
#include "basictools/IntConversion.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/IParameterController.h"

#include <cmath>
#include <utility>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

const char* const kDiscreteParamConverterSource = "actions/DiscreteParamConverter";

// Reads a mandatory attribute as text. The check comes before the pointer is used, and the value
// is copied by pointer and length, so the copy does not depend on a terminator.
std::string DiscreteParamConverterRequired(const XmlNode* node, const char* attribute)
{
    const XmlAttribute* found = node->first_attribute(attribute);
    xml_tools::CheckAttribute(found, kDiscreteParamConverterSource, __LINE__, attribute);
    return std::string(found->value(), found->value_size());
}
} // namespace

DiscreteParamConverter* DiscreteParamConverter::Create(XmlNode* element, const std::string& title,
                                                       DeclarativeUI::SmartComponentAttributes& context)
{
    // Only the main parameter is followed; it supplies the item count that the rows are checked
    // against.
    const int parameterId = DeclarativeUI::GetParametersAttributes(element, title, context).mMainParameter.mParameterId;
    const std::string typeText = DiscreteParamConverterRequired(element, "type");
    ConverterType type = kString;
    if (typeText == "string")
        type = kString;
    else if (typeText == "color")
        type = kColor;
    else if (typeText == "int")
        type = kInt;
    else if (typeText == "string_int")
        type = kStringInt;
    else
        NRV_THROW("[DISCRETE PARAM CONVERTER] Unknown type " + typeText);

    std::vector<ChildEntry> entries;
    // Document order decides the row number: the first "child" belongs to item 0. An element with
    // another name throws, so a misspelt row cannot silently shift the ones after it.
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        const std::string name(child->name(), child->name_size());
        if (name != "child")
            NRV_THROW("[DISCRETE PARAM CONVERTER] Unknown node " + name);
        ChildEntry entry;
        if (type == kString || type == kStringInt)
            entry.mString = DiscreteParamConverterRequired(child, "string");
        if (type == kInt || type == kStringInt)
            entry.mInt = Numbers::ToInt(DiscreteParamConverterRequired(child, "int"));
        // Aliases are replaced before the hexadecimal check, so the attribute may name a constant
        // that holds the colour text.
        if (type == kColor)
        {
            entry.mColor =
                DeclarativeUI::ReplaceAliases(DiscreteParamConverterRequired(child, "color"), context.mConstants);
            // Only checked: the row keeps the text.
            Numbers::ToULong(entry.mColor, nullptr, 16);
        }
        entries.push_back(std::move(entry));
    }
    return new DiscreteParamConverter(title, context.mBuilder, parameterId, type, std::move(entries));
}

DiscreteParamConverter::DiscreteParamConverter(const std::string& title,
                                               DeclarativeUI::IParameterControllerGenerator* generator, int parameterId,
                                               ConverterType type, std::vector<ChildEntry> entries)
    : IViewControlled(generator, parameterId, nullptr)
    , ISmartComponentListener(title)
    , mType(type)
    , mEntries(std::move(entries))
    , mParameterId(parameterId)
{
    // The item count is needed before the rows are checked, because an int converter without
    // children takes its rows from it: 3 items give the integers 0, 1 and 2.
    const int items = CheckDiscrete(parameterId);
    if (mType == kInt && mEntries.empty())
        for (int i = 0; i < items; ++i)
        {
            ChildEntry entry;
            entry.mInt = i;
            mEntries.push_back(entry);
        }
    // Runs after the default rows are added, so they count too.
    CheckDiscreteCount(parameterId, static_cast<int>(mEntries.size()));
    RegisterSignal("StringIntChanged", 6, &mStringIntChanged);
    RegisterSignal("StringChanged", 4, &mStringChanged);
    RegisterSignal("ColorChanged", 4, &mColorChanged);
    RegisterSignal("IntChanged", 1, &mIntChanged);
}

DiscreteParamConverter::~DiscreteParamConverter()
{
    mStringIntChanged.disconnect_all_slots();
    mStringChanged.disconnect_all_slots();
    mColorChanged.disconnect_all_slots();
    mIntChanged.disconnect_all_slots();
}

// The id argument is ignored, since the converter is bound to a single parameter. Nothing is
// emitted when there is no controller or the value leads to no row.
void DiscreteParamConverter::OnParameterChanged(int)
{
    IParameterController* controller = GetParameterController(mParameterId);
    if (controller == nullptr)
        return;
    const int items = controller->GetNbItems();
    const float value = controller->GetValue();
    // The row of the value, which for values just below 0 differs from the registry's item index.
    int row = 0;
    // With 4 items, 0.5 scales to 2.0 and gives row 2, while 1.0 scales to 4.0 and is held at the
    // last row, 3. A value of -0.1 scales to -0.4 and truncates to row 0, but -0.3 scales to -1.2,
    // gives row -1 and is dropped. Without items the row stays 0.
    if (items > 0)
    {
        // The registry keeps any float it is given: NaN names no row.
        const float scaled = static_cast<float>(items) * value;
        if (std::isnan(scaled))
            return;
        row = Numbers::TruncateToInt(scaled);
        if (row >= items - 1)
            row = items - 1;
        if (row < 0)
            return;
    }
    // The item count is read again on each call, whereas the rows are fixed at construction, so
    // the row is checked against the list itself. This also covers an empty list.
    if (row >= static_cast<int>(mEntries.size()))
        return;
    const ChildEntry& entry = mEntries[static_cast<std::size_t>(row)];
    switch (mType)
    {
    case kString:
        mStringChanged(entry.mString);
        break;
    case kColor:
        mColorChanged(entry.mColor);
        break;
    case kInt:
        mIntChanged(entry.mInt);
        break;
    case kStringInt:
        mStringIntChanged(entry.mString, entry.mInt);
        break;
    }
}

void DiscreteParamConverter::OnUIBuilt()
{
    OnParameterChanged(mParameterId);
}
} // namespace Velmora::JuceVelmoraLib
