#include "app/model/Item.h"

#include "app/core/Exception.h"
#include "app/core/Paths.h"
#include "app/model/Control.h"
#include "app/model/Field.h"
#include "app/model/ItemType.h"
#include "app/model/JsonReading.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace nrv
{
namespace
{
// Item constructions since the start of the current description load.
std::int32_t gItemCounter = 0;

// The keys read for every item and sub-item: a description has thousands of them.
struct ItemKeys
{
    juce::Identifier id{"id"};
    juce::Identifier name{"name"};
    juce::Identifier type{"type"};
    juce::Identifier subitems{"subitems"};
    juce::Identifier displayType{"subitems_display_type"};
    juce::Identifier hierarchy{"hierarchy"};
    juce::Identifier associated{"associated_fields_id"};
    juce::Identifier hidden{"hiddenInTreeView"};
};

const ItemKeys& Keys()
{
    static const ItemKeys keys;
    return keys;
}

Item::SubitemsDisplayType DisplayTypeFromText(const juce::String& text, bool& known)
{
    known = true;
    if (text == "QTP_PIANO_ROLL")
        return Item::SubitemsDisplayType::QTP_PIANO_ROLL;
    if (text == "QTP_DRUM_EDITOR")
        return Item::SubitemsDisplayType::QTP_DRUM_EDITOR;
    if (text == "LMT_PIANO_ROLL")
        return Item::SubitemsDisplayType::LMT_PIANO_ROLL;
    if (text == "RETHIK_DRUM_EDITOR")
        return Item::SubitemsDisplayType::RETHIK_DRUM_EDITOR;
    known = false;
    return Item::SubitemsDisplayType::NO_DISPLAY;
}

// `key` + "_" + `id`, made at once: a description has thousands of sub-items.
juce::String SubKey(const juce::String& key, std::string_view id)
{
    const char* const keyText = key.toRawUTF8();
    const std::size_t keyLength = std::strlen(keyText);
    std::string text;
    text.reserve(keyLength + 1 + id.size());
    text.append(keyText, keyLength).append(1, '_').append(id);
    return juce::String(juce::CharPointer_UTF8(text.data()), juce::CharPointer_UTF8(text.data() + text.size()));
}

// The id's text as ReadText gives it, an int written without making a juce::String.
juce::String SubKey(const juce::String& key, const juce::var& id)
{
    if (id.isInt())
    {
        char digits[16];
        const char* const end = std::to_chars(digits, digits + sizeof digits, static_cast<int>(id)).ptr;
        return SubKey(key, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    return key + "_" + json::ReadText(id);
}

// Items that building `object` makes (itself and every sub-item, ranges expanded), counted from
// the text alone; any count above `limit` reads as limit + 1.
std::int64_t CountItems(const juce::var& object, std::int64_t limit)
{
    using namespace json;
    const ItemKeys& keys = Keys();

    std::int64_t total = 1;
    const juce::var& subItems = Get(object, keys.subitems);
    for (int i = 0; i < ArraySize(subItems) && total <= limit; ++i)
    {
        const juce::var entry = ElementAt(subItems, i);
        const juce::var& entryId = Get(entry, keys.id);
        std::int64_t copies = 1;
        if (ArraySize(entryId) == 3)
        {
            const std::int64_t first = ReadLenientInteger(ElementAt(entryId, 0));
            const std::int64_t last = ReadLenientInteger(ElementAt(entryId, 1));
            copies = last >= first ? last - first + 1 : 0;
        }
        if (copies == 0)
            continue;
        if (copies > limit)
            return limit + 1;
        const std::int64_t each = CountItems(entry, limit);
        total += each > limit / copies ? limit + 1 : copies * each;
    }
    return total > limit ? limit + 1 : total;
}
} // namespace

Item::Item(const juce::var& object, ItemTypeTable& itemTypes, ItemTable& items, FieldTable& fields,
           const juce::String& key)
{
    using namespace json;
    const ItemKeys& keys = Keys();

    if (gItemCounter >= kMaxItemsPerLoad)
        NRV_THROW("Too many items: more than " + std::to_string(kMaxItemsPerLoad) + " at item " + key.toStdString());
    mIndex = gItemCounter++;
    mId = ReadLenientInteger(Get(object, keys.id));
    mName = ReadText(Get(object, keys.name));

    const juce::var& displayType = Get(object, keys.displayType);
    if (!IsAbsent(displayType))
    {
        const juce::String text = ReadText(displayType);
        bool known = false;
        mSubitemsDisplayType = DisplayTypeFromText(text, known);
        if (!known)
            NRV_THROW("Unknown item display type " + text.toStdString());
    }

    // Sub-items are read in place: a description has thousands.
    ItemTable::iterator next = items.end();
    for (const juce::var& entry : ElementsOf(Get(object, keys.subitems)))
    {
        const juce::var& entryId = Get(entry, keys.id);
        if (ArraySize(entryId) == 3)
        {
            const std::int64_t first = ReadLenientInteger(ElementAt(entryId, 0));
            const std::int64_t last = ReadLenientInteger(ElementAt(entryId, 1));
            const std::string pattern = ReadText(ElementAt(entryId, 2)).toStdString();
            // Replacing an empty pattern would never end.
            if (pattern.empty())
                NRV_THROW("Sub-item range of item " + key.toStdString() + " has an empty pattern");
            // Refused before anything is built: a range of billions would otherwise be walked up to
            // the item bound first.
            const std::int64_t room = kMaxItemsPerLoad - gItemCounter;
            const std::int64_t count = last >= first ? last - first + 1 : 0;
            if (count > 0 && (count > room || CountItems(entry, room / count) > room / count))
                NRV_THROW("Too many items: the sub-item range " + std::to_string(first) + " to " +
                          std::to_string(last) + " of item " + key.toStdString() + " makes more than " +
                          std::to_string(kMaxItemsPerLoad) + " in one description");
            const std::string nameTemplate = ReadText(Get(entry, keys.name)).toStdString();
            for (std::int64_t n = first; n <= last; ++n)
            {
                const std::string number = std::to_string(n);
                Item* subItem = StoreSubItem(entry, itemTypes, items, fields, SubKey(key, number), next);
                const std::string name = ReplaceAll(nameTemplate, pattern, number);
                subItem->mName = juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
                subItem->mId = static_cast<std::int32_t>(n);
                mSubItems.push_back(subItem);
            }
        }
        else
        {
            mSubItems.push_back(StoreSubItem(entry, itemTypes, items, fields, SubKey(key, entryId), next));
        }
    }

    const juce::var& hierarchy = Get(object, keys.hierarchy);
    if (!IsAbsent(hierarchy))
    {
        if (!mSubItems.empty())
            NRV_THROW("Hierarchy is automatically assigned if there is subitems");
        const juce::String text = ReadText(hierarchy);
        if (text.containsChar(' '))
            NRV_THROW("Hierarchy name cannot contains space as it will be tokenized on "
                      "PresetController::actionListenerCallback");
        mHierarchy = {text.toStdString()};
    }

    const juce::var& associated = Get(object, keys.associated);
    for (int i = 0; i < ArraySize(associated); ++i)
    {
        const std::int32_t fieldId = ReadLenientInteger(ElementAt(associated, i));
        const auto found = fields.find(fieldId);
        if (found == fields.end())
            NRV_THROW("Field ID " + std::to_string(fieldId) + " has not been found for item " + mName.toStdString());
        found->second.SetAssociated(true);
        mAssociatedFields.push_back(&found->second);
    }

    mHiddenInTreeView = ReadIntegerOne(Get(object, keys.hidden));
}

Item* Item::StoreSubItem(const juce::var& entry, ItemTypeTable& itemTypes, ItemTable& items, FieldTable& fields,
                         const juce::String& subKey, ItemTable::iterator& next)
{
    Item built(entry, itemTypes, items, fields, subKey);
    // A sub-item key met before is replaced; whoever pointed at it now sees the new record.
    // Sibling keys mostly come in order, so the place after the last one is tried first.
    const ItemTable::iterator stored = items.insert_or_assign(next, subKey, std::move(built));
    next = std::next(stored);
    stored->second.SetType(&itemTypes[json::ReadText(json::Get(entry, Keys().type))]);
    return &stored->second;
}

void Item::AssignHierarchy(const Item* parent)
{
    // Sub-item keys may repeat, so one record can be reached along many paths; bound the walk.
    std::int64_t budget = kMaxItemsPerLoad;
    AssignHierarchy(parent, budget);
}

void Item::AssignHierarchy(const Item* parent, std::int64_t& budget)
{
    if (--budget < 0)
        NRV_THROW("Too many items below item " + mName.toStdString());
    if (parent == nullptr)
    {
        if (mHierarchy.empty() && !mSubItems.empty())
            mHierarchy = {mName.toStdString()};
    }
    else
    {
        // Each list is made at its final size at once: a description has thousands of sub-items.
        mAncestors.clear();
        mAncestors.reserve(parent->mAncestors.size() + 1);
        mAncestors.insert(mAncestors.end(), parent->mAncestors.begin(), parent->mAncestors.end());
        mAncestors.push_back(parent);
        if (!parent->mHierarchy.empty())
        {
            mHierarchy.clear();
            mHierarchy.reserve(parent->mHierarchy.size() + 1);
            mHierarchy.insert(mHierarchy.end(), parent->mHierarchy.begin(), parent->mHierarchy.end());
            mHierarchy.push_back(mName.toStdString());
        }
    }
    for (Item* subItem : mSubItems)
        subItem->AssignHierarchy(this, budget);
}

void Item::ResetCounter()
{
    gItemCounter = 0;
}
} // namespace nrv
