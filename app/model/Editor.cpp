#include "app/model/Editor.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/core/Singleton.h"
#include "app/core/TextNumbers.h"
#include "app/core/Utilities.h"
#include "app/model/TemplateList.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <string_view>

namespace nrv
{
namespace
{
Editor* sInstance = nullptr;

CLog& Logger()
{
    return *CSingleton<CLog>::GetInstance();
}

// A value key text built on the stack: the store looks keys up for every read and write.
class KeyText
{
public:
    KeyText(std::int32_t itemId, std::int32_t paramId, const std::vector<std::int32_t>& subItemIds)
    {
        // Eleven characters per number at most, plus its separator.
        const std::size_t needed = 12 * (2 + subItemIds.size());
        char* begin = mInline;
        if (needed > sizeof(mInline))
        {
            mHeap.resize(needed);
            begin = mHeap.data();
        }
        char* out = Append(begin, itemId);
        *out++ = '_';
        out = Append(out, paramId);
        for (const std::int32_t id : subItemIds)
        {
            *out++ = '_';
            out = Append(out, id);
        }
        mView = std::string_view(begin, static_cast<std::size_t>(out - begin));
    }

    KeyText(const KeyText&) = delete;
    KeyText& operator=(const KeyText&) = delete;

    std::string_view View() const { return mView; }
    std::string Text() const { return std::string(mView); }

private:
    static char* Append(char* out, std::int32_t value) { return std::to_chars(out, out + 11, value).ptr; }

    char mInline[96];
    std::string mHeap;
    std::string_view mView;
};

bool BeginsWith(const Item::Hierarchy& path, const std::vector<std::string>& prefix)
{
    if (path.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (path[i] != prefix[i])
            return false;
    return true;
}

bool BeginsWith(const std::vector<std::int32_t>& ids, const std::vector<std::int32_t>& prefix)
{
    return ids.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), ids.begin());
}

// Registering a description's values. The keys are gathered first and the containers built in
// key order at the end: a description has tens of thousands of keys, and ordered maps fed in
// order are far cheaper to build than by one insertion after another.
class ValueBuilder
{
public:
    explicit ValueBuilder(Editor::Values& values)
        : mValues(values)
    {
    }

    void Reserve(std::size_t count) { mEntries.reserve(count); }

    void AddValue(std::int32_t itemId, std::int32_t paramId, std::vector<std::int32_t> subItemIds,
                  std::int32_t initialValue, const Item::Hierarchy* hierarchy)
    {
        const KeyText key(itemId, paramId, subItemIds);
        mEntries.push_back({key.Text(), initialValue, itemId, paramId, std::move(subItemIds), hierarchy});
    }

    // Every sub-item is in the item table as well and registers its own keys from there, so the
    // table alone gives every key; walking down from each item would only repeat them.
    void AddItemValues(const Item& item)
    {
        const ItemType* type = item.GetType();
        if (type == nullptr)
            return;
        const std::int32_t itemId = Editor::GetValueItemId(&item);
        const std::vector<std::int32_t> subItemIds = Editor::GetSubItemIds(&item);
        for (const Field* field : type->GetFields())
            if (field != nullptr)
                AddValue(itemId, field->GetParamId(), subItemIds, field->GetDefaultValue(), &item.GetHierarchy());
    }

