/*
 * Opens the MIDI ports of a USB device, sends to them and hands what arrives to the loaded
 * protocol. OpenDevice keeps a port pair once the device has identified itself, or without that if
 * the caller allows it; OpenDeviceForBurn opens a pair with a receiver of its own. Incoming SysEx
 * goes to the protocol at once, while other messages and machine control are queued and passed on
 * by a timer as one batch when the input falls quiet. mPortMutex guards the two ports, mQueueMutex
 * the queue and its arrival time.
 */
#include "app/midi/MidiCommunication.h"

#include "app/core/Log.h"
#include "app/core/TextNumbers.h"
#include "app/midi/DevicesInfo.h"
#include "app/midi/ProtocolBase.h"
#include "app/model/Device.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace nrv
{
namespace
{
const char* const kFailedToOpen =
    "Failed to open the device. Please verify the device is not in use by another application.";

CLog* Log()
{
    return CSingleton<CLog>::GetInstance();
}

// A MIDI Machine Control message: F0 7F <device> 06 ..., six bytes at least.
bool IsMachineControl(const juce::MidiMessage& message)
{
    const std::uint8_t* data = message.getRawData();
    // The size is tested first, so the bytes read after it exist. F0 7F 7F 06 02 F7 is the
    // shortest form that passes.
    return message.getRawDataSize() >= 6 && data[0] == 0xf0 && data[1] == 0x7f && data[3] == 0x06;
}

std::string JoinNames(const std::vector<platform::MidiPortInfo>& ports)
{
    std::string names;
    for (const auto& port : ports)
        names += (names.empty() ? "" : ", ") + port.name;
    return names;
}

// Blocks the calling thread, which spaces out successive messages from the same sender.
void Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(MidiCommunication::kSendPauseMs));
}
} // namespace

MidiCommunication::MidiCommunication()
    : mBackend(platform::GetMidiBackend())
{
    Log()->LogNotice("init", "MidiCommunication...");
    DevicesInfo* catalogue = DevicesInfo::GetInstance();
    UsbMidiDeviceManager* manager = UsbMidiDeviceManager::GetInstance();
    manager->AddListener(catalogue);
    for (const DevicesInfo::DeviceEntry& entry : catalogue->GetDevices())
    {
        // The updater's product ids are registered beside the ordinary ones, under the same vendor
        // id.
        for (std::uint16_t productId : entry.usbProductIds)
            manager->AddDevice(entry.usbVendorId, productId);
        for (std::uint16_t productId : entry.updaterUsbProductIds)
            manager->AddDevice(entry.usbVendorId, productId);
    }
    Log()->LogNotice("init", "MidiCommunication : OK");
}

// The ports are moved out under the lock and destroyed outside it, as in ReleasePorts. The input
// goes before the timer is stopped, because an arriving message would start the timer again.
MidiCommunication::~MidiCommunication()
{
    std::unique_ptr<platform::MidiInputPort> input;
    std::unique_ptr<platform::MidiOutputPort> output;
    {
        std::lock_guard<std::mutex> lock(mPortMutex);
        input = std::move(mInput);
        output = std::move(mOutput);
    }
    // Once the input is gone no delivery runs, so the timer can be stopped for good.
    input.reset();
    output.reset();
    stopTimer();
}

