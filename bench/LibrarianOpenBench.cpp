// Opening the synthesizer's librarian in the program: from picking the Quandor in the device
// selector of the main controller and its window to the link's state 11, with the simulated
// synthesizer answering at once; beside the same librarian controller's Init and StartConnection
// on the same synthesizer, without the main controller and window. Rounds alternate the two; the
// best of each side, in milliseconds, with the ratio (needs a display).
// Usage: librarian_open_bench [rounds (15)]
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"

#include "app/core/Commands.h"
#include "app/core/ProgramFolders.h"
#include "app/core/Resources.h"
#include "app/core/Singleton.h"
#include "app/librarian/ILibrarianOwner.h"
#include "app/librarian/TorvikRodaruController.h"
#include "app/midi/DevicePanel.h"
#include "app/midi/DevicesInfo.h"
#include "app/midi/FerrinProtocol.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/OkvarProtocol.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Device.h"
#include "app/shell/main/MainComponent.h"
#include "app/shell/main/MainController.h"
#include "app/synth/MidiManager.h"
#include "app/synth/TorvikTransfer.h"
#include "platform/MidiBackend.h"
#include "platform/ScriptedModal.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "testing/support/HeadlessApplication.h"
#include "uilibrary/elements/ViewElements.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

using Velmora::TorvikRodaru::MidiManager;
using Velmora::TorvikRodaru::TorvikRodaruController;

namespace
{
using Clock = std::chrono::steady_clock;

// Runs the message loop until `done` holds; false after 20 s.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (Clock::now() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    return true;
}

template <typename Body> double Milliseconds(Body&& body)
{
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class SilentOwner final : public Velmora::TorvikRodaru::ILibrarianOwner
{
public:
    void FlashMidiIn() override {}
    void FlashMidiOut() override {}
    void RefreshFirmwareLabel() override {}
};

std::unique_ptr<nrv::devicesim::SimulatedDevice> Plug(const std::shared_ptr<nrv::platform::VirtualMidiBackend>& backend,
                                                      const juce::String& file, bool synthesizer)
{
    const juce::var description = juce::JSON::parse(nrv::kResourcesDir().getChildFile(file + ".json"));
    auto device =
        std::make_unique<nrv::devicesim::SimulatedDevice>(backend, nrv::devicesim::ConfigFromDescription(description));
    if (synthesizer)
        device->AddPersonality(nrv::devicesim::ProtocolPersonalityFromDescription(file + ".json"));
    device->Plug();
    return device;
}

bool Select(juce::ComboBox& selector, const juce::String& name)
{
    for (int i = 0; i < selector.getNumItems(); ++i)
        if (selector.getItemText(i) == name)
        {
            selector.setSelectedItemIndex(i, juce::sendNotificationSync);
            return PumpUntil([&] { return nrv::Device::GetInstance()->GetName() == name; });
        }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : nrv::bench::Scaled(15);
    juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
    const juce::ScopedJuceInitialiser_GUI gui;
    const nrv::bench::ScopedDataRoot root("librarian_open_bench");
    nrv::platform::ScriptedModal modal;
    const nrv::platform::ScopedModal modalInPlace(modal);
    auto backend = std::make_shared<nrv::platform::VirtualMidiBackend>();
    nrv::platform::SelectMidiBackend(backend);
    nrv::InstallShippedResources(juce::File(NRV_RESOURCES_DIR), nrv::kResourcesDir());
    const juce::File okvar = nrv::kResourcesDir().getChildFile("okvar");
    nrv::bench::CopyViewFonts(okvar, juce::File(NRV_RESOURCES_DIR));
    // The program's protocols and the widgets of the librarian's view, as the application registers them.
    nrv::RegisterOkvarProtocol();
    nrv::RegisterVelmoraProtocols();
    nrv::RegisterFerrinProtocol();
    Velmora::JuceVelmoraLib::RegisterAllElements();
    const std::string templates = nrv::kTemplatesDir().getFullPathName().toStdString() + "/";

    // The link's state machine ticks and its waits poll every millisecond (the waits keep their
    // length), so that both sides measure their work rather than where a 50 ms tick or a 100 ms
    // poll happens to fall.
    Velmora::TorvikRodaru::TorvikLinkTiming timing = Velmora::TorvikRodaru::TorvikTransfer::GetTiming();
    timing.linkTickMs = 1;
    timing.detectionSlices *= timing.detectionSliceMs;
    timing.detectionSliceMs = 1;
    timing.requestSlices *= timing.requestSliceMs;
    timing.requestSliceMs = 1;
    Velmora::TorvikRodaru::TorvikTransfer::SetTiming(timing);

    bool ok = true;
    double program = 1e300;
    double plain = 1e300;
    {
        const auto pad = Plug(backend, "TorranPad", false);
        const auto synthesizer = Plug(backend, "Quandor", true);
        auto controller = std::make_unique<nrv::MainController>();
        nrv::Commands::GetInstance()->setFirstCommandTarget(controller.get());
        auto main = std::make_unique<nrv::MainComponent>(*controller);
        juce::ComboBox& selector = main->GetDevicePanel().GetDeviceSelector();
        ok &= PumpUntil([] { return nrv::Device::GetInstance()->GetName().isNotEmpty(); });

        for (int round = 0; round < rounds && ok; ++round)
        {
            // The pad first, so that the Quandor's selection builds a new librarian.
            ok &= Select(selector, "Torran Pad");
            program = std::min(program, Milliseconds(
                                            [&]
                                            {
                                                ok &= Select(selector, "Quandor");
                                                TorvikRodaruController* librarian = controller->GetLibrarian();
                                                ok &= librarian != nullptr && librarian->GetMidiManager() != nullptr;
                                                if (ok)
                                                    ok &= PumpUntil(
                                                        [&] {
                                                            return librarian->GetMidiManager()->GetState() ==
                                                                   MidiManager::kConnected;
                                                        });
                                            }));
            // The librarian and the plain one share the parameter registry and the look: one at a time.
            ok &= Select(selector, "Torran Pad");

            // The resource folder the program names on each opening.
            Velmora::Resources::GetInstance()->AddNewResourcesPath(okvar.getFullPathName().toStdString() + "/");
            SilentOwner owner;
            auto librarian = std::make_unique<TorvikRodaruController>(&owner);
            plain = std::min(plain, Milliseconds(
                                        [&]
                                        {
                                            ok &= librarian->Init("Quandor", templates);
                                            MidiManager* link = librarian->GetMidiManager();
                                            ok &= link != nullptr;
                                            if (link == nullptr)
                                                return;
                                            link->StartConnection();
                                            ok &=
                                                PumpUntil([&] { return link->GetState() == MidiManager::kConnected; });
                                        }));
            librarian.reset();
        }

        nrv::DevicesInfo::GetInstance()->removeChangeListener(controller.get());
        if (nrv::MidiCommunication* midi = nrv::MidiCommunication::GetExistingInstance())
        {
            midi->RemoveListener(&controller->GetCommunicationController());
            midi->CloseDevice();
        }
        main.reset();
        controller.reset();
    }
    nrv::ReleaseAllSingletons();
    nrv::Commands::DeleteInstance();
    nrv::platform::SelectMidiBackend(nullptr);

    const double ratio = program / plain;
    std::cout << "librarian_open_bench selecting the Quandor to state 11 " << program
              << " ms, Init and StartConnection alone " << plain << " ms, ratio " << ratio << " (goal <= 1.2)"
              << (ok ? "" : " FAILED") << "\n";
    return ok && nrv::bench::GoalMet(ratio <= 1.2) ? 0 : 1;
}
