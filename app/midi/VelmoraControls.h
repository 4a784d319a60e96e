#pragma once

#include "app/midi/VelmoraMessages.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <map>
#include <vector>

namespace nrv
{
class Item;

// Key of the controller that a dialect-1 item sends: its value of parameter 1 as two hex digits;
// empty when the store holds none.
juce::String MakeMessageKeyV1(const VelmoraValues& values, int itemId);

// Keys of the MIDI messages that a dialect-2 item makes the device send, from its values of
// parameters 1 (mode), 2 (channel code) and 3 to 5, read with the item's sub-item ids. A key
// whose values are missing is left out.
//
// Mode 13 (aftertouch) gives "at" + channel only: channel pressure carries no number, and that
// is what the incoming side recognises, so the item can be selected by its pressure messages.
std::vector<juce::String> MakeMessageKeysV2(const VelmoraValues& values, int itemId, const std::vector<int>& subItemIds,
                                            int deviceGlobalParametersId);

// The message keys of every item, and the search by key in the description's item order.
class MessageKeyTable
{
public:
    // Forgets all keys; `items` in the order a search visits them.
    void Reset(std::vector<const Item*> items);
    // Ignored for an item that Reset was not given.
    void SetKeys(const Item* item, std::vector<juce::String> keys);
    const std::vector<juce::String>& GetKeys(const Item* item) const;
    // The items whose keys hold `key`, in order; an empty key finds nothing.
    std::vector<const Item*> Find(const juce::String& key) const;

private:
    std::vector<const Item*> mItems;
    std::vector<std::vector<juce::String>> mKeys;
    std::map<const Item*, std::size_t> mIndex;
};

// Finds the items whose keys hold a key, in the description's order.
using ItemLookup = std::function<std::vector<const Item*>(const juce::String& key)>;

// Dialect 1's recognition of incoming controls: controller messages are matched by controller
// number. Within one batch a key equal to the one before is not searched again; the first match
// selects its item, calls `notify` (which should announce asynchronously) and ends the batch.
class IncomingControlsV1
{
public:
    IncomingControlsV1(ItemLookup lookup, std::function<void()> notify);

    void HandleMidiMessages(const std::vector<juce::MidiMessage>& messages);
    // Keeps the last match.
    const Item* GetSelectedItem() const { return mSelectedItem; }

private:
    ItemLookup mLookup;
    std::function<void()> mNotify;
    const Item* mSelectedItem = nullptr;
};

// Dialect 2's recognition: CC, NRPN (99, 98, data: three messages, the last two consumed), RPN
// (101, 100, data: the same), bank select with program change (0, 32, program: consumes none),
// notes, MMC, pitch bend and channel pressure, each turned into a key. For every message it calls
// `notify` once per item holding the key (that item selected) or once with none selected; a key
// equal to the previous one in the batch is not searched again. `notify` should announce
// synchronously: listeners read the selection before the next message replaces it.
class IncomingControlsV2
{
public:
    IncomingControlsV2(ItemLookup lookup, std::function<void()> notify);

    void HandleMidiMessages(const std::vector<juce::MidiMessage>& messages);
    const Item* GetSelectedItem() const { return mSelectedItem; }
    int GetLastControlNumber() const { return mLastControlNumber; }
    int GetLastControlValue() const { return mLastControlValue; }
    // The key of the message being announced (empty for a message that gives none).
    const juce::String& GetLastKey() const { return mLastKey; }

private:
    ItemLookup mLookup;
    std::function<void()> mNotify;
    const Item* mSelectedItem = nullptr;
    int mLastControlNumber = -1;
    int mLastControlValue = -1;
    juce::String mLastKey;
};
} // namespace nrv
