/*
 * Simulates the value store of a controller and answers SysEx requests to read and write it, in
 * two dialects. HandleRequest takes the lock, lets the dialect's Answer parse the bytes and act on
 * the store, then counts the request and applies the faults to the replies. Answer reaches the
 * values through Find and Store, which rely on that lock being held already. A request that Answer
 * turns down is neither counted nor answered. SetValue has to create a key before the host can
 * read or set it.
 */
#include "testing/devicesim/VelmoraPersonality.h"

#include <algorithm>
#include <initializer_list>

namespace nrv::devicesim
{
namespace
{
constexpr std::uint8_t kEndOfSysex = 0xf7;
constexpr int kPairsPerReply = 16;

// F0, the manufacturer id and the bytes after it, laid out in one block of the final size (growing
// a one-byte vector by a range is what GCC's bounds check misreads at -O2).
std::vector<std::uint8_t> MessageStart(const std::vector<std::uint8_t>& manufacturer,
                                       std::initializer_list<std::uint8_t> after)
{
    std::vector<std::uint8_t> bytes(1 + manufacturer.size() + after.size());
    bytes[0] = 0xf0;
    const auto afterManufacturer = std::copy(manufacturer.begin(), manufacturer.end(), bytes.begin() + 1);
    std::copy(after.begin(), after.end(), afterManufacturer);
    return bytes;
}

std::string Describe(const char* what, const std::vector<int>& key)
{
    std::string text = what;
    for (const int part : key)
        text += " " + std::to_string(part);
    return text;
}
} // namespace

VelmoraPersonality::VelmoraPersonality(VelmoraDeviceIds ids)
    : mIds(std::move(ids))
{
}

// The item comes first and the parameter second; ItemsWithParam relies on these positions, and on
// a key of length two having no sub-items.
VelmoraPersonality::Key VelmoraPersonality::MakeKey(int item, int param, const std::vector<int>& subItemIds)
{
    Key key{item, param};
    key.insert(key.end(), subItemIds.begin(), subItemIds.end());
    return key;
}

void VelmoraPersonality::SetValue(int memory, int item, int param, std::vector<int> subItemIds, int value)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Creates the memory and the key where they are missing, unlike Store, which accepts known
    // keys only. This is how a test decides what the device has.
    mMemories[memory][MakeKey(item, param, subItemIds)] = value;
}

std::optional<int> VelmoraPersonality::GetValue(int memory, int item, int param, std::vector<int> subItemIds) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return Find(memory, MakeKey(item, param, subItemIds));
}

void VelmoraPersonality::SetFaults(const VelmoraFaults& faults)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFaults = faults;
    // Both fault counters restart so that the new limits count from here; the total in mRequests
    // runs on.
    mFaultRequests = 0;
    mMessagesSent = 0;
}

int VelmoraPersonality::GetRequestCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

std::vector<std::string> VelmoraPersonality::GetErrors() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mErrors;
}

// Takes no lock, because GetValue and HandleRequest call it with the mutex held and a second lock
// on it would not be allowed. A missing key is not logged here, which lets callers probe.
std::optional<int> VelmoraPersonality::Find(int memory, const Key& key) const
{
    const auto values = mMemories.find(memory);
    if (values == mMemories.end())
        return std::nullopt;
    const auto found = values->second.find(key);
    if (found == values->second.end())
        return std::nullopt;
    return found->second;
}

// Expects the caller to hold the lock. An unknown memory or key is logged and left out, so a
// request from the host cannot add a key to a memory through here.
bool VelmoraPersonality::Store(int memory, const Key& key, int value)
{
    const auto values = mMemories.find(memory);
    if (values == mMemories.end() || values->second.count(key) == 0)
    {
        Error(Describe("set of an unknown value: memory", {memory}) + Describe(" key", key));
        return false;
    }
    values->second[key] = value;
    return true;
}

