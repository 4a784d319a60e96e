/*
 * Describes the template and memory commands to the command manager and carries out the memory
 * ones through the communication controller. A memory command's id is a base plus the memory
 * number, so listing, describing and performing all depend on the current device's memory count,
 * and a device change calls for a new registration. One shared check decides both whether a memory
 * command is enabled and whether it runs. The template commands are described here, but perform
 * declines them.
 */
#include "app/shell/main/PresetControllerStandIn.h"

#include "app/core/CommandIds.h"
#include "app/core/Commands.h"
#include "app/midi/CommunicationController.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/shell/ModalDialogs.h"

namespace nrv
{
namespace
{
constexpr int kStoreAction = 0;
constexpr int kRecallAction = 1;

const char* const kStoreDescription =
    "Store the current template in the selected memory.\nThis will also overwrite the working memory.";
const char* const kRecallDescription =
    "Recall the selected memory to a new template.\nThis will also overwrite the working memory.";

int MemoryCount()
{
    // A negative count is raised to 0, which still leaves memory 0, the working memory, within the
    // inclusive ranges used below.
    return juce::jmax(0, static_cast<int>(Device::GetInstance()->memories));
}

juce::String MemoryName(int memory)
{
    return memory == 0 ? juce::String("Working Memory") : "Memory " + juce::String(memory);
}

// Memory transfers need a connected device that speaks a protocol and lists the action.
bool MemoryActionAvailable(int action)
{
    const Device* device = Device::GetInstance();
    return device->IsActionSupported(action) && device->IsConnected() && device->GetProtocol() != nullptr &&
           !BusyState::IsBusy();
}
} // namespace

PresetControllerStandIn::PresetControllerStandIn()
{
    Commands::GetInstance()->registerAllCommandsForTarget(this);
}

bool PresetControllerStandIn::AskToSaveChanges(bool silent, bool closing, bool synchronising)
{
    Editor* editor = Editor::GetInstance();
    if (!editor->IsModified())
        return true;
    const int answer =
        ModificationAlertWindow::Ask(true, closing, synchronising, Device::GetInstance()->IsSynchronised());
    // Cancel leaves the modified flag set, so the next call asks again.
    if (answer == ModificationAlertWindow::cancel)
        return false;
    // Without the template library there is nowhere to save to: both answers drop the changes.
    editor->SetModified(false, silent);
    return true;
}

juce::String PresetControllerStandIn::RecallMemoryToNewTemplate(int memory)
{
    // Without a communication controller nothing is attempted, and the caller gets a failure text
    // because an empty string means success.
    if (mCommunicationController == nullptr)
        return "The transfer has been interrupted. Please verify your device is connected.";
    const juce::Result result = mCommunicationController->RecallMemory(memory);
    return result.wasOk() ? juce::String() : result.getErrorMessage();
}

void PresetControllerStandIn::UpdateForDevice(bool keepSelection)
{
    ++mDeviceUpdates;
    // The memory commands follow the new description's memory count.
    Commands::GetInstance()->registerAllCommandsForTarget(this);
}

juce::ApplicationCommandTarget* PresetControllerStandIn::getNextCommandTarget()
{
    // JUCE passes a command that this target does not list on to the communication controller; a
    // null link ends the chain here.
    return mCommunicationController;
}

void PresetControllerStandIn::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    using namespace CommandIds;
    commands.addArray({kSave, kSaveAs, kLoad, kNew, kDelete, kImport, kExport});
    // The bound is inclusive because memory 0 comes on top of the numbered ones: with 4 memories
    // each action gets ids base + 0 to base + 4, ten commands in all.
    for (int memory = 0; memory <= MemoryCount(); ++memory)
    {
        commands.add(kStoreMemoryBase + memory);
        commands.add(kRecallMemoryBase + memory);
    }
}

void PresetControllerStandIn::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    using namespace CommandIds;
    const bool idle = !BusyState::IsBusy();
    // Joins a command's own availability with the idle state, so every File command is disabled
    // while BusyState reports busy.
    const auto file = [&](const char* name, const char* description, bool active)
    {
        result.setInfo(name, description, "File", 0);
        result.setActive(active && idle);
    };
    const auto ctrl = juce::ModifierKeys::commandModifier;
    switch (commandID)
    {
    case kNew:
        file("New", "Create a new template.", true);
        result.addDefaultKeypress('n', ctrl);
        return;
    // Delete, Save and Load need the template tree, which the library brings.
    case kDelete:
        file("Delete", "Delete the selected template.", false);
        return;
    case kSave:
        file("Save", "Save the template.", false);
        result.addDefaultKeypress('s', ctrl);
        return;
    case kSaveAs:
        file("Save As...", "Save to another template.", true);
        result.addDefaultKeypress('s', ctrl | juce::ModifierKeys::shiftModifier);
        return;
    case kImport:
        file("Import", "Import a template to the library.", true);
        result.addDefaultKeypress('i', ctrl);
        return;
    case kExport:
        file("Export", "Export a template to a file.", true);
        result.addDefaultKeypress('e', ctrl);
        return;
    case kLoad:
        file("Load", "Load the selected template.", false);
        return;
    default:
        break;
    }
    // Store is tested first, so the two bases must lie more than count apart: with 4 memories, at
    // least 5. An id outside both ranges leaves result untouched.
    const int count = MemoryCount();
    if (commandID >= kStoreMemoryBase && commandID <= kStoreMemoryBase + count)
    {
        result.setInfo(MemoryName(commandID - kStoreMemoryBase), kStoreDescription, "Device", 0);
        result.setActive(MemoryActionAvailable(kStoreAction));
    }
    else if (commandID >= kRecallMemoryBase && commandID <= kRecallMemoryBase + count)
    {
        result.setInfo(MemoryName(commandID - kRecallMemoryBase), kRecallDescription, "Device", 0);
        result.setActive(MemoryActionAvailable(kRecallAction));
    }
}

bool PresetControllerStandIn::perform(const InvocationInfo& info)
{
    using namespace CommandIds;
    const int count = MemoryCount();
    const int id = info.commandID;
    if (mCommunicationController == nullptr)
        return false;
    if (id >= kStoreMemoryBase && id <= kStoreMemoryBase + count)
    {
        // The state may have changed since the command was shown as enabled, so it is checked
        // again. Returning true counts the command as handled without starting a transfer.
        if (!MemoryActionAvailable(kStoreAction))
            return true;
        mCommunicationController->StoreMemory(id - kStoreMemoryBase);
        return true;
    }
    if (id >= kRecallMemoryBase && id <= kRecallMemoryBase + count)
    {
        if (!MemoryActionAvailable(kRecallAction))
            return true;
        RecallMemoryToNewTemplate(id - kRecallMemoryBase);
        return true;
    }
    // The template commands wait for the template library.
    return false;
}
} // namespace nrv
