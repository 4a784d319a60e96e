// Arbitrary bytes as one ".vel" preset in a scratch preset folder, loaded into a velocity editor of
// eight pins: either the curve is loaded and lies within 0..1, or it is unchanged and a line was
// logged. Never a crash or a leak.
#include "app/core/Log.h"
#include "tests/support/FuzzScratchFolder.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/extended/BrowsableVelocityEditor.h"
#include "uilibrary/widgets/extended/VelocityCurveEditor.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Loads the input as a velocity preset through the real browser and editor widgets and aborts when
// the outcome is inconsistent. The first call writes the parameter list, the view and the log
// configuration to the scratch folder and installs a log output that counts lines. Each run then
// builds a new view, stores the input as the preset "Fuzz", sets a known curve and asks the
// browser to load. The browser's current name decides which check applies, and the line count,
// shared by all runs, is compared with a reading taken just before the load.
void Write(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Drops the text and keeps only the number of lines. The count is not reset between runs, so a
// reader has to compare two readings.
class LineCounter : public CLog::Output
{
public:
    void Write(const std::string&) override { ++lines; }
    // Atomic, so a line logged from another thread is counted without a data race.
    std::atomic<int> lines{0};
};

LineCounter& Counter()
{
    // A static object, so the address given to the logger stays valid from one run to the next.
    static LineCounter counter;
    return counter;
}

std::string View()
{
    std::string pins;
    // Pin k takes parameters 10 + 2k and 11 + 2k: pin 0 gets 10 and 11, pin 7 gets 24 and 25.
    // These are the ids 10 to 25 that Prepare declares, so the two ranges must change together.
    for (int k = 0; k < 8; ++k)
        pins += "<xyparameterpin title=\"Pin" + std::to_string(k) +
                R"(" x="0" y="0" w="10" h="10"><multiple_params param=")" + std::to_string(10 + 2 * k) +
                R"("/><multiple_params param=")" + std::to_string(11 + 2 * k) + R"("/></xyparameterpin>)";
    return R"(<rootnode><constants><string name="PARAM_IDX" value=""/></constants>
        <components x="0" y="0" w="400" h="300">
        <browsablevelocityeditor title="Vel" x="0" y="0" w="300" h="200">
        <velocitycurveeditor title="Vel Editor" x="0" y="0" w="200" h="100" multi-param="PARAM_IDX"
            param-idx-min="100" param-idx-max="227">)" +
           pins + R"(</velocitycurveeditor>
        </browsablevelocityeditor></components></rootnode>)";
}

bool Prepare(const std::filesystem::path& folder)
{
    RegisterAllElements();
    std::string parameters = "<rootnode>";
    for (int id = 10; id < 26; ++id)
        parameters += "<param name=\"C" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
    // Ids 100 to 227, 128 in all, match param-idx-min and param-idx-max of the editor in View.
    for (int id = 100; id < 228; ++id)
        parameters += "<param name=\"V" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
    Write(folder / "params.xml", parameters + "</rootnode>");
    Write(folder / "view.xml", View());
    Write(folder / "log.conf", "description error\nmidi error\n");
    // Building the view makes its folder the current resources folder.
    std::filesystem::create_directories(folder / "resources" / "vel_profiles");
    // The view's default font.
    std::filesystem::create_directories(folder / "fonts");
    std::error_code error;
    // A failed copy is not reported; the error code only keeps it from throwing.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "fonts" / "DejaVuSans.ttf",
                               std::filesystem::copy_options::overwrite_existing, error);
    CSingleton<CLog>::GetInstance()->ReadConfiguration((folder / "log.conf").string(), "");
    CSingleton<CLog>::GetInstance()->SetOutput(&Counter());
    // The result covers the parameter file alone, and the caller aborts on false.
    return BasicParametersDescriptors::GetInstance()->LoadFile((folder / "params.xml").string());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path folder = nrv::test::FuzzScratchFolder("velocity_presets");
    static const bool prepared = Prepare(folder);
    if (!prepared)
        std::abort();
    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(400, 300);
    {
        BasicUIBuilder builder(root.get());
        // The view text is fixed and does not depend on the input, so a failed build means a
        // broken set-up and must not pass as a refused preset.
        if (!builder.BuildUI((folder / "view.xml").string(), ""))
            std::abort();
        auto* browser = dynamic_cast<BrowsableVelocityEditor*>(builder.FindComponent("Vel"));
        if (browser == nullptr || browser->GetEditor() == nullptr)
            std::abort();
        // Has to follow BuildUI, which sets the resources folder in use. The explicit length keeps
        // zero bytes inside the input.
        Write(std::filesystem::path(BrowsableVelocityEditor::GetPresetFolder()) / "Fuzz.vel",
              std::string(reinterpret_cast<const char*>(data), size));
        VelocityCurveEditor& editor = *browser->GetEditor();
        editor.SetPoints({{0.0f, 0.0f}, {0.5f, 0.25f}, {1.0f, 1.0f}});
        // Read back from the editor instead of reusing the literals, so the later comparison is
        // between two results of GetPoints.
        const auto before = editor.GetPoints();
        // Taken after the build, so lines logged while making the view do not count as a report
        // about the preset.
        const int lines = Counter().lines;
        browser->LoadProfile("Fuzz");
        const auto after = editor.GetPoints();
        // The new name marks a load that succeeded. Otherwise the points must equal the earlier
        // ones and the count must have grown: 5 lines before and 5 after aborts.
        if (browser->GetCurrentName() == "Fuzz")
        {
            // The range test is negated as a whole so that a NaN coordinate, for which each
            // comparison is false, aborts too.
            for (const auto& [x, y] : after)
                if (!(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f))
                    std::abort();
        }
        else if (after != before || Counter().lines == lines)
            std::abort();
        // The view deletes its root before its builder.
        root.reset();
    }
    return 0;
}