std::vector<std::pair<int, int>> VelmoraPersonality::ItemsWithParam(int memory, int param) const
{
    std::vector<std::pair<int, int>> pairs;
    const auto values = mMemories.find(memory);
    if (values == mMemories.end())
        return pairs;
    for (const auto& [key, value] : values->second)
        if (key.size() == 2 && key[1] == param && key[0] >= 0)
            pairs.emplace_back(key[0], value);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

bool VelmoraPersonality::HasPrefix(const Bytes& request, std::size_t productAt) const
{
    // Leaves room for the product, at least one byte after it and F7. With the product placed
    // after the manufacturer bytes, this also keeps the loop below inside the request.
    if (request.size() < productAt + 3 || request.front() != 0xf0 || request.back() != kEndOfSysex)
        return false;
    for (std::size_t i = 0; i < mIds.manufacturer.size(); ++i)
        if (request[1 + i] != mIds.manufacturer[i])
            return false;
    // In dialect 2 the device id stands just before the product and is not compared, so requests
    // with another device id are taken too.
    return request[productAt] == mIds.product;
}

bool VelmoraPersonality::HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies)
{
    if (!request.isSysEx())
        return false;
    const Bytes bytes(request.getRawData(), request.getRawData() + request.getRawDataSize());
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<Reply> answer;
    if (!Answer(bytes, answer))
        return false;
    ++mRequests;
    const int requestIndex = mFaultRequests++;
    // Answer has already run, so a silenced set still changes the store, and the request still
    // counts as taken. With silentFromRequest at 2, requests 0 and 1 are answered and number 2 is
    // the first without a reply.
    if (mFaults.silentFromRequest >= 0 && requestIndex >= mFaults.silentFromRequest)
        return true;
    for (Reply& reply : answer)
    {
        // The count runs across requests. With a limit of 3, a dialect-2 read of 40 pairs sends
        // its three pair messages, and the end of bulk is cut off.
        if (mFaults.stopAfterMessages >= 0 && mMessagesSent >= mFaults.stopAfterMessages)
            break;
        if (mFaults.malformedReplies && reply.carriesValues && reply.bytes.size() > 2)
            reply.bytes.erase(reply.bytes.end() - 2);
        ++mMessagesSent;
        replies.emplace_back(reply.bytes.data(), static_cast<int>(reply.bytes.size()));
    }
    return true;
}

// --- Dialect 1 --------------------------------------------------------------------------------

bool VelmoraV1Personality::Answer(const Bytes& request, std::vector<Reply>& replies)
{
    // With a three-byte manufacturer id the product is at 4, the parameter at 5 and the command at
    // 6.
    const std::size_t productAt = 1 + mIds.manufacturer.size();
    if (!HasPrefix(request, productAt))
        return false;
    const std::size_t paramAt = productAt + 1;
    const std::size_t commandAt = paramAt + 1;
    const std::size_t size = request.size();
    // HasPrefix guarantees only one byte between product and F7, but this dialect needs two there:
    // parameter and command.
    if (size < commandAt + 2)
        return false;
    const int param = request[paramAt];
    const int command = request[commandAt];
    // Ends before the command, so a reply repeats the request up to the parameter and then puts 02
    // where the request had 01.
    const Bytes header(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(commandAt));

    // The length tells the two gets apart. F0 00 31 7C 02 07 01 F7 has 8 bytes, two more than
    // commandAt, and so asks for parameter 7 without an item; a ninth byte would be the item.
    if (command == 0x01 && (size == commandAt + 2 || size == commandAt + 3))
    {
        Reply reply{header, true};
        reply.bytes.push_back(0x02);
        if (size == commandAt + 2)
        {
            const std::optional<int> value = Find(0, MakeKey(-1, param));
            if (!value)
            {
                Error(Describe("get of an unknown value:", {-1, param}));
                // The request is recognised, so it returns true and is counted, but the host gets
                // no reply.
                return true;
            }
            reply.bytes.push_back(static_cast<std::uint8_t>(*value));
        }
        else if (const int item = request[commandAt + 1]; item == 0)
        {
            for (const auto& [id, value] : ItemsWithParam(0, param))
                if (id > 0)
                {
                    reply.bytes.push_back(static_cast<std::uint8_t>(id));
                    reply.bytes.push_back(static_cast<std::uint8_t>(value));
                }
        }
        else
        {
            const std::optional<int> value = Find(0, MakeKey(item, param));
            if (!value)
            {
                Error(Describe("get of an unknown value:", {item, param}));
                return true;
            }
            reply.bytes.push_back(static_cast<std::uint8_t>(item));
            reply.bytes.push_back(static_cast<std::uint8_t>(*value));
        }
        reply.bytes.push_back(kEndOfSysex);
        replies.push_back(std::move(reply));
        return true;
    }
    if (command == 0x03 && size == commandAt + 3)
    {
        // A set gets no reply in this dialect, whether or not Store knew the key; an unknown one
        // shows up only in the error list.
        Store(0, MakeKey(-1, param), request[commandAt + 1]);
        return true;
    }
    if (command == 0x03 && size == commandAt + 4)
    {
        Store(0, MakeKey(request[commandAt + 1], param), request[commandAt + 2]);
        return true;
    }
    return false;
}

// --- Dialect 2 --------------------------------------------------------------------------------

