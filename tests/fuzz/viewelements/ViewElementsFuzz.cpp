// Arbitrary bytes as the body of a view description (shared components, components, actions)
// inside a fixed root whose view already holds a few named smart components, built through the
// real builder over the test fixture's parameters with the library's elements registered.
// False and a log line, or a view; never a crash or a leak.
#include "tests/support/FuzzScratchFolder.h"
#include "tests/uilibrary/support/HarnessViewBuilder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace Velmora::JuceVelmoraLib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    nrv::test::RegisterViewElements();
    static const bool loaded =
        BasicParametersDescriptors::GetInstance()->LoadFile(std::string(NRV_UI_FIXTURES_DIR) + "/TestRizazi.xml");
    (void)loaded;
    const std::filesystem::path folder = nrv::test::FuzzScratchFolder("viewelements");
    const std::string path = (folder / "view.xml").string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << "<rootnode>";
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        file << "</rootnode>";
    }
    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(400, 300);
    for (const char* name : {"Mask", "Left", "Right"})
    {
        auto* child = new DeclarativeUI::SmartComponent(name);
        child->setBounds(0, 0, 100, 100);
        root->addAndMakeVisible(child);
        root->AddChildComponent(child);
    }
    {
        nrv::test::HarnessViewBuilder builder(root.get());
        if (builder.BuildUI(path, ""))
        {
            // Run what the view connected: the discrete parameter's notifications.
            BasicParametersDescriptors::GetInstance()->SetValue(1, 0.5f, true);
            BasicParametersDescriptors::GetInstance()->SetValue(2, -0.3f, true);
        }
        // The view deletes its root before its builder.
        root.reset();
    }
    BasicParametersDescriptors::GetInstance()->ClearAllListeners();
    return 0;
}
