/*
 * Carries out a recall or a store as one blocking call: refuse when busy, check the memory number,
 * open the ports, disable the views, drive the protocol, report the outcome, then close the ports
 * and enable the views again. The message loop is run briefly along the way, so posted work, even
 * another transfer request, can arrive in the middle, and BusyState keeps the two apart. Traffic
 * notices posted by the MIDI object take a separate path through handleMessage to the panel and
 * the console. Views are held through pointers that turn null when a component is deleted, and
 * display work for an absent view is skipped.
 */
#include "app/midi/CommunicationController.h"

#include "app/console/ConsoleCommands.h"
#include "app/console/MidiConsole.h"
#include "app/core/CommandIds.h"
#include "app/core/Commands.h"
#include "app/core/Log.h"
#include "app/midi/DevicePanel.h"
#include "app/midi/MidiCommunication.h"
#include "app/model/Device.h"
#include "app/model/Protocol.h"
#include "app/shell/ModalDialogs.h"
#include "app/shell/StatusBar.h"
#include "platform/QuitSignal.h"

namespace nrv
{
namespace
{
CLog& CommunicationControllerLog()
{
    return *CSingleton<CLog>::GetInstance();
}

// Lets the message loop run briefly, as the protocol does between bulk steps, so that the status
// bar paints and no stretch of the transfer's set-up holds the loop up longer than a step.
void LetTheLoopRun()
{
    // Without a message manager, or on another thread, this does nothing. Otherwise the loop
    // dispatches for about a millisecond, and whatever was posted may run before this returns.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager != nullptr && manager->isThisTheMessageThread())
        manager->runDispatchLoopUntil(1);
}

// A description whose protocol is unknown leaves the model without one; a transfer then has
// nothing to drive.
constexpr const char* kNoProtocol = "The device's protocol is unknown.";
} // namespace

CommunicationController::CommunicationController()
{
    // JUCE calls getAllCommands and getCommandInfo from inside this registration, so
    // ConsoleCommands::GetInfo is first asked with a null console, before SetViews has been
    // called.
    Commands::GetInstance()->registerAllCommandsForTarget(this);
}

CommunicationController::~CommunicationController()
{
    // The MIDI object outlives its listeners; it must not post to a controller that is gone.
    if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
        midi->RemoveListener(this);
}

void CommunicationController::SetViews(juce::Component* mainComponent, StatusBar* statusBar, DevicePanel* devicePanel,
                                       MidiConsole* console)
{
    mMainComponent = mainComponent;
    mStatusBar = statusBar;
    mDevicePanel = devicePanel;
    mConsole = console;
}

// --- Transfers ---------------------------------------------------------------------------------

bool CommunicationController::IsValidMemory(int memory)
{
    // The upper bound is included because 0 is the working memory and the numbered ones start at
    // 1: with 128 memories, 0 to 128 pass while -1 and 129 do not.
    return memory >= 0 && memory <= Device::GetInstance()->memories;
}

juce::String CommunicationController::OpenPortsUnlessSynchronised()
{
    // A synchronised device already has its ports in use, so they are neither opened here nor
    // closed afterwards. An empty string means success to the callers.
    if (Device::GetInstance()->IsSynchronised())
        return {};
    return MidiCommunication::GetInstance()->OpenDevice(false, false);
}

void CommunicationController::ClosePortsUnlessSynchronised()
{
    if (!Device::GetInstance()->IsSynchronised())
        MidiCommunication::GetInstance()->CloseDevice();
}

void CommunicationController::SetStatus(const juce::String& message)
{
    if (mStatusBar != nullptr)
        mStatusBar->SetMessage(message, StatusBar::DefaultColour());
}

void CommunicationController::ShowTransfer(const juce::String& message, double* progress)
{
    // The message appears even when there is no progress value to follow, as happens for a device
    // without a protocol.
    SetStatus(message);
    if (mStatusBar != nullptr && progress != nullptr)
        mStatusBar->ShowProgress(*progress, true);
}

void CommunicationController::RemoveProgressSoon()
{
    if (mStatusBar != nullptr)
        mStatusBar->StartTimer(kProgressRemovalMs);
}

void CommunicationController::InvokeInternalCommand()
{
    // The second argument makes the call asynchronous: the command runs from the message loop
    // later, not inside the transfer function that asks for it.
    Commands::GetInstance()->invokeDirectly(CommandIds::kInternal, true);
}

juce::Result CommunicationController::RecallMemory(int memory, const ItemList& items)
{
    Device& device = *Device::GetInstance();
    CommunicationControllerLog().LogNotice("midi", "Recall Memory #", memory, " in ", device.GetName());
    if (BusyState::IsBusy())
    {
        // Started from inside a running transfer (its loop lets posted work run): refused, so the
        // two never interleave their requests.
        CommunicationControllerLog().LogWarning("midi", "Recall of memory ", memory, " refused: ", kBusy);
        return juce::Result::fail(kBusy);
    }

    // A number out of range skips the whole block and returns this failure, with no port opened
    // and no error window; the internal command is still invoked.
    juce::Result result = juce::Result::fail(kBadMemory);
    if (IsValidMemory(memory))
    {
        // Held to the end of this block, so the busy state also covers the error window and the
        // closing of the ports, and is released before the internal command is asked for.
        const BusyState::Scope busy;
        const juce::String portError = OpenPortsUnlessSynchronised();
        result = portError.isEmpty() ? juce::Result::ok() : juce::Result::fail(portError);
        if (result.wasOk())
        {
            IProtocol* protocol = device.GetProtocol();
            SetViewsEnabled(false);
            ShowTransfer("Requesting device configuration...", protocol != nullptr ? protocol->GetProgress() : nullptr);
            if (protocol == nullptr)
                result = juce::Result::fail(kNoProtocol);
            else
            {
                LetTheLoopRun();
                // A numbered memory is first recalled by a message to the device and then read;
                // the working memory is read as it stands.
                if (memory != 0)
                {
                    protocol->SendRecallMessage(memory);
                    LetTheLoopRun();
                }
                // With a list, the first failure ends the reading: if the second of three pairs
                // fails, the third is never requested and the second's error is the one reported.
                if (items.empty())
                    result = protocol->GetBulk(memory);
                else
                    for (const auto& [item, field] : items)
                    {
                        result = protocol->ReadItem(memory, item, field);
                        if (result.failed())
                            break;
                    }
                // Runs after a failed read as well, when some of the items may already have been
                // read.
                protocol->UpdateAllMessageKeys();
            }
        }

        if (result.failed())
        {
            // When the ports did not open, no transfer message was put in the status bar, so there
            // is none to replace; the window alone gives the reason.
            if (portError.isEmpty())
                SetStatus(kRecallFailed);
            ErrorWindow::Show("Error", result.getErrorMessage());
        }
        else if (memory == 0)
            SetStatus("Device configuration recalled.");
        else
            SetStatus(device.GetMemoriesName() + " " + juce::String(memory) + " recalled.");
        RemoveProgressSoon();
        ClosePortsUnlessSynchronised();
        SetViewsEnabled(true);
    }
    InvokeInternalCommand();
    return result;
}

void CommunicationController::StoreMemory(int memory, const ItemList& items)
{
    Device& device = *Device::GetInstance();
    CommunicationControllerLog().LogNotice("midi", "Store Memory #", memory, " in ", device.GetName());
    if (BusyState::IsBusy())
    {
        CommunicationControllerLog().LogWarning("midi", "Store into memory ", memory, " refused: ", kBusy);
        // The refusal leaves before anything is opened, disabled or invoked, so the running
        // transfer keeps its ports and its disabled views.
        return;
    }

    if (IsValidMemory(memory))
    {
        const BusyState::Scope busy;
        // A quit (its loop runs meanwhile) waits for the store: cut short, the memory would hold
        // part of the configuration.
        platform::WriteInProgress writing("a store to the device's memory");
        const juce::String portError = OpenPortsUnlessSynchronised();
        juce::Result result = portError.isEmpty() ? juce::Result::ok() : juce::Result::fail(portError);
        if (result.wasOk())
        {
            IProtocol* protocol = device.GetProtocol();
            SetViewsEnabled(false);
            ShowTransfer("Sending configuration to device...", protocol != nullptr ? protocol->GetProgress() : nullptr);
            if (protocol == nullptr)
                result = juce::Result::fail(kNoProtocol);
            else
            {
                LetTheLoopRun();
                // As in a recall, an empty list sends everything in bulk, and a list stops at its
                // first failed item; items written before that stay sent.
                if (items.empty())
                    result = protocol->SetBulk(memory);
                else
                    for (const auto& [item, field] : items)
                    {
                        result = protocol->WriteItem(memory, item, field);
                        if (result.failed())
                            break;
                    }
            }

            // Working memory 0 on a device with is_working_memory set needs no further message:
            // the data sent is the result. In the other successful cases a store message follows
            // the data.
            if (result.wasOk() && memory == 0 && device.is_working_memory)
                SetStatus("Configuration sent to device.");
            else if (result.wasOk())
            {
                // The protocol cannot be null here: a missing one has already turned the result
                // into a failure. The store message goes out only after each write succeeded, so a
                // partly sent configuration is not followed by it.
                protocol->SendStoreMessage(memory);
                SetStatus("Configuration stored to memory " + juce::String(memory) + ".");
            }
            else
                SetStatus(kStoreFailed);
            RemoveProgressSoon();
        }
        // The box waits for the user: a quit does not wait for it.
        writing.Ended();

        // Shown after the write is declared ended, but with the busy state still set and the views
        // still disabled.
        if (result.failed())
            ErrorWindow::Show("Error", result.getErrorMessage());
        ClosePortsUnlessSynchronised();
        SetViewsEnabled(true);
    }
    InvokeInternalCommand();
}

void CommunicationController::SetViewsEnabled(bool enabled)
{
    if (mMainComponent != nullptr)
        for (juce::Component* child : mMainComponent->getChildren())
            child->setEnabled(enabled);
    // Done after the loop, which also disables the status bar when it is a child of the main
    // component.
    if (mStatusBar != nullptr)
        mStatusBar->setEnabled(true);
}

void CommunicationController::ClearConsole()
{
    if (mConsole != nullptr)
        mConsole->Clear();
}

// --- Traffic -----------------------------------------------------------------------------------

void CommunicationController::handleMessage(const juce::Message& message)
{
    // Messages of other types are ignored. The cast result points into the message, which JUCE
    // keeps alive only for this delivery unless something else holds a reference.
    const auto* posted = dynamic_cast<const MidiCommunication::MidiComMessage*>(&message);
    if (posted == nullptr)
        return;
    const bool received = posted->direction != MidiCommunication::kSent;
    if (mDevicePanel != nullptr)
    {
        if (received)
            mDevicePanel->FlashMidiIn();
        else
            mDevicePanel->FlashMidiOut();
    }
    if (mConsole != nullptr)
        mConsole->AddMessage(posted->message, received);
}

// --- Console commands --------------------------------------------------------------------------

void CommunicationController::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    ConsoleCommands::GetAll(commands);
}

void CommunicationController::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // The console pointer handed on is null before SetViews and after the console has been
    // deleted.
    ConsoleCommands::GetInfo(mConsole.getComponent(), commandID, result);
}

bool CommunicationController::perform(const InvocationInfo& info)
{
    return ConsoleCommands::Perform(mConsole.getComponent(), info.commandID);
}
} // namespace nrv
