#pragma once

#include "testing/devicesim/Personality.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nrv::devicesim
{
// The ids that open every message of the maker's protocol.
struct VelmoraDeviceIds
{
    std::vector<std::uint8_t> manufacturer{0x00, 0x31, 0x7c};
    std::uint8_t product = 0x02;
    // Device id byte of dialect-2 value replies (the end-of-bulk message always carries 7F).
    std::uint8_t deviceId = 0x7f;
};

// How the device misbehaves in this protocol while its identity still answers.
struct VelmoraFaults
{
    // Requests from this count on (0: all of them) go unanswered; -1 never.
    int silentFromRequest = -1;
    // The device sends this many more reply messages and then none, cutting a bulk reply or a
    // run of acknowledgements short; -1 no limit.
    int stopAfterMessages = -1;
    // Value replies are malformed: each loses the byte before F7, so a range reply carries one
    // value less than it announces and a single reply has no value. Acknowledgements and the
    // end of bulk stay as they are.
    bool malformedReplies = false;
};

// The value side of a controller of the maker's protocol: values per memory (0 the working
// memory) under (item, parameter, sub-item ids). Requests for keys the device lacks are logged
// as errors and not answered; sets of such keys are ignored.
class VelmoraPersonality : public Personality
{
public:
    using Bytes = std::vector<std::uint8_t>;

    explicit VelmoraPersonality(VelmoraDeviceIds ids = {});

    bool HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) final;

    void SetValue(int memory, int item, int param, std::vector<int> subItemIds, int value);
    void SetValue(int item, int param, int value) { SetValue(0, item, param, {}, value); }
    std::optional<int> GetValue(int memory, int item, int param, std::vector<int> subItemIds = {}) const;

    // Replaces the fault settings and restarts their counts.
    void SetFaults(const VelmoraFaults& faults);
    // Requests of this protocol taken so far, and what the device found wrong with them.
    int GetRequestCount() const;
    std::vector<std::string> GetErrors() const;

protected:
    struct Reply
    {
        Bytes bytes;
        bool carriesValues = false;
    };

    // True when the bytes are a request of this dialect; the replies in order. Called under the
    // personality's lock.
    virtual bool Answer(const Bytes& request, std::vector<Reply>& replies) = 0;

    using Key = std::vector<int>; // item, parameter, sub-item ids
    static Key MakeKey(int item, int param, const std::vector<int>& subItemIds = {});
    std::optional<int> Find(int memory, const Key& key) const;
    bool Store(int memory, const Key& key, int value);
    void Error(std::string text) { mErrors.push_back(std::move(text)); }
    // The items that hold the parameter without sub-items, ascending.
    std::vector<std::pair<int, int>> ItemsWithParam(int memory, int param) const;
    bool HasPrefix(const Bytes& request, std::size_t productAt) const;

    const VelmoraDeviceIds mIds;
    std::map<int, std::map<Key, int>> mMemories;

private:
    mutable std::mutex mMutex;
    VelmoraFaults mFaults;
    int mRequests = 0;
    int mFaultRequests = 0;
    int mMessagesSent = 0;
    std::vector<std::string> mErrors;
};

// Dialect 1: F0, manufacturer, product, parameter, command (01 get, 02 reply, 03 set), item
// (left out for values without item, kept under item -1), value. A get of item 00 answers every
// item of the parameter in one pairs reply.
class VelmoraV1Personality : public VelmoraPersonality
{
public:
    using VelmoraPersonality::VelmoraPersonality;

protected:
    bool Answer(const Bytes& request, std::vector<Reply>& replies) override;
};

// Dialect 2: F0, manufacturer, device id, product, command, memory, parameter, item, sub-item
// ids, values. Answers 01 (one value, or with item 00 all items' pairs, 16 to a message) and
// 0B (range) with their values and then the end-of-bulk 1C; takes 02 and 0C writes and
// acknowledges each with 1C; reads and writes values below items with 20/22/24 and 21/23/25
// (00 for four or more sub-item ids: a write when the ids without the last byte name a value,
// else a read); 05 recalls memory N into the working memory, 06 stores the working memory into
// memory N.
class VelmoraV2Personality : public VelmoraPersonality
{
public:
    using VelmoraPersonality::VelmoraPersonality;

    // The end-of-bulk message and the start of value replies (F0, ids, command).
    Bytes EndOfBulk() const;

protected:
    bool Answer(const Bytes& request, std::vector<Reply>& replies) override;

private:
    Bytes ReplyStart(int command) const;
};
} // namespace nrv::devicesim
