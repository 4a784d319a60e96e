#pragma once

#include "app/model/Device.h"
#include "app/model/TemplateFile.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nrv
{
// The address of one value: the outermost item's id, the field's parameter id and the ids of
// the items on the way down to the item that owns the field. Its value key text is
// "item_param[_sub...]".
struct ValueKey
{
    ValueKey() = default;
    ValueKey(std::int32_t item, std::int32_t param, std::vector<std::int32_t> subItems = {}, Item::Hierarchy path = {})
        : itemId(item)
        , paramId(param)
        , subItemIds(std::move(subItems))
        , hierarchy(std::move(path))
    {
    }

    // "Item:[3] Param:[17] SubItems:[5][42]", for log and error messages.
    std::string ToString() const;

    bool operator==(const ValueKey& other) const
    {
        return itemId == other.itemId && paramId == other.paramId && subItemIds == other.subItemIds &&
               hierarchy == other.hierarchy;
    }

    std::int32_t itemId = 0;
    std::int32_t paramId = 0;
    std::vector<std::int32_t> subItemIds;
    // The owning item's hierarchy path; only registered keys carry it, and no lookup uses it.
    Item::Hierarchy hierarchy;
};

// Every registered value key in key-text order: its text, its address and the path of the item
// that owns it. Built once per description load in a few blocks: the texts side by side and each
// item's path held once. Iterating gives pairs of the text and a ValueKey made on the way (so keep
// a copy of a key, not a reference into an entry).
class KeyTable
{
public:
    using value_type = std::pair<std::string, ValueKey>;

    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = KeyTable::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        struct pointer
        {
            value_type entry;
            const value_type* operator->() const { return &entry; }
        };

        const_iterator(const KeyTable* table, std::size_t index)
            : mTable(table)
            , mIndex(index)
        {
        }
        value_type operator*() const { return {std::string(mTable->TextAt(mIndex)), mTable->KeyAt(mIndex)}; }
        pointer operator->() const { return {**this}; }
        const_iterator& operator++()
        {
            ++mIndex;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return mIndex == other.mIndex; }
        bool operator!=(const const_iterator& other) const { return mIndex != other.mIndex; }

    private:
        const KeyTable* mTable;
        std::size_t mIndex;
    };

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, mOrder.size()}; }
    std::size_t size() const { return mOrder.size(); }
    bool empty() const { return mOrder.empty(); }
    std::size_t count(std::string_view text) const { return Find(text) == npos ? 0 : 1; }
    // Throws std::out_of_range for a text that is not registered.
    ValueKey at(std::string_view text) const;

    // The position of a key text in key order, npos when it is not registered.
    std::size_t Find(std::string_view text) const;
    std::string_view TextAt(std::size_t index) const
    {
        const Record& record = mRecords[mOrder[index]];
        return std::string_view(mTexts.get() + record.firstCharacter, record.length);
    }
    // The path of the item that owns a key: its names, outermost first.
    class Path
    {
    public:
        Path(const std::string* first, const std::string* last)
            : mFirst(first)
            , mLast(last)
        {
        }
        const std::string* begin() const { return mFirst; }
        const std::string* end() const { return mLast; }
        std::size_t size() const { return static_cast<std::size_t>(mLast - mFirst); }
        const std::string& operator[](std::size_t index) const { return mFirst[index]; }

    private:
        const std::string* mFirst;
        const std::string* mLast;
    };
    Path PathAt(std::size_t index) const
    {
        const std::uint32_t path = mRecords[mOrder[index]].path;
        return {mPathNames.data() + mPathStarts[path], mPathNames.data() + mPathStarts[path + 1]};
    }
    ValueKey KeyAt(std::size_t index) const;

private:
    friend class ValueTableBuilder;

    struct Record
    {
        std::uint32_t firstCharacter;
        std::uint32_t length;
        std::uint32_t path;
    };

    // In registration order; a key registered twice keeps only its later record in the order.
    // The numbers of a key are read back from its text when the key is asked for.
    std::vector<Record> mRecords;
    // Record positions in key-text order.
    std::vector<std::uint32_t> mOrder;
    // The block the texts were written into while they were registered, taken over as it is.
    std::shared_ptr<const char[]> mTexts;
    // The names of every path side by side, not a block per path: path p is the names from
    // mPathStarts[p] up to mPathStarts[p + 1]. Path 0 is the empty path of global fields.
    std::vector<std::string> mPathNames;
    std::vector<std::uint32_t> mPathStarts;
};

// The value of every parameter of the loaded description, under its value key. Template values
// make up a template and mark it modified when they change; the values of the device-global
// parameter are settings of the device and kept apart.
class Editor : public juce::ChangeBroadcaster
{
public:
    static constexpr std::size_t kIndexedParamIds = 256;

    // Everything a description load replaces. It can be built apart (for a description that is
    // still being loaded) and then adopted by the store, which keeps its listeners.
    struct Values
    {
        ValueMap templateValues;
        // The field under each template value, in the template values' order.
        std::vector<const Field*> templateFields;
        ValueMap deviceGlobalValues;
        KeyTable valueKeys;
        std::set<std::int32_t> paramIds;
        std::array<std::set<std::int32_t>, kIndexedParamIds> paramItemIds;
        std::int32_t deviceGlobalParamId = -1;
    };

