/*
 * Moves values and whole templates between the value store and a device over SysEx, one request at
 * a time. A dialect object builds the message texts and reply patterns, and the shared code sends
 * them, waits, retries nothing and reports the first failure as a result text. RunRequest arms the
 * request state under a mutex, ProcessSysex fills it from incoming messages, and RunRequest then
 * closes the request and takes the values out. Reads collect into a list that goes into the store
 * only when the whole read succeeded, while writes take their values from the store. The two
 * concrete protocols at the end add the lookup of controls by message key and are registered with
 * the factory by name.
 */
#include "app/midi/VelmoraProtocol.h"

#include "app/core/Log.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/SysexPattern.h"
#include "app/midi/VelmoraReply.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/Field.h"
#include "app/model/Item.h"
#include "app/model/ItemType.h"
#include "app/model/ProtocolFactory.h"

#include <algorithm>
#include <set>
#include <string>

namespace nrv
{
namespace
{
CLog& VelmoraProtocolLog()
{
    return *CSingleton<CLog>::GetInstance();
}

juce::String KeyText(int itemId, int paramId, const std::vector<int>& subItemIds)
{
    return juce::String(ValueKey(itemId, paramId, subItemIds).ToString());
}

// The value key of a field of an item: items below others are addressed through their outermost
// ancestor and the path down; `globalForNegative` addresses items with negative ids (writes) by
// the field's global parameter id.
ValueKey KeyOf(const Item* item, const Field* field, bool globalForNegative)
{
    // Tested before the negative id, so an item below another keeps its ancestor path even when
    // its own id is negative.
    if (item != nullptr && !item->GetAncestors().empty())
        return ValueKey(Editor::GetValueItemId(item), field->GetParamId(), Editor::GetSubItemIds(item));
    // Without an item the global parameter id is used for reads and writes alike. An item with id
    // -1 is written under the global parameter id, but read with -1 as its item id, because
    // ReadItem passes false.
    if (item == nullptr || (globalForNegative && item->GetId() < 0))
        return ValueKey(field->GetGlobalParamId(), field->GetParamId());
    return ValueKey(item->GetId(), field->GetParamId());
}

// Returns a copy: the transfers run the message loop between values, and a change to the key table
// during such a pause must not disturb their iteration.
std::vector<ValueKey> AllValueKeys()
{
    std::vector<ValueKey> keys;
    for (const auto& entry : Editor::GetInstance()->GetValueKeys())
        keys.push_back(entry.second);
    return keys;
}

// The keys whose values a bulk operation carries: the run of a range operation, the item's value
// of a plain one, every item's value of the all-items form (item id 0).
void AddKeysOf(const VelmoraValues& values, const Device::BulkOperation& operation, std::set<std::string>& keys)
{
    // A path without an item names no value, and front() below needs at least one element.
    if (operation.itemPath.empty())
        return;
    const int itemId = operation.itemPath.front();
    if (operation.kind == Device::BulkOperation::RANGE)
    {
        // The path after the item id is the fixed part, and the slot added at the end takes the
        // running id. Path {3, 1} with first 4 and count 2 gives item 3 with sub-item ids {1, 4}
        // and {1, 5}. A count of 0 adds nothing.
        std::vector<int> subItemIds(operation.itemPath.begin() + 1, operation.itemPath.end());
        subItemIds.push_back(0);
        for (int k = 0; k < operation.count; ++k)
        {
            subItemIds.back() = operation.first + k;
            keys.insert(Editor::MakeKeyText(itemId, operation.paramId, subItemIds));
        }
    }
    else if (itemId == 0)
    {
        // The ids come from the store, so an item that holds no value of the parameter is not
        // counted as carried.
        for (const int each : values.ItemIdsWithParam(operation.paramId))
            keys.insert(Editor::MakeKeyText(each, operation.paramId, {}));
    }
    else
        keys.insert(Editor::MakeKeyText(itemId, operation.paramId, {}));
}

// The template values that none of these keys names, in key order.
std::vector<ValueKey> TemplateKeysBesides(const std::set<std::string>& keys)
{
    std::vector<ValueKey> rest;
    const Editor& editor = *Editor::GetInstance();
    const KeyTable& registered = editor.GetValueKeys();
    // The template map is keyed by text only, so the structured key is fetched from the key table.
    // A template value whose text is not registered there is left out, and is therefore neither
    // read nor written on its own.
    for (const auto& entry : editor.GetTemplateValues())
        if (keys.count(entry.first) == 0)
            if (const std::size_t at = registered.Find(entry.first); at != KeyTable::npos)
                rest.push_back(registered.KeyAt(at));
    return rest;
}

// A value as the user knows it: the item and field names with the key (Pad 1 Channel (1_2)), or the
// bare key where the description names neither.
juce::String DescribeValue(const ValueKey& key)
{
    const std::string text = Editor::MakeKeyText(key);
    const Editor& editor = *Editor::GetInstance();
    const ValueMap& values = editor.GetTemplateValues();
    const std::vector<const Field*>& fields = editor.GetTemplateFields();
    const Field* field = nullptr;
    // The fields are matched to the template values by position: the value at index n belongs to
    // the field at index n. The bounds check covers a field list shorter than the value map, which
    // ends in the bare key.
    if (const auto found = values.find(text); found != values.end())
        if (const auto index = static_cast<std::size_t>(found - values.begin()); index < fields.size())
            field = fields[index];
    if (field == nullptr)
        return juce::String(text);
    // The item whose type has the field under the same ids; a global field's key may begin with an
    // item's id.
    juce::String name = field->GetName();
    for (const Item* item : Device::GetInstance()->itemList)
        if (item != nullptr && item->GetType() != nullptr && Editor::GetValueItemId(item) == key.itemId &&
            Editor::GetSubItemIds(item) == key.subItemIds)
        {
            const std::vector<const Field*>& own = item->GetType()->GetFields();
            // Compares field pointers, not names, so the item's type must hold this very field
            // object. Equal ids alone are not enough to put the item's name in front.
            if (std::find(own.begin(), own.end(), field) != own.end())
            {
                name = item->GetName() + " " + name;
                break;
            }
        }
    // Begins with "of" to fit the callers' wording: "the value of Pad 1 Channel (1_2) was". The
    // bare key returned earlier reads as "the value 1_2 was".
    return "of " + name + " (" + juce::String(text) + ")";
}

// Puts what a read brought into the value store.
void StoreReadValues(const std::vector<std::pair<ValueKey, int>>& read)
{
    // Values are set in the order they were read, so when a key occurs twice the later reply is
    // applied last.
    Editor* editor = Editor::GetInstance();
    for (const auto& [key, value] : read)
        editor->SetValue(key, value);
}

std::vector<const Item*> ItemsOf(const Device& device)
{
    return {device.itemList.begin(), device.itemList.end()};
}
} // namespace

VelmoraProtocol::VelmoraProtocol(std::unique_ptr<VelmoraDialect> dialect, const Device& device)
    : mDialect(std::move(dialect))
    , mBulkSetSupported(device.bulkSetSupported)
    , mBulkOperationCount(static_cast<int>(device.GetBulkOperations().size()))
    , mWaits(MakeWaits())
{
    // Only hands over the items. The keys themselves depend on the dialect and are set through
    // UpdateMessageKeys in the concrete classes, which are not yet constructed at this point.
    mMessageKeys.Reset(ItemsOf(device));
}

VelmoraProtocol::~VelmoraProtocol() = default;

// Adjusts how many times a request waits and leaves the length of a single wait alone. RunRequest
// stops at the first wake-up, so more waits cost time only when the device stays silent.
VelmoraProtocol::Waits VelmoraProtocol::MakeWaits()
{
    Waits waits;
    waits.singleWaits = ProtocolBase::StretchedWaits(waits.singleWaitMs, waits.singleWaits);
    waits.bulkWaits = ProtocolBase::StretchedWaits(waits.bulkWaitMs, waits.bulkWaits);
    return waits;
}

// Asks for an existing instance so that a mere check does not create the MIDI object; no instance
// counts as closed.
bool VelmoraProtocol::IsOpen()
{
    const MidiCommunication* midi = MidiCommunication::GetExistingInstance();
    return midi != nullptr && midi->IsOpen();
}

// Does nothing without a MIDI instance and reports nothing back, so callers that must tell the
// user about closed ports check IsOpen first.
void VelmoraProtocol::Send(const juce::String& text)
{
    if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
        midi->Send(text);
}

// A pause that keeps the interface alive by dispatching messages. Other code may therefore run in
// the middle of a transfer. JUCE allows this call on the message thread only; on another thread,
// or with 0 ms, the method returns at once.
void VelmoraProtocol::RunMessageLoop(int milliseconds)
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (milliseconds > 0 && manager != nullptr && manager->isThisTheMessageThread())
        manager->runDispatchLoopUntil(milliseconds);
}