juce::String MidiCommunication::OpenDevice(bool acceptUpdateOnlyMembers, bool openWithoutIdentity)
{
    Device* device = Device::GetInstance();
    // With this protocol no port is opened here; the identity request alone decides the result.
    if (device->UsesOkvarProtocol())
        return device->GetProtocol()->RequestIdentity(false) ? juce::String() : juce::String(kFailedToOpen);
    if (!device->IsConnected())
        return "Device not connected.";

    CloseDevice();
    const std::vector<UsbMidiDeviceManager::PortPair> pairs =
        UsbMidiDeviceManager::GetInstance()->GetMidiPorts(static_cast<std::uint16_t>(device->GetUsbVendorId()),
                                                          static_cast<std::uint16_t>(device->GetConnectedProductId()));

    bool answeredBadly = false;
    // Tries the pairs in turn until one opens, answers the identity request and has firmware that
    // is recent enough. A rejected pair stays held until the next OpenPair replaces it or
    // ReleasePorts drops it.
    for (const auto& pair : pairs)
    {
        if (!OpenPair(pair, *this))
            continue;
        Log()->LogInfo("midi", "Ports (", HeldPortNames(), ") opened");
        // The input has to run before the identity is requested, since the answer comes in through
        // it.
        StartInput();
        IProtocol* protocol = device->GetProtocol();
        if (protocol == nullptr)
            Log()->LogWarning("midi", "No protocol loaded: the device cannot be confirmed.");
        else if (protocol->RequestIdentity(acceptUpdateOnlyMembers) &&
                 device->MeetsMinFirmware(protocol->GetFirmwareVersion()))
            return {};
        answeredBadly = true;
    }
    // Second pass for callers that can do without an identity: the first pair of which both ports
    // open is kept, whatever the first pass found out about it.
    if (openWithoutIdentity)
    {
        for (const auto& pair : pairs)
        {
            if (OpenPair(pair, *this))
            {
                StartInput();
                return {};
            }
        }
    }
    ReleasePorts();
    // A pair that opened but was not confirmed gives the device's own message or the disconnected
    // text. If no pair opened at all, the caller is told that opening failed.
    if (answeredBadly)
        return device->GetBadInquiryMessage().isNotEmpty() ? device->GetBadInquiryMessage()
                                                           : juce::String("The device has been disconnected.");
    return kFailedToOpen;
}

juce::String MidiCommunication::OpenDeviceForBurn(int vendorId, const std::vector<int>& productIds,
                                                  juce::MidiInputCallback* callback)
{
    if (Device::GetInstance()->UsesOkvarProtocol())
    {
        mBurnMode = true;
        return {};
    }
    // Closing comes before the receiver is replaced: an input still held from an earlier burn
    // delivers to the old receiver, which must outlive it.
    CloseDevice();
    mBurnReceiver = std::make_unique<BurnReceiver>(callback);
    Log()->LogInfo("midi", "OpenDeviceForBurn");
    Log()->LogDebug("midi", "Midi Input ports:", JoinNames(mBackend->GetInputPorts()));
    Log()->LogDebug("midi", "Midi Output ports:", JoinNames(mBackend->GetOutputPorts()));
    // Product ids are tried in the order given, and the first pair that opens wins. No identity is
    // requested on this path.
    for (int productId : productIds)
    {
        const auto pairs = UsbMidiDeviceManager::GetInstance()->GetMidiPorts(static_cast<std::uint16_t>(vendorId),
                                                                             static_cast<std::uint16_t>(productId));
        for (const auto& pair : pairs)
        {
            const bool opened = OpenPair(pair, *mBurnReceiver);
            Log()->LogDebug("midi", "Trying to open ports (", HeldPortNames(), ")");
            if (opened)
            {
                Log()->LogInfo("midi", "Ports (", HeldPortNames(), ") opened");
                StartInput();
                mBurnMode = true;
                return {};
            }
            Log()->LogDebug("midi", "Ports opening failed.");
        }
    }
    // A port of the last pair tried may have opened: nothing half-open is kept.
    std::unique_ptr<platform::MidiInputPort> input;
    std::unique_ptr<platform::MidiOutputPort> output;
    {
        std::lock_guard<std::mutex> lock(mPortMutex);
        input = std::move(mInput);
        output = std::move(mOutput);
    }
    return kFailedToOpen;
}

void MidiCommunication::CloseDevice()
{
    // Ports are not managed here for this protocol, so neither they nor the burn flag are touched.
    if (Device::GetInstance()->UsesOkvarProtocol())
        return;
    ReleasePorts();
}

// Destroying the input can wait for the input thread, and that thread may itself want mPortMutex,
// for instance when a protocol answers a SysEx through SendWhenOpen. Destroying it under the lock
// could therefore deadlock.
void MidiCommunication::ReleasePorts()
{
    Log()->LogInfo("midi", "Ports closed");
    std::unique_ptr<platform::MidiInputPort> input;
    std::unique_ptr<platform::MidiOutputPort> output;
    {
        std::lock_guard<std::mutex> lock(mPortMutex);
        input = std::move(mInput);
        output = std::move(mOutput);
    }
    input.reset();
    output.reset();
    // Burn mode ends with the ports; messages handled after this are posted to the listeners
    // again.
    mBurnMode = false;
}