    void Finish()
    {
        std::vector<std::uint32_t> order(mEntries.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Stable, so that of two registrations of one key the later one is kept, as inserting
        // them one after the other would.
        std::stable_sort(order.begin(), order.end(),
                         [this](std::uint32_t a, std::uint32_t b) { return mEntries[a].key < mEntries[b].key; });

        std::array<std::int32_t, Editor::kIndexedParamIds> lastItemOfParam;
        lastItemOfParam.fill(INT32_MIN);
        std::int32_t lastParam = INT32_MIN;
        for (std::size_t i = 0; i < order.size(); ++i)
        {
            if (i + 1 < order.size() && mEntries[order[i + 1]].key == mEntries[order[i]].key)
                continue;
            Entry& entry = mEntries[order[i]];
            const bool global = mValues.deviceGlobalParamId != -1 && entry.paramId == mValues.deviceGlobalParamId;
            ValueMap& map = global ? mValues.deviceGlobalValues : mValues.templateValues;
            map.emplace_hint(map.end(), entry.key, entry.value);
            mValues.valueKeys.emplace_hint(mValues.valueKeys.end(), std::move(entry.key),
                                           ValueKey(entry.itemId, entry.paramId, std::move(entry.subItemIds),
                                                    entry.hierarchy != nullptr ? *entry.hierarchy : Item::Hierarchy()));

            if (entry.paramId != lastParam)
            {
                lastParam = entry.paramId;
                const bool newParam = mValues.paramIds.insert(entry.paramId).second;
                if (newParam &&
                    (entry.paramId < 0 || entry.paramId >= static_cast<std::int32_t>(Editor::kIndexedParamIds)))
                    Logger().LogWarning("common", "[Editor::AddValue] Parameter id ", entry.paramId,
                                        " is outside 0-255 and left out of the item index");
            }
            // The per-parameter item index has room for parameter ids 0 to 255 only.
            if (entry.paramId >= 0 && entry.paramId < static_cast<std::int32_t>(Editor::kIndexedParamIds))
            {
                std::int32_t& lastItem = lastItemOfParam[static_cast<std::size_t>(entry.paramId)];
                if (lastItem != entry.itemId)
                {
                    lastItem = entry.itemId;
                    mValues.paramItemIds[static_cast<std::size_t>(entry.paramId)].insert(entry.itemId);
                }
            }
        }
        mEntries.clear();
    }

private:
    struct Entry
    {
        std::string key;
        std::int32_t value;
        std::int32_t itemId;
        std::int32_t paramId;
        std::vector<std::int32_t> subItemIds;
        const Item::Hierarchy* hierarchy;
    };

    Editor::Values& mValues;
    std::vector<Entry> mEntries;
};
} // namespace

std::string ValueKey::ToString() const
{
    std::string text = "Item:[" + std::to_string(itemId) + "] Param:[" + std::to_string(paramId) + "]";
    if (!subItemIds.empty())
    {
        text += " SubItems:";
        for (const std::int32_t id : subItemIds)
            text += "[" + std::to_string(id) + "]";
    }
    return text;
}

Editor* Editor::GetInstance()
{
    if (sInstance == nullptr)
    {
        sInstance = new Editor();
        RegisterSingletonRelease(&Editor::ReleaseInstance);
    }
    return sInstance;
}

void Editor::ReleaseInstance()
{
    Editor* instance = sInstance;
    sInstance = nullptr;
    delete instance;
}

Editor::~Editor() = default;

Editor::Values Editor::BuildValues(const ItemTable& items, const std::vector<Device::FieldGroup>& groups,
                                   std::int32_t deviceGlobalParamId)
{
    Values values;
    values.deviceGlobalParamId = deviceGlobalParamId;
    ValueBuilder builder(values);
    std::size_t count = 0;
    for (const auto& entry : items)
        if (const ItemType* type = entry.second.GetType())
            count += type->GetFields().size();
    for (const Device::FieldGroup& group : groups)
        count += group.fields.size();
    builder.Reserve(count);
    for (const auto& entry : items)
        builder.AddItemValues(entry.second);
    for (const Device::FieldGroup& group : groups)
        for (const Field* field : group.fields)
            if (field != nullptr)
                builder.AddValue(field->GetGlobalParamId(), field->GetParamId(), {}, field->GetDefaultValue(), nullptr);
    builder.Finish();
    return values;
}

void Editor::CreateValueMap(const ItemTable& items, const std::vector<Device::FieldGroup>& groups,
                            std::int32_t deviceGlobalParamId)
{
    Velmora::CTiming timing("CreateValueMap", true);
    AdoptValues(BuildValues(items, groups, deviceGlobalParamId));
}

void Editor::AdoptValues(Values&& values)
{
    mValues = std::move(values);
    Logger().LogError("common", "Creation of a map with ", mValues.templateValues.size(), " elements");
    if (mModified)
    {
        mModified = false;
        sendChangeMessage();
    }
}

bool Editor::IsDeviceGlobalParameter(std::int32_t paramId) const
{
    return mValues.deviceGlobalParamId != -1 && paramId == mValues.deviceGlobalParamId;
}

ValueMap& Editor::MapFor(std::int32_t paramId)
{
    return IsDeviceGlobalParameter(paramId) ? mValues.deviceGlobalValues : mValues.templateValues;
}

const ValueMap& Editor::MapFor(std::int32_t paramId) const
{
    return IsDeviceGlobalParameter(paramId) ? mValues.deviceGlobalValues : mValues.templateValues;
}

std::int32_t Editor::GetValue(std::int32_t itemId, std::int32_t paramId,
                              const std::vector<std::int32_t>& subItemIds) const
{
    const ValueMap& map = MapFor(paramId);
    const KeyText key(itemId, paramId, subItemIds);
    const auto found = map.find(key.View());
    return found == map.end() ? -1 : found->second;
}

std::int32_t Editor::GetValue(const ValueKey& key) const
{
    return GetValue(key.itemId, key.paramId, key.subItemIds);
}

bool Editor::HasValue(std::int32_t itemId, std::int32_t paramId, const std::vector<std::int32_t>& subItemIds) const
{
    const ValueMap& map = MapFor(paramId);
    const KeyText key(itemId, paramId, subItemIds);
    return map.find(key.View()) != map.end();
}

bool Editor::HasValue(const ValueKey& key) const
{
    return HasValue(key.itemId, key.paramId, key.subItemIds);
}

std::int32_t Editor::GetFieldValue(const Item* item, const Field* field) const
{
    if (field == nullptr)
        return -1;
    if (item == nullptr)
        return GetValue(field->GetGlobalParamId(), field->GetParamId(), {});
    return GetValue(GetValueItemId(item), field->GetParamId(), GetSubItemIds(item));
}

std::int32_t Editor::GetValueItemId(const Item* item)
{
    if (item == nullptr)
        return -1;
    const auto& ancestors = item->GetAncestors();
    return ancestors.empty() ? item->GetId() : ancestors.front()->GetId();
}

std::vector<std::int32_t> Editor::GetSubItemIds(const Item* item)
{
    std::vector<std::int32_t> ids;
    if (item == nullptr || item->GetAncestors().empty())
        return ids;
    const auto& ancestors = item->GetAncestors();
    ids.reserve(ancestors.size());
    for (std::size_t i = 1; i < ancestors.size(); ++i)
        ids.push_back(ancestors[i]->GetId());
    ids.push_back(item->GetId());
    return ids;
}

std::vector<ValueKey> Editor::GetItemAllValuesIds(const Item& item) const
{
    std::vector<ValueKey> keys;
    keys.reserve(mValues.templateValues.size() + mValues.deviceGlobalValues.size());
    // A sub-item's keys carry its outermost ancestor's id; its own path follows the parameter id.
    const std::vector<std::int32_t> subItemIds = GetSubItemIds(&item);
    const std::string prefix = std::to_string(GetValueItemId(&item)) + "_";
    for (const ValueMap* map : {&mValues.templateValues, &mValues.deviceGlobalValues})
    {
        for (auto entry = map->lower_bound(prefix);
             entry != map->end() && entry->first.compare(0, prefix.size(), prefix) == 0; ++entry)
        {
            std::optional<ValueKey> key = ParseKeyText(entry->first);
            if (key && BeginsWith(key->subItemIds, subItemIds))
                keys.push_back(std::move(*key));
        }
    }
    return keys;
}

const std::set<std::int32_t>& Editor::GetParamItemIds(std::int32_t paramId) const
{
    if (paramId < 0 || paramId >= static_cast<std::int32_t>(kIndexedParamIds))
        throw std::out_of_range("parameter id " + std::to_string(paramId) + " outside 0-255");
    return mValues.paramItemIds[static_cast<std::size_t>(paramId)];
}

void Editor::StoreValue(ValueMap& map, std::string_view keyText, std::int32_t value)
{
    const auto found = map.find(keyText);
    if (found == map.end())
    {
        Logger().LogWarning("parameters", "[Editor::SetValue] Unknown key ", keyText, " [", value, "]");
        return;
    }
    if (found->second != value && &map == &mValues.templateValues && !mModified)
    {
        mModified = true;
        sendChangeMessage();
    }
    found->second = value;
}

void Editor::SetValue(std::int32_t itemId, std::int32_t paramId, const std::vector<std::int32_t>& subItemIds,
                      std::int32_t value)
{
    const KeyText key(itemId, paramId, subItemIds);
    StoreValue(MapFor(paramId), key.View(), value);
}

void Editor::SetValue(const ValueKey& key, std::int32_t value)
{
    SetValue(key.itemId, key.paramId, key.subItemIds, value);
}

void Editor::SetValue(const std::string& keyText, std::int32_t value)
{
    std::vector<std::string> pieces;
    Tokenize(keyText, pieces, "_", false);
    const std::optional<ValueKey> key = ParseKeyText(keyText);
    // Outside text that is no value key text must not land on key 0_0.
    if (!key || pieces.size() < 2)
    {
        Logger().LogWarning("parameters", "[Editor::SetValue] Unknown key ", keyText, " [", value, "]");
        return;
    }
    SetValue(*key, value);
}

void Editor::SetFieldValue(const Item* item, const Field* field, std::int32_t value)
{
    if (field == nullptr)
        return;
    if (item == nullptr)
        SetValue(field->GetGlobalParamId(), field->GetParamId(), {}, value);
    else
        SetValue(GetValueItemId(item), field->GetParamId(), GetSubItemIds(item), value);
}

bool Editor::CopyValues(int templateIndex, const std::vector<std::string>& sourcePath,
                        std::vector<std::string> destinationPath, std::vector<ValueKey>& changed)
{
    if (sourcePath.size() != destinationPath.size() && destinationPath.empty())
        destinationPath = sourcePath;
    const ValueMap values = GetTemplateValuesAt(templateIndex);
    Editor& editor = *GetInstance();

    std::vector<std::int32_t> sourceValues;
    std::vector<const ValueKey*> destinationKeys;
    for (const auto& [text, key] : editor.GetValueKeys())
    {
        const auto value = values.find(text);
        if (value == values.end())
            continue;
        if (BeginsWith(key.hierarchy, sourcePath))
            sourceValues.push_back(value->second);
        if (BeginsWith(key.hierarchy, destinationPath))
            destinationKeys.push_back(&key);
    }

    const bool copy = !sourceValues.empty() && sourceValues.size() == destinationKeys.size();
    if (copy)
        for (std::size_t i = 0; i < sourceValues.size(); ++i)
            editor.SetValue(*destinationKeys[i], sourceValues[i]);
    for (const ValueKey* key : destinationKeys)
        changed.push_back(*key);
    return copy;
}

void Editor::SetModified(bool modified, bool silent)
{
    if (mModified == modified)
        return;
    mModified = modified;
    if (!silent)
        sendChangeMessage();
}

void Editor::SetTemplateName(const juce::String& name)
{
    mTemplateName = name;
    sendChangeMessage();
}

juce::Result Editor::LoadTemplate(TemplateFile templateFile, bool silent)
{
    if (!templateFile.ExistsAsFile())
        templateFile = TemplateList::GetInstance()->GetTemplateFile(0);
    const juce::String failure = templateFile.Load(mValues.templateValues);
    if (failure.isNotEmpty())
        return juce::Result::fail(failure);
    // Only a template that did load gives the store its name.
    mTemplateName = templateFile.GetName();
    mModified = false;
    if (!silent)
        sendChangeMessage();
    return juce::Result::ok();
}

ValueMap Editor::GetTemplateValuesAt(int templateIndex)
{
    const Editor& editor = *GetInstance();
    if (templateIndex == -1)
        return editor.mValues.templateValues;
    const TemplateFile entry = TemplateList::GetInstance()->GetTemplateFile(templateIndex);
    if (!entry.ExistsAsFile())
        return {};
    ValueMap values = editor.mValues.templateValues;
    if (entry.GetName() != editor.mTemplateName)
        entry.Load(values);
    return values;
}

std::string Editor::MakeKeyText(std::int32_t itemId, std::int32_t paramId, const std::vector<std::int32_t>& subItemIds)
{
    return KeyText(itemId, paramId, subItemIds).Text();
}

std::string Editor::MakeKeyText(ValueKey key)
{
    return MakeKeyText(key.itemId, key.paramId, key.subItemIds);
}

std::optional<ValueKey> Editor::ParseKeyText(const std::string& text)
{
    std::vector<std::string> pieces;
    Tokenize(text, pieces, "_", false);
    ValueKey key;
    if (pieces.size() < 2)
        return key;
    for (std::size_t i = 0; i < pieces.size(); ++i)
    {
        const std::optional<std::int32_t> number = ParseLeadingInt32(pieces[i]);
        if (!number)
            return std::nullopt;
        if (i == 0)
            key.itemId = *number;
        else if (i == 1)
            key.paramId = *number;
        else
            key.subItemIds.push_back(*number);
    }
    return key;
}
} // namespace nrv