void VelmoraProtocol::StepProgress(double step)
{
    // Capped because the steps can add up to more than 1: GetBulk may plan 5 steps of 0.2 and then
    // need further single reads for values the bulk replies did not bring.
    mProgress = juce::jmin(1.0, mProgress + step);
}

// --- Requests ----------------------------------------------------------------------------------

VelmoraProtocol::Outcome VelmoraProtocol::RunRequest(const juce::String& text, const ReplyPattern& pattern,
                                                     const juce::String& ackPattern, int waitMs, int waits)
{
    {
        // The whole state is set before the message goes out, since a reply may arrive while Send
        // is still running. Leftovers of the previous request are cleared here so that they cannot
        // count for this one.
        std::lock_guard<std::mutex> lock(mRequestMutex);
        mReplyPattern = pattern;
        mAckPattern = ackPattern;
        mReceived.clear();
        mAcknowledged = false;
        mMalformed = false;
        mPending = true;
    }
    // Armed once, before the request goes out: a reply between two waits still wakes the next.
    mReplyEvent.reset();
    // Sent and awaited without holding the mutex: ProcessSysex needs it to record the reply, so a
    // lock held here would block the very reply being waited for.
    Send(text);
    Outcome outcome;
    // Waits at most waits times waitMs in all; 3 waits of 200 ms give up after about 600 ms. The
    // message is sent once and is not repeated between waits.
    for (int pass = 0; pass < waits && !outcome.woken; ++pass)
        outcome.woken = WaitForReply(waitMs);
    // Closes the request and collects its result under one lock. From here ProcessSysex drops late
    // replies, so they cannot slip into the next request.
    std::lock_guard<std::mutex> lock(mRequestMutex);
    mPending = false;
    mReplyPattern.text.clear();
    mAckPattern.clear();
    outcome.acknowledged = mAcknowledged;
    outcome.malformed = mMalformed;
    outcome.values.swap(mReceived);
    // A reply that came in just as the last wait ran out still counts.
    outcome.woken = outcome.woken || (ackPattern.isEmpty() ? !outcome.values.empty() : outcome.acknowledged);
    return outcome;
}

