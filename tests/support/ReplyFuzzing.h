#pragma once

// Shared by the fuzz targets that feed devices' answers to the program: the input's message
// descriptions, a device on the virtual ports that puts them in front of its genuine answer, and
// a firmware helper doing the same for the updaters.
//
// Most of an input describes messages, one per run of bytes up to F7 (F7 itself never occurs
// inside a run). The first byte of a run says how the rest makes the message, so that the fuzzer
// starts from answers the program takes and bends them:
//   mode % 4 == 0  F0, the bytes, F7
//   mode % 4 == 1  genuine answer (mode / 4) with the bytes XORed over it from its second byte on
//   mode % 4 == 2  genuine answer (mode / 4) cut to the length in the next byte, the rest
//                  appended, then F7
//   mode % 4 == 3  genuine answer (mode / 4) with (position, value) pairs written into it
// Without a genuine answer an empty SysEx message (F0 F7) stands in for it.

#include "app/firmware/FWHelper.h"
#include "app/firmware/FWUpdater.h"
#include "app/midi/MidiCommunication.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/Personality.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "tests/support/MuteStandardOutput.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace nrv::fuzz
{
// The fuzz input read front to back; past its end every byte reads 0.
class InputReader
{
public:
    InputReader(const std::uint8_t* data, std::size_t size)
        : mData(data)
        , mSize(size)
    {
    }

    std::uint8_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }
    std::vector<std::uint8_t> Rest()
    {
        std::vector<std::uint8_t> rest(mData + mAt, mData + mSize);
        mAt = mSize;
        return rest;
    }

private:
    const std::uint8_t* const mData;
    const std::size_t mSize;
    std::size_t mAt = 0;
};

// For libFuzzer's LLVMFuzzerInitialize in targets whose devices answer on another thread. A
// message from the device is freed on the backend's input thread, often after the input that
// caused it has returned, so allocations never balance at the end of an input and libFuzzer would
// stop the world for a leak check after nearly every one. Leaks are still checked at exit.
inline void LeaveLeakChecksToTheExit(int* argc, char*** argv)
{
    static char flag[] = "-detect_leaks=0";
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, flag);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
}

// Call once the MIDI objects stand: at exit they are closed and released before the static
// objects of JUCE that they use are destroyed, as the program does at shut-down.
inline void ReleaseMidiAtExit()
{
    std::atexit(
        []
        {
            if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
                midi->CloseDevice();
            ReleaseAllSingletons();
        });
}

// A data root of the process's own, removed when it exits.
inline void UseFreshDataRoot(const char* name)
{
    static std::filesystem::path root;
    // The process id in the name lets the fuzz script remove what a crashed run left behind.
    std::string pattern = std::string("/tmp/nrv-") + name + "-fuzz-" + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    root = pattern;
    ::setenv("NORVANE_DATA_ROOT", pattern.c_str(), 1);
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
}

inline std::vector<juce::MidiMessage> DeriveMessages(const std::vector<std::uint8_t>& descriptions,
                                                     const std::vector<juce::MidiMessage>& genuine)
{
    // Enough to reach every state a request can be in; more only slows the fuzzer down.
    constexpr std::size_t kMaxMessages = 32;
    std::vector<juce::MidiMessage> messages;
    std::size_t from = 0;
    while (from < descriptions.size() && messages.size() < kMaxMessages)
    {
        std::size_t to = from;
        while (to < descriptions.size() && descriptions[to] != 0xf7)
            ++to;
        const std::uint8_t* const run = descriptions.data() + from;
        const std::size_t length = to - from;
        from = to + 1;
        if (length == 0)
            continue;

        const int mode = run[0] % 4;
        std::vector<std::uint8_t> bytes;
        if (mode == 0 || genuine.empty())
        {
            bytes.push_back(0xf0);
            if (mode == 0)
                bytes.insert(bytes.end(), run + 1, run + length);
            bytes.push_back(0xf7);
        }
        else
        {
            const juce::MidiMessage& base = genuine[(run[0] / 4) % genuine.size()];
            bytes.insert(bytes.end(), base.getRawData(), base.getRawData() + base.getRawDataSize());
        }
        if (mode == 1)
        {
            for (std::size_t i = 1; i < length && i < bytes.size(); ++i)
                bytes[i] ^= run[i];
        }
        else if (mode == 2)
        {
            const std::size_t keep = length > 1 ? run[1] : 0;
            bytes.resize(std::max<std::size_t>(1, std::min(keep, bytes.size())));
            if (length > 2)
                bytes.insert(bytes.end(), run + 2, run + length);
            bytes.push_back(0xf7);
        }
        else if (mode == 3)
        {
            for (std::size_t i = 1; i + 1 < length; i += 2)
                if (run[i] < bytes.size())
                    bytes[run[i]] = run[i + 1];
        }
        messages.emplace_back(bytes.data(), static_cast<int>(bytes.size()));
    }
    return messages;
}

