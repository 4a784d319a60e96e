/*
 * Runs the identity exchange over the MIDI ports and gives the caller an open pair. Detect opens
 * the inputs, each with a receiver that adds its index, and ProbeOutputs sends the request on one
 * output after another, sleeping in short slices. Replies reach MidiCallback on other threads; it
 * checks them against the expected bytes and hands status and source back through atomics. The
 * probing ports are then closed and the chosen two opened anew. Reset clears the expected family
 * and model, so those are set after it and before Detect.
 */
#include "app/synth/HWDetector.h"

#include "app/core/Log.h"
#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"

#include <thread>

namespace Velmora::TorvikRodaru
{
namespace
{
constexpr int kAttempts = 5;
constexpr int kIdentityReplyLength = 17; // F0 7E id 06 02, manufacturer, family, model, version, F7
// Data bytes inside a SysEx message stay below 0x80, so this value cannot be mistaken for a device
// id.
constexpr std::uint8_t kNoMatch = 0xFF;
constexpr std::uint8_t kAnyDevice = 0x7F;

template <typename... Parts> void Note(const Parts&... parts)
{
    CSingleton<CLog>::GetInstance()->LogNotice("midi", parts...);
}
} // namespace

// The backend names no source: each input gets its own receiver carrying its index. Named, not
// file-local: the detector's probe state, declared in its header, holds these.
namespace detection
{
class IndexedReceiver final : public nrv::platform::MidiInputReceiver
{
public:
    IndexedReceiver(HWDetector::MidiCallback& callback, int index)
        : mCallback(callback)
        , mIndex(index)
    {
    }
    void HandleIncomingMidi(const juce::MidiMessage& message) override
    {
        mCallback.HandleIncomingMidiMessage(mIndex, message);
    }

private:
    HWDetector::MidiCallback& mCallback;
    const int mIndex;
};
} // namespace detection

// What one probing keeps alive. Members are destroyed in reverse order, so the ports go before the
// receivers they call, and the receivers before the callback they refer to.
struct HWDetector::ProbeRun
{
    std::shared_ptr<nrv::platform::MidiBackend> backend;
    std::vector<nrv::platform::MidiPortInfo> outputs;
    std::vector<nrv::platform::MidiPortInfo> inputs;
    std::unique_ptr<MidiCallback> callback;
    std::vector<std::unique_ptr<detection::IndexedReceiver>> receivers;
    std::vector<std::unique_ptr<nrv::platform::MidiInputPort>> opened;
};

void HWDetector::MidiCallback::HandleIncomingMidiMessage(int sourceIndex, const juce::MidiMessage& message)
{
    // Once a reply is taken, the flag shuts out further ones until ProbeOutputs clears it for the
    // next output. The length test covers the highest index read below, 12 + 3 = 15.
    if (replied.load() || !message.isSysEx() || message.getRawDataSize() < kIdentityReplyLength)
        return;
    const std::uint8_t* reply = message.getRawData();
    if (reply[4] != 0x02)
        return;
    Note("Device info : ", int(reply[8]), " ", int(reply[9]), " ", int(reply[10]), " ", int(reply[11]));
    // Matches takes and releases the mutex itself; it is not recursive, so the lock for the
    // version is taken only afterwards.
    if (!mDetector.Matches(reply))
        status.store(kNoMatch);
    else
    {
        // Status and source before the flag: the probing thread reads them once it is set.
        status.store(reply[2]);
        source.store(sourceIndex);
        const std::string name = sourceIndex >= 0 && sourceIndex < static_cast<int>(mInputNames.size())
                                     ? mInputNames[static_cast<std::size_t>(sourceIndex)]
                                     : std::string();
        Note("Good detection for device ", name);
        std::lock_guard<std::mutex> lock(mDetector.mMutex);
        for (std::size_t i = 0; i < 4; ++i)
            mDetector.mVersion[i] = reply[12 + i];
    }
    replied.store(true);
}

bool HWDetector::Matches(const std::uint8_t* reply) const
{
    // Reads up to byte 11 without a length check, so the caller must have tested the size. Bytes 5
    // to 7 are the manufacturer, 8 and 9 the family, 10 and 11 the model.
    std::lock_guard<std::mutex> lock(mMutex);
    return reply[5] == 0x00 && reply[6] == 0x31 && reply[7] == 0x7C && reply[8] == mFamily[0] &&
           reply[9] == mFamily[1] && reply[10] == mModel[0] && reply[11] == mModel[1];
}

void HWDetector::Reset()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFamily = {0, 0};
    mModel = {0, 0};
    // The device id is taken from the settings only here, so a changed setting counts from the
    // next Reset.
    mDeviceId = TorvikModelSettings::GetInstance()->GetDeviceId();
    mVersion = {0, 0, 0, 0};
    mInputIndex.store(0);
    mOutputIndex.store(0);
    mFound.store(false);
    mProgress.store(0.0f);
    mStopRequested.store(false);
}