// Asks for the device's identity after a silent request to tell a lost connection from a single
// unanswered message. `what` has to end in its verb, because " not read." is appended: "the value
// 1_2 was" becomes "the value 1_2 was not read."
juce::Result VelmoraProtocol::FailAfterTimeout(const juce::String& what)
{
    if (!RequestIdentity(false))
    {
        VelmoraProtocolLog().LogWarning("midi", "Midi ports were closed during transfer.");
        return juce::Result::fail(kInterrupted);
    }
    return juce::Result::fail("The device did not answer: " + what + " not read.");
}

// Sorts an incoming message in a fixed order: dropped when nothing is pending, then tested as
// acknowledgement, then parsed as a reply. Only an accepted acknowledgement, or values in a
// request that expects none, wakes RunRequest.
void VelmoraProtocol::ProcessSysex(const juce::MidiMessage& message)
{
    const juce::String text = BytesToHex(message.getRawData(), static_cast<std::size_t>(message.getRawDataSize()));
    VelmoraProtocolLog().LogInfo("midi", "[In] ", SpacedHexText(text));

    std::lock_guard<std::mutex> lock(mRequestMutex);
    if (!mPending)
        return;
    if (mAckPattern.isNotEmpty() && MatchSysexPattern(text, mAckPattern, true))
    {
        // A read step's values come before its acknowledgement: one that arrives first is left
        // over from an earlier exchange.
        const bool readStep = mReplyPattern.text.isNotEmpty();
        // A write step has no reply pattern, so its acknowledgement counts at once. A malformed
        // reply also lets the acknowledgement through: the device did answer, and the caller
        // reports the bad reply instead of waiting for the timeout.
        if (readStep && mReceived.empty() && !mMalformed)
            return;
        mAcknowledged = true;
        mReplyEvent.signal();
        return;
    }
    ParsedReply parsed = ParseVelmoraReply(text, mReplyPattern);
    // Some other message: the request stays open and the wait goes on.
    if (parsed.status == ParsedReply::Status::NotMatching)
        return;
    if (parsed.status == ParsedReply::Status::Malformed)
    {
        // Recorded without waking the waiter. A single read can still be completed by a good reply
        // within its remaining waits; otherwise the flag turns the timeout into a "not
        // well-formed" failure.
        VelmoraProtocolLog().LogWarning("midi", parsed.warning);
        mMalformed = true;
        return;
    }
    if (parsed.values.empty())
    {
        // The awaited reply, but with nothing in it: what was asked for was not read.
        VelmoraProtocolLog().LogWarning("midi", "Reply without values ", SpacedHexText(text));
        mMalformed = true;
        return;
    }
    // Appended rather than replaced, because one bulk step may be answered by several messages
    // before its acknowledgement.
    for (ReceivedValue& value : parsed.values)
        mReceived.push_back(std::move(value));
    // With an acknowledgement pattern the values alone do not end the wait, as more of them may
    // follow.
    if (mAckPattern.isEmpty())
        mReplyEvent.signal();
}