// A device on the virtual ports answering through its personalities (the first that takes a
// message answers it). Its answers are queued on the sending thread, so they reach the program
// on the backend's input thread in order; the armed messages go just before the answer to the
// armed request.
class ArmedDevice final : private platform::VirtualMidiBackend::DeviceEndpoint
{
public:
    ArmedDevice(std::shared_ptr<platform::VirtualMidiBackend> backend, devicesim::SimulatedDevice::Config config)
        : mBackend(std::move(backend))
        , mConfig(std::move(config))
    {
    }

    void AddPersonality(std::unique_ptr<devicesim::Personality> personality)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPersonalities.push_back(std::move(personality));
    }

    void Plug()
    {
        mAttachment =
            mBackend->AttachDevice({mConfig.name, mConfig.usb, mConfig.inputPorts, mConfig.outputPorts}, *this);
    }

    const devicesim::SimulatedDevice::Config& GetConfig() const { return mConfig; }

    // The described messages go before the answer to the request'th message from the host from
    // now on (0: the next one).
    void Arm(int request, std::vector<std::uint8_t> descriptions)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mArmedRequest = request;
        mDescriptions = std::move(descriptions);
    }

    void Disarm()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mArmedRequest = -1;
    }

private:
    void HandleMessageFromHost(int, const juce::MidiMessage& message) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<juce::MidiMessage> replies;
        for (const auto& personality : mPersonalities)
            if (personality->HandleRequest(message, replies))
                break;
        if (mArmedRequest == 0)
            for (const juce::MidiMessage& derived : DeriveMessages(mDescriptions, replies))
                mBackend->SendFromDevice(mAttachment, 0, derived);
        if (mArmedRequest >= 0)
            --mArmedRequest;
        for (const juce::MidiMessage& reply : replies)
            mBackend->SendFromDevice(mAttachment, 0, reply);
    }

    const std::shared_ptr<platform::VirtualMidiBackend> mBackend;
    const devicesim::SimulatedDevice::Config mConfig;
    platform::VirtualMidiBackend::AttachmentId mAttachment = 0;

    std::mutex mMutex;
    std::vector<std::unique_ptr<devicesim::Personality>> mPersonalities;
    int mArmedRequest = -1;
    std::vector<std::uint8_t> mDescriptions;
};

// Stands in for the burn runner: every message the updater sends goes to a simulated boot loader
// and its answers come straight back to the updater, the armed messages before the answer to the
// armed request. All on the updater's thread, so a run is the same every time.
class ArmedFWHelper : public IFWHelper
{
public:
    ArmedFWHelper(IFWUpdater& updater, devicesim::Personality& bootLoader)
        : mUpdater(updater)
        , mBootLoader(bootLoader)
    {
    }

    void Arm(int request, std::vector<std::uint8_t> descriptions)
    {
        mArmedRequest = request;
        mDescriptions = std::move(descriptions);
    }

    void SendMidiMessage(const juce::MidiMessage& message) override
    {
        std::vector<juce::MidiMessage> replies;
        mBootLoader.HandleRequest(message, replies);
        if (mArmedRequest == 0)
            for (const juce::MidiMessage& derived : DeriveMessages(mDescriptions, replies))
                mUpdater.HandleMidiMessage(derived);
        if (mArmedRequest >= 0)
            --mArmedRequest;
        for (const juce::MidiMessage& reply : replies)
            mUpdater.HandleMidiMessage(reply);
    }

    void SetProgress(double) override {}
    bool ThreadShouldExit() const override { return false; }

private:
    IFWUpdater& mUpdater;
    devicesim::Personality& mBootLoader;
    int mArmedRequest = -1;
    std::vector<std::uint8_t> mDescriptions;
};
} // namespace nrv::fuzz