void HWDetector::SetExpectedFamily(std::uint8_t first, std::uint8_t second)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFamily = {first, second};
}

void HWDetector::SetExpectedModel(std::uint8_t first, std::uint8_t second)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mModel = {first, second};
}

void HWDetector::GetFirmwareVersion(std::uint8_t& v0, std::uint8_t& v1, std::uint8_t& v2, std::uint8_t& v3) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    v0 = mVersion[0];
    v1 = mVersion[1];
    v2 = mVersion[2];
    v3 = mVersion[3];
}

std::vector<std::string> HWDetector::GetMidiInputNames() const
{
    std::vector<std::string> names;
    // The names come in the backend's port order, so GetInputIndex fits this list as long as the
    // ports have not changed since the detection.
    for (const auto& port : nrv::platform::GetMidiBackend()->GetInputPorts())
        names.push_back(port.name);
    return names;
}

void HWDetector::AddProgress(float amount)
{
    // Load and store are two separate steps, which is enough while a single thread runs the
    // detection and adds to the progress.
    mProgress.store(mProgress.load() + amount);
}

HWDetector::Outcome HWDetector::Detect(nrv::platform::MidiInputReceiver& callback,
                                       std::unique_ptr<nrv::platform::MidiInputPort>& input,
                                       std::unique_ptr<nrv::platform::MidiOutputPort>& output)
{
    // The caller's old ports are released before probing opens the inputs again, and both stay
    // null on every path that does not end in kFound.
    input.reset();
    output.reset();
    mProgress.store(0.0f);
    std::vector<nrv::platform::MidiPortInfo> outputs;
    std::vector<nrv::platform::MidiPortInfo> inputs;
    std::shared_ptr<nrv::platform::MidiBackend> backend = nrv::platform::GetMidiBackend();
    {
        ProbeRun run;
        run.backend = backend;
        run.outputs = backend->GetOutputPorts();
        run.inputs = backend->GetInputPorts();
        std::vector<std::string> names;
        for (const auto& port : run.inputs)
            names.push_back(port.name);
        run.callback = std::make_unique<MidiCallback>(*this, names);
        for (std::size_t i = 0; i < run.inputs.size(); ++i)
        {
            // The receivers are held by pointer, so the reference given to the input stays valid
            // when the vector grows.
            run.receivers.push_back(std::make_unique<detection::IndexedReceiver>(*run.callback, static_cast<int>(i)));
            std::unique_ptr<nrv::platform::MidiInputPort> port =
                backend->OpenInput(run.inputs[i].identifier, *run.receivers.back());
            if (port)
            {
                port->Start();
                Note("[Detection] Open device ", int(i), " : ", port->GetName());
            }
            else
                Note("[Detection] Unable to open ", int(i), " : ", run.inputs[i].name);
            // An input that did not open is kept as null, so positions in opened still equal the
            // input indices the receivers report.
            run.opened.push_back(std::move(port));
        }
        ProbeOutputs(run);
        // The probing inputs are stopped and closed before the chosen one is opened again with the
        // caller's receiver.
        for (auto& port : run.opened)
        {
            if (!port)
                continue;
            Note("[Detection] Close device : ", port->GetName());
            port->Stop();
            port.reset();
        }
        // The lists outlive the probing, because the indices found refer to this enumeration and
        // not to a later one.
        outputs = run.outputs;
        inputs = run.inputs;
    }
    mProgress.store(1.0f);
    if (!mFound.load())
        return Outcome::kNotFound;

    const int inputIndex = mInputIndex.load();
    const int outputIndex = mOutputIndex.load();
    // The index is -1 when the reply's source had no open port; input then stays null and the
    // result is kFoundNotOpened.
    if (inputIndex >= 0 && inputIndex < static_cast<int>(inputs.size()))
        input = backend->OpenInput(inputs[static_cast<std::size_t>(inputIndex)].identifier, callback);
    if (input)
    {
        input->Start();
        Note("[HWDetector] Open device ", inputIndex, " : ", input->GetName());
    }
    else
        Note("[HWDetector] Unable to open ", inputIndex);
    if (outputIndex >= 0 && outputIndex < static_cast<int>(outputs.size()))
        output = backend->OpenOutput(outputs[static_cast<std::size_t>(outputIndex)].identifier);
    if (input && output)
        return Outcome::kFound;
    // The caller gets both ports or neither, so a single opened one is given back.
    if (input)
        input->Stop();
    input.reset();
    output.reset();
    return Outcome::kFoundNotOpened;
}