// Sends one value without waiting for an answer: success means that the message was built and
// handed over, not that the device took it.
juce::Result VelmoraProtocol::SendItemValue(int memory, int itemId, int paramId, const std::vector<int>& subItemIds)
{
    if (!IsOpen())
        return juce::Result::fail(kInterrupted);
    // The value itself is looked up here by the dialect through mValues. A missing value, or one
    // that does not fit a data byte, comes back as a failure and nothing is sent.
    const HexMessage message = mDialect->BuildSetMessage(mValues, memory, itemId, paramId, subItemIds);
    if (!message.IsOk())
    {
        VelmoraProtocolLog().LogError("midi", "Cannot write ", KeyText(itemId, paramId, subItemIds), ": ",
                                      message.failure);
        return juce::Result::fail("The value " + KeyText(itemId, paramId, subItemIds) +
                                  " could not be sent: " + message.failure);
    }
    Send(message.text);
    return juce::Result::ok();
}

juce::Result VelmoraProtocol::GetItemValue(int memory, int itemId, int paramId, const std::vector<int>& subItemIds)
{
    ReadValues read;
    const juce::Result result = ReadItemValue(memory, ValueKey(itemId, paramId, subItemIds), read);
    if (result.wasOk())
        StoreReadValues(read);
    return result;
}

