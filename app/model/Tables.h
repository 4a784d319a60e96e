#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <type_traits>

// The ordered maps in which the device model keeps a description's records. Entries never move,
// so records hold plain pointers to each other. Looking a record up with operator[] inserts a
// default record for a missing key; that is how the description's lookups behave.
namespace nrv
{
class Field;
class ItemType;
class Item;
class Control;
class Shape;

// The order of juce::String's operator<, code point by code point, which for UTF-8 is the order
// of the bytes: compared at once, without decoding. A description has thousands of item keys.
struct TextOrder
{
    static_assert(std::is_same_v<juce::String::CharPointerType, juce::CharPointer_UTF8>);

    bool operator()(const juce::String& a, const juce::String& b) const
    {
        // JUCE keeps its texts as UTF-8: the character pointer is the raw text, read inline.
        return std::strcmp(a.getCharPointer().getAddress(), b.getCharPointer().getAddress()) < 0;
    }
};

using FieldTable = std::map<std::int32_t, Field>;
using ItemTypeTable = std::map<juce::String, ItemType, TextOrder>;
using ItemTable = std::map<juce::String, Item, TextOrder>;
using ControlTable = std::map<juce::String, Control>;
// Keyed by the upper-case shape name.
using ShapeTable = std::map<juce::String, Shape>;
} // namespace nrv
