#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
class CommunicationController;
class FieldControllerStandIn;

// Takes the template controller's place until the template library exists. It answers the
// template and memory commands with their names, keys and enabled states, performs the memory
// commands through the communication controller, asks about unsaved changes with the real
// question, and recalls a memory the way Sync needs it. It registers its commands when it is
// built and again after each device change, as the template controller does.
class PresetControllerStandIn : public juce::ApplicationCommandTarget
{
public:
    PresetControllerStandIn();
    ~PresetControllerStandIn() override = default;

    void SetCommunicationController(CommunicationController* controller) { mCommunicationController = controller; }
    void SetFieldController(FieldControllerStandIn* controller) { mFieldController = controller; }

    // False when the user keeps the changes (cancel); true at once when nothing is modified.
    bool AskToSaveChanges(bool silent, bool closing, bool synchronising);

    // Recalls the memory through the communication controller; empty on success, otherwise the
    // failure text (already shown to the user by the transfer).
    juce::String RecallMemoryToNewTemplate(int memory);

    void UpdateForDevice(bool keepSelection);
    void UpdateMemoryGroup() { ++mMemoryGroupUpdates; }

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const InvocationInfo& info) override;

    int mDeviceUpdates = 0;
    int mMemoryGroupUpdates = 0;

private:
    CommunicationController* mCommunicationController = nullptr;
    FieldControllerStandIn* mFieldController = nullptr;
};
} // namespace nrv