// Reads one value and appends it to `read` without touching the store, so that callers reading
// many values can discard them all on a failure.
juce::Result VelmoraProtocol::ReadItemValue(int memory, const ValueKey& key, ReadValues& read)
{
    const int itemId = key.itemId;
    const int paramId = key.paramId;
    const std::vector<int>& subItemIds = key.subItemIds;
    const juce::String what = "the value " + DescribeValue(key) + " was";
    ReplyPattern pattern;
    // Also fills `pattern`, which RunRequest needs to recognise the reply. It is built before the
    // port check, so a value that cannot be requested is reported as such even with closed ports.
    const HexMessage request = mDialect->BuildGetMessage(memory, itemId, paramId, subItemIds, pattern);
    if (!request.IsOk())
        return juce::Result::fail("The value " + KeyText(itemId, paramId, subItemIds) +
                                  " could not be requested: " + request.failure);
    if (!IsOpen())
        return juce::Result::fail(kInterrupted);

    // The empty acknowledgement pattern makes the value reply itself end the wait.
    Outcome outcome = RunRequest(request.text, pattern, {}, mWaits.singleWaitMs, mWaits.singleWaits);
    // The second test protects front() below: it needs at least one value.
    if (!outcome.woken || outcome.values.empty())
    {
        VelmoraProtocolLog().LogWarning("midi", "Timeout on ItemID ", itemId, " ParamID ", paramId,
                                        " ! Expected response: ", SpacedHexText(pattern.text));
        if (outcome.malformed)
            return juce::Result::fail("The device's reply was not well-formed: " + what + " not read.");
        return FailAfterTimeout(what);
    }
    const ReceivedValue& first = outcome.values.front();
    // A reply without item id (dialect 1, values outside items) belongs to the key asked for.
    const int storedItem = pattern.firstIdPosition < 1 ? itemId : first.key.itemId;
    const std::vector<int> storedSubIds = pattern.firstIdPosition < 1 ? subItemIds : first.key.subItemIds;
    // Only the first value of the reply is kept, under the parameter id that was asked for. Item
    // and sub-item ids come from the reply whenever it carries them.
    read.emplace_back(ValueKey(storedItem, paramId, storedSubIds), first.value);
    return juce::Result::ok();
}

// --- Operations of the interface ---------------------------------------------------------------

juce::Result VelmoraProtocol::WriteItem(int memory, const Item* item, const Field* field)
{
    if (field == nullptr)
        return juce::Result::fail("Field null");
    // Passing true redirects items with negative ids to the field's global parameter id; ReadItem
    // passes false and keeps the item's id.
    const ValueKey key = KeyOf(item, field, true);
    return SendItemValue(memory, key.itemId, key.paramId, key.subItemIds);
}

juce::Result VelmoraProtocol::ReadItem(int memory, const Item* item, const Field* field)
{
    if (field == nullptr)
        return juce::Result::fail("Field null");
    const ValueKey key = KeyOf(item, field, false);
    return GetItemValue(memory, key.itemId, key.paramId, key.subItemIds);
}

// Writes the values of one item. No item means nothing to do, which counts as success and sets the
// progress to finished.
juce::Result VelmoraProtocol::WriteItemValues(int memory, const Item* item)
{
    mProgress = 0.0;
    if (item == nullptr)
    {
        mProgress = 1.0;
        return juce::Result::ok();
    }
    return WriteValuesOneByOne(memory, Editor::GetInstance()->GetItemAllValuesIds(*item));
}

juce::Result VelmoraProtocol::WriteValuesOneByOne(int memory, const std::vector<ValueKey>& keys, double step)
{
    // A negative step asks for equal shares of the whole progress: 4 keys give 0.25 each. An empty
    // list takes 1.0 to avoid dividing by zero. SetBulk passes its own step, so that the bar goes
    // on from where its bulk part ended.
    if (step < 0.0)
        step = keys.empty() ? 1.0 : 1.0 / static_cast<double>(keys.size());
    for (const ValueKey& key : keys)
    {
        const juce::Result result = SendItemValue(memory, key.itemId, key.paramId, key.subItemIds);
        // Stops at the first failure; the values sent before it stay sent.
        if (result.failed())
            return result;
        StepProgress(step);
        RunMessageLoop(mWaits.writePauseMs);
    }
    // Set outright, since the summed steps may miss 1.0 through rounding and an empty list adds no
    // step.
    mProgress = 1.0;
    return juce::Result::ok();
}

