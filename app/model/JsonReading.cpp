/*
 * Turns parsed JSON into plain values without failing on missing or mistyped data. Lookups that
 * find nothing yield an absent value that can itself be passed to the other readers, so callers
 * chain them without testing each step. The integer readers check the stored type first and
 * convert only then, clamping to 32 bits. ReadDescriptionFile is the one function that reports
 * errors: it reads a bounded file, parses it and insists on an object at the top.
 */
#include "app/model/JsonReading.h"

#include "platform/RegularFile.h"
#include "platform/Utf8.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <typeinfo>

namespace nrv::json
{
namespace
{
// Both limits are exact as doubles, so comparing with them involves no rounding.
constexpr double kInt32Min = static_cast<double>(std::numeric_limits<std::int32_t>::min());
constexpr double kInt32Max = static_cast<double>(std::numeric_limits<std::int32_t>::max());

std::int32_t SaturateToInt32(std::int64_t value)
{
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

std::int32_t TruncateToInt32(double value)
{
    // Casting NaN or an out-of-range double to an integer is undefined behaviour, so both are
    // settled before the cast. NaN needs its own test, since it compares false with either limit.
    // -3.9 becomes -3, and 3e9 becomes 2147483647.
    if (std::isnan(value))
        return 0;
    if (value <= kInt32Min)
        return std::numeric_limits<std::int32_t>::min();
    if (value >= kInt32Max)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// Leading white space, an optional minus sign, then decimal digits.
std::int32_t LeadingInteger(const juce::String& text)
{
    // "  -12ab" gives -12. "abc" and "+5" give 0, as the digit loop stops at once.
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::int64_t magnitude = 0;
    for (juce::juce_wchar c = *p; c >= '0' && c <= '9'; c = *++p)
    {
        magnitude = magnitude * 10 + (c - '0');
        // The cap lies beyond the 32-bit range on either side, so a capped value still saturates,
        // and the next multiplication by 10 stays far within 64 bits.
        if (magnitude > (std::int64_t{1} << 32))
            magnitude = std::int64_t{1} << 32; // saturated below; stops growth
    }
    return SaturateToInt32(negative ? -magnitude : magnitude);
}
// var::getDynamicObject, without the dynamic cast for the common exact type: the loader asks
// for thousands of properties.
juce::DynamicObject* AsDynamicObject(const juce::var& value)
{
    juce::ReferenceCountedObject* object = value.getObject();
    if (object == nullptr)
        return nullptr;
    // typeid of a null pointer's target would throw, hence the return above. Classes derived from
    // DynamicObject, and arrays, take the slower cast, which gives null for an array.
    if (typeid(*object) == typeid(juce::DynamicObject))
        return static_cast<juce::DynamicObject*>(object);
    return dynamic_cast<juce::DynamicObject*>(object);
}

const juce::var& Absent()
{
    // Get returns a reference, so the absent value has to outlive the call; a temporary would
    // dangle.
    static const juce::var absent;
    return absent;
}
} // namespace

bool IsAbsent(const juce::var& value)
{
    return value.isVoid() || value.isUndefined();
}

const juce::var& Get(const juce::var& object, const char* key)
{
    // Arrays are objects to JUCE, but have no properties: they yield the null value here too.
    if (juce::DynamicObject* dynamicObject = AsDynamicObject(object))
    {
        // Making an identifier looks its text up in JUCE's pool under a lock. The keys are nearly
        // always literals, so each thread keeps the identifier it last made for a key's address,
        // checked against the text (a reused buffer cannot mislead).
        struct Slot
        {
            const char* key = nullptr;
            juce::Identifier identifier;
        };
        thread_local std::array<Slot, 64> slots;
        // Two keys whose addresses lie 512 bytes apart share a slot, since 512 >> 3 is 64. They
        // then replace each other, which costs a new lookup but gives the right identifier.
        Slot& slot = slots[(reinterpret_cast<std::uintptr_t>(key) >> 3) % slots.size()];
        if (slot.key != key || std::strcmp(slot.identifier.getCharPointer().getAddress(), key) != 0)
            slot = {key, juce::Identifier(key)};
        return dynamicObject->getProperty(slot.identifier);
    }
    return Absent();
}

const juce::var& Get(const juce::var& object, const juce::Identifier& key)
{
    // No cache is needed here, since the caller holds the identifier.
    if (juce::DynamicObject* dynamicObject = AsDynamicObject(object))
        return dynamicObject->getProperty(key);
    return Absent();
}

int ArraySize(const juce::var& value)
{
    if (auto* array = value.getArray())
        return array->size();
    return 0;
}

juce::var ElementAt(const juce::var& array, int index)
{
    // The element is returned as a copy, but an object or array inside it is shared by reference
    // count, so copying stays cheap and the contents outlive the parent.
    if (auto* elements = array.getArray())
        if (index >= 0 && index < elements->size())
            return elements->getReference(index);
    return {};
}

ElementRange ElementsOf(const juce::var& array)
{
    if (const juce::Array<juce::var>* elements = array.getArray())
        return {elements->begin(), elements->end()};
    return {};
}

juce::String ReadText(const juce::var& value)
{
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return value.toString();
    return {};
}

bool IsStrictText(const juce::var& value)
{
    return value.isString();
}

double ReadNumber(const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool() || value.isString())
        return static_cast<double>(value);
    return 0.0;
}

std::int32_t ReadLenientInteger(const juce::var& value)
{
    if (value.isInt())
        return static_cast<int>(value);
    // A plain cast to int would drop the high bits: 4294967297 would read as 1, where this gives
    // 2147483647.
    if (value.isInt64())
        return SaturateToInt32(static_cast<juce::int64>(value));
    if (value.isDouble())
        return TruncateToInt32(static_cast<double>(value));
    if (value.isBool())
        return static_cast<bool>(value) ? 1 : 0;
    if (value.isString())
        return LeadingInteger(value.toString());
    return 0;
}

std::optional<std::int32_t> ReadStrictInteger(const juce::var& value)
{
    if (value.isInt())
        return static_cast<int>(value);
    return std::nullopt;
}

bool ReadIntegerOne(const juce::var& value)
{
    return value.isInt() && static_cast<int>(value) == 1;
}

juce::Result ReadDescriptionFile(const juce::File& file, const juce::String& shownName, juce::var& tree)
{
    tree = juce::var();
    const platform::RegularFileRead read =
        platform::ReadRegularFile(file.getFullPathName().toStdString(), platform::kDescriptionFileBound);
    // Success with a void tree: a caller tells a missing file from a read one by looking at the
    // tree, not at the result.
    if (read.result == platform::FileReadResult::Missing)
        return juce::Result::ok();
    if (!read.Ok())
        return juce::Result::fail(shownName + " " + nrv::text::TextFromBytes(platform::RefusalText(read)));
    juce::Result parsed = ParseJson(read.bytes, tree);
    // JUCE counts an array as an object too.
    if (parsed.wasOk() && tree.getDynamicObject() == nullptr)
        parsed = juce::Result::fail("the top level is not a JSON object");
    if (parsed.failed())
    {
        // Emptied again, because a valid document of the wrong kind, such as an array, is already
        // in it. After any failure the tree is void.
        tree = juce::var();
        return juce::Result::fail(shownName + ": " + parsed.getErrorMessage());
    }
    return parsed;
}
} // namespace nrv::json
