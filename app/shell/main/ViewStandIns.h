#pragma once

#include "app/midi/OkvarProtocol.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace nrv
{
// The synthesizer librarian of the "okvar" devices, until it exists: an empty view and no MIDI
// link, so the protocol reads no firmware through it.
class LibrarianStandIn : public OkvarLibrarian
{
public:
    LibrarianStandIn();

    void Init(const juce::String& modelName, const juce::String& templatesFolder);
    void StartConnection() {}
    bool IsFirmwareUpdateFinished() const { return true; }
    juce::Component& GetView() { return mView; }

    std::optional<juce::String> GetFirmwareVersionString() const override { return std::nullopt; }

    juce::String mModelName;
    juce::String mTemplatesFolder;

private:
    juce::Component mView;
};
} // namespace nrv
