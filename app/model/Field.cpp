/*
 * Builds a Field from one JSON element of a device description and does the arithmetic on its
 * values. The constructor fills identity, range, value list, conditions, linked fields and default
 * in an order that matters, since the default depends on the finished list; ReadParamEditor later
 * adds the placement from a separate entry. HasValue and ClampToRange read the same range and list
 * but answer different questions. SplitBigValue and CombineBigValue convert between one large
 * number and base-128 digits, where the order of the linked fields is the order of the digits.
 */
#include "app/model/Field.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/model/JsonReading.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace nrv
{
namespace
{
// Both limits are tested before the cast because converting an out-of-range double to an integer
// is undefined. NaN needs its own test, as it compares false with both limits and would reach the
// cast. Flooring goes downwards, so -0.5 gives -1, and 3e9 gives 2147483647.
std::int32_t SaturatingFloor(double value)
{
    if (std::isnan(value))
        return 0;
    const double floored = std::floor(value);
    if (floored <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (floored >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(floored);
}
} // namespace

Field::Field(const juce::var& object, const FieldTable& fieldsSoFar)
{
    using namespace json;

    mId = ReadLenientInteger(Get(object, "id"));
    mName = ReadText(Get(object, "name"));
    mParamId = ReadLenientInteger(Get(object, "paramId"));
    mType = TypeFromText(ReadText(Get(object, "type")));
    mMinValue = ReadLenientInteger(Get(object, "minValue"));
    mMaxValue = ReadLenientInteger(Get(object, "maxValue"));

    const juce::var& conditions = Get(object, "conditions");
    // Sized up front so that the loop further down can fill the conditions by index.
    mConditions.resize(static_cast<size_t>(ArraySize(conditions)));

    // Read only when present, so that the initial -1 stays as the mark of an absent id.
    if (!IsAbsent(Get(object, "globalParamId")))
        mGlobalParamId = ReadLenientInteger(Get(object, "globalParamId"));
    if (!IsAbsent(Get(object, "subParamId")))
        mSubParamId = ReadLenientInteger(Get(object, "subParamId"));

    // A range field never looks at "list", so its mList stays empty and HasValue tests it by
    // minimum and maximum.
    if (mType != FieldType::RANGE && mType != FieldType::RANGE_HORIZONTAL)
    {
        switch (mType)
        {
        case FieldType::CC_NUM:
            GetCcNames(mList);
            break;
        case FieldType::NOTE:
            GetNoteNames(mList);
            break;
        case FieldType::MMC:
            GetMmcCommandNames(mList);
            break;
        case FieldType::CHANNEL:
            GetChannelNames(mList);
            break;
        default:
            break;
        }
        // These entries go behind the built-in names added above, so for such a type the first
        // built-in name stays at the front, where the default is taken from.
        const juce::var& list = Get(object, "list");
        for (int i = 0; i < ArraySize(list); ++i)
        {
            const juce::var entry = ElementAt(list, i);
            mList.push_back({ReadText(Get(entry, "str")), ReadLenientInteger(Get(entry, "val"))});
        }
    }

    for (int j = 0; j < ArraySize(conditions); ++j)
    {
        const juce::var condition = ElementAt(conditions, j);
        Condition& target = mConditions[static_cast<size_t>(j)];
        target.paramId = ReadLenientInteger(Get(condition, "paramId"));
        const juce::var& values = Get(condition, "values");
        for (int k = 0; k < ArraySize(values); ++k)
            target.values.push_back(ReadLenientInteger(ElementAt(values, k)));
    }

    const juce::var& linked = Get(object, "bigdata_linked_fields_id");
    // The big-data limits are read only along with a linked array; otherwise both stay 0 and
    // CombineBigValue falls back to the 32-bit range.
    if (linked.isArray())
    {
        for (int i = 0; i < ArraySize(linked); ++i)
        {
            const std::int32_t linkedId = ReadLenientInteger(ElementAt(linked, i));
            const auto found = fieldsSoFar.find(linkedId);
            if (found == fieldsSoFar.end())
                NRV_THROW("Linked field ID " + std::to_string(linkedId) + " has not been found for field " +
                          std::to_string(mId));
            // Points into the caller's table, so that entry must stay at its address for as long
            // as this field is used.
            mLinkedFields.push_back(&found->second);
        }
        if (!IsAbsent(Get(object, "bigdata_precision")))
            mBigDataPrecision = ReadLenientInteger(Get(object, "bigdata_precision"));
        if (!IsAbsent(Get(object, "bigdata_minvalue")))
            mBigDataMinValue = ReadLenientInteger(Get(object, "bigdata_minvalue"));
        if (!IsAbsent(Get(object, "bigdata_maxvalue")))
            mBigDataMaxValue = ReadLenientInteger(Get(object, "bigdata_maxvalue"));
    }

    // An explicit default is taken unchecked against range or list. Without one, a list of at
    // least two entries gives its first value, and a shorter list gives the minimum.
    if (!IsAbsent(Get(object, "defaultValue")))
        mDefaultValue = ReadLenientInteger(Get(object, "defaultValue"));
    else if (mList.size() >= 2)
        mDefaultValue = mList.front().value;
    else
        mDefaultValue = mMinValue;

    if (!IsAbsent(Get(object, "syncedAlone")))
        mSyncedAlone = ReadLenientInteger(Get(object, "syncedAlone")) > 0;
}

void Field::ReadParamEditor(const juce::var& entry)
{
    using namespace json;

    mBitNumber = ReadLenientInteger(Get(entry, "bitNumber"));
    mImagePath = ReadText(Get(entry, "imagePath"));
    mStripCount = ReadLenientInteger(Get(entry, "stripCount"));
    mPanelName = ReadText(Get(entry, "panelName"));

    // A text that matches none of these leaves the component type as it was.
    const juce::String component = ReadText(Get(entry, "componentType"));
    if (component == "slider")
        mComponentType = ComponentType::SLIDER;
    else if (component == "noteSlider")
        mComponentType = ComponentType::NOTE_SLIDER;
    else if (component == "checkbox")
        mComponentType = ComponentType::CHECKBOX;
    else if (component == "bitCheckbox")
        mComponentType = ComponentType::BIT_CHECKBOX;

    mX = ReadLenientInteger(Get(entry, "x"));
    mY = ReadLenientInteger(Get(entry, "y"));
    mWidth = ReadLenientInteger(Get(entry, "width"));
    mHeight = ReadLenientInteger(Get(entry, "height"));
}

bool Field::HasValue(std::int32_t value) const
{
    if (mList.empty())
        return value >= mMinValue && value <= mMaxValue;
    // With a list the range no longer counts: a value between minimum and maximum that no entry
    // holds is refused.
    return std::any_of(mList.begin(), mList.end(), [value](const ListEntry& entry) { return entry.value == value; });
}

std::int32_t Field::ClampToRange(std::int32_t value) const
{
    std::int32_t lowest = mMinValue;
    std::int32_t highest = mMaxValue;
    // A description that gives no range (or a reversed one) and no list leaves the value alone.
    if (lowest > highest || (lowest == highest && mList.empty()))
        return value;
    // With range 0 to 0 and entries 0, 5 and 9, the limits become 0 and 9: 12 gives 9, but 3 stays
    // 3 although HasValue refuses it. The result is inside the range, not necessarily a list
    // value.
    for (const ListEntry& entry : mList)
    {
        lowest = std::min(lowest, entry.value);
        highest = std::max(highest, entry.value);
    }
    return std::clamp(value, lowest, highest);
}

FieldType Field::TypeFromText(const juce::String& text)
{
    static const std::pair<const char*, FieldType> keywords[] = {
        {"RANGE", FieldType::RANGE},
        {"RANGE_HORIZONTAL", FieldType::RANGE_HORIZONTAL},
        {"TABBED_LIST", FieldType::TABBED_LIST},
        {"TEXT_LIST", FieldType::TEXT_LIST},
        {"CC_NUM", FieldType::CC_NUM},
        {"NOTE", FieldType::NOTE},
        {"MMC", FieldType::MMC},
        {"CHANNEL", FieldType::CHANNEL},
        {"HIDDEN", FieldType::HIDDEN},
    };
    for (const auto& [keyword, type] : keywords)
        if (text == keyword)
            return type;
    // Reached by "LIST" itself and by an empty, unknown or differently cased text.
    return FieldType::LIST;
}

// With two linked fields the divisors are 16384, 128 and 1, so 20000 splits into 1, 28 and 32. The
// first digit takes whatever the others can't hold: with one linked field 20000 gives 156 and 32.
// It also carries the sign, -1 becoming -1, 127 and 127 with two linked fields.
Field::BigValueDigits Field::SplitBigValue(double value) const
{
    const std::size_t count = mLinkedFields.size() + 1;
    BigValueDigits digits;
    digits.reserve(count);
    if (std::isnan(value))
        value = 0.0;
    for (std::size_t d = 0; d < count; ++d)
    {
        const double divisor = std::pow(128.0, static_cast<double>(count - 1 - d));
        // Values beyond what the digits can carry saturate instead of overflowing the conversion.
        const std::int32_t digit = std::isfinite(divisor) ? SaturatingFloor(value / divisor) : 0;
        // An infinite divisor comes with digit 0, and zero times infinity is NaN, which would
        // spoil the remaining digits.
        if (digit != 0)
            value -= static_cast<double>(digit) * divisor;
        digits.emplace_back(d == 0 ? this : mLinkedFields[d - 1], digit);
    }
    return digits;
}

std::int32_t Field::CombineBigValue(std::vector<std::int32_t> digits) const
{
    // Horner's rule in 64 bits. Once the partial sum is this far out, no later digit can bring it
    // back into 32 bits, so holding it there keeps the sign and avoids overflow.
    constexpr std::int64_t kHold = std::int64_t{1} << 50;
    // Digits 1, 28 and 32 run through 1, 156 and 20000, undoing SplitBigValue. No digits give 0,
    // which is still clamped below.
    std::int64_t sum = 0;
    // From the hold, one more step reaches about 2^57, well within 64 bits.
    for (const std::int32_t digit : digits)
        sum = std::clamp<std::int64_t>(sum * 128 + digit, -kHold, kHold);

    std::int64_t low = std::numeric_limits<std::int32_t>::min();
    std::int64_t high = std::numeric_limits<std::int32_t>::max();
    if (mBigDataMinValue < mBigDataMaxValue)
    {
        low = mBigDataMinValue;
        high = mBigDataMaxValue;
    }
    const std::int64_t clamped = std::clamp(sum, low, high);
    if (clamped != sum)
        CSingleton<CLog>::GetInstance()->LogWarning("description", "Big value ", sum, " of field ", mId, " clamped to ",
                                                    clamped);
    return static_cast<std::int32_t>(clamped);
}
} // namespace nrv