bool MidiCommunication::IsOpen() const
{
    std::lock_guard<std::mutex> lock(mPortMutex);
    return mInput != nullptr && mOutput != nullptr;
}

// Unlike IsOpen, this and HoldsOutputPort look at one side, since OpenPair can leave a single port
// held when the other fails to open.
bool MidiCommunication::HoldsInputPort() const
{
    std::lock_guard<std::mutex> lock(mPortMutex);
    return mInput != nullptr;
}

bool MidiCommunication::HoldsOutputPort() const
{
    std::lock_guard<std::mutex> lock(mPortMutex);
    return mOutput != nullptr;
}

// Replaces both held ports by those of the pair and returns true only when both opened. On failure
// the side that did open stays held, so the caller has to try another pair or release it. The
// input is not started here; that is left to StartInput.
bool MidiCommunication::OpenPair(const UsbMidiDeviceManager::PortPair& pair, platform::MidiInputReceiver& receiver)
{
    const auto identifierAt = [](const std::vector<platform::MidiPortInfo>& ports, int index) -> std::string
    {
        // The pair names ports by index while the backend opens them by identifier. An index that
        // is no longer listed gives an empty identifier, and that side then stays without a port.
        for (const auto& port : ports)
            if (port.index == index)
                return port.identifier;
        return {};
    };
    const std::string inputId = pair.input >= 0 ? identifierAt(mBackend->GetInputPorts(), pair.input) : std::string();
    std::unique_ptr<platform::MidiInputPort> input = inputId.empty() ? nullptr : mBackend->OpenInput(inputId, receiver);
    {
        std::lock_guard<std::mutex> lock(mPortMutex);
        // The swap leaves the earlier port in the local variable, so it is destroyed after the
        // lock is released.
        std::swap(mInput, input);
    }
    input.reset(); // the one held before

    const std::string outputId =
        pair.output >= 0 ? identifierAt(mBackend->GetOutputPorts(), pair.output) : std::string();
    std::unique_ptr<platform::MidiOutputPort> output = outputId.empty() ? nullptr : mBackend->OpenOutput(outputId);
    {
        std::lock_guard<std::mutex> lock(mPortMutex);
        std::swap(mOutput, output);
    }
    output.reset();
    return IsOpen();
}

void MidiCommunication::StartInput()
{
    std::lock_guard<std::mutex> lock(mPortMutex);
    if (mInput != nullptr)
        mInput->Start();
}

juce::String MidiCommunication::HeldPortNames()
{
    std::lock_guard<std::mutex> lock(mPortMutex);
    return juce::String(mInput != nullptr ? mInput->GetName() : std::string()) + "," +
           juce::String(mOutput != nullptr ? mOutput->GetName() : std::string());
}

// The text is logged before any check, so it shows in the log even when nothing is sent. An odd
// number of characters is refused as a whole and not padded: "f07" sends nothing.
void MidiCommunication::Send(const juce::String& hex)
{
    // Each pair followed by a space, in one pass with a pointer: a juce::String counts from its
    // start to find its length or its i-th character.
    juce::MemoryOutputStream spaced(hex.getNumBytesAsUTF8() * 3 / 2 + 1);
    int count = 0;
    // `count` ends as the number of characters. The space follows each odd index, so "f07ef7" is
    // logged as "f0 7e f7 ".
    for (auto p = hex.getCharPointer(); !p.isEmpty(); ++count)
    {
        spaced.appendUTF8Char(p.getAndAdvance());
        if (count % 2 == 1)
            spaced << ' ';
    }
    Log()->LogInfo("midi", "[Out] ", spaced.toUTF8());

    // An empty text makes no message.
    if (hex.isEmpty() || count % 2 != 0 || !IsOpen())
        return;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count / 2));
    auto p = hex.getCharPointer();
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        int value = 0;
        for (int k = 0; k < 2; ++k)
        {
            const int digit = HexDigitValue(p.getAndAdvance());
            // A character that is no hexadecimal digit adds nothing to the byte but still uses up
            // its place in the pair.
            if (digit >= 0)
                value = value * 16 + digit;
        }
        bytes[i] = static_cast<std::uint8_t>(value & 0xff);
    }
    // The ports are checked again inside, as they may have been released since the IsOpen call
    // above.
    SendWhenOpen(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()), 0.0));
}

