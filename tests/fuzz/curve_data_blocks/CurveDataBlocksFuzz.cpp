// Arbitrary bytes as a data block of a built curve editor: the first byte chooses the parameter
// (even: the note curve's curve data; odd: one of the multi-point envelope's points), the rest is
// the block, set with notify on. The editors then publish, sample and paint; their points and
// segments must still agree. The same bytes then feed a sampled-curve editor: its curve and
// remanence blocks, its quantization, tracking and active values, then one drag of every tool.
// Never a crash, an out-of-bounds access or a leak.
#include "app/core/Log.h"
#include "tests/support/FuzzScratchFolder.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/extended/CurveEditor.h"
#include "uilibrary/widgets/extended/MultiPointEnvelopEditor.h"
#include "uilibrary/widgets/extended/NoteCurveEditor.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// One of the ids 100 to 229 that View binds to the note curve.
constexpr int kCurveId = 228;
// The envelope's four points use 40 to 43. These ids and the sampled curve's 300 to 304 stand as
// plain numbers in View and Prepare, so a change has to be made in all three places.
constexpr int kFirstPointId = 40;
constexpr int kSampledCurveId = 300;
constexpr int kRemanenceId = 301;
constexpr int kQuantizationId = 302;
constexpr int kTrackingId = 303;
constexpr int kActiveId = 304;

void Write(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Builds the view text with all three editors. The titles Curve, Env and Sampled are what the
// entry point looks up, and max-points="4" is the limit its envelope check relies on.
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
           envelope + R"(</multipointenvelopeditor>
        <curve-editor title="Sampled" x="0" y="0" w="400" h="150" glow-size="0.5">
            <multiple_params param="300" title="Curve"/><multiple_params param="301" title="Remanence"/>
            <multiple_params param="302" title="Quantization"/><multiple_params param="303" title="Tracking"/>
            <multiple_params param="304" title="Active"/></curve-editor></components></rootnode>)";
}

// Runs once per process: registers the element types, writes the parameter, view and log files,
// then loads the parameters. Each id bound in View gets a parameter here. The result is false when
// the parameter file does not load.
bool Prepare(const std::filesystem::path& folder)
{
    RegisterAllElements();
    std::string parameters = "<rootnode>";
    for (int id : {40, 41, 42, 43, 50, 51, 52, 53, 60, 61})
        parameters += "<param name=\"E" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
    for (int id = 100; id < 230; ++id)
        parameters += "<param name=\"N" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
    // The quantization range 0 to 7 fits the value that FeedSampledCurve derives from the first
    // byte.
    parameters += R"(<param name="SampledCurve" paramid="300"/><param name="Remanence" paramid="301"/>
        <param name="Quantization" paramid="302"><item from="0" to="7"/></param>
        <param name="Tracking" paramid="303"/><param name="Active" paramid="304"/>)";
    Write(folder / "params.xml", parameters + "</rootnode>");
    Write(folder / "view.xml", View());
    Write(folder / "log.conf", "preset error\n");
    std::filesystem::create_directories(folder / "fonts");
    std::error_code error;
    // The overload taking an error code keeps a missing font from throwing, and the run goes on
    // without the copy.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "fonts" / "DejaVuSans.ttf",
                               std::filesystem::copy_options::overwrite_existing, error);
    CSingleton<CLog>::GetInstance()->ReadConfiguration((folder / "log.conf").string(), "");
    return BasicParametersDescriptors::GetInstance()->LoadFile((folder / "params.xml").string());
}

// Sends x and y as one block of two floats, with notify on. The registry lasts for the whole
// process, so the entry point sets all four points on each run, replacing what the previous input
// left in one of them.
void SetPoint(int index, float x, float y)
{
    const float values[2] = {x, y};
    BasicParametersDescriptors::GetInstance()->SetData(kFirstPointId + index, values, sizeof(values), true);
}
// Builds a left-button event whose press position and time equal its current ones. A drag event
// therefore reports no distance from its press, and an editor can learn the start only from the
// earlier mouseDown.
juce::MouseEvent At(juce::Component& component, juce::Point<float> position)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                            &component, now, position, now, 1, false);
}

