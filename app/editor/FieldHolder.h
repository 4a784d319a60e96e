#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
class Item;
class Field;
class FieldController;

// The (item, field) a widget edits. A null item is a field outside the items: a device-global
// parameter, stored under the field's global parameter id.
struct FieldPair
{
    const Item* item = nullptr;
    const Field* field = nullptr;

    bool operator==(const FieldPair& other) const { return item == other.item && field == other.field; }
};

// Plain base of every widget bound to a field. The binding never changes after construction.
class FieldHolder
{
public:
    FieldHolder(const Item* item, const Field* field)
        : mItem(item)
        , mField(field)
        , mPair{item, field}
    {
    }

    const Item* GetItem() const { return mItem; }
    const Field* GetField() const { return mField; }
    const FieldPair& GetPair() const { return mPair; }

protected:
    const Item* mItem;
    const Field* mField;
    FieldPair mPair;
};

// Writes a field's value from code (step editors, the copy command) and lets the field controller
// know through an asynchronous change message, so several stores before delivery reach it as one
// change with the latest value.
class FieldHolderBroadcaster : public juce::ChangeBroadcaster, public FieldHolder
{
public:
    // Registers the controller as listener when one is given.
    FieldHolderBroadcaster(const Item* item, const Field* field, FieldController* controller);
    ~FieldHolderBroadcaster() override;

    int GetValue() const;
    // Stores the value, remembers whether this store made the template modified, then announces it.
    void SetValue(int value);

    // Set when a store through this holder turned the value store from unmodified to modified;
    // the field controller reads and clears it when the change reaches it.
    bool MadeTemplateModified() const { return mModified; }
    void ClearModified() { mModified = false; }

private:
    FieldController* mController;
    bool mModified = false;

    JUCE_DECLARE_NON_COPYABLE(FieldHolderBroadcaster)
};

// Views that re-read their values from the value store on request. The size operations act on
// the wrapped component, which the implementing class sets (and may leave null).
class IUpdatable
{
public:
    virtual void Update() = 0;
    virtual void SetBounds(int x, int y, int width, int height);
    virtual int GetWidth();
    virtual int GetHeight();

protected:
    // Implementers are deleted through their component base, never through this interface.
    ~IUpdatable() = default;

    juce::Component* mComponent = nullptr;
};

// A content container that deletes its children with itself.
class SmartComponent : public juce::Component
{
public:
    SmartComponent() = default;
    ~SmartComponent() override { deleteAllChildren(); }
};
} // namespace nrv