VelmoraPersonality::Bytes VelmoraV2Personality::ReplyStart(int command) const
{
    return MessageStart(mIds.manufacturer, {mIds.deviceId, mIds.product, static_cast<std::uint8_t>(command)});
}

VelmoraPersonality::Bytes VelmoraV2Personality::EndOfBulk() const
{
    // The 7f is fixed and does not follow mIds.deviceId as ReplyStart does. With the default ids
    // the message is F0 00 31 7C 7F 02 1C 00 F7.
    return MessageStart(mIds.manufacturer, {0x7f, mIds.product, 0x1c, 0x00, kEndOfSysex});
}

bool VelmoraV2Personality::Answer(const Bytes& request, std::vector<Reply>& replies)
{
    // One further than in dialect 1, because the device id stands between manufacturer and
    // product.
    const std::size_t productAt = 2 + mIds.manufacturer.size();
    if (!HasPrefix(request, productAt))
        return false;
    const std::size_t c = productAt + 1; // command
    const int command = request[c];
    // Data bytes after the command, F7 left out.
    const std::vector<int> d(request.begin() + static_cast<std::ptrdiff_t>(c + 1), request.end() - 1);
    const std::size_t n = d.size();
    // carriesValues stays false here, so the malformed-reply fault leaves the end of bulk whole.
    auto end = [&] { replies.push_back({EndOfBulk()}); };
    // Find with an error entry for a missing key, for requests that plainly are reads.
    auto value = [&](int memory, const Key& key) -> std::optional<int>
    {
        const std::optional<int> found = Find(memory, key);
        if (!found)
            Error(Describe("get of an unknown value: memory", {memory}) + Describe(" key", key));
        return found;
    };
    // Sub-item ids of the 2x commands.
    auto subCount = [](int code) { return code == 0x20 || code == 0x21 ? 1 : code == 0x22 || code == 0x23 ? 2 : 3; };

    switch (command)
    {
    case 0x05: // recall
    case 0x06: // store
    {
        if (n != 1)
            return false;
        const int memory = d[0];
        const int from = command == 0x05 ? memory : 0;
        const int to = command == 0x05 ? 0 : memory;
        // Checked first because indexing a missing memory would create it empty, and the copy
        // would then wipe the target.
        if (mMemories.count(from) == 0)
            Error(
                Describe(command == 0x05 ? "recall of an empty memory" : "store from an empty working memory", {from}));
        else
            mMemories[to] = mMemories[from];
        return true;
    }
    case 0x01:
    {
        if (n != 3)
            return false;
        const int memory = d[0], param = d[1], item = d[2];
        if (item == 0)
        {
            const auto pairs = ItemsWithParam(memory, param);
            // 40 pairs go out as messages of 16, 16 and 8. With no pairs the loop does not run and
            // the host gets just the end of bulk.
            for (std::size_t start = 0; start < pairs.size(); start += kPairsPerReply)
            {
                Reply reply{ReplyStart(0x02), true};
                reply.bytes.insert(reply.bytes.end(),
                                   {static_cast<std::uint8_t>(memory), static_cast<std::uint8_t>(param)});
                for (std::size_t k = start; k < std::min(pairs.size(), start + kPairsPerReply); ++k)
                    reply.bytes.insert(reply.bytes.end(), {static_cast<std::uint8_t>(pairs[k].first),
                                                           static_cast<std::uint8_t>(pairs[k].second)});
                reply.bytes.push_back(kEndOfSysex);
                replies.push_back(std::move(reply));
            }
            end();
            return true;
        }
        const std::optional<int> found = value(memory, MakeKey(item, param));
        // An unknown single value gets no end of bulk either, so the host sees silence.
        if (!found)
            return true;
        Reply reply{ReplyStart(0x02), true};
        reply.bytes.insert(reply.bytes.end(),
                           {static_cast<std::uint8_t>(memory), static_cast<std::uint8_t>(param),
                            static_cast<std::uint8_t>(item), static_cast<std::uint8_t>(*found), kEndOfSysex});
        replies.push_back(std::move(reply));
        end();
        return true;
    }
    case 0x0b: // range read: memory, parameter, id count D, ids, range start, count
    case 0x0c: // range write: the same, then the values
    {
        // The length is tested before d[2] is read, and d[2] must be at least 1 because the item
        // is counted among the ids. The last test makes sure that range start and count are
        // present.
        if (n < 3 || d[2] < 1 || n < static_cast<std::size_t>(5 + d[2]))
            return false;
        const int memory = d[0], param = d[1], ids = d[2];
        const int first = d[3 + static_cast<std::size_t>(ids)];
        const int count = d[4 + static_cast<std::size_t>(ids)];
        const std::size_t valuesAt = 5 + static_cast<std::size_t>(ids);
        // A read must end right after the count, while a write must carry exactly as many values
        // as it announces.
        if (n != valuesAt + (command == 0x0c ? static_cast<std::size_t>(count) : 0))
            return false;
        // The ids after the item are fixed, and the added last place runs over the range. Data 00
        // 07 02 05 01 00 03 has item 5, fixed id 1, start 0 and count 3, giving keys (5, 7, 1, 0)
        // to (5, 7, 1, 2). With one id only the running place remains.
        std::vector<int> subItemIds(d.begin() + 4, d.begin() + 3 + ids);
        subItemIds.push_back(0);
        const int item = d[3];
        if (command == 0x0c)
        {
            for (int k = 0; k < count; ++k)
            {
                subItemIds.back() = first + k;
                Store(memory, MakeKey(item, param, subItemIds), d[valuesAt + static_cast<std::size_t>(k)]);
            }
            // Sent even if some keys were unknown; those are logged by Store and the others are
            // written.
            end();
            return true;
        }
        // The reply uses the write command and repeats the request's data before the values, so it
        // has the same layout as a range write.
        Reply reply{ReplyStart(0x0c), true};
        for (std::size_t k = 0; k < valuesAt; ++k)
            reply.bytes.push_back(static_cast<std::uint8_t>(d[k]));
        for (int k = 0; k < count; ++k)
        {
            subItemIds.back() = first + k;
            const std::optional<int> found = value(memory, MakeKey(item, param, subItemIds));
            // One missing value drops the whole reply, its end of bulk included, so the host never
            // gets a range with a gap.
            if (!found)
                return true;
            reply.bytes.push_back(static_cast<std::uint8_t>(*found));
        }
        reply.bytes.push_back(kEndOfSysex);
        replies.push_back(std::move(reply));
        end();
        return true;
    }
    case 0x02: // memory, parameter, (item, value) pairs
    {
        // Memory and parameter are followed by at least one whole pair, so the length is even and
        // four or more.
        if (n < 4 || n % 2 != 0)
            return false;
        for (std::size_t k = 2; k < n; k += 2)
            Store(d[0], MakeKey(d[k], d[1]), d[k + 1]);
        end();
        return true;
    }
    case 0x21:
    case 0x23:
    case 0x25:
    {
        const std::size_t ids = static_cast<std::size_t>(subCount(command));
        // Memory, parameter, item and value make four bytes besides the sub-item ids: command 23
        // has two ids and needs six. These writes are not acknowledged.
        if (n != 4 + ids)
            return false;
        Store(d[0],
              MakeKey(d[2], d[1], std::vector<int>(d.begin() + 3, d.begin() + 3 + static_cast<std::ptrdiff_t>(ids))),
              d[n - 1]);
        return true;
    }
    case 0x20:
    case 0x22:
    case 0x24:
    case 0x00:
    {
        std::size_t ids = 0;
        if (command == 0x00)
        {
            // Four or more sub-item ids: a write when all but the last byte name a value.
            if (n < 3 + 4)
                return false;
            const std::vector<int> asWrite(d.begin() + 3, d.end() - 1);
            // Uses Find, not value, since a miss here only means that the request is a read and
            // must not be logged. With 8 data bytes, d[3] to d[6] are tried as the key; if it
            // exists, d[7] is written, otherwise all five bytes are ids to read.
            if (asWrite.size() >= 4 && Find(d[0], MakeKey(d[2], d[1], asWrite)))
            {
                Store(d[0], MakeKey(d[2], d[1], asWrite), d[n - 1]);
                return true;
            }
            ids = n - 3;
        }
        else
        {
            ids = static_cast<std::size_t>(subCount(command));
            if (n != 3 + ids)
                return false;
        }
        const std::vector<int> subItemIds(d.begin() + 3, d.begin() + 3 + static_cast<std::ptrdiff_t>(ids));
        const std::optional<int> found = value(d[0], MakeKey(d[2], d[1], subItemIds));
        if (!found)
            return true;
        // A read of 20, 22 or 24 is answered with the matching write code, one higher, and 00 with
        // 00. The request's data comes back before the value, and no end of bulk follows.
        Reply reply{ReplyStart(command == 0x00 ? 0x00 : command + 1), true};
        for (const int byte : d)
            reply.bytes.push_back(static_cast<std::uint8_t>(byte));
        reply.bytes.insert(reply.bytes.end(), {static_cast<std::uint8_t>(*found), kEndOfSysex});
        replies.push_back(std::move(reply));
        return true;
    }
    default:
        return false;
    }
}
} // namespace nrv::devicesim