// The rest of the input is the curve block; the remanence block starts a few bytes into it; the
// first byte gives the switches and the rest's first four bytes the tracking value, as stored.
void FeedSampledCurve(CurveEditor& editor, const std::uint8_t* data, std::size_t size)
{
    BasicParametersDescriptors* registry = BasicParametersDescriptors::GetInstance();
    // Needs at least one byte, which the entry point ensures; with size 0 the subtraction below
    // would wrap to a huge length.
    const std::uint8_t* rest = data + 1;
    const std::size_t restSize = size - 1;
    float tracking = 0.0f;
    if (restSize >= sizeof(tracking))
        std::memcpy(&tracking, rest, sizeof(tracking));
    // Limited to the bytes present so that restSize - skip cannot wrap: a first byte of 47 asks
    // for 15, but with 4 bytes left it skips 4 and the remanence block is empty.
    const std::size_t skip = std::min<std::size_t>(data[0] % 16, restSize);
    registry->SetValue(kActiveId, (data[0] & 1) != 0 ? 1.0f : 0.0f, true);
    // Gives 0 to 255 / 32 = 7.97 in steps of 1/32, so fractional settings are tried as well as
    // whole ones.
    registry->SetValue(kQuantizationId, static_cast<float>(data[0]) / 32.0f, true);
    registry->SetData(kRemanenceId, rest + skip, restSize - skip, true);
    registry->SetData(kSampledCurveId, rest, restSize, true);
    registry->SetValue(kTrackingId, tracking, true);
    const float w = static_cast<float>(editor.getWidth());
    const float h = static_cast<float>(editor.getHeight());
    for (int tool = 0; tool < 8; ++tool)
    {
        editor.SetTool(tool);
        // The start moves right with the tool number and the end mirrors it. At width 400, tool 0
        // drags from 0 to 400, tool 4 from about 178 to 222, and tool 5 back from 222 to 178, so
        // both directions are covered.
        const juce::Point<float> from(w * static_cast<float>(tool) / 9.0f, h * 0.25f);
        const juce::Point<float> to(w - from.x, h * 0.9f);
        editor.mouseDown(At(editor, from));
        editor.mouseDrag(At(editor, to));
        editor.mouseUp(At(editor, to));
    }
    // Comes after the drags, so that there are edits to take back and restore.
    editor.Undo();
    editor.Redo();
    (void)editor.createComponentSnapshot(editor.getLocalBounds(), false, 1.0f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte selects the target, so an empty input has nothing to choose with.
    if (size == 0)
        return 0;
    const std::filesystem::path folder = nrv::test::FuzzScratchFolder("curve_data_blocks");
    // The files are written on the first run only, while the folder is asked for on every run, so
    // the name has to lead to the same place each time.
    static const bool prepared = Prepare(folder);
    if (!prepared)
        std::abort();
    // Declared outside the inner block, so on its own it would outlive the builder; the explicit
    // reset at the end of that block gives the required order.
    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(400, 300);
    {
        BasicUIBuilder builder(root.get());
        if (!builder.BuildUI((folder / "view.xml").string(), ""))
            std::abort();
        auto* curve = dynamic_cast<NoteCurveEditor*>(builder.FindComponent("Curve"));
        auto* envelope = dynamic_cast<MultiPointEnvelopEditor*>(builder.FindComponent("Env"));
        auto* sampled = dynamic_cast<CurveEditor*>(builder.FindComponent("Sampled"));
        // The casts give null for a missing title as well as for a component of another type.
        // Either means the setup is broken, so the run aborts instead of passing without testing
        // anything.
        if (curve == nullptr || envelope == nullptr || sampled == nullptr)
            std::abort();
        // Three points in use and a spare one, as a stored envelope reports them.
        SetPoint(0, 0.0f, 0.5f);
        SetPoint(1, 0.5f, 1.0f);
        SetPoint(2, 1.0f, 0.2f);
        SetPoint(3, 0.0f, 0.0f);
        BasicParametersDescriptors::GetInstance()->SetValue(60, 0.7f, true);

        // A first byte of 6 is even and picks the note curve's 228; 7 is odd and picks 40 + 3 % 4
        // = 43. The modulo keeps every odd byte within the four points.
        const int id = data[0] % 2 == 0 ? kCurveId : kFirstPointId + (data[0] / 2) % 4;
        BasicParametersDescriptors::GetInstance()->SetData(id, data + 1, size - 1, true);

        // Checked before anything is published or painted: n points must be joined by n - 1
        // segments, with n from 2 to kMostPoints.
        if (curve->GetPointCount() < 2 || curve->GetPointCount() > NoteCurveEditor::kMostPoints ||
            curve->GetSegmentCount() != curve->GetPointCount() - 1)
            std::abort();
        // The last active index has to name an existing point, whatever the block put into one of
        // them.
        if (envelope->GetPointCount() > 4 || envelope->GetLastActiveIndex() >= envelope->GetPointCount())
            std::abort();
        curve->PublishCurve();
        curve->SampleCurve();
        envelope->PublishAll();
        envelope->PublishInactive();
        (void)curve->createComponentSnapshot(curve->getLocalBounds(), false, 1.0f);
        (void)envelope->createComponentSnapshot(envelope->getLocalBounds(), false, 1.0f);
        // Reuses the whole input, first byte included, so one input drives the sampled curve as
        // well as the block set above.
        FeedSampledCurve(*sampled, data, size);
        // The view deletes its root before its builder.
        root.reset();
    }
    return 0;
}
