#include "app/model/Editor.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/core/Singleton.h"
#include "app/core/TextNumbers.h"
#include "app/core/Utilities.h"
#include "app/model/TemplateList.h"
#include "app/model/UnsavedChanges.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace nrv
{
namespace
{
Editor* sEditorInstance = nullptr;
// The store's modified flag for a thread that cannot ask the message thread.
std::atomic<bool> gUnsavedChanges{false};

void SetModifiedFlag(bool& flag, bool modified)
{
    flag = modified;
    gUnsavedChanges.store(modified);
}

CLog& EditorLogger()
{
    return *CSingleton<CLog>::GetInstance();
}

// A value key text built on the stack: the store looks keys up for every read and write.
class KeyText
{
public:
    KeyText(std::int32_t itemId, std::int32_t paramId, const std::vector<std::int32_t>& subItemIds)
        : KeyText(itemId, paramId, subItemIds.data(), subItemIds.size())
    {
    }

    KeyText(std::int32_t itemId, std::int32_t paramId, const std::int32_t* subItemIds, std::size_t subItemCount)
    {
        const std::size_t needed = MaxLength(subItemCount);
        char* begin = mInline;
        if (needed > sizeof(mInline))
        {
            mHeap.resize(needed);
            begin = mHeap.data();
        }
        mView = std::string_view(
            begin, static_cast<std::size_t>(Write(begin, itemId, paramId, subItemIds, subItemCount) - begin));
    }

    KeyText(const KeyText&) = delete;
    KeyText& operator=(const KeyText&) = delete;

    std::string_view View() const { return mView; }
    std::string Text() const { return std::string(mView); }

    // The most characters a key text with `subItemCount` sub-item ids can have: eleven per
    // number, plus its separator.
    static std::size_t MaxLength(std::size_t subItemCount) { return 12 * (2 + subItemCount); }

    // Writes the key text at `out`, which has room for MaxLength characters; returns its end.
    static char* Write(char* out, std::int32_t itemId, std::int32_t paramId, const std::int32_t* subItemIds,
                       std::size_t subItemCount)
    {
        return Write(out, itemId, paramId, subItemIds, subItemCount, [](char) {});
    }

    // The same, showing `written` each character as it is written.
    template <typename Written>
    static char* Write(char* out, std::int32_t itemId, std::int32_t paramId, const std::int32_t* subItemIds,
                       std::size_t subItemCount, Written&& written)
    {
        out = Append(out, itemId, written);
        written(*out++ = '_');
        out = Append(out, paramId, written);
        for (std::size_t i = 0; i < subItemCount; ++i)
        {
            written(*out++ = '_');
            out = Append(out, subItemIds[i], written);
        }
        return out;
    }

private:
    template <typename Written> static char* Append(char* out, std::int32_t value, Written& written)
    {
        // Most ids have one or two digits.
        if (value >= 0 && value < 10)
        {
            written(*out = static_cast<char>('0' + value));
            return out + 1;
        }
        if (value >= 10 && value < 100)
        {
            written(out[0] = static_cast<char>('0' + value / 10));
            written(out[1] = static_cast<char>('0' + value % 10));
            return out + 2;
        }
        char* const end = std::to_chars(out, out + 11, value).ptr;
        for (const char* c = out; c < end; ++c)
            written(*c);
        return end;
    }

    char mInline[96];
    std::string mHeap;
    std::string_view mView;
};

// The numbers of a text this store made: decimal numbers between underscores.
ValueKey ParseRegisteredText(std::string_view text)
{
    ValueKey key;
    const char* position = text.data();
    const char* const end = text.data() + text.size();
    for (int piece = 0; position < end; ++piece)
    {
        std::int32_t number = 0;
        position = std::from_chars(position, end, number).ptr;
        if (position < end)
            ++position;
        if (piece == 0)
            key.itemId = number;
        else if (piece == 1)
            key.paramId = number;
        else
            key.subItemIds.push_back(number);
    }
    return key;
}

bool BeginsWith(const KeyTable::Path& path, const std::vector<std::string>& prefix)
{
    if (path.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (path[i] != prefix[i])
            return false;
    return true;
}

} // namespace

// Registering a description's values. Each key is made once, into its text; the texts are put in
// order by a radix sort of a code of their first sixteen characters (a key text holds only '-',
// digits and '_', four bits each), and the tables are filled in that order in one pass. Outside
// the unnamed namespace: the key table lets it fill its blocks.
class ValueTableBuilder
{
public:
    explicit ValueTableBuilder(Editor::Values& values)
        : mValues(values)
        , mKeys(values.valueKeys)
        , mScratch(ThreadScratch())
        , mNumbers(mScratch.numbers)
        , mCodes(mScratch.codes)
    {
        mNumbers.clear();
        mCodes.clear();
        mScratch.items.clear();
        mKeys = KeyTable();
        mKeys.mPathStarts = {0, 0};
    }

    // The items whose values are registered, filled by the caller.
    std::vector<const Item*>& Items() { return mScratch.items; }

    void Reserve(std::size_t count, std::size_t itemCount)
    {
        mKeys.mPathStarts.reserve(itemCount + 2);
        mKeys.mRecords.reserve(count);
        // Most key texts are "item_param_sub" with short numbers. Left uninitialised: only what
        // is written is touched.
        mTextCapacity = count * 10 + KeyText::MaxLength(0);
        mTextBuffer.reset(new char[mTextCapacity]);
        mNumbers.reserve(count);
        mCodes.reserve(count);
    }

    // Every sub-item is in the item table as well and registers its own keys from there, so the
    // table alone gives every key; walking down from each item would only repeat them.
    void AddItemValues(const Item& item)
    {
        const ItemType* type = item.GetType();
        if (type == nullptr || type->GetFields().empty())
            return;
        const std::int32_t itemId = Editor::GetValueItemId(&item);
        mSubItemIds.clear();
        const auto& ancestors = item.GetAncestors();
        if (!ancestors.empty())
        {
            for (std::size_t i = 1; i < ancestors.size(); ++i)
                mSubItemIds.push_back(ancestors[i]->GetId());
            mSubItemIds.push_back(item.GetId());
        }
        std::uint32_t path = 0;
        if (!item.GetHierarchy().empty())
        {
            path = static_cast<std::uint32_t>(mKeys.mPathStarts.size() - 1);
            mKeys.mPathNames.insert(mKeys.mPathNames.end(), item.GetHierarchy().begin(), item.GetHierarchy().end());
            mKeys.mPathStarts.push_back(static_cast<std::uint32_t>(mKeys.mPathNames.size()));
        }
        for (const Field* field : type->GetFields())
            if (field != nullptr)
                Add(itemId, field->GetParamId(), mSubItemIds.data(), mSubItemIds.size(), *field, path);
    }

    void AddGlobalValue(const Field& field) { Add(field.GetGlobalParamId(), field.GetParamId(), nullptr, 0, field, 0); }

    void Finish()
    {
        mKeys.mTexts = std::move(mTextBuffer);
        SortCodes();
        std::vector<ValueMap::value_type> templateEntries;
        std::vector<ValueMap::value_type> globalEntries;
        templateEntries.reserve(mCodes.size());
        std::vector<const Field*> templateFields;
        templateFields.reserve(mCodes.size());
        mKeys.mOrder.reserve(mCodes.size());

        std::array<std::int32_t, Editor::kIndexedParamIds> lastItemOfParam;
        lastItemOfParam.fill(INT32_MIN);
        std::int32_t lastParam = INT32_MIN;
        for (std::size_t i = 0; i < mCodes.size(); ++i)
        {
            const std::uint32_t index = mCodes[i].second;
            // Of two registrations of one key the later one is kept: the sort is stable.
            if (i + 1 < mCodes.size() && mCodes[i + 1].first == mCodes[i].first &&
                Text(mCodes[i + 1].second) == Text(index))
                continue;
            mKeys.mOrder.push_back(index);
            const Numbers& numbers = mNumbers[index];
            const std::int32_t paramId = numbers.paramId;
            const std::int32_t itemId = numbers.itemId;
            const bool global = mValues.deviceGlobalParamId != -1 && paramId == mValues.deviceGlobalParamId;
            (global ? globalEntries : templateEntries).emplace_back(Text(index), numbers.field->GetDefaultValue());
            if (!global)
                templateFields.push_back(numbers.field);

            if (paramId != lastParam)
            {
                lastParam = paramId;
                const bool newParam = mValues.paramIds.insert(paramId).second;
                if (newParam && (paramId < 0 || paramId >= static_cast<std::int32_t>(Editor::kIndexedParamIds)))
                    EditorLogger().LogWarning("common", "[Editor::AddValue] Parameter id ", paramId,
                                              " is outside 0-255 and left out of the item index");
            }
            // The per-parameter item index has room for parameter ids 0 to 255 only.
            if (paramId >= 0 && paramId < static_cast<std::int32_t>(Editor::kIndexedParamIds))
            {
                std::int32_t& lastItem = lastItemOfParam[static_cast<std::size_t>(paramId)];
                if (lastItem != itemId)
                {
                    lastItem = itemId;
                    mValues.paramItemIds[static_cast<std::size_t>(paramId)].insert(itemId);
                }
            }
        }
        mValues.templateValues = ValueMap::FromSorted(std::move(templateEntries));
        mValues.templateFields = std::move(templateFields);
        mValues.deviceGlobalValues = ValueMap::FromSorted(std::move(globalEntries));
    }

private:
    static constexpr std::size_t kCodedCharacters = 16;
    using CodedIndex = std::pair<std::uint64_t, std::uint32_t>;
    // What the tables need of a registration besides its text, read together.
    struct Numbers
    {
        std::int32_t itemId;
        std::int32_t paramId;
        const Field* field;
    };

    // The blocks that live only while values are registered, kept by the thread for its next
    // load: otherwise each switch of device asks the system for megabytes afresh.
    struct Scratch
    {
        std::vector<Numbers> numbers;
        std::vector<CodedIndex> codes;
        std::vector<CodedIndex> spareCodes;
        std::vector<std::uint64_t> words;
        std::vector<std::uint64_t> spareWords;
        std::vector<std::uint32_t> histogram;
        std::vector<const Item*> items;
    };

    static Scratch& ThreadScratch()
    {
        thread_local Scratch scratch;
        return scratch;
    }

    // The characters of a key text ranked as they compare; 0 stands for the end of the text.
    static constexpr std::array<std::uint8_t, 256> kRanks = []
    {
        std::array<std::uint8_t, 256> ranks{};
        ranks['-'] = 1;
        for (char digit = '0'; digit <= '9'; ++digit)
            ranks[static_cast<unsigned char>(digit)] = static_cast<std::uint8_t>(digit - '0' + 2);
        ranks['_'] = 12;
        return ranks;
    }();

    // The code of a key text, its characters given one by one as it is written.
    class Code
    {
    public:
        void operator()(char c)
        {
            if (mCoded < kCodedCharacters)
            {
                mCode = (mCode << 4) | kRanks[static_cast<unsigned char>(c)];
                ++mCoded;
            }
        }
        std::uint64_t Value() const
        {
            return mCoded == kCodedCharacters ? mCode : mCode << (4 * (kCodedCharacters - mCoded));
        }

    private:
        std::uint64_t mCode = 0;
        std::size_t mCoded = 0;
    };

    std::string_view Text(std::uint32_t index) const
    {
        const KeyTable::Record& record = mKeys.mRecords[index];
        return std::string_view(mKeys.mTexts.get() + record.firstCharacter, record.length);
    }

    void Add(std::int32_t itemId, std::int32_t paramId, const std::int32_t* subItemIds, std::size_t subItemCount,
             const Field& field, std::uint32_t path)
    {
        // The text is written where it stays and the records filled in place: copying either out
        // of a buffer just written reads it back in words that straddle several writes, which
        // stalls on every key.
        const std::size_t needed = KeyText::MaxLength(subItemCount);
        if (mTextCapacity - mTextUsed < needed)
        {
            const std::size_t capacity = std::max(2 * mTextCapacity, mTextUsed + needed);
            std::unique_ptr<char[]> grown(new char[capacity]);
            std::copy(mTextBuffer.get(), mTextBuffer.get() + mTextUsed, grown.get());
            mTextBuffer = std::move(grown);
            mTextCapacity = capacity;
        }
        const std::size_t first = mTextUsed;
        char* const begin = mTextBuffer.get() + first;
        Code code;
        const auto length =
            static_cast<std::size_t>(KeyText::Write(begin, itemId, paramId, subItemIds, subItemCount, code) - begin);
        mTextUsed += length;
        mCodes.emplace_back(code.Value(), static_cast<std::uint32_t>(mKeys.mRecords.size()));
        KeyTable::Record& record = mKeys.mRecords.emplace_back();
        record.firstCharacter = static_cast<std::uint32_t>(first);
        record.length = static_cast<std::uint32_t>(length);
        record.path = path;
        mNumbers.push_back({itemId, paramId, &field});
    }

    // Stable least significant digit first radix sort by the bits [low, high) of each element's
    // key, in as few passes of at most sixteen bits as they need.
    template <typename Element, typename Key>
    static void RadixSort(std::vector<Element>& elements, std::size_t low, std::size_t high, Key key,
                          std::vector<Element>& spare, std::vector<std::uint32_t>& histogram)
    {
        constexpr std::size_t kMaxDigitBits = 16;
        const std::size_t count = elements.size();
        const std::size_t passes = (high - low + kMaxDigitBits - 1) / kMaxDigitBits;
        const std::size_t digitBits = (high - low + passes - 1) / passes;
        const std::uint64_t mask = (std::uint64_t{1} << digitBits) - 1;
        histogram.resize(std::size_t{1} << digitBits);
        // Every element of the spare block is written before it is read.
        if (spare.size() < count)
            spare.resize(count);
        Element* from = elements.data();
        Element* to = spare.data();
        for (std::size_t pass = 0; pass < passes; ++pass)
        {
            const std::size_t shift = low + pass * digitBits;
            std::fill(histogram.begin(), histogram.end(), 0);
            for (std::size_t i = 0; i < count; ++i)
                ++histogram[(key(from[i]) >> shift) & mask];
            std::uint32_t position = 0;
            for (std::uint32_t& bucket : histogram)
                position += std::exchange(bucket, position);
            for (std::size_t i = 0; i < count; ++i)
                to[histogram[(key(from[i]) >> shift) & mask]++] = from[i];
            std::swap(from, to);
        }
        if (from != elements.data())
            std::copy(from, from + count, elements.data());
    }

    // Key-text order, equal texts in registration order: a least significant digit first radix
    // sort of the codes, then the texts longer than the code sorted by their rest.
    void SortCodes()
    {
        const std::size_t count = mCodes.size();
        if (count == 0)
            return;
        // Only the bits that differ between codes are sorted on: key texts are short, so most of
        // a code is the same zero padding everywhere.
        std::uint64_t anySet = 0;
        std::uint64_t allSet = ~std::uint64_t{0};
        for (const CodedIndex& entry : mCodes)
        {
            anySet |= entry.first;
            allSet &= entry.first;
        }
        const std::uint64_t differing = anySet ^ allSet;
        if (differing != 0)
        {
            std::size_t low = 0;
            while (((differing >> low) & 1) == 0)
                ++low;
            std::size_t high = 64;
            while (((differing >> (high - 1)) & 1) == 0)
                --high;
            std::size_t indexBits = 1;
            while ((std::size_t{1} << indexBits) < count)
                ++indexBits;
            const std::size_t span = high - low;
            if (span + indexBits <= 64)
            {
                // The bits that differ and the index fit one word: half the bytes to move.
                const std::uint64_t spanMask = (std::uint64_t{1} << span) - 1;
                const std::uint64_t indexMask = (std::uint64_t{1} << indexBits) - 1;
                std::vector<std::uint64_t>& packed = mScratch.words;
                packed.resize(count);
                for (std::size_t i = 0; i < count; ++i)
                    packed[i] = (((mCodes[i].first >> low) & spanMask) << indexBits) | mCodes[i].second;
                RadixSort(packed, indexBits, indexBits + span, [](std::uint64_t word) { return word; },
                          mScratch.spareWords, mScratch.histogram);
                for (std::size_t i = 0; i < count; ++i)
                    mCodes[i] = {allSet | (((packed[i] >> indexBits) & spanMask) << low),
                                 static_cast<std::uint32_t>(packed[i] & indexMask)};
            }
            else
            {
                RadixSort(mCodes, low, high, [](const CodedIndex& entry) { return entry.first; }, mScratch.spareCodes,
                          mScratch.histogram);
            }
        }

        for (std::size_t begin = 0; begin < count;)
        {
            std::size_t end = begin + 1;
            while (end < count && mCodes[end].first == mCodes[begin].first)
                ++end;
            const auto longText = [this](const CodedIndex& entry)
            { return mKeys.mRecords[entry.second].length > kCodedCharacters; };
            if (end - begin > 1 && std::any_of(mCodes.begin() + static_cast<std::ptrdiff_t>(begin),
                                               mCodes.begin() + static_cast<std::ptrdiff_t>(end), longText))
                std::stable_sort(mCodes.begin() + static_cast<std::ptrdiff_t>(begin),
                                 mCodes.begin() + static_cast<std::ptrdiff_t>(end),
                                 [this](const CodedIndex& a, const CodedIndex& b)
                                 { return Text(a.second) < Text(b.second); });
            begin = end;
        }
    }

    Editor::Values& mValues;
    KeyTable& mKeys;
    // The key texts while they are registered; the key table takes them at the end.
    std::unique_ptr<char[]> mTextBuffer;
    std::size_t mTextCapacity = 0;
    std::size_t mTextUsed = 0;
    // The sub-item ids of the item being registered.
    std::vector<std::int32_t> mSubItemIds;
    Scratch& mScratch;
    // Per registration, in registration order.
    std::vector<Numbers>& mNumbers;
    std::vector<CodedIndex>& mCodes;
};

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

std::size_t KeyTable::Find(std::string_view text) const
{
    std::size_t low = 0;
    std::size_t high = mOrder.size();
    while (low < high)
    {
        const std::size_t middle = low + (high - low) / 2;
        if (TextAt(middle) < text)
            low = middle + 1;
        else
            high = middle;
    }
    return low < mOrder.size() && TextAt(low) == text ? low : npos;
}

ValueKey KeyTable::at(std::string_view text) const
{
    const std::size_t index = Find(text);
    if (index == npos)
        throw std::out_of_range("no value key " + std::string(text));
    return KeyAt(index);
}

ValueKey KeyTable::KeyAt(std::size_t index) const
{
    ValueKey key = ParseRegisteredText(TextAt(index));
    const Path path = PathAt(index);
    key.hierarchy.assign(path.begin(), path.end());
    return key;
}

Editor* Editor::GetInstance()
{
    if (sEditorInstance == nullptr)
    {
        sEditorInstance = new Editor();
        RegisterSingletonRelease(&Editor::ReleaseInstance);
    }
    return sEditorInstance;
}

void Editor::ReleaseInstance()
{
    Editor* instance = sEditorInstance;
    sEditorInstance = nullptr;
    delete instance;
}

// A released store holds nothing unsaved any more.
Editor::~Editor()
{
    gUnsavedChanges.store(false);
}

bool HasUnsavedTemplateChanges()
{
    return gUnsavedChanges.load();
}

Editor::Values Editor::BuildValues(const ItemTable& items, const std::vector<Device::FieldGroup>& groups,
                                   std::int32_t deviceGlobalParamId)
{
    Values values;
    values.deviceGlobalParamId = deviceGlobalParamId;
    ValueTableBuilder builder(values);
    // The table is walked once: its records lie far apart.
    std::vector<const Item*>& withFields = builder.Items();
    std::size_t count = 0;
    for (const auto& entry : items)
        if (const ItemType* type = entry.second.GetType(); type != nullptr && !type->GetFields().empty())
        {
            count += type->GetFields().size();
            withFields.push_back(&entry.second);
        }
    for (const Device::FieldGroup& group : groups)
        count += group.fields.size();
    builder.Reserve(count, withFields.size());
    for (const Item* item : withFields)
        builder.AddItemValues(*item);
    for (const Device::FieldGroup& group : groups)
        for (const Field* field : group.fields)
            if (field != nullptr)
                builder.AddGlobalValue(*field);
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
    EditorLogger().LogInfo("common", "Creation of a map with ", mValues.templateValues.size(), " elements");
    if (mModified)
    {
        SetModifiedFlag(mModified, false);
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

bool Editor::HasFieldValue(const Item* item, const Field* field) const
{
    if (field == nullptr)
        return false;
    if (item == nullptr)
        return HasValue(field->GetGlobalParamId(), field->GetParamId(), {});
    return HasValue(GetValueItemId(item), field->GetParamId(), GetSubItemIds(item));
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
    // The keys of the item's own fields and of its sub-items' fields. A global field's key takes
    // its global parameter id for item id, so a key that merely begins with the item's id may be a
    // device setting's: those are not the item's to send.
    std::vector<ValueKey> keys[2];
    std::vector<const Item*> pending{&item};
    while (!pending.empty())
    {
        const Item* each = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), each->GetSubItems().rbegin(), each->GetSubItems().rend());
        if (each->GetType() == nullptr)
            continue;
        const std::int32_t itemId = GetValueItemId(each);
        const std::vector<std::int32_t> subItemIds = GetSubItemIds(each);
        for (const Field* field : each->GetType()->GetFields())
        {
            if (field == nullptr)
                continue;
            const bool global = IsDeviceGlobalParameter(field->GetParamId());
            const ValueMap& map = global ? mValues.deviceGlobalValues : mValues.templateValues;
            if (map.count(KeyText(itemId, field->GetParamId(), subItemIds).View()) != 0)
                keys[global ? 1 : 0].emplace_back(itemId, field->GetParamId(), subItemIds);
        }
    }
    // Template keys first, each group in key order, every key once (sub-items may share records).
    std::vector<ValueKey> ordered;
    for (std::vector<ValueKey>& group : keys)
    {
        std::vector<std::pair<std::string, std::size_t>> texts;
        texts.reserve(group.size());
        for (std::size_t i = 0; i < group.size(); ++i)
            texts.emplace_back(MakeKeyText(group[i].itemId, group[i].paramId, group[i].subItemIds), i);
        std::sort(texts.begin(), texts.end());
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (i == 0 || texts[i].first != texts[i - 1].first)
                ordered.push_back(std::move(group[texts[i].second]));
    }
    return ordered;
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
        EditorLogger().LogWarning("parameters", "[Editor::SetValue] Unknown key ", keyText, " [", value, "]");
        return;
    }
    if (found->second != value && &map == &mValues.templateValues && !mModified)
    {
        SetModifiedFlag(mModified, true);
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
        EditorLogger().LogWarning("parameters", "[Editor::SetValue] Unknown key ", keyText, " [", value, "]");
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

    const KeyTable& keys = editor.GetValueKeys();
    std::vector<std::int32_t> sourceValues;
    std::vector<std::size_t> destinations;
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        const auto value = values.find(keys.TextAt(i));
        if (value == values.end())
            continue;
        if (BeginsWith(keys.PathAt(i), sourcePath))
            sourceValues.push_back(value->second);
        if (BeginsWith(keys.PathAt(i), destinationPath))
            destinations.push_back(i);
    }

    const bool copy = !sourceValues.empty() && sourceValues.size() == destinations.size();
    for (std::size_t i = 0; i < destinations.size(); ++i)
    {
        changed.push_back(keys.KeyAt(destinations[i]));
        if (copy)
            editor.SetValue(changed.back(), sourceValues[i]);
    }
    return copy;
}

void Editor::SetModified(bool modified, bool silent)
{
    if (mModified == modified)
        return;
    SetModifiedFlag(mModified, modified);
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
    TemplateReadNotes notes;
    return LoadTemplate(std::move(templateFile), silent, notes);
}

juce::Result Editor::LoadTemplate(TemplateFile templateFile, bool silent, TemplateReadNotes& notes)
{
    if (!templateFile.ExistsAsFile())
        templateFile = TemplateList::GetInstance()->GetTemplateFile(0);
    const juce::String failure = templateFile.Load(mValues.templateValues, Rules(), notes);
    if (failure.isNotEmpty())
        return juce::Result::fail(failure);
    // Only a template that did load gives the store its name.
    mTemplateName = templateFile.GetName();
    SetModifiedFlag(mModified, false);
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
    {
        // Read as opening it would read it.
        TemplateReadNotes notes;
        entry.Load(values, editor.Rules(), notes);
    }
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
