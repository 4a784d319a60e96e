// Writes a firmware file for a device that NORVANE_SIMULATED_DEVICES attaches:
//   norvane-simulated-firmware <description name> <version> [folder]
// The description is read from the program's Resources folder (NORVANE_DATA_ROOT is heeded), and
// the synthesizer's firmware key from its "okvar"; the file goes into the folder given, or the
// current one, named by the device's file pattern.
#include "testing/devicesim/SimulatedFirmware.h"

#include <iostream>

int main(int argc, char* argv[])
{
    if (argc < 3 || argc > 4)
    {
        std::cerr << "usage: " << argv[0] << " <description name> <version> [folder]\n"
                  << "  for example: " << argv[0] << " Kestrel49 1.5\n";
        return 2;
    }
    const juce::File folder =
        argc == 4 ? juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]) : juce::File::getCurrentWorkingDirectory();
    juce::File written;
    const juce::Result result = nrv::devicesim::WriteSimulatedFirmwareFile(argv[1], argv[2], folder, written);
    if (result.failed())
    {
        std::cerr << result.getErrorMessage() << "\n";
        return 1;
    }
    std::cout << written.getFullPathName() << "\n";
    return 0;
}
