#pragma once

#include "app/editor/FieldController.h"
#include "app/firmware/FirmwareVersionCheck.h"
#include "app/library/PresetController.h"
#include "app/midi/CommunicationController.h"
#include "app/shell/main/LibrarianLink.h"
#include "app/shell/main/NavigationController.h"
#include "app/shell/main/TemplateTreeLink.h"
#include "app/testmode/TestPanelHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Velmora::TorvikRodaru
{
class TorvikRodaruController;
}

namespace nrv
{
class ApplicationUpdateCheck;
class DevicePanel;
class MainComponent;
class MainWindow;
class MidiConsole;
class TestPanel;

// The program controller: it owns the controllers the views talk to and wires them together,
// runs the device update sequence when a device is picked, follows the catalogue's arrivals and
// removals and the value store's changes, synchronises the device, polls a freshly plugged device
// until its ports open once, and is the target of the device, view and help commands.
// Message thread only; the firmware version check of each selection runs on a worker of its own.
class MainController : public juce::ComboBox::Listener,
                       public juce::ChangeListener,
                       public juce::ApplicationCommandTarget
{
public:
    static constexpr int kConnectionPollMs = 1000;
    static constexpr int kConnectionPollAttempts = 4;
    static constexpr const char* kNotSynchronisedMessage =
        "The device is now connected but not synchronized. Press SYNC to synchronize, or use RECALL/STORE";
    static constexpr const char* kTransfersUnsupportedMessage = "Transfers with this device are not supported.";

    MainController();
    ~MainController() override;

    MainController(const MainController&) = delete;
    MainController& operator=(const MainController&) = delete;

    // Called once by the main component.
    void SetViews(MainComponent* mainComponent, DevicePanel* devicePanel, juce::Component* aboutPanel,
                  MidiConsole* midiConsole, TestPanel* testPanel);
    // Called by the main window's constructor.
    void SetMainWindow(MainWindow* mainWindow);

    FieldController& GetFieldController() { return mFieldController; }
    NavigationController& GetNavigationController() { return mNavigationController; }
    PresetController& GetPresetController() { return mPresetController; }
    CommunicationController& GetCommunicationController() { return mCommunicationController; }

    bool IsTestPanelVisible() const;
    // What the hardware test panel calls back: Sync before a suite, and the navigation controller
    // that listens to the picture's control buttons.
    ITestPanelHost& GetTestPanelHost() { return mTestPanelHost; }

    void FlashMidiIn();
    void FlashMidiOut();
    void RefreshFirmwareLabel();

    // Starts the synchronisation (and, when asked, recalls the working memory into a new
    // template) or ends it.
    void Sync(bool recallWorkingMemory);
    // Reads the device-global parameters from the device.
    void RecallDeviceGlobalParameters();

    // The start-up check of the program's own version: makes the firmware checks' update manager
    // and starts asking the service in the background; returns at once.
    void CheckApplicationUpdate();
    // Quitting: every update-service request ends now and a pending answer is dropped.
    void StopServiceRequests();
    // Before a way out of the librarian (a quit, a device switch): what was typed into it is kept.
    void KeepLibrarianEdits();
    // What every way out of the program (a quit, a signal, the program's update) asks about
    // unsaved edits, once the librarian's typed edits are kept. False when the user stays, and for
    // a request made while the question is open (a second signal, the close button again): it is
    // the same request and asks nothing more.
    bool AskToLeave();
    // Whether AskToLeave's question is open.
    bool IsAskingToLeave() const { return mAskingToLeave; }
    // AskToLeave for the program's update. A quit requested while its question is open is asked
    // once no box is open any more: if the updater takes the program's place it never comes, and
    // if the hand-over does not happen the quit is not lost.
    bool AskToHandOver();
    // Whether the start-up check still waits for the service's answer.
    bool IsApplicationUpdateCheckWaiting() const;

    // The firmware update command; the update offer passes true to install the offered version.
    void FirmwareUpgrade(bool useLatestVersion);
    bool IsFirmwareUpdateRunning() const { return mFirmwareUpdateRunning; }

    // The firmware version check of the selected device: a check of its own thread per
    // selection, its answer taken on the message thread.
    void StartFirmwareCheck();
    FirmwareVersionCheck& GetFirmwareVersionCheck() { return mFirmwareVersionCheck; }

    int GetConnectionPollCount() const { return mConnectionPollCount; }
    bool IsConnectionPollRunning() const { return mConnectionPoll.isTimerRunning(); }
    int GetLastViewDeviceId() const { return mLastViewDeviceId; }
    Velmora::TorvikRodaru::TorvikRodaruController* GetLibrarian() const { return mLibrarianController.get(); }
    // What the open librarian, the protocol and the firmware flow reach it through.
    LibrarianLink& GetLibrarianLink() { return mLibrarianLink; }

    // juce::ComboBox::Listener: the device update sequence.
    void comboBoxChanged(juce::ComboBox* comboBoxThatHasChanged) override;
    // juce::ChangeListener: the device catalogue and the value store.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const InvocationInfo& info) override;

private:
    // The connection poll runs on a timer of its own, so that a firmware check waiting for its
    // answer never swallows it.
    class ConnectionPoll : public juce::Timer
    {
    public:
        explicit ConnectionPoll(MainController& owner)
            : mOwner(owner)
        {
        }
        void timerCallback() override { mOwner.ConnectionPollTick(); }

    private:
        MainController& mOwner;
    };

    class TestPanelLink : public ITestPanelHost
    {
    public:
        explicit TestPanelLink(MainController& owner)
            : mOwner(owner)
        {
        }
        void Sync(bool recall) override { mOwner.Sync(recall); }
        juce::Button::Listener* GetControlButtonListener() override { return &mOwner.mNavigationController; }

    private:
        MainController& mOwner;
    };

    // Hands the user guide to the desktop; tells the user when it is missing or nothing opens it.
    static void OpenManual();
    void ShowFieldViews(bool entryConnected);
    void ShowLibrarian();
    void DeleteLibrarian();
    void FinishDeviceUpdate();
    void RestoreSelection();
    // Whether a catalogue change that finds the selected synthesizer `connected` (and
    // `wasConnected` before it) selects it again: when it arrives, when it leaves while its
    // librarian follows it, and when it stays while its librarian no longer does.
    bool ReselectsSynthesizer(bool wasConnected, bool connected) const;
    void ReactToCatalogue();
    void StartConnectionPoll();
    void StopConnectionPoll();
    void ConnectionPollTick();
    void ConnectionPollStep();
    void UpdateWindowTitle();
    void SetStatusMessage(const juce::String& text, juce::Colour colour);
    // Runs `work` later only while this controller still exists.
    std::function<void()> Guarded(std::function<void()> work);

    // The views go with the main window, which this controller outlives.
    juce::Component::SafePointer<MainComponent> mMainComponent;
    juce::Component::SafePointer<DevicePanel> mDevicePanel;
    juce::Component::SafePointer<juce::Component> mAboutPanel;
    juce::Component::SafePointer<TestPanel> mTestPanel;
    juce::Component::SafePointer<MidiConsole> mMidiConsole;
    FieldController mFieldController;
    NavigationController mNavigationController;
    PresetController mPresetController;
    CommunicationController mCommunicationController;
    // How the template controller reaches the transfers and the views.
    MemoryTransfersLink<CommunicationController> mPresetTransfers{mCommunicationController};
    TemplateViewsLink<FieldController> mPresetViews{mFieldController};
    TemplateTreeLink mTemplateTreeLink{mPresetController};
    MainWindow* mMainWindow = nullptr;
    int mLastViewDeviceId = 0;
    bool mFirmwareUpdateRunning = false;
    bool mAskingToLeave = false;
    // A quit requested while AskToLeave's question was open.
    bool mQuitHeld = false;
    // The updater of the last burn started: a device it left in a shared boot loader is known.
    FirmwareUpdater mLastBurnUpdater;
    int mConnectionPollCount = 0;
    std::unique_ptr<Velmora::UpdateManager::UpdateManager> mUpdateManager;
    std::shared_ptr<Velmora::UpdateManager::RequestCancel> mServiceRequests =
        std::make_shared<Velmora::UpdateManager::RequestCancel>();
    std::unique_ptr<ApplicationUpdateCheck> mApplicationUpdateCheck;
    // The firmware check state, the update offer and its popup.
    FirmwareVersionCheck mFirmwareVersionCheck;

    LibrarianLink mLibrarianLink{*this};
    std::unique_ptr<Velmora::TorvikRodaru::TorvikRodaruController> mLibrarianController;
    // A librarian let go of while the firmware flow may still ask its link; it goes once the flow
    // has ended.
    std::unique_ptr<Velmora::TorvikRodaru::TorvikRodaruController> mRetiredLibrarian;

    ConnectionPoll mConnectionPoll{*this};
    TestPanelLink mTestPanelHost{*this};
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
} // namespace nrv
