#pragma once

#include "app/librarian/record/Preset.h"
#include "app/synth/ILinkController.h"
#include "app/synth/PresetTransferFault.h"
#include "basictools/Mapping.h"
#include "platform/MidiBackend.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::TorvikRodaru
{
class HWHandler;
class ModalWindowHandler;

// What the link needs of one librarian parameter, taken on the message thread so that no worker
// touches the controller's list.
struct LinkParameter
{
    int id = 0;
    std::string name;
    bool isList = false;
    int valueCount = 0; // the number of items
    std::vector<std::string> itemValues;
    MappingTools::Mapping mapping;
    float value = 0.0f; // normalised
    int index = 0;      // the current item
};

// The link to one synthesizer of the family: finds it, reads every librarian parameter from it,
// sends the user's changes back while connected and runs the firmware update. The long operations
// run as tasks on threads of their own; a timer on the message thread turns their outcome into
// state and view-parameter changes.
class MidiManager : public nrv::platform::MidiInputReceiver, public juce::Timer
{
public:
    enum State : int
    {
        kIdle = 0,
        kDetecting = 2,
        kFound = 3,
        kReading = 4,
        kRead = 5,
        kNotFound = 6,
        kUpdating = 8,
        kUpdateFailed = 9,
        kUpdateSucceeded = 10,
        kConnected = 11,
        kNoSynthesizer = 12,
    };

    // `controller` is not owned.
    explicit MidiManager(ILinkController* controller);
    // The link reaches the hardware only through `handler`.
    MidiManager(ILinkController* controller, std::unique_ptr<HWHandler> handler);
    // Quits first when nobody did, so that no task outlives the link.
    ~MidiManager() override;

    MidiManager(const MidiManager&) = delete;
    MidiManager& operator=(const MidiManager&) = delete;

    // "Oskel", "Pirrel" or "Quandor", exactly; any other name throws std::invalid_argument and
    // changes nothing.
    void SetDevice(const std::string& model);
    void StartConnection();
    void StartDetection();
    void CloseDevice();
    // Starts reading once the synthesizer was found and no other task runs, and then tells the
    // controller that the detection has ended; never waits. False when the link is in another
    // state or busy (then the next tick asks again).
    bool ReadAllParameters();
    void SetState(int state);
    // False unless connected and the parameter has a command.
    bool SendParameterToDevice(int id);
    // May be called from another thread than the message thread. Sends `bytes`, the contents of
    // the file at `path` as they were checked; the file is not read again.
    void StartFirmwareUpdate(const juce::String& path, const juce::MemoryBlock& bytes);
    // The same with the file's contents read now.
    void StartFirmwareUpdate(const juce::String& path);
    // Stops the link for good; returns once the running task has ended.
    void Quit();

    int GetState() const { return mState.load(); }
    bool IsBusy() const;
    bool IsFirmwareUpdateFinished() const;
    bool IsFirmwareUpdateSuccessful() const;
    float GetFirmwareUpdateProgress();
    std::string GetUpdateStatusText();
    std::string GetFirmwareVersionString();

    // The device's presets and sequences. Each blocks its caller for the whole exchange and uses the
    // ports the detection opened, whatever the state.
    // None when the synthesizer did not answer.
    std::optional<Preset> ReadDevicePreset(int bank, int slot);
    // Writes the file only when the information and the whole data block arrived. On a failure
    // `fault`, when given, says why. Paths are the file system's bytes: a name that is no UTF-8
    // still reaches its file.
    bool SaveDevicePresetToFile(int bank, int slot, const std::string& path, PresetTransferFault* fault = nullptr);
    // False when the file cannot be read, without an output, when the synthesizer does not answer
    // (nothing is then sent) or when the transfer failed (the slot's information is then put back);
    // `fault`, when given, says which.
    bool SendPresetFileToSlot(int bank, int slot, const std::string& path, PresetTransferFault* fault = nullptr);
    static std::string GetHardwareBankName(int bank);
    void LoadSequencesFromFile(const juce::File& file);
    bool SaveSequencesToFile(const juce::File& file);
    void ResetAllSequences();

    // The name's position in the command-name table; -1 for no entry and for the empty name.
    static int GetCommandIndex(const std::string& name);
    // The parameter as the link sees it; item values come from the parameter registry.
    static LinkParameter TakeSnapshot(int id, JuceVelmoraLib::IParameterController& controller);
    // A byte from the synthesizer as a normalised value (0 to 1). `unreadItem` is set when an item
    // value is not a number.
    static float DeviceValueToParameterValue(const LinkParameter& parameter, float deviceValue,
                                             bool* unreadItem = nullptr);
    // The parameter's value as the byte to send (0 to 127).
    static float ParameterValueToDeviceValue(const LinkParameter& parameter, bool* unreadItem = nullptr);

    // On the MIDI input thread.
    void HandleIncomingMidi(const juce::MidiMessage& message) override;
    void timerCallback() override;

private:
    bool IsQuitting() const { return mQuit.load(); }
    void WaitForTask();
    // The two ways a task starts. From a start on, the requests that a reset or a quit stopped go
    // out again.
    // Waits for the previous task, then runs `prepare` and starts `body`, unless the link has quit.
    template <typename Prepare, typename Body> void StartTask(Prepare prepare, Body body);
    // For the message thread: starts only while the link is in `state` and no task runs.
    template <typename Prepare, typename Body> bool StartTaskIn(int state, Prepare prepare, Body body);
    void RestartTimer();
    std::shared_ptr<nrv::platform::MidiOutputPort> TakeOutput();
    void DetectionTask();
    void ReadingTask(std::vector<LinkParameter> parameters);
    // The information of every preset slot, in slot order; empty when a slot went unanswered.
    std::vector<Preset> ReadAllPresetInformation();
    void FirmwareUpdateTask(const juce::String& path, const juce::MemoryBlock& bytes);
    // Logs an item value that is not a number once per parameter.
    void NoteUnreadItem(const LinkParameter& parameter);

    ILinkController* mController;
    std::unique_ptr<HWHandler> mHandler;
    std::unique_ptr<ModalWindowHandler> mModalHandler;
    // Every user takes its own reference, so closing never frees a port in use.
    std::mutex mPortMutex;
    std::shared_ptr<nrv::platform::MidiInputPort> mInput;
    std::shared_ptr<nrv::platform::MidiOutputPort> mOutput;
    std::atomic<int> mState{kIdle};
    std::mutex mStateMutex; // orders a change of the state with its log line
    juce::String mFirmwareFile;
    // Written by the reading task before it sets state 5; read by the timer in state 5.
    std::vector<std::pair<int, float>> mReadValues;
    std::vector<Preset> mReadPresets; // every slot, or none when the synthesizer did not answer
    // The firmware updater starts tasks from its own thread.
    std::mutex mTaskMutex;
    std::future<void> mTask;
    std::atomic<bool> mQuit{false};
    std::atomic<bool> mQuitCalled{false};
    std::mutex mUnreadMutex;
    std::set<int> mUnreadLogged;
};
} // namespace Velmora::TorvikRodaru
