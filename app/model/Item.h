#pragma once

#include "app/model/Tables.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nrv
{
// One editable thing of a device (a pad, a knob's assignment, a step); it may enclose sub-items.
class Item
{
public:
    enum class SubitemsDisplayType : std::int32_t
    {
        NO_DISPLAY = 0,
        QTP_PIANO_ROLL = 1,
        QTP_DRUM_EDITOR = 2,
        LMT_PIANO_ROLL = 3,
        RETHIK_DRUM_EDITOR = 4,
    };
    using Hierarchy = std::vector<std::string>;

    // More item constructions than this in one description load are refused: it bounds the work
    // that a description with huge or nested sub-item ranges can ask for, to well under a second
    // even in a sanitizer build. Real devices have a few hundred items.
    static constexpr std::int32_t kMaxItemsPerLoad = 1 << 15;

    // A placeholder: index -1, id 0, no references.
    Item() = default;

    // Builds the item from its JSON object and, recursively, its sub-items, which it stores in
    // `items` under keys made from `key`. Looks up sub-item types in `itemTypes` (inserting an
    // empty type for an unknown name) and associated fields in `fields`, marking them associated.
    // Throws Velmora::CException on an unknown display type, a "hierarchy" on an item with
    // sub-items or with a blank, an unknown associated field, an empty sub-item range pattern, or
    // too many items.
    Item(const juce::var& object, ItemTypeTable& itemTypes, ItemTable& items, FieldTable& fields,
         const juce::String& key);

    void SetType(const ItemType* type) { mType = type; }
    void SetControl(const Control* control) { mControl = control; }

    // Fills ancestors and hierarchy paths of this item and, recursively, of its sub-items;
    // nullptr for an item held by a control.
    void AssignHierarchy(const Item* parent);

    // Called at the start of every description load.
    static void ResetCounter();

    std::int32_t GetIndex() const { return mIndex; }
    std::int32_t GetId() const { return mId; }
    const juce::String& GetName() const { return mName; }
    const ItemType* GetType() const { return mType; }
    const Control* GetControl() const { return mControl; }
    const std::vector<const Item*>& GetAncestors() const { return mAncestors; }
    const std::vector<Item*>& GetSubItems() const { return mSubItems; }
    SubitemsDisplayType GetSubitemsDisplayType() const { return mSubitemsDisplayType; }
    const Hierarchy& GetHierarchy() const { return mHierarchy; }
    bool IsHiddenInTreeView() const { return mHiddenInTreeView; }
    const std::vector<const Field*>& GetAssociatedFields() const { return mAssociatedFields; }

private:
    void AssignHierarchy(const Item* parent, std::int64_t& budget);
    // Stores the sub-item after trying the place `next` for it; leaves `next` after it.
    Item* StoreSubItem(const juce::var& entry, ItemTypeTable& itemTypes, ItemTable& items, FieldTable& fields,
                       const juce::String& subKey, ItemTable::iterator& next);

    std::int32_t mIndex = -1;
    std::int32_t mId = 0;
    juce::String mName;
    const ItemType* mType = nullptr;
    const Control* mControl = nullptr;
    std::vector<const Item*> mAncestors;
    std::vector<Item*> mSubItems;
    SubitemsDisplayType mSubitemsDisplayType = SubitemsDisplayType::NO_DISPLAY;
    Hierarchy mHierarchy;
    bool mHiddenInTreeView = false;
    std::vector<const Field*> mAssociatedFields;
};
} // namespace nrv
