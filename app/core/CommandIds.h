#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
// The program's command identifiers. Memory commands are numbered from the device's memories:
// kStoreMemoryBase + N stores into memory N, kRecallMemoryBase + N recalls it.
namespace CommandIds
{
enum : juce::CommandID
{
    kSync = 1,
    kNew = 2,
    kDelete = 3,
    kSave = 4,
    kSaveAs = 5,
    kImport = 6,
    kExport = 7,
    kLoad = 8,
    kAbout = 10,
    kFirmwareUpgrade = 11,
    kInternal = 12,
    kAutoUpdate = 13,
    kMidiConsole = 20,
    kConsoleCopy = 21,
    kConsoleCopyLines = 22,
    kConsoleCopyMessages = 23,
    kConsoleSelectAll = 24,
    kConsoleShowInput = 25,
    kConsoleShowOutput = 26,
    kConsoleShowSysex = 27,
    kConsoleHexadecimal = 28,
    kConsoleClear = 29,
    kOpenManual = 30,
    kDiagnosis = 40,
    kStoreMemoryBase = 100,
    kRecallMemoryBase = 200,
};
} // namespace CommandIds
} // namespace nrv
