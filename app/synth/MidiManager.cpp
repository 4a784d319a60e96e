/*
 * Keeps the link to the synthesizer as a state machine shared by a timer and one background task.
 * Detection, reading and the firmware update run as that task, one after the other, and report by
 * changing the state; the tick reads the state, updates the controller and starts the reading. A
 * connection goes from detecting through found, reading and read to connected, or from not found
 * to no synthesizer. Values and presets read by the task are handed over through the state change
 * to read, and the ports through their own mutex. Quit raises its flag, stops the waits and then
 * waits for the task.
 */
#include "app/synth/MidiManager.h"

#include "app/core/Log.h"
#include "app/librarian/record/PresetFile.h"
#include "app/synth/HWHandler.h"
#include "app/synth/ModalWindowHandler.h"
#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikSysexMessage.h"
#include "app/synth/TorvikTransfer.h"
#include "basictools/NumberReaders.h"
#include "platform/RegularFile.h"
#include "platform/QuitSignal.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include <chrono>
#include <cmath>
#include <exception>

namespace Velmora::TorvikRodaru
{
namespace
{
CLog* Log()
{
    return CSingleton<CLog>::GetInstance();
}

// An item value as the descriptions write it; false for a text that is not a number.
bool ReadItemValue(const std::string& text, float& value)
{
    // When the conversion throws, the assignment does not happen and the caller's value stays as
    // it was.
    try
    {
        value = Numbers::ToFloat(text);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// Only finite values inside the range come out.
float Bounded(float value, float high)
{
    // Infinity gives 0, not the upper bound. With a bound of 127, 200 becomes 127 and -3 becomes
    // 0.
    if (!std::isfinite(value) || value < 0.0f)
        return 0.0f;
    return value > high ? high : value;
}
} // namespace

MidiManager::MidiManager(ILinkController* controller)
    : MidiManager(controller, std::make_unique<HWHandler>())
{
}

// The handler must not be null, since the methods use it unchecked. The controller may be null and
// is tested before use.
MidiManager::MidiManager(ILinkController* controller, std::unique_ptr<HWHandler> handler)
    : mController(controller)
    , mHandler(std::move(handler))
    , mModalHandler(std::make_unique<ModalWindowHandler>())
{
}

// The timer is stopped even when Quit ran earlier, so that no tick reaches an object being
// destroyed.
MidiManager::~MidiManager()
{
    if (!mQuitCalled.load())
        Quit();
    stopTimer();
}

void MidiManager::SetDevice(const std::string& model)
{
    // Selected first, because a later detection takes its family and model codes from the selected
    // model.
    TorvikModelSettings::GetInstance()->SelectModel(model);
    mHandler->Reset();
    SetState(kIdle);
}

void MidiManager::SetState(int state)
{
    // The change and its line under one lock: the task's thread and the tick both change the
    // state, and the log must give the changes in the order they happened.
    std::lock_guard<std::mutex> lock(mStateMutex);
    mState.store(state);
    Log()->LogNotice("midi", "[CONNECTION STATUS CHANGED] ", state);
}

// The ports are moved out under the lock but stopped after it, so a thread asking for the output
// is not held up by the stop. An output someone else still holds lives on until that holder lets
// go.
void MidiManager::CloseDevice()
{
    SetState(kIdle);
    mHandler->Reset();
    std::shared_ptr<nrv::platform::MidiInputPort> input;
    std::shared_ptr<nrv::platform::MidiOutputPort> output;
    {
        std::lock_guard<std::mutex> lock(mPortMutex);
        input = std::move(mInput);
        output = std::move(mOutput);
    }
    if (input)
    {
        Log()->LogNotice("midi", "Close device ", input->GetName());
        input->Stop();
    }
}

// Returns a share of the output, which keeps it alive through a transfer even if CloseDevice runs
// meanwhile. It is null when no device is open.
std::shared_ptr<nrv::platform::MidiOutputPort> MidiManager::TakeOutput()
{
    std::lock_guard<std::mutex> lock(mPortMutex);
    return mOutput;
}

// Holds the task lock while it waits, so no other task can be started in between; StartTaskIn
// gives up instead of waiting for that lock.
void MidiManager::WaitForTask()
{
    std::lock_guard<std::mutex> lock(mTaskMutex);
    if (mTask.valid())
        mTask.wait();
}

// Waits for the running task, then runs the preparation on the caller's thread with the task lock
// held. The preparation must therefore not call WaitForTask or start a task: the mutex is not
// recursive and the call would hang.
template <typename Prepare, typename Body> void MidiManager::StartTask(Prepare prepare, Body body)
{
    std::lock_guard<std::mutex> lock(mTaskMutex);
    if (mTask.valid())
        mTask.wait();
    if (IsQuitting())
        return;
    prepare();
    // A quit that came meanwhile may have had its stop cleared by the preparation or here: the
    // flag is read again after the clear.
    TorvikTransfer::ResumeRequests();
    if (IsQuitting())
        return;
    // The async policy gives the body a thread of its own; a deferred one would not run until
    // somebody waited for it.
    mTask = std::async(std::launch::async, std::move(body));
}

template <typename Prepare, typename Body> bool MidiManager::StartTaskIn(int state, Prepare prepare, Body body)
{
    // The firmware updater holds the lock while it waits for the running task: the message thread
    // must never wait behind it, so a busy link is simply asked again at the next tick.
    std::unique_lock<std::mutex> lock(mTaskMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    // A wait of zero seconds just looks whether the task has ended.
    if (mTask.valid() && mTask.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    // A task started since the caller looked (an update) has moved the state on.
    if (IsQuitting() || mState.load() != state)
        return false;
    prepare();
    TorvikTransfer::ResumeRequests();
    if (IsQuitting())
        return false;
    mTask = std::async(std::launch::async, std::move(body));
    return true;
}

// May block until the running task has ended. That wait comes before the ports are closed, because
// a detection still running would store its ports and its state afterwards.
void MidiManager::StartConnection()
{
    WaitForTask();
    CloseDevice();
    StartDetection();
    if (!IsQuitting())
        startTimer(TorvikTransfer::GetTiming().linkTickMs);
}

// The state is set in the preparation, before the task exists, so it cannot overwrite the found or
// not found that the task reports. The expected codes are set after CloseDevice, which resets the
// handler.
void MidiManager::StartDetection()
{
    StartTask(
        [this]
        {
            CloseDevice();
            SetState(kDetecting);
            const TorvikModelSettings* settings = TorvikModelSettings::GetInstance();
            mHandler->SetExpectedFamily(settings->GetFamilyCode(0), settings->GetFamilyCode(1));
            mHandler->SetExpectedModel(settings->GetModelNumber(), settings->GetModelNumberNormal());
        },
        [this] { DetectionTask(); });
}

// Works on local ports, so the port lock is not held during the detection, which can take long.
void MidiManager::DetectionTask()
{
    std::unique_ptr<nrv::platform::MidiInputPort> input;
    std::unique_ptr<nrv::platform::MidiOutputPort> output;
    const bool found = mHandler->DetectDevice(*this, input, output);
    {
        std::lock_guard<std::mutex> lock(mPortMutex);
        mInput = std::move(input);
        mOutput = std::move(output);
    }
    // Changed after the ports are stored: a tick that sees the device found can start the reading,
    // which needs the output.
    SetState(found ? kFound : kNotFound);
}

// Copies what the task needs from the controllers first, on the calling thread, because the
// controllers belong to the message thread. When the link is busy the copies are dropped and the
// next tick takes new ones.
bool MidiManager::ReadAllParameters()
{
    std::vector<LinkParameter> parameters;
    if (mController != nullptr)
    {
        for (const LinkedParameter& entry : mController->GetParameterControllers())
        {
            if (entry.controller != nullptr)
                parameters.push_back(TakeSnapshot(entry.id, *entry.controller));
        }
    }
    return StartTaskIn(
        kFound,
        [this]
        {
            // Once, as the reading starts, while the state still says found.
            if (mController != nullptr)
                mController->NotifyTransferEnded();
            // Emptied before the task starts, so that what an earlier connection read is not
            // applied to this one.
            mReadValues.clear();
            mReadPresets.clear();
            SetState(kReading);
        },
        [this, parameters = std::move(parameters)]() mutable { ReadingTask(std::move(parameters)); });
}

// Runs on the task's thread and works on copies. A parameter without a command, or one the device
// does not answer for, is left out and keeps its present value in the librarian.
void MidiManager::ReadingTask(std::vector<LinkParameter> parameters)
{
    for (const LinkParameter& parameter : parameters)
    {
        if (IsQuitting())
            break;
        const int index = GetCommandIndex(parameter.name);
        if (index < 0)
            continue;
        std::uint8_t byte = 0;
        if (!mHandler->ReadParameter(index, index + 1, TakeOutput().get(), byte))
            continue;
        bool unread = false;
        const float value = DeviceValueToParameterValue(parameter, byte, &unread);
        if (unread)
            NoteUnreadItem(parameter);
        Log()->LogNotice("gui", "[From FW] ", parameter.name, " : ", static_cast<int>(byte), " [", value, "]");
        mReadValues.emplace_back(parameter.id, value);
    }
    if (!IsQuitting())
        mReadPresets = ReadAllPresetInformation();
    // Reported even when some reads failed, so that the tick can move the link on to connected.
    SetState(kRead);
}

// Gives 16 banks of 16 slots, or nothing: a quit or a silent slot returns an empty list, which the
// tick does not apply. Index 37 is bank 37 / 16 = 2 and slot 37 % 16 = 5, logged as bank 3 slot 6.
std::vector<Preset> MidiManager::ReadAllPresetInformation()
{
    constexpr int kSlotsPerBank = 16;
    constexpr int kSlots = 16 * kSlotsPerBank;
    std::vector<Preset> presets;
    presets.reserve(kSlots);
    for (int slot = 0; slot < kSlots; ++slot)
    {
        if (IsQuitting())
            return {};
        std::optional<Preset> preset = ReadDevicePreset(slot / kSlotsPerBank, slot % kSlotsPerBank);
        if (!preset)
        {
            // One silent slot would make every later one wait as long: the mirror keeps what it had.
            Log()->LogError("midi", "The synthesizer did not answer for the preset of bank ", slot / kSlotsPerBank + 1,
                            " slot ", slot % kSlotsPerBank + 1, ": its presets are not shown");
            return {};
        }
        presets.push_back(std::move(*preset));
    }
    Log()->LogNotice("midi", "Read the information of ", kSlots, " presets from the synthesizer");
    return presets;
}

// Works in the connected state alone, which keeps values just read from the device from being sent
// back to it. True means that the value was handed to the handler, not that the device confirmed
// it.
bool MidiManager::SendParameterToDevice(int id)
{
    if (mState.load() != kConnected || mController == nullptr)
        return false;
    LinkParameter parameter;
    bool listed = false;
    for (const LinkedParameter& entry : mController->GetParameterControllers())
    {
        if (entry.controller != nullptr && entry.id == id)
        {
            parameter = TakeSnapshot(entry.id, *entry.controller);
            listed = true;
            break;
        }
    }
    if (!listed)
        return false;
    const int index = GetCommandIndex(parameter.name);
    if (index < 0)
        return false;
    bool unread = false;
    const float deviceValue = ParameterValueToDeviceValue(parameter, &unread);
    if (unread)
        NoteUnreadItem(parameter);
    // Continuous values arrive already rounded, but an item value may have a fraction: 12.7 is
    // sent as 12. The range is 0 to 127 by now, so the mask below changes nothing.
    const int truncated = static_cast<int>(deviceValue);
    Log()->LogNotice("gui", "[To FW] ", parameter.name, " : ", truncated, " [", parameter.value, "]");
    mHandler->SendParameter(static_cast<std::uint32_t>(index), TakeOutput().get(),
                            static_cast<std::uint8_t>(truncated & 0xFF));
    return true;
}

// Waits for the running task before it starts. The ports are closed in the preparation because the
// updater opens its own, and the task gets its own copy of the bytes, so the caller's block may
// go.
void MidiManager::StartFirmwareUpdate(const juce::String& path, const juce::MemoryBlock& bytes)
{
    StartTask(
        [this, path]
        {
            CloseDevice();
            mFirmwareFile = path;
            SetState(kUpdating);
        },
        [this, path, bytes] { FirmwareUpdateTask(path, bytes); });
}

void MidiManager::StartFirmwareUpdate(const juce::String& path)
{
    // A file that cannot be read gives no bytes, which the update refuses.
    juce::MemoryBlock bytes;
    nrv::platform::ReadRegularFile(juce::File(path), nrv::platform::kFirmwareFileBound, bytes);
    StartFirmwareUpdate(path, bytes);
}

void MidiManager::FirmwareUpdateTask(const juce::String& path, const juce::MemoryBlock& bytes)
{
    const bool updated =
        mHandler->UpdateFirmware(path, bytes, TorvikModelSettings::GetInstance()->GetUpdateChildChips());
    // The end state stays until something else changes it, so a caller that polls can still read
    // the outcome.
    SetState(updated ? kUpdateSucceeded : kUpdateFailed);
}

// After the stop request the running task should end soon, and the wait makes sure that it has
// before the state, the controller and the ports are cleared.
void MidiManager::Quit()
{
    Log()->LogNotice("midi", "[QUIT ASKED]");
    mQuitCalled.store(true);
    // Raised before the stop request: a task start that clears the stop reads this flag afterwards
    // and then starts nothing.
    mQuit.store(true);
    // A tick after this would do nothing anyway.
    stopTimer();
    // Ends a detection wait, a transfer, a prompt or a parameter read at once, and keeps every
    // later request from going out, so the task ends at its next look at the flag.
    mHandler->RequestStop();
    WaitForTask();
    SetState(kIdle);
    // Cleared after the wait; a tick or a parameter send that still comes tests for null and
    // returns.
    mController = nullptr;
    CloseDevice();
}

// States not named here count as busy, among them read and both ends of a firmware update, so a
// finished update stays busy until the state changes again.
bool MidiManager::IsBusy() const
{
    const int state = mState.load();
    return state != kIdle && state != kConnected && state != kNoSynthesizer;
}

bool MidiManager::IsFirmwareUpdateFinished() const
{
    const int state = mState.load();
    return state == kUpdateFailed || state == kUpdateSucceeded;
}

bool MidiManager::IsFirmwareUpdateSuccessful() const
{
    return mState.load() == kUpdateSucceeded;
}

float MidiManager::GetFirmwareUpdateProgress()
{
    return mHandler->GetUpdateProgress();
}

std::string MidiManager::GetUpdateStatusText()
{
    return mHandler->GetUpdateStatusText();
}

// Four zeros stand for a version not known yet and are shown as "Unknown".
std::string MidiManager::GetFirmwareVersionString()
{
    std::uint8_t version[4] = {0, 0, 0, 0};
    mHandler->GetFirmwareVersion(version[0], version[1], version[2], version[3]);
    const std::string text = std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
                             std::to_string(version[2]) + "." + std::to_string(version[3]);
    return text == "0.0.0.0" ? "Unknown" : text;
}

namespace
{
// A block before it is read or filled: value 16 in bytes 8 and 9, everything else 0.
TorvikPresetInfo PreparedBlock()
{
    TorvikPresetInfo block;
    block.bytes[TorvikPresetInfo::kDeviceValueOffset] = 16;
    return block;
}

// A failed transfer: says why to a caller who asked, and answers false.
bool Failed(PresetTransferFault* fault, PresetTransferFault why)
{
    if (fault != nullptr)
        *fault = why;
    return false;
}
} // namespace

// Fills in the preset's information but not its data. An empty result means that the information
// could not be read.
std::optional<Preset> MidiManager::ReadDevicePreset(int bank, int slot)
{
    TorvikPresetInfo block = PreparedBlock();
    if (!TorvikTransfer::ReadPresetInfo(TakeOutput().get(), bank, slot, block))
        return std::nullopt;
    Preset preset;
    Preset::FromDeviceMetadata(block, preset);
    return preset;
}

// Writes the file last, once both the information and the data have arrived, so an incomplete
// transfer leaves an existing file as it was.
bool MidiManager::SaveDevicePresetToFile(int bank, int slot, const std::string& path, PresetTransferFault* fault)
{
    // This share is held to the end, so the output outlives the transfer even if the link is
    // closed meanwhile.
    const std::shared_ptr<nrv::platform::MidiOutputPort> output = TakeOutput();
    if (!output)
        return Failed(fault, PresetTransferFault::NotConnected);
    std::optional<Preset> preset = ReadDevicePreset(bank, slot);
    if (!preset)
        return Failed(fault, PresetTransferFault::NoAnswer);
    TorvikTransfer::TemplateTransfer transfer(0);
    if (!transfer.Receive(output.get()))
        return Failed(fault, PresetTransferFault::ReceiveIncomplete);
    const juce::MemoryBlock& block = transfer.GetBlock();
    const auto* bytes = static_cast<const std::uint8_t*>(block.getData());
    // A copy, because the block belongs to the transfer and goes with it when the method returns.
    preset->data = std::make_shared<const Preset::Data>(bytes, bytes + block.getSize());
    preset->dataSize = static_cast<std::int32_t>(block.getSize());
    if (!SavePreset(path, *preset))
        return Failed(fault, PresetTransferFault::FileUnwritable);
    return true;
}

// Checks the file, the output and the slot's answer before it sends anything; the fault tells the
// caller how far it got.
bool MidiManager::SendPresetFileToSlot(int bank, int slot, const std::string& path, PresetTransferFault* fault)
{
    Preset preset;
    if (!ReadPreset(path, preset))
        return Failed(fault, PresetTransferFault::FileUnreadable);
    // Bank 2 slot 5 is 2 * 16 + 5 = 37, stored low byte first as 0x25 and 0x00.
    const int number = bank * 16 + slot;
    const auto placed = [number](TorvikPresetInfo& block)
    {
        block.bytes[TorvikPresetInfo::kSlotOffset] = static_cast<std::uint8_t>(number & 0xFF);
        block.bytes[TorvikPresetInfo::kSlotOffset + 1] = static_cast<std::uint8_t>((number >> 8) & 0xFF);
    };
    TorvikPresetInfo block = PreparedBlock();
    Preset::ToDeviceMetadata(preset, block);
    // Comes after the preset's own information is written, so the chosen slot replaces a slot
    // number the file may have brought along.
    placed(block);
    const std::shared_ptr<nrv::platform::MidiOutputPort> output = TakeOutput();
    if (!output)
    {
        Log()->LogNotice("midi", "No midi output");
        return Failed(fault, PresetTransferFault::NotConnected);
    }
    // The synthesizer stores a block at once but the data only once it is complete: the slot's
    // present block is read first, so that a transfer that fails can put it back, and a silent
    // synthesizer is left alone.
    TorvikPresetInfo previous = PreparedBlock();
    if (!TorvikTransfer::ReadPresetInfo(output.get(), bank, slot, previous))
    {
        Log()->LogError("midi", "No answer from slot(", bank, ",", slot, "), nothing sent");
        return Failed(fault, PresetTransferFault::NoAnswer);
    }
    // The block read back gets the slot number too, so that restoring it goes to the slot it came
    // from.
    placed(previous);
    // From the block's store to the data's last piece (or the old block put back) the slot is
    // mixed: a quit waits.
    const nrv::platform::WriteInProgress writing("a preset transfer to the synthesizer");
    TorvikTransfer::StorePresetInfo(output.get(), bank, slot, block);
    TorvikTransfer::TemplateTransfer transfer(preset.data ? preset.data->size() : 0);
    // The transfer was sized from this same data, which is what the copy relies on.
    if (preset.data && !preset.data->empty())
        std::copy(preset.data->begin(), preset.data->end(), static_cast<std::uint8_t*>(transfer.GetBlock().getData()));
    Log()->LogNotice("midi", "Sending ", path, " to slot(", bank, ",", slot, ")");
    if (transfer.Send(output.get()))
        return true;
    Log()->LogError("midi", "Sending to slot(", bank, ",", slot, ") failed, its previous information restored");
    TorvikTransfer::StorePresetInfo(output.get(), bank, slot, previous);
    return Failed(fault, PresetTransferFault::SendIncomplete);
}

// Banks count from 0 inside and from 1 on screen: bank 0 is "HW BANK B1".
std::string MidiManager::GetHardwareBankName(int bank)
{
    return "HW BANK B" + std::to_string(bank + 1);
}

void MidiManager::LoadSequencesFromFile(const juce::File& file)
{
    // Lives to the end of the method, so a quit waits until the transfer has returned.
    const nrv::platform::WriteInProgress writing("a sequence transfer to the synthesizer");
    TorvikTransfer::LoadSequencesFromFile(TakeOutput().get(), file);
}

bool MidiManager::SaveSequencesToFile(const juce::File& file)
{
    return TorvikTransfer::SaveSequencesToFile(TakeOutput().get(), file);
}

void MidiManager::ResetAllSequences()
{
    const std::shared_ptr<nrv::platform::MidiOutputPort> output = TakeOutput();
    const nrv::platform::WriteInProgress writing("a sequence transfer to the synthesizer");
    // Either six or eight patterns go out: a count of 6 gives 6, and a count of 7 gives 8.
    const std::size_t count = TorvikModelSettings::GetInstance()->GetSequenceCount() > 6 ? 8 : 6;
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::vector<std::uint8_t>& pattern = TorvikTransfer::FactorySequencePatterns[i];
        TorvikTransfer::SendSequence(output.get(), static_cast<int>(i), static_cast<int>(pattern.size()),
                                     pattern.data());
    }
}

// Returns the position in the command table, which is also the number used to read and send the
// parameter. The name must match exactly; -1 means that the parameter has no command.
int MidiManager::GetCommandIndex(const std::string& name)
{
    // The table ends with an empty entry that is no command.
    if (name.empty())
        return -1;
    for (int i = 0; i < kTorvikCommandCount; ++i)
    {
        if (name == TorvikSysexCommandNames[static_cast<std::size_t>(i)])
            return i;
    }
    return -1;
}

// Has to run where the controller may be used; the reading task then works on the copy alone.
// Without a descriptor the item values stay empty, and a list parameter then converts to 0 in both
// directions.
LinkParameter MidiManager::TakeSnapshot(int id, JuceVelmoraLib::IParameterController& controller)
{
    LinkParameter parameter;
    parameter.id = id;
    parameter.name = controller.GetName();
    parameter.isList = controller.IsDiscrete();
    parameter.valueCount = controller.GetNbItems();
    parameter.mapping = controller.GetMapping();
    parameter.value = controller.GetValue();
    parameter.index = controller.GetDiscreteIndex();
    if (const JuceVelmoraLib::ParameterDescriptor* description =
            JuceVelmoraLib::BasicParametersDescriptors::GetInstance()->FindDescriptor(id))
        parameter.itemValues = description->mItemValues;
    return parameter;
}

// Turns a device byte into a position from 0 to 1. For a list of four items "0", "10", "20", "30",
// the byte 20 matches item 2 and gives 2 / 3; a byte that matches no item gives 0. The unread flag
// is raised here but not cleared, so the caller sets it to false first.
float MidiManager::DeviceValueToParameterValue(const LinkParameter& parameter, float deviceValue, bool* unreadItem)
{
    if (!parameter.isList)
        return Bounded(parameter.mapping.ToNormalized(deviceValue), 1.0f);
    float result = 0.0f;
    const int last = parameter.valueCount - 1;
    for (std::size_t k = 0; k < parameter.itemValues.size(); ++k)
    {
        float item = 0.0f;
        if (!ReadItemValue(parameter.itemValues[k], item))
        {
            if (unreadItem != nullptr)
                *unreadItem = true;
            // The unreadable item is passed over but keeps its place, so the positions of later
            // items do not shift.
            continue;
        }
        // The last matching item wins.
        if (item == deviceValue)
            result = last > 0 ? static_cast<float>(k) / static_cast<float>(last) : 0.0f;
    }
    // More item texts than the value count allows would give a position above 1, which is cut
    // here.
    return Bounded(result, 1.0f);
}

// The way back to a device byte. A list uses its item index rather than the normalised value; an
// index outside the item texts gives 0.
float MidiManager::ParameterValueToDeviceValue(const LinkParameter& parameter, bool* unreadItem)
{
    // Rounded first, then bounded: 63.6 becomes 64 and 130 becomes 127.
    if (!parameter.isList)
        return Bounded(std::round(parameter.mapping.FromNormalized(parameter.value)), 127.0f);
    const int index = parameter.index;
    if (index < 0 || static_cast<std::size_t>(index) >= parameter.itemValues.size())
        return 0.0f;
    float item = 0.0f;
    if (!ReadItemValue(parameter.itemValues[static_cast<std::size_t>(index)], item))
    {
        if (unreadItem != nullptr)
            *unreadItem = true;
        return 0.0f;
    }
    // A byte above 127 would break the SysEx message it travels in.
    return Bounded(item, 127.0f);
}

// Logs once per parameter id, however often its conversion meets the bad text. The mutex is needed
// because the reading task and a parameter send can both get here.
void MidiManager::NoteUnreadItem(const LinkParameter& parameter)
{
    {
        std::lock_guard<std::mutex> lock(mUnreadMutex);
        if (!mUnreadLogged.insert(parameter.id).second)
            return;
    }
    Log()->LogError("midi", "Item value that is not a number in parameter ", parameter.name);
}

void MidiManager::HandleIncomingMidi(const juce::MidiMessage& message)
{
    // Active sensing says nothing the link needs.
    if (message.getRawDataSize() > 0 && message.getRawData()[0] == 0xFE)
        return;
    mHandler->HandleIncomingMessage(message);
}

// Asks for one more tick, except during a quit, whose stopped timer must stay stopped.
void MidiManager::RestartTimer()
{
    if (!IsQuitting())
        startTimer(TorvikTransfer::GetTiming().linkTickMs);
}

// Works as a single shot: the timer stops first, and the states that need another tick start it
// again. Read and not found do not, so ticking ends there until a new connection starts.
void MidiManager::timerCallback()
{
    if (isTimerRunning())
        stopTimer();
    if (IsQuitting() || mController == nullptr)
        return;
    // Read once, because the task may change the state while this tick runs.
    const int state = mState.load();
    switch (state)
    {
    case kDetecting:
    {
        mController->SetParameterValue(1, 0.5f);
        const float step = mController->GetParameterValue(2);
        // Climbs in steps of 0.12: after 0.96 the next step passes 1, and the tick after that goes
        // back to 0.
        mController->SetParameterValue(2, step >= 1.0f ? 0.0f : step + 0.12f);
        mController->NotifyTransferRunning();
        RestartTimer();
        break;
    }
    case kFound:
        // Tells the controller that the detection has ended when the reading starts; a link still
        // busy with the detection's end is asked again at the next tick.
        ReadAllParameters();
        RestartTimer();
        break;
    case kReading:
        mController->NotifyTransferRunning();
        RestartTimer();
        break;
    // The task filled the values and presets before it reported this state and has nothing left to
    // write, so they are read here without a lock.
    case kRead:
        // Applied while still busy, so none of them is sent back.
        for (const auto& [id, value] : mReadValues)
            mController->SetParameterValue(id, value);
        // An empty list means that the presets could not be read; the librarian then keeps the
        // ones it has.
        if (!mReadPresets.empty())
            mController->ApplyDevicePresets(mReadPresets);
        SetState(kConnected);
        mController->SetParameterValue(1, 1.0f);
        break;
    case kNotFound:
        SetState(kNoSynthesizer);
        mController->SetParameterValue(1, 0.0f);
        break;
    // Idle and a running firmware update land here; the tick goes on so that the next change of
    // state is noticed.
    default:
        Log()->LogInfo("midi", "Unknown status ", state, " - restart timer");
        RestartTimer();
        break;
    }
}
} // namespace Velmora::TorvikRodaru
