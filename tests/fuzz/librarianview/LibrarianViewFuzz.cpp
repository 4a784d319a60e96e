// Arbitrary bytes as the librarian's UI description, built by the librarian's view (its builder and
// custom-element hook) over the shipped parameters and pictures: the build succeeds or answers
// false, never a crash, an exception or a leak.
#include "tests/support/FuzzScratchFolder.h"

#include "app/librarian/TorvikRodaruController.h"
#include "app/librarian/TorvikRodaruView.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#ifndef NRV_RESOURCES_DIR
#error "the librarian view fuzz target needs NRV_RESOURCES_DIR"
#endif

using namespace Velmora::TorvikRodaru;

namespace
{
// The owner of every build: made once and kept, as its end releases the UI library's singletons.
TorvikRodaruController* Owner()
{
    static TorvikRodaruController* const owner = new TorvikRodaruController(nullptr);
    return owner;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path folder = nrv::test::FuzzScratchFolder("librarianview");
    static const bool prepared = [&]
    {
        Velmora::JuceVelmoraLib::RegisterAllElements();
        const std::filesystem::path shipped = std::filesystem::path(NRV_RESOURCES_DIR) / "okvar";
        std::error_code ignored;
        for (const char* name : {"QuandorKnob_64.png", "QuandorConnection_3.png", "QuandorSearching_8.png"})
            std::filesystem::copy_file(shipped / name, folder / name, ignored);
        std::filesystem::create_directories(folder / "fonts");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "fonts/DejaVuSans.ttf",
                                   ignored);
        Velmora::JuceVelmoraLib::BasicParametersDescriptors::GetInstance()->LoadFile(
            (shipped / "QuandorRizazi.xml").string());
        return true;
    }();
    (void)prepared;
    const std::string path = (folder / "QuandorRodaru_gui.xml").string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TorvikRodaruView view(Owner());
    view.BuildView(path, true);
    return 0;
}