void MidiCommunication::SendMessageNow(const juce::MidiMessage& message)
{
    SendWhenOpen(message);
}

void MidiCommunication::SendBytes(const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return;
    SendWhenOpen(juce::MidiMessage(data, size, 0.0));
}

// False means that a port was missing and nothing was sent or posted. The lock is held across the
// send so that another thread cannot take the output away in the middle of it.
bool MidiCommunication::SendWhenOpen(const juce::MidiMessage& message)
{
    {
        std::lock_guard<std::mutex> lock(mPortMutex);
        if (mInput == nullptr || mOutput == nullptr)
            return false;
        // Recorded before it leaves: the reply can be posted from the input thread while Send
        // is still running, and the console must list the request first.
        if (!mBurnMode)
            PostToListeners(message, kSent);
        mOutput->Send(message);
    }
    // Waits after the lock is released, so other threads can send or close the ports during the
    // pause.
    Pause();
    return true;
}

void MidiCommunication::AddListener(juce::MessageListener* listener)
{
    mTraffic.AddListener(listener);
}

void MidiCommunication::RemoveListener(juce::MessageListener* listener)
{
    mTraffic.RemoveListener(listener);
}

void MidiCommunication::PostToListeners(const juce::MidiMessage& message, int direction)
{
    mTraffic.Add(message, direction);
}

void MidiCommunication::HandleIncomingMidi(const juce::MidiMessage& message)
{
    handleIncomingMidiMessage(nullptr, message);
}

// Splits the traffic in two. Because SysEx skips the queue, it can reach the protocol before
// channel messages that arrived earlier.
void MidiCommunication::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    if (!mBurnMode)
        PostToListeners(message, kReceived);

    // Handled directly on the delivering thread, so a slow protocol holds up the input. Machine
    // control is SysEx too but takes the queue with the short messages.
    if (message.isSysEx() && !IsMachineControl(message))
    {
        IProtocol* protocol = Device::GetInstance()->GetProtocol();
        if (protocol == nullptr)
            return Log()->LogWarning("midi", "SysEx dropped: no protocol loaded.");
        if (auto* base = dynamic_cast<ProtocolBase*>(protocol))
            base->HandleSysex(message);
        else
            protocol->ProcessSysex(message);
        return;
    }
    // The queue, the arrival time and the timer start change under one lock. Otherwise
    // timerCallback could stop the timer just after a message was queued, and that message would
    // wait for the next arrival.
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mQueue.push_back(message);
    mLastArrival = std::chrono::steady_clock::now();
    startTimer(kHandOverMs);
}

void MidiCommunication::timerCallback()
{
    // Swapped out under the lock and handed over after it: the protocol or a listener may close
    // the ports, which waits for the input thread.
    std::vector<juce::MidiMessage> batch;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        // JUCE's timer thread can cut a countdown restarted from another thread short: the
        // hand-over waits until 20 ms have really passed since the last arrival.
        const auto quiet = std::chrono::steady_clock::now() - mLastArrival;
        // Each arrival moves the deadline: if the last message came 12 ms ago, 8 of the 20 ms
        // remain and the timer is set for those. A steady stream with shorter gaps is therefore
        // held until it pauses.
        const auto remaining = std::chrono::milliseconds(kHandOverMs) - quiet;
        if (!mQueue.empty() && remaining > std::chrono::milliseconds(0))
        {
            // Rounded up, so that 7.3 ms becomes 8. Rounding down would wake the timer too early
            // and, below 1 ms, ask for an interval of 0.
            startTimer(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(remaining).count()));
            return;
        }
        // A JUCE timer repeats until it is stopped; the next arrival starts it again.
        stopTimer();
        batch.swap(mQueue);
    }
    if (batch.empty())
        return;
    IProtocol* protocol = Device::GetInstance()->GetProtocol();
    // The batch has already left the queue, so without a protocol its messages are lost and not
    // kept for a later one.
    if (protocol == nullptr)
        return Log()->LogWarning("midi", "Messages dropped: no protocol loaded (", static_cast<int>(batch.size()), ")");
    protocol->HandleMidiMessages(batch);
}
} // namespace nrv
