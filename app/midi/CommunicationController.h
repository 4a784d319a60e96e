#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace nrv
{
class DevicePanel;
class Field;
class Item;
class MainWindow;
class MidiConsole;
class StatusBar;

// Runs the two transfers between the value store and a memory of the connected device, recall and
// store: opens the ports unless the device is synchronised, drives the device's protocol, shows
// the transfer in the status bar, keeps the other views disabled meanwhile, reports a failure in
// an error window and closes the ports again. While a transfer runs the program-wide busy state
// is set, and a second transfer asked for meanwhile is refused.
//
// It is also the receiver of the MIDI object's traffic notices (they flash the device panel's
// indicators and go to the console) and the command target of the console commands, which it
// forwards to the console.
//
// Message thread only.
class CommunicationController : public juce::MessageListener, public juce::ApplicationCommandTarget
{
public:
    // (item, field) pairs in transfer order; the item is null for a device-global field. An empty
    // list is the whole memory in one bulk transfer.
    using ItemList = std::vector<std::pair<const Item*, const Field*>>;

    static constexpr const char* kBadMemory = "Bad memory";
    // The refusal of a transfer asked for while another one runs; logged, not shown.
    static constexpr const char* kBusy = "Another transfer with the device is running.";
    static constexpr int kProgressRemovalMs = 20;
    // What the status bar says after a transfer that started and failed (the error window gives
    // the reason), so that it never goes on announcing the transfer.
    static constexpr const char* kRecallFailed = "Recall from the device failed.";
    static constexpr const char* kStoreFailed = "Store to the device failed.";

    // Registers the console commands with the command manager.
    CommunicationController();
    ~CommunicationController() override;

    CommunicationController(const CommunicationController&) = delete;
    CommunicationController& operator=(const CommunicationController&) = delete;

    // Kept for the owner only.
    void SetMainWindow(MainWindow* mainWindow) { mMainWindow = mainWindow; }
    MainWindow* GetMainWindow() const { return mMainWindow; }

    // Any of them may be null. The main component's children are disabled during a transfer.
    void SetViews(juce::Component* mainComponent, StatusBar* statusBar, DevicePanel* devicePanel,
                  MidiConsole* console);

    // Memory 0 is the working memory. Returns when the transfer has ended: a success exactly when
    // it succeeded; a failure has already been shown (except "Bad memory" and the busy refusal).
    juce::Result RecallMemory(int memory, const ItemList& items = {});
    // Reports everything itself.
    void StoreMemory(int memory, const ItemList& items = {});

    void ClearConsole();

    // Enables or disables every child of the main component; the status bar stays enabled.
    void SetViewsEnabled(bool enabled);

    // A posted MidiCommunication::MidiComMessage.
    void handleMessage(const juce::Message& message) override;

    // Console commands 21 to 29.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const InvocationInfo& info) override;

private:
    // Empty when the ports are usable (the device is synchronised, or they opened), else the text
    // to show.
    static juce::String OpenPortsUnlessSynchronised();
    static void ClosePortsUnlessSynchronised();
    static bool IsValidMemory(int memory);
    void ShowTransfer(const juce::String& message, double* progress);
    void SetStatus(const juce::String& message);
    void RemoveProgressSoon();
    static void InvokeInternalCommand();

    MainWindow* mMainWindow = nullptr;
    juce::Component::SafePointer<juce::Component> mMainComponent;
    juce::Component::SafePointer<StatusBar> mStatusBar;
    juce::Component::SafePointer<DevicePanel> mDevicePanel;
    juce::Component::SafePointer<MidiConsole> mConsole;
};
} // namespace nrv
