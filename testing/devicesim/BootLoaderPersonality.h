#pragma once

#include "app/midi/FerrinSysexMessage.h"
#include "testing/devicesim/Personality.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace nrv::devicesim
{
// Misbehaviour of a simulated boot loader. Faults apply to the device's answers, counted from 0
// in the order the device would give them (handshakes, blocks, pages, records, frames).
struct BootLoaderFaults
{
    enum class Mode
    {
        None,
        Silence,        // the request is dropped and not answered
        Refuse,         // the request is refused with `code` (the family's refusal when 0)
        Unplug,         // from this answer on the device takes and answers nothing
        BadChecksum,    // Ferrin: the reply's checksum is wrong
        StaleSequence,  // Ferrin: the reply echoes the sequence number before the frame's
    };
    Mode mode = Mode::None;
    int fromAnswer = 0; // first answer affected
    int count = -1;     // answers affected; -1 for all from the first
    int code = 0;
    int replyDelayMs = 0; // every answer comes this late
};

// Shared parts of the simulated boot loaders: the received image, checks that failed, and the
// fault settings. A family implements Take under the lock.
class BootLoaderPersonality : public Personality
{
public:
    bool HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) final;

    void SetFaults(const BootLoaderFaults& faults);
    int GetReplyDelayMs() const;
    bool IsUnplugged() const;

    // The firmware as the device received it, in the file's own form.
    std::vector<std::uint8_t> GetImage() const;
    bool IsComplete() const;
    std::vector<std::string> GetErrors() const;
    int GetAnswerCount() const;

protected:
    enum class Fault
    {
        None,
        Silence,
        Refuse,
        BadChecksum,
        StaleSequence,
    };

    // Takes one message; false when it is not for this boot loader.
    virtual bool Take(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) = 0;
    // The fault for the next answer; moves the answer count on. Unplug is applied here.
    Fault NextAnswer();
    int FaultCode() const { return mFaults.code; }

    std::vector<std::uint8_t> mImage;
    bool mComplete = false;
    std::vector<std::string> mErrors;

private:
    mutable std::mutex mMutex;
    BootLoaderFaults mFaults;
    int mAnswers = 0;
    bool mUnplugged = false;
};

// Zubron: a start message with the block count, then numbered 7-bit blocks, each answered by
// Note On 51 54 (accepted) or 61 (refused) on channel 1.
class ZubronBootLoader : public BootLoaderPersonality
{
protected:
    bool Take(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) override;

private:
    int mBlocks = -1;        // announced by the start message
    int mNextBlock = -1;     // number of the block expected next
    std::vector<std::uint8_t> mPacked;
};

// Yantic: handshake, page count, then pages of 512 data bytes as nibble Note Ons.
class YanticBootLoader : public BootLoaderPersonality
{
protected:
    bool Take(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) override;

private:
    bool mFirstHandshake = false;
    bool mReady = false;
    int mPages = -1;
    int mPagesTaken = 0;
    std::vector<std::uint8_t> mPage;
};

// Wexell: the product key as start, then records of hexadecimal text parts.
class WexellBootLoader : public BootLoaderPersonality
{
public:
    // `imageSize` bytes of records make the whole firmware: the last record is answered 77.
    WexellBootLoader(std::vector<std::uint8_t> productKey, std::size_t imageSize);

protected:
    bool Take(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) override;

private:
    const std::vector<std::uint8_t> mProductKey;
    const std::size_t mImageSize;
    bool mStarted = false;
    std::vector<std::uint8_t> mRecord;
};

// Ferrin: start frame, packed chunk frames and an end frame, each but the end answered by a
// reply frame echoing its sequence number with a status (0 accepted, -1 send again).
class FerrinBootLoader : public BootLoaderPersonality
{
public:
    explicit FerrinBootLoader(nrv::FerrinIds ids);

protected:
    bool Take(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) override;

private:
    juce::MidiMessage Reply(int sequence, int status, bool badChecksum) const;

    const nrv::FerrinIds mIds;
    bool mStarted = false;
    int mNextSequence = -1;
    std::vector<std::uint8_t> mLastTaken;
};
} // namespace nrv::devicesim
