#pragma once

#include "app/console/MidiConsole.h"

namespace nrv::ConsoleCommands
{
// The console's commands. Their command target (the communication controller) forwards its
// getAllCommands, getCommandInfo and perform for these ids to the functions below.
enum : juce::CommandID
{
    copy = 21,
    copyLines = 22,
    copyMidiMessages = 23,
    selectAll = 24,
    showInput = 25,
    showOutput = 26,
    showSysex = 27,
    hexadecimalDisplay = 28,
    clear = 29
};

// Adds 21 to 29 in that order.
void GetAll(juce::Array<juce::CommandID>& commands);
// Name, description, category "View", default key and state of a console command; the console
// may be null (not made yet). False for any other id.
bool GetInfo(const MidiConsole* console, juce::CommandID id, juce::ApplicationCommandInfo& info);
// Runs a console command on the console, when there is one. True for 21 to 29, false otherwise.
bool Perform(MidiConsole* console, juce::CommandID id);
} // namespace nrv::ConsoleCommands
