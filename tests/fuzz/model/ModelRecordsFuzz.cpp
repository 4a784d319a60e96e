// Arbitrary JSON through the description record readers, in the loader's order: fields, item
// types, controls with their items, the companion shapes, boxes and param editors, and the
// alternatives. Refusals are Velmora::CException; anything else, or a sanitizer report, is a fault.
#include "app/core/Exception.h"
#include "app/model/Alternative.h"
#include "app/model/CompanionUi.h"
#include "app/model/Control.h"
#include "app/model/Field.h"
#include "app/model/Item.h"
#include "app/model/ItemType.h"
#include "app/model/JsonReading.h"
#include "app/model/Shape.h"
#include "tests/support/MuteStandardOutput.h"

#include <cstdint>
#include <vector>

namespace
{
// JUCE's UTF-8 reader trusts its input, so only well-formed text reaches it.
bool IsWellFormedUtf8(const std::uint8_t* data, std::size_t size)
{
    // Each pass reads one whole character, and i always stands on a lead byte at the top of the
    // loop.
    for (std::size_t i = 0; i < size;)
    {
        const std::uint8_t lead = data[i];
        std::size_t extra = 0;
        if (lead == 0)
            return false;
        // The lead byte decides how many continuation bytes follow. 0xC0 and 0xC1 are refused
        // because they could only begin overlong forms, and leads above 0xF4 because they would
        // pass U+10FFFF.
        if (lead < 0x80)
            extra = 0;
        else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2)
            extra = 1;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2;
        else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4)
            extra = 3;
        else
            return false;
        // Since i < size, the subtraction cannot wrap. With size 3 and i at 1, a lead of 0xE2
        // wants 2 more bytes but 3 - 1 - 1 leaves 1, so the text is refused before the loop below
        // could index past the end.
        if (extra > size - 1 - i)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((data[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// Fills the tables in dependency order, so that each reader is handed the tables it looks things
// up in, then exercises the finished records. A repeated field id or item key ends the run
// quietly; a refusal leaves as an exception for the caller to catch.
void ReadDescription(const juce::var& root)
{
    using namespace nrv;
    using namespace nrv::json;

    // The counters belong to the classes and outlive the local tables, so without the resets an
    // input's result could depend on the inputs run before it.
    Item::ResetCounter();
    Control::ResetCounter();
    FieldTable fields;
    ItemTypeTable itemTypes;
    ItemTable items;
    ControlTable controls;
    ShapeTable shapes;

    const juce::var& alternatives = Get(root, "alternatives");
    for (int i = 0; i < ArraySize(alternatives); ++i)
    {
        const Alternative alternative(ElementAt(alternatives, i));
        const FirmwareUpdater copy = alternative.firmwareUpdater;
        // A fresh copy must compare equal to its source, which checks copying and the inequality
        // operator together.
        if (copy != alternative.firmwareUpdater)
            abort();
    }

    const juce::var& fieldList = Get(root, "fields");
    for (int i = 0; i < ArraySize(fieldList); ++i)
    {
        const juce::var element = ElementAt(fieldList, i);
        const std::int32_t id = ReadLenientInteger(Get(element, "id"));
        if (fields.count(id) != 0)
            return; // the loader stops on a repeated field id
        // Built before it is inserted, so the table handed to the constructor has no entry yet for
        // this field's own id.
        Field field(element, fields);
        fields.emplace(id, field);
    }

    const juce::var& typeList = Get(root, "itemTypes");
    for (int i = 0; i < ArraySize(typeList); ++i)
    {
        const juce::var element = ElementAt(typeList, i);
        // A repeated type id overwrites the earlier type instead of ending the run, unlike a
        // repeated field id.
        ItemType& type = itemTypes[ReadText(Get(element, "id"))] = ItemType(element);
        std::vector<const Field*> typeFields;
        const juce::var& ids = Get(element, "fields");
        // An id that names no field gets a default entry through operator[], which the big-value
        // loop at the end then visits too. The stored pointers lead into the table, so its entries
        // must stay in place.
        for (int k = 0; k < ArraySize(ids); ++k)
            typeFields.push_back(&fields[ReadLenientInteger(ElementAt(ids, k))]);
        type.SetFields(typeFields);
    }

    const juce::var& controlList = Get(root, "controls");
    for (int i = 0; i < ArraySize(controlList); ++i)
    {
        const juce::var element = ElementAt(controlList, i);
        const juce::String controlId = ReadText(Get(element, "id"));
        controls[controlId] = Control(element);
        std::vector<Item*> controlItems;
        const juce::var& itemList = Get(element, "items");
        for (int k = 0; k < ArraySize(itemList); ++k)
        {
            const juce::var itemElement = ElementAt(itemList, k);
            const juce::String key = ReadText(Get(itemElement, "id"));
            if (items.count(key) != 0)
                return; // the loader stops on a repeated item key
            // Constructed apart and moved in only when complete, so a throwing constructor leaves
            // no entry under the key. The pointer collected below is to the table's item, not to
            // this local.
            Item built(itemElement, itemTypes, items, fields, key);
            Item& item = items[key] = std::move(built);
            item.SetType(&itemTypes[ReadText(Get(itemElement, "type"))]);
            item.AssignHierarchy(nullptr);
            controlItems.push_back(&item);
        }
        controls[controlId].SetItems(controlItems);
    }

    // Shapes come first because the control step is given the shape table they fill.
    ApplyCompanionShapes(root, shapes);
    ApplyCompanionControls(root, controls, shapes);
    ApplyCompanionParamEditors(root, fields);

    // An ordinary size, an empty one and one with a negative width.
    for (const auto& [name, shape] : shapes)
        for (const auto& [w, h] : {std::pair{40, 20}, std::pair{0, 0}, std::pair{-3, 7}})
            shape.CreatePath(w, h);
    for (const auto& [id, control] : controls)
        if (const Shape* shape = control.GetShape())
            shape->CreatePath(control.GetWidth(), control.GetHeight());

    for (const auto& [id, field] : fields)
    {
        // Zero, a value too big for one byte, a negative, the field's own maximum, and a double
        // far beyond every integer type.
        for (const double value : {0.0, 300.0, -1.0, static_cast<double>(field.GetMaxValue()), 1e300})
        {
            std::vector<std::int32_t> digits;
            for (const auto& [digitField, digit] : field.SplitBigValue(value))
                digits.push_back(digit);
            // The digits go back in the order they were split; the result is not compared, as
            // clamped values need not return unchanged.
            field.CombineBigValue(digits);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    nrv::fuzz::MuteStandardOutput();

    // The length test comes first, so oversized input is dropped without being scanned.
    if (size > 65536 || !IsWellFormedUtf8(data, size))
        return 0;
    juce::var root;
    if (nrv::json::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size), root).failed())
        return 0;
    try
    {
        ReadDescription(root);
    }
    catch (const Velmora::CException&)
    {
    }
    return 0;
}
