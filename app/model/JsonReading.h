#pragma once

#include "platform/Json.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

// Reading the description's JSON. Nothing here fails: a missing or mistyped value reads as its
// default. Only these functions index into a juce::var, so no caller can reach JUCE's unchecked
// array access.
namespace nrv::json
{
// Missing key or null.
bool IsAbsent(const juce::var& value);

// The value under `key`; absent when the key is missing or `object` is not an object.
const juce::var& Get(const juce::var& object, const char* key);
// The same with the identifier made once by the caller, for keys read per item: making one from
// a text costs a lookup every time.
const juce::var& Get(const juce::var& object, const juce::Identifier& key);

// Element count of an array; 0 for anything else.
int ArraySize(const juce::var& value);

// The element at `index`; absent when `array` is not an array or has no such element.
juce::var ElementAt(const juce::var& array, int index);

// The elements of an array in order, none for anything else; valid while the array is unchanged.
class ElementRange
{
public:
    ElementRange() = default;
    ElementRange(const juce::var* first, const juce::var* last)
        : mFirst(first)
        , mLast(last)
    {
    }
    const juce::var* begin() const { return mFirst; }
    const juce::var* end() const { return mLast; }

private:
    const juce::var* mFirst = nullptr;
    const juce::var* mLast = nullptr;
};
ElementRange ElementsOf(const juce::var& array);

// A text as itself, a number in its written form, true/false as "1"/"0"; anything else
// (absent, object, array) as the empty text.
juce::String ReadText(const juce::var& value);

// Only a JSON string counts as a text.
bool IsStrictText(const juce::var& value);

// A number as itself, a text by the number it begins with, true as 1; anything else 0.
double ReadNumber(const juce::var& value);

// The three integer rules. Every result is a signed 32-bit integer; out-of-range numbers saturate.

// Lenient: a number's integer part (truncated towards zero), true 1, false 0, a text by the
// integer it begins with (0 when none); absent, objects and arrays 0.
std::int32_t ReadLenientInteger(const juce::var& value);

// Strict: only a number the parser read as a 32-bit integer (no fraction, no exponent, below
// 2^31 in magnitude); nothing for 2.0, true, "2" or larger numbers.
std::optional<std::int32_t> ReadStrictInteger(const juce::var& value);

// Integer 1: true only for a JSON integer equal to 1; true, 1.0 and "1" give false.
bool ReadIntegerOne(const juce::var& value);

// A description file (a device's, its companion, its test description) read to its bound as one
// JSON object. A missing file reads as none: the result is ok and `tree` void. Otherwise the failure
// begins with `shownName`: the file's refusal as every refused file is said ("X.json is not a
// regular file", a folder too; "X.json is too large (larger than N bytes)"), or ": " and why its
// text is no JSON object.
juce::Result ReadDescriptionFile(const juce::File& file, const juce::String& shownName, juce::var& tree);
} // namespace nrv::json
