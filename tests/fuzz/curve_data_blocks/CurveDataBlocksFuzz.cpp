// Arbitrary bytes as a data block of a built curve editor: the first byte chooses the parameter
// (even: the note curve's curve data; odd: one of the multi-point envelope's points), the rest is
// the block, set with notify on. The editors then publish, sample and paint; their points and
// segments must still agree. Never a crash, an out-of-bounds access or a leak.
#include "app/core/Log.h"
#include "tests/support/FuzzScratchFolder.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/BaseWidgets.h"
#include "uilibrary/widgets/extended/ExtendedWidgets.h"
#include "uilibrary/widgets/extended/MultiPointEnvelopEditor.h"
#include "uilibrary/widgets/extended/NoteCurveEditor.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace Velmora::JuceVelmoraLib;

namespace
{
constexpr int kCurveId = 228;
constexpr int kFirstPointId = 40;

void Write(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string View()
{
    std::string notes;
    for (int id = 100; id < 230; ++id)
        notes += R"(<multiple_params param=")" + std::to_string(id) + R"("/>)";
    std::string envelope;
    for (int id : {40, 41, 42, 43, 50, 51, 52, 53})
        envelope +=
            R"(<multiple_params param=")" + std::to_string(id) + R"(" title="E)" + std::to_string(id) + R"("/>)";
    envelope += R"(<multiple_params param="60" title="EnvelopLastActivePointIndex"/>)";
    return R"(<rootnode><components x="0" y="0" w="400" h="300">
        <notecurveeditor title="Curve" x="0" y="0" w="400" h="150" bg-color="ff00ff00" fg-color="ff0000ff">)" +
           notes + R"(</notecurveeditor>
        <multipointenvelopeditor title="Env" x="0" y="150" w="400" h="150" max-points="4" param="61"
            segment-color="ffff8000">)" +
           envelope + "</multipointenvelopeditor></components></rootnode>";
}

bool Prepare(const std::filesystem::path& folder)
{
    RegisterBaseWidgets();
    RegisterExtendedWidgets();
    std::string parameters = "<rootnode>";
    for (int id : {40, 41, 42, 43, 50, 51, 52, 53, 60, 61})
        parameters += "<param name=\"E" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
    for (int id = 100; id < 230; ++id)
        parameters += "<param name=\"N" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
    Write(folder / "params.xml", parameters + "</rootnode>");
    Write(folder / "view.xml", View());
    Write(folder / "log.conf", "preset error\n");
    std::filesystem::create_directories(folder / "fonts");
    std::error_code error;
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "fonts" / "DejaVuSans.ttf",
                               std::filesystem::copy_options::overwrite_existing, error);
    CSingleton<CLog>::GetInstance()->ReadConfiguration((folder / "log.conf").string(), "");
    return BasicParametersDescriptors::GetInstance()->LoadFile((folder / "params.xml").string());
}

void SetPoint(int index, float x, float y)
{
    const float values[2] = {x, y};
    BasicParametersDescriptors::GetInstance()->SetData(kFirstPointId + index, values, sizeof(values), true);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::filesystem::path folder = nrv::test::FuzzScratchFolder("curve_data_blocks");
    static const bool prepared = Prepare(folder);
    if (!prepared)
        std::abort();
    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(400, 300);
    {
        BasicUIBuilder builder(root.get());
        if (!builder.BuildUI((folder / "view.xml").string(), ""))
            std::abort();
        auto* curve = dynamic_cast<NoteCurveEditor*>(builder.FindComponent("Curve"));
        auto* envelope = dynamic_cast<MultiPointEnvelopEditor*>(builder.FindComponent("Env"));
        if (curve == nullptr || envelope == nullptr)
            std::abort();
        // Three points in use and a spare one, as a stored envelope reports them.
        SetPoint(0, 0.0f, 0.5f);
        SetPoint(1, 0.5f, 1.0f);
        SetPoint(2, 1.0f, 0.2f);
        SetPoint(3, 0.0f, 0.0f);
        BasicParametersDescriptors::GetInstance()->SetValue(60, 0.7f, true);

        const int id = data[0] % 2 == 0 ? kCurveId : kFirstPointId + (data[0] / 2) % 4;
        BasicParametersDescriptors::GetInstance()->SetData(id, data + 1, size - 1, true);

        if (curve->GetPointCount() < 2 || curve->GetPointCount() > NoteCurveEditor::kMostPoints ||
            curve->GetSegmentCount() != curve->GetPointCount() - 1)
            std::abort();
        if (envelope->GetPointCount() > 4 || envelope->GetLastActiveIndex() >= envelope->GetPointCount())
            std::abort();
        curve->PublishCurve();
        curve->SampleCurve();
        envelope->PublishAll();
        envelope->PublishInactive();
        (void)curve->createComponentSnapshot(curve->getLocalBounds(), false, 1.0f);
        (void)envelope->createComponentSnapshot(envelope->getLocalBounds(), false, 1.0f);
        // The view deletes its root before its builder.
        root.reset();
    }
    return 0;
}
