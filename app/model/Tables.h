#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <map>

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
    bool operator()(const juce::String& a, const juce::String& b) const
    {
        return std::strcmp(a.toRawUTF8(), b.toRawUTF8()) < 0;
    }
};

using FieldTable = std::map<std::int32_t, Field>;
using ItemTypeTable = std::map<juce::String, ItemType>;
using ItemTable = std::map<juce::String, Item, TextOrder>;
using ControlTable = std::map<juce::String, Control>;
// Keyed by the upper-case shape name.
using ShapeTable = std::map<juce::String, Shape>;
} // namespace nrv
