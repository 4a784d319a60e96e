#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace nrv
{
class Field;
class Item;

// What the template controller needs of the device side. The library stays free of MIDI code:
// the program's top hands it the communication controller through MemoryTransfersLink below.
class IMemoryTransfers
{
public:
    // (item, field) pairs in transfer order; empty is the whole memory.
    using ItemList = std::vector<std::pair<const Item*, const Field*>>;

    // Returns when the transfer has ended; a failure has been shown to the user already.
    virtual juce::Result RecallMemory(int memory, const ItemList& items) = 0;
    // Reports everything itself.
    virtual void StoreMemory(int memory, const ItemList& items) = 0;
    // The command target that follows the template controller in the command chain.
    virtual juce::ApplicationCommandTarget* GetCommandTarget() = 0;

protected:
    ~IMemoryTransfers() = default;
};

// The views that show the value store's values.
class ITemplateViews
{
public:
    virtual void RefreshViews() = 0;

protected:
    ~ITemplateViews() = default;
};

// Adapts any controller with RecallMemory(int, list), StoreMemory(int, list) and a command target
// of its own; instantiated where the MIDI side is visible.
template <typename Controller> class MemoryTransfersLink final : public IMemoryTransfers
{
public:
    explicit MemoryTransfersLink(Controller& controller)
        : mController(controller)
    {
    }

    juce::Result RecallMemory(int memory, const ItemList& items) override
    {
        return mController.RecallMemory(memory, items);
    }
    void StoreMemory(int memory, const ItemList& items) override { mController.StoreMemory(memory, items); }
    juce::ApplicationCommandTarget* GetCommandTarget() override { return &mController; }

private:
    Controller& mController;
};

// Adapts any controller with RefreshViews().
template <typename Controller> class TemplateViewsLink final : public ITemplateViews
{
public:
    explicit TemplateViewsLink(Controller& controller)
        : mController(controller)
    {
    }
    void RefreshViews() override { mController.RefreshViews(); }

private:
    Controller& mController;
};
} // namespace nrv