// Reads the whole template: bulk requests first, then single reads for what they did not bring.
// Any failure on the way returns with the value store unchanged.
juce::Result VelmoraProtocol::GetBulk(int memory)
{
    mProgress = 0.0;
    const Device& device = *Device::GetInstance();
    const std::vector<Device::BulkOperation>& operations = device.GetBulkOperations();

    // Without bulk operations every registered key is read on its own, not just the template
    // values.
    if (operations.empty())
    {
        const std::vector<ValueKey> keys = AllValueKeys();
        ReadValues read;
        const juce::Result result =
            ReadValuesOneByOne(memory, keys, keys.empty() ? 1.0 : 1.0 / static_cast<double>(keys.size()), read);
        if (result.wasOk())
            StoreReadValues(read);
        return result;
    }

    // One step per operation, whether or not whole-template writes use them, and one per template
    // value that no operation carries: each of those is read on its own afterwards.
    std::set<std::string> carried;
    for (const Device::BulkOperation& operation : operations)
        AddKeysOf(mValues, operation, carried);
    const int count = static_cast<int>(operations.size());
    // Only an estimate for the progress: 3 operations and 2 values outside them give 5 steps of
    // 0.2. The single reads at the end follow what was really delivered, which may be more or
    // less.
    const std::size_t steps = operations.size() + TemplateKeysBesides(carried).size();
    const double step = 1.0 / static_cast<double>(steps);
    // Nothing reaches the value store before every value has been read: a recall that fails
    // leaves the template as it was.
    ReadValues read;
    // Key texts of the values that arrived, as opposed to `carried`, which holds what the
    // operations were expected to bring.
    std::set<std::string> delivered;
    const juce::String ackPattern = mDialect->GetBulkAcknowledgePattern();
    for (int index = 0; index < count; ++index)
    {
        const Device::BulkOperation& operation = operations[static_cast<std::size_t>(index)];
        const juce::String what = "the values of bulk request " + juce::String(index + 1) + "/" + juce::String(count) +
                                  " (ParamID " + juce::String(operation.paramId) + ") were";
        ReplyPattern pattern;
        const HexMessage request = mDialect->BuildBulkRequest(memory, operation, pattern);
        if (!request.IsOk())
            return juce::Result::fail("Bulk request " + juce::String(index + 1) + "/" + juce::String(count) +
                                      " could not be built: " + request.failure);
        if (!IsOpen())
            return juce::Result::fail(kInterrupted);

        // With an acknowledgement pattern the step ends at the acknowledgement; with an empty one,
        // at the first matching reply that holds values.
        Outcome outcome = RunRequest(request.text, pattern, ackPattern, mWaits.bulkWaitMs, mWaits.bulkWaits);
        if (!outcome.woken)
        {
            VelmoraProtocolLog().LogWarning("midi", "Timeout on bulk (", index, "/", count, ") request, ParamID ",
                                            operation.paramId, " ! Expected response: ", SpacedHexText(pattern.text));
            if (outcome.malformed)
                return juce::Result::fail("The device's reply was not well-formed: " + what + " not read.");
            return FailAfterTimeout(what);
        }
        // The wait can end normally although one of several replies was broken. Its values would
        // be missing, so the whole read fails even if other values arrived.
        if (outcome.malformed)
            return juce::Result::fail("The device's reply was not well-formed: " + what + " not read.");
        if (outcome.values.empty())
            return juce::Result::fail("The device sent no values: " + what + " not read.");

        for (const ReceivedValue& received : outcome.values)
        {
            // The parameter id is taken from the operation; the reply supplies only the item and
            // sub-item ids.
            ValueKey key(received.key.itemId, operation.paramId, received.key.subItemIds);
            VelmoraProtocolLog().LogDebug("parameters", "[GetBulk] Value : ", juce::String(received.key.ToString()),
                                          " = ", received.value);
            // Has to come before the next line, which moves the key away.
            delivered.insert(Editor::MakeKeyText(key));
            read.emplace_back(std::move(key), received.value);
        }
        StepProgress(step);
        RunMessageLoop(mWaits.readPauseMs);
    }
    // A template keeps every value: those the bulk replies did not bring are asked one by one.
    const juce::Result result = ReadValuesOneByOne(memory, TemplateKeysBesides(delivered), step, read);
    // The one place where a recall through bulk requests reaches the store, after both the bulk
    // and the single reads succeeded.
    if (result.wasOk())
        StoreReadValues(read);
    return result;
}

// Appends to `read` and leaves storing to the caller. After a failure the list holds the values
// read so far, which GetBulk then drops.
juce::Result VelmoraProtocol::ReadValuesOneByOne(int memory, const std::vector<ValueKey>& keys, double step,
                                                 ReadValues& read)
{
    for (const ValueKey& key : keys)
    {
        const juce::Result result = ReadItemValue(memory, key, read);
        if (result.failed())
            return result;
        StepProgress(step);
        RunMessageLoop(mWaits.readPauseMs);
    }
    mProgress = 1.0;
    return juce::Result::ok();
}