void HWDetector::ProbeOutputs(ProbeRun& run)
{
    const TorvikLinkTiming timing = TorvikTransfer::GetTiming();
    // Each output is worth five steps. With 2 outputs a step is 0.1, and an output that does not
    // open adds 0.5 at once. Detect stores 1 at the end, whatever was added here.
    const float step = run.outputs.empty() ? 0.0f : 1.0f / (5.0f * static_cast<float>(run.outputs.size()));
    mFound.store(false);
    std::uint8_t deviceId = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        deviceId = mDeviceId;
    }
    // The universal identity request with device id 0x7F addresses all devices, so the id is
    // checked in the reply and not chosen in the request.
    const std::uint8_t request[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    const juce::MidiMessage identityRequest(request, static_cast<int>(sizeof(request)));
    MidiCallback& callback = *run.callback;

    for (std::size_t o = 0; o < run.outputs.size() && !mStopRequested.load(); ++o)
    {
        std::unique_ptr<nrv::platform::MidiOutputPort> port = run.backend->OpenOutput(run.outputs[o].identifier);
        if (!port)
        {
            AddProgress(5.0f * step);
            continue;
        }
        // Once per output: after a time-out the next attempt reads what the callback last left.
        callback.replied.store(false);
        for (int attempt = 0; attempt < kAttempts && !mStopRequested.load(); ++attempt)
        {
            port->Send(identityRequest);
            for (int slice = 0; slice < timing.detectionSlices && !callback.replied.load(); ++slice)
            {
                // Leaving here keeps mFound false, so a stopped detection ends as kNotFound within
                // about one slice.
                if (mStopRequested.load())
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(timing.detectionSliceMs));
            }
            if (!callback.replied.load())
            {
                AddProgress(step);
                Note("No product responded !");
                // Setting the flag makes the callback ignore late replies and lets the next
                // attempt pass its wait at once.
                callback.replied.store(true);
                continue;
            }
            const int status = callback.status.load();
            if (status == kNoMatch)
            {
                // Adds the share of the attempts given up: a mismatch in the second attempt, index
                // 1, adds 4 steps to the one already counted.
                AddProgress(static_cast<float>(kAttempts - attempt) * step);
                Note("Bad product responded !");
                break;
            }
            // A device that answers with 0x7F is accepted whatever id is configured.
            if (status == deviceId || status == kAnyDevice)
            {
                const int source = callback.source.load();
                mInputIndex.store(source >= 0 && source < static_cast<int>(run.opened.size()) &&
                                          run.opened[static_cast<std::size_t>(source)]
                                      ? source
                                      : -1);
                mOutputIndex.store(static_cast<int>(o));
                mFound.store(true);
                return;
            }
            Note("Good Product - Bad id !");
        }
    }
}
} // namespace Velmora::TorvikRodaru
