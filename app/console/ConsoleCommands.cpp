/*
 * Describes the console's commands to JUCE's command system and runs them on the MIDI console.
 * GetAll hands out the ids, GetInfo fills in how one is shown, and Perform calls the matching
 * console method. No state is kept here: ticks and enablement are read from the console at each
 * GetInfo call, so a toggle run by Perform shows at the next one.
 */
#include "app/console/ConsoleCommands.h"

namespace nrv::ConsoleCommands
{
void GetAll(juce::Array<juce::CommandID>& commands)
{
    // Relies on the ids running without gaps from copy to clear; one added outside that run would
    // not be listed, and Perform's range check would refuse it.
    for (juce::CommandID id = copy; id <= clear; ++id)
        commands.add(id);
}

bool GetInfo(const MidiConsole* console, juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    // A console not made yet counts as hidden, which also keeps the copy case from calling through
    // a null pointer.
    const bool visible = console != nullptr && console->isVisible();
    const char* category = "View";
    switch (id)
    {
    case copy:
        info.setInfo("Copy", "Copy the selection.", category, 0);
        info.addDefaultKeypress('c', juce::ModifierKeys::commandModifier);
        info.setActive(visible && !console->IsSelectionEmpty());
        return true;
    case copyLines:
        info.setInfo("Copy Line(s)", "Copy all the selected lines.", category, 0);
        // Needs no selected text: with only a caret set, CopyLines still takes the caret's row.
        info.setActive(visible);
        return true;
    case copyMidiMessages:
        info.setInfo("Copy MIDI Message(s)", "Copy only the MIDI data for the selected lines.", category, 0);
        info.setActive(visible);
        return true;
    case selectAll:
        info.setInfo("Select All", "Select everything in the console.", category, 0);
        info.addDefaultKeypress('a', juce::ModifierKeys::commandModifier);
        info.setActive(visible);
        return true;
    case showInput:
        info.setInfo("Show Input", "Show the messages coming from the device.", category, 0);
        // The toggles never call setActive, so they stay usable while the console is hidden.
        info.setTicked(console != nullptr && console->IsShowingInput());
        return true;
    case showOutput:
        info.setInfo("Show Output", "Show the messages sent by the Norvane.", category, 0);
        info.setTicked(console != nullptr && console->IsShowingOutput());
        return true;
    case showSysex:
        info.setInfo("Show Sysex", "Show the System Exclusive messages", category, 0);
        info.setTicked(console != nullptr && console->IsShowingSysex());
        return true;
    case hexadecimalDisplay:
        info.setInfo("Hexadecimal Display", "Toggle between hexadecimal and decimal display.", category, 0);
        info.setTicked(console != nullptr && console->IsHexDisplay());
        return true;
    case clear:
        info.setInfo("Clear", "Clear the Midi Console.", category, 0);
        return true;
    default:
        return false;
    }
}

bool Perform(MidiConsole* console, juce::CommandID id)
{
    if (id < copy || id > clear)
        return false;
    // True says the id is a console command, not that anything ran.
    if (console == nullptr)
        return true;
    switch (id)
    {
    case copy:
        console->CopySelection();
        break;
    case copyLines:
        console->CopyLines();
        break;
    case copyMidiMessages:
        console->CopyMidiMessages();
        break;
    case selectAll:
        console->SelectAll();
        break;
    case showInput:
        // Rows already listed stay: AddMessage checks the filter only as a message arrives.
        console->SetShowInput(!console->IsShowingInput());
        break;
    case showOutput:
        console->SetShowOutput(!console->IsShowingOutput());
        break;
    case showSysex:
        console->SetShowSysex(!console->IsShowingSysex());
        break;
    case hexadecimalDisplay:
        console->SetHexDisplay(!console->IsHexDisplay());
        break;
    case clear:
        console->Clear();
        break;
    default:
        break;
    }
    return true;
}
} // namespace nrv::ConsoleCommands
