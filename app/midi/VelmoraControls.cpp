/*
 * Turns the stored values of items and the incoming MIDI messages into the same text keys, so that
 * moving a control on the device can select the item that sends it. MakeMessageKeyV1 and
 * MakeMessageKeysV2 make the keys of an item, MessageKeyTable holds and searches them, and the two
 * IncomingControls classes build keys from received messages and pass them to the lookup they were
 * given. Prefix, order of parts and two-digit form must stay equal on both sides, or a message no
 * longer finds its item.
 */
#include "app/midi/VelmoraControls.h"

#include "app/midi/SysexPattern.h"

#include <optional>

namespace nrv
{
namespace
{
using Part = std::optional<juce::String>;

Part Hex(std::optional<int> value)
{
    if (!value)
        return std::nullopt;
    return ByteToHex(*value);
}

// The key made of `prefix` and the parts, or nothing when a part is missing.
void AddKey(std::vector<juce::String>& keys, const char* prefix, std::initializer_list<Part> parts)
{
    juce::String key(prefix);
    for (const Part& part : parts)
    {
        if (!part)
            return;
        key << *part;
    }
    keys.push_back(key);
}

constexpr int kChannelItem = 5;
constexpr int kSecondChannelItem = 6;
constexpr int kChannelParam = 64;
} // namespace

juce::String MakeMessageKeyV1(const VelmoraValues& values, int itemId)
{
    return Hex(values.Find(ValueKey(itemId, 1))).value_or(juce::String());
}

std::vector<juce::String> MakeMessageKeysV2(const VelmoraValues& values, int itemId, const std::vector<int>& subItemIds,
                                            int deviceGlobalParametersId)
{
    auto value = [&](int item, int param) { return values.Find(ValueKey(item, param, subItemIds)); };
    const std::optional<int> mode = value(itemId, 1);
    const std::optional<int> code = value(itemId, 2);
    const Part p3 = Hex(value(itemId, 3));
    const Part p4 = Hex(value(itemId, 4));
    const Part p5 = Hex(value(itemId, 5));

    // The channels the item sends on: a code of 64 or 65 names the channel setting of the device's
    // first or second port, 126 and 127 both of them.
    std::vector<std::optional<int>> channels;
    if (code)
    {
        auto setting = [&](int item)
        {
            // The channel setting itself wins; when the store lacks it, the parameter
            // deviceGlobalParametersId of the same item is read instead.
            const std::optional<int> channel = value(item, kChannelParam);
            return channel ? channel : value(item, deviceGlobalParametersId);
        };
        if (*code == 64)
            channels = {setting(kChannelItem)};
        else if (*code == 65)
            channels = {setting(kSecondChannelItem)};
        else if (*code == 126 || *code == 127)
            channels = {value(kChannelItem, kChannelParam), value(kSecondChannelItem, kChannelParam)};
        else
            channels = {code};
    }

    std::vector<juce::String> keys;
    if (!mode)
        return keys;
    // Handled before the channel loop because an "mmc" key has no channel; inside the loop an item
    // without a channel code would get no key.
    if (*mode == 7)
    {
        AddKey(keys, "mmc", {p3});
        return keys;
    }
    for (const std::optional<int>& channel : channels)
    {
        if (!channel)
            continue;
        const Part c = Hex(channel);
        switch (*mode)
        {
        case 1:
        case 2:
        case 8:
            AddKey(keys, "cc", {c, p3});
            break;
        case 3:
            AddKey(keys, "rpn", {c, p5, p4, p3});
            break;
        case 4:
            // The parts follow the order in which IncomingControlsV2 meets them. Channel 0 with
            // values 1, 8 and 6 for parameters 5, 4 and 3 gives "nrpn00010806", the key of
            // controller 99 with value 1, controller 98 with value 8 and then a message of
            // controller 6.
            AddKey(keys, "nrpn", {c, p5, p4, p3});
            break;
        case 5:
            // Such an item answers to two controllers; a missing value drops its own key and
            // leaves the other.
            AddKey(keys, "cc", {c, p4});
            AddKey(keys, "cc", {c, p5});
            break;
        case 9:
        case 10:
            AddKey(keys, "nt", {c, p3});
            break;
        case 11:
            AddKey(keys, "pc", {c, p5, p4, p3});
            break;
        case 12:
            AddKey(keys, "pb", {c});
            break;
        case 13:
            AddKey(keys, "at", {c});
            break;
        default:
            break;
        }
    }
    return keys;
}

// Keeps mKeys parallel to mItems, with mIndex giving an item's place in both. For an item listed
// twice emplace keeps the first place, so the later entry stays without keys and Find does not
// report the item twice.
void MessageKeyTable::Reset(std::vector<const Item*> items)
{
    mItems = std::move(items);
    mKeys.assign(mItems.size(), {});
    mIndex.clear();
    for (std::size_t i = 0; i < mItems.size(); ++i)
        mIndex.emplace(mItems[i], i);
}

void MessageKeyTable::SetKeys(const Item* item, std::vector<juce::String> keys)
{
    const auto found = mIndex.find(item);
    if (found != mIndex.end())
        mKeys[found->second] = std::move(keys);
}

// The reference for a known item points into the table, so it must not be kept across a Reset.
const std::vector<juce::String>& MessageKeyTable::GetKeys(const Item* item) const
{
    static const std::vector<juce::String> kNone;
    const auto found = mIndex.find(item);
    return found == mIndex.end() ? kNone : mKeys[found->second];
}

std::vector<const Item*> MessageKeyTable::Find(const juce::String& key) const
{
    std::vector<const Item*> found;
    if (key.isEmpty())
        return found;
    for (std::size_t i = 0; i < mItems.size(); ++i)
        for (const juce::String& itemKey : mKeys[i])
            if (itemKey == key)
            {
                found.push_back(mItems[i]);
                // One hit is enough: mode 5 can give an item two equal keys, and the item must
                // appear once.
                break;
            }
    return found;
}

IncomingControlsV1::IncomingControlsV1(ItemLookup lookup, std::function<void()> notify)
    : mLookup(std::move(lookup))
    , mNotify(std::move(notify))
{
}

void IncomingControlsV1::HandleMidiMessages(const std::vector<juce::MidiMessage>& messages)
{
    juce::String previousKey;
    for (const juce::MidiMessage& message : messages)
    {
        if (!message.isController())
            continue;
        const juce::String key = ByteToHex(message.getControllerNumber());
        if (key == previousKey)
            continue;
        const std::vector<const Item*> items = mLookup(key);
        if (!items.empty())
        {
            mSelectedItem = items.front();
            mNotify();
            return;
        }
        // Reached only when the search found nothing, so a run of equal unknown messages costs one
        // search.
        previousKey = key;
    }
}

IncomingControlsV2::IncomingControlsV2(ItemLookup lookup, std::function<void()> notify)
    : mLookup(std::move(lookup))
    , mNotify(std::move(notify))
{
}

void IncomingControlsV2::HandleMidiMessages(const std::vector<juce::MidiMessage>& messages)
{
    juce::String previousKey;
    const std::size_t count = messages.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        const juce::MidiMessage& message = messages[i];
        // Cleared for each message, so a form that sets no number or value, such as pitch bend,
        // shows -1 and not the data of the message before.
        mSelectedItem = nullptr;
        mLastControlNumber = -1;
        mLastControlValue = -1;
        juce::String key;
        // JUCE counts channels from 1, the keys from 00. A message without a channel gives -1 and
        // so "ff", which the "mmc" key leaves out.
        const juce::String ch = ByteToHex(message.getChannel() - 1);

        // Three-message forms: the next two messages must be there and be controllers.
        auto followedBy = [&](int secondController, bool thirdIsProgram)
        {
            // The length test must come first: it keeps both look-ahead indexes inside the batch.
            if (i + 2 >= count || !messages[i + 1].isController() ||
                messages[i + 1].getControllerNumber() != secondController)
                return false;
            return thirdIsProgram ? messages[i + 2].isProgramChange() : messages[i + 2].isController();
        };

        if (message.isController())
        {
            const int number = message.getControllerNumber();
            const int value = message.getControllerValue();
            if ((number == 99 && followedBy(98, false)) || (number == 101 && followedBy(100, false)))
            {
                // The third part is the data message's controller number, not its value, so the
                // key stays the same while the control moves.
                key << (number == 99 ? "nrpn" : "rpn") << ch << ByteToHex(value)
                    << ByteToHex(messages[i + 1].getControllerValue())
                    << ByteToHex(messages[i + 2].getControllerNumber());
                mLastControlNumber = number;
                mLastControlValue = value;
                // With the loop's own step this passes the two messages just used, which would
                // otherwise be announced again under "cc" keys.
                i += 2;
            }
            else if (number == 0 && followedBy(32, true))
            {
                key << "pc" << ch << ByteToHex(value) << ByteToHex(messages[i + 1].getControllerValue())
                    << ByteToHex(messages[i + 2].getProgramChangeNumber());
                mLastControlNumber = 0;
                mLastControlValue = value;
            }
            else
            {
                key << "cc" << ch << ByteToHex(number);
                mLastControlNumber = number;
                mLastControlValue = value;
            }
        }
        else if (message.isNoteOnOrOff())
        {
            key << "nt" << ch << ByteToHex(message.getNoteNumber());
            mLastControlNumber = message.getNoteNumber();
            mLastControlValue = message.isNoteOn() ? message.getVelocity() : 0;
        }
        else if (message.isMidiMachineControlMessage())
        {
            // An MMC message runs f0, 7f, device, 06, command, so byte 4 is the command.
            key << "mmc" << ByteToHex(message.getRawData()[4]);
        }
        else if (message.isPitchWheel())
        {
            key << "pb" << ch;
        }
        else if (message.isChannelPressure())
        {
            key << "at" << ch;
            mLastControlValue = message.getChannelPressureValue();
        }
        // Set before the notify calls, because listeners read the key from inside them.
        mLastKey = key;

        bool selected = false;
        // With "cc0007" twice in a row, the first message selects its items and the second skips
        // the search and is announced with none selected.
        if (key != previousKey && key.isNotEmpty())
            for (const Item* item : mLookup(key))
            {
                mSelectedItem = item;
                selected = true;
                mNotify();
            }
        if (!selected)
        {
            mSelectedItem = nullptr;
            mNotify();
        }
        previousKey = key;
    }
}
} // namespace nrv
