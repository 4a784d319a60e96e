#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
// The program controller. It is built with the application object, before the log engine has
// read its configuration, and its destruction is the last thing the program does.
class MainController : public juce::ApplicationCommandTarget
{
public:
    MainController();
    ~MainController() override;

    // The start-up check of the program's own version.
    void CheckApplicationUpdate();

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>&) override {}
    void getCommandInfo(juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform(const InvocationInfo&) override { return false; }
};
} // namespace nrv