// Writes the whole template in three stages: build all bulk messages, send them operation by
// operation, then write the remaining values singly. A failure while building sends nothing, but
// one during sending leaves the earlier messages with the device.
juce::Result VelmoraProtocol::SetBulk(int memory)
{
    mProgress = 0.0;
    const Device& device = *Device::GetInstance();
    const std::vector<Device::BulkOperation>& operations = device.GetBulkOperations();

    if (operations.empty() || !mBulkSetSupported)
        return WriteValuesOneByOne(memory, AllValueKeys());

    // Every message is built before the first goes out, so that a value missing from the store
    // does not leave the device with half a template.
    std::vector<std::vector<juce::String>> messages;
    for (const Device::BulkOperation& operation : operations)
    {
        HexMessages built = mDialect->BuildBulkWriteMessages(mValues, memory, operation);
        if (!built.IsOk())
        {
            VelmoraProtocolLog().LogError("midi", "Cannot write bulk ParamID ", operation.paramId, ": ", built.failure);
            return juce::Result::fail("The template could not be sent (ParamID " + juce::String(operation.paramId) +
                                      "): " + built.failure);
        }
        messages.push_back(std::move(built.texts));
    }

    // The template values that no operation carries are written one by one after them.
    std::set<std::string> carried;
    // An operation that produced no messages carries nothing, so its values are not marked here
    // and go out with the single writes.
    for (std::size_t index = 0; index < operations.size(); ++index)
        if (!messages[index].empty())
            AddKeysOf(mValues, operations[index], carried);
    const std::vector<ValueKey> rest = TemplateKeysBesides(carried);
    // Each operation counts as one step however many messages it has: 2 operations and 3 remaining
    // values give steps of 0.2. The divisor is at least 1, because an empty operation list
    // returned earlier.
    const double step = 1.0 / static_cast<double>(operations.size() + rest.size());
    const juce::String ackPattern = mDialect->GetBulkAcknowledgePattern();
    for (std::size_t index = 0; index < operations.size(); ++index)
    {
        const int paramId = operations[index].paramId;
        for (const juce::String& text : messages[index])
        {
            if (!IsOpen())
                return juce::Result::fail(kInterrupted);
            // Without acknowledgements the messages of one operation go out back to back; the
            // pause comes only after the operation.
            if (ackPattern.isEmpty())
            {
                Send(text);
                continue;
            }
            // The empty reply pattern marks a write step for ProcessSysex, which then accepts the
            // acknowledgement without any values. The next message waits until this one is
            // acknowledged.
            const Outcome outcome = RunRequest(text, {}, ackPattern, mWaits.bulkWaitMs, mWaits.bulkWaits);
            if (!outcome.woken)
            {
                VelmoraProtocolLog().LogWarning("midi", "Timeout on bulkParamID ", paramId,
                                                " ! Expected bulk acknowledgment...");
                return FailAfterTimeout("the acknowledgement of the values of ParamID " + juce::String(paramId) +
                                        " was");
            }
        }
        StepProgress(step);
        RunMessageLoop(mWaits.writePauseMs);
    }
    // Also called with an empty list, in which case it only sets the progress to 1.0.
    return WriteValuesOneByOne(memory, rest, step);
}

// Meant to follow the value writes: for a dialect that writes into the working memory, this
// message copies the result into the numbered memory. Failures are only logged, as nothing is
// returned to the caller.
void VelmoraProtocol::SendStoreMessage(int memory)
{
    if (mDialect->WritesIntoTheMemory())
    {
        // The values went into the memory itself; the store message would overwrite them with
        // the working memory.
        VelmoraProtocolLog().LogInfo("midi", "Memory ", memory, " written directly: no store message");
        return;
    }
    const HexMessage message = mDialect->BuildStoreMessage(memory);
    if (!message.IsOk())
        VelmoraProtocolLog().LogError("midi", "Cannot store into memory ", memory, ": ", message.failure);
    else if (message.text.isNotEmpty())
        Send(message.text);
}