    static Editor* GetInstance();
    static void ReleaseInstance();
    ~Editor() override;

    // Registers one key per field of every item (sub-items included) and per global field, each
    // holding its field's default value, replacing whatever the store held.
    void CreateValueMap(const ItemTable& items, const std::vector<Device::FieldGroup>& groups,
                        std::int32_t deviceGlobalParamId);
    static Values BuildValues(const ItemTable& items, const std::vector<Device::FieldGroup>& groups,
                              std::int32_t deviceGlobalParamId);
    // Takes the values; clears the modified flag, announcing it when it was set.
    void AdoptValues(Values&& values);

    // -1 when the key is not registered; a registered value may be -1 too, so ask HasValue when
    // presence is what matters.
    std::int32_t GetValue(std::int32_t itemId, std::int32_t paramId, const std::vector<std::int32_t>& subItemIds) const;
    std::int32_t GetValue(const ValueKey& key) const;
    bool HasValue(std::int32_t itemId, std::int32_t paramId, const std::vector<std::int32_t>& subItemIds) const;
    bool HasValue(const ValueKey& key) const;
    // Item may be null for a global field.
    std::int32_t GetFieldValue(const Item* item, const Field* field) const;
    bool HasFieldValue(const Item* item, const Field* field) const;
    static std::int32_t GetValueItemId(const Item* item);
    static std::vector<std::int32_t> GetSubItemIds(const Item* item);
    // The keys of the values of the item's fields and of the fields of the items below it (not a
    // global field's, whose key may begin with the same id), template keys first, each group in
    // key order.
    std::vector<ValueKey> GetItemAllValuesIds(const Item& item) const;
    bool IsDeviceGlobalParameter(std::int32_t paramId) const;

    const ValueMap& GetTemplateValues() const { return mValues.templateValues; }
    // The field under each template value, in the template values' order.
    const std::vector<const Field*>& GetTemplateFields() const { return mValues.templateFields; }
    const ValueMap& GetDeviceGlobalValues() const { return mValues.deviceGlobalValues; }
    const KeyTable& GetValueKeys() const { return mValues.valueKeys; }
    const std::set<std::int32_t>& GetParamIds() const { return mValues.paramIds; }
    // Throws std::out_of_range outside 0 to 255.
    const std::set<std::int32_t>& GetParamItemIds(std::int32_t paramId) const;
    std::int32_t GetDeviceGlobalParamId() const { return mValues.deviceGlobalParamId; }

    // Stores the value under a registered key; an unknown key is logged and nothing changes. The
    // first change of a template value after the flag was cleared sets it and announces it.
    void SetValue(std::int32_t itemId, std::int32_t paramId, const std::vector<std::int32_t>& subItemIds,
                  std::int32_t value);
    void SetValue(const ValueKey& key, std::int32_t value);
    // The text comes from outside (settings files): one that does not parse is logged as an
    // unknown key.
    void SetValue(const std::string& keyText, std::int32_t value);
    void SetFieldValue(const Item* item, const Field* field, std::int32_t value);

    // Copies the values below one hierarchy path of template `templateIndex` (-1 for the values
    // being edited) onto those below another path of the current values, pairing keys in key
    // order; only when both sides hold the same, non-zero number of values. The destination's
    // registered keys are appended to `changed` either way.
    static bool CopyValues(int templateIndex, const std::vector<std::string>& sourcePath,
                           std::vector<std::string> destinationPath, std::vector<ValueKey>& changed);

    bool IsModified() const { return mModified; }
    void SetModified(bool modified, bool silent);
    const juce::String& GetTemplateName() const { return mTemplateName; }
    // Always announces, also when the name does not change.
    void SetTemplateName(const juce::String& name);

    // Loads the file (entry 0 of the template list when the file is missing) into the template
    // values. On success the template name follows the file, the flag is cleared and, unless
    // silent, a change is announced; a failure changes nothing. A key the file does not hold
    // takes its field's default and a value outside its field's range is brought into it; `notes`
    // tells which.
    juce::Result LoadTemplate(TemplateFile templateFile, bool silent);
    juce::Result LoadTemplate(TemplateFile templateFile, bool silent, TemplateReadNotes& notes);

    // The template values that entry `templateIndex` of the template list would give (-1: the
    // current ones), without changing the store; empty when that file is missing.
    static ValueMap GetTemplateValuesAt(int templateIndex);

    static std::string MakeKeyText(std::int32_t itemId, std::int32_t paramId,
                                   const std::vector<std::int32_t>& subItemIds);
    static std::string MakeKeyText(ValueKey key);
    // Pieces between underscores (empty ones skipped) read as decimal numbers, anything after a
    // piece's digits ignored. Fewer than two pieces give the key 0_0; a piece without a leading
    // number, or beyond 32 bits, gives nothing.
    static std::optional<ValueKey> ParseKeyText(const std::string& text);

private:
    Editor() = default;

    ValueMap& MapFor(std::int32_t paramId);
    const ValueMap& MapFor(std::int32_t paramId) const;
    void StoreValue(ValueMap& map, std::string_view keyText, std::int32_t value);
    TemplateRules Rules() const { return {&mValues.templateFields, &mValues.deviceGlobalValues}; }

    juce::String mTemplateName;
    bool mModified = false;
    Values mValues;
};
} // namespace nrv