void VelmoraProtocol::SendRecallMessage(int memory)
{
    const HexMessage message = mDialect->BuildRecallMessage(memory);
    // A failure is only logged. An empty text without a failure means that the dialect has no
    // recall message, and nothing is sent.
    if (!message.IsOk())
        VelmoraProtocolLog().LogError("midi", "Cannot recall memory ", memory, ": ", message.failure);
    else if (message.text.isNotEmpty())
        Send(message.text);
}

// Null entries in the list are passed on as they are; both concrete versions of UpdateMessageKeys
// return at once for them.
void VelmoraProtocol::UpdateAllMessageKeys()
{
    for (const Item* item : Device::GetInstance()->itemList)
        UpdateMessageKeys(item);
}

// --- Dialects ----------------------------------------------------------------------------------

VelmoraProtocolv1::VelmoraProtocolv1(const Device& device)
    : VelmoraProtocol(std::make_unique<VelmoraDialectV1>(device.GetManufacturerId(), device.GetProductId()), device)
    , mControls([this](const juce::String& key) { return mMessageKeys.Find(key); }, [this] { sendChangeMessage(); })
{
}

void VelmoraProtocolv1::UpdateMessageKeys(const Item* item)
{
    if (item == nullptr)
        return;
    // EditorValues looks the values up at the time of the call, so the key reflects the store as
    // it is now and must be updated again when a value it is made from changes.
    const juce::String key = MakeMessageKeyV1(EditorValues(), item->GetId());
    // An empty key text means the item has no key. It is passed on as an empty list, not as a key
    // of empty text that a lookup could find.
    mMessageKeys.SetKeys(item, key.isEmpty() ? std::vector<juce::String>{} : std::vector<juce::String>{key});
}

// Passes the messages to mControls, which resolves keys through mMessageKeys and reports through
// the callback given in the constructor. The keys must therefore be up to date before messages
// arrive.
void VelmoraProtocolv1::HandleMidiMessages(const std::vector<juce::MidiMessage>& messages)
{
    mControls.HandleMidiMessages(messages);
}

// Differs from dialect 1 in how a change is announced: sendSynchronousChangeMessage calls the
// listeners before it returns, while sendChangeMessage there posts the notice for later. Listeners
// here therefore run inside the handling of the MIDI messages.
VelmoraProtocolv2::VelmoraProtocolv2(const Device& device)
    : VelmoraProtocol(std::make_unique<VelmoraDialectV2>(device.GetManufacturerId(), device.GetProductId(),
                                                         device.is_working_memory),
                      device)
    , mDeviceGlobalParametersId(device.deviceGlobalParametersId)
    , mControls([this](const juce::String& key) { return mMessageKeys.Find(key); },
                [this] { sendSynchronousChangeMessage(); })
{
}

void VelmoraProtocolv2::UpdateMessageKeys(const Item* item)
{
    if (item == nullptr)
        return;
    // Uses the outermost ancestor's id and the path down, matching KeyOf, so items below others
    // get keys too. Dialect 1 uses the item's own id and sets at most one key.
    mMessageKeys.SetKeys(item, MakeMessageKeysV2(EditorValues(), Editor::GetValueItemId(item),
                                                 Editor::GetSubItemIds(item), mDeviceGlobalParametersId));
}

void VelmoraProtocolv2::HandleMidiMessages(const std::vector<juce::MidiMessage>& messages)
{
    mControls.HandleMidiMessages(messages);
}

// Ties the protocol names to their classes. Must run before the factory is asked for either name;
// the lambdas capture nothing and take all they need from the device passed to them.
void RegisterVelmoraProtocols()
{
    ProtocolFactory::Register("velmora_v1",
                              [](const Device& device) { return std::make_unique<VelmoraProtocolv1>(device); });
    ProtocolFactory::Register("velmora_v2",
                              [](const Device& device) { return std::make_unique<VelmoraProtocolv2>(device); });
}
} // namespace nrv
