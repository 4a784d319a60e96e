// Arbitrary bytes as data blocks of any size and content for the slice and play-state parameters
// of a view holding a time-slice line and a three-dimensional wave display (painted without
// OpenGL), then the display's reload and the line's store, paste, insert and delete. Never a crash.
//
// Input: records of [target byte][size, 2 bytes little-endian][that many bytes]. The target's low
// bit picks the play state (1) or a slice block (0); slice blocks go to partial target / 2 % 3,
// slice target / 6 % 4.
#include "app/core/Resources.h"
#include "tests/support/FuzzScratchFolder.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/additive/ThreeDWaveDisplay.h"
#include "uilibrary/widgets/additive/TimeSliceLine.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// The stream closes on return, so a loader given the path next sees the whole text.
void Write(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Reads exactly nine ids, so a shorter array would be read past its end. The element order follows
// the array order.
std::string Params(const int* ids)
{
    std::string text;
    for (int i = 0; i < 9; ++i)
        text += "<multiple_params param=\"" + std::to_string(ids[i]) + "\"/>";
    return text;
}

// Ids shared with the parameter file written below; where that file declares a range, its first id
// stands here, such as 1100 for InUse and 2000 for Block. Both widgets list 1000 and 2000, so they
// work on the same partial and the same blocks. The two must change together with that file.
constexpr int kLineIds[9] = {1000, 1001, 1100, 1200, 1300, 2000, 1400, 1420, 1440};
constexpr int kDisplayIds[9] = {1500, 1501, 1502, 1503, 1504, 1505, 1000, 1510, 2000};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path folder = nrv::test::FuzzScratchFolder("slice_blocks");
    // Runs once per process: the element registration, the resources path and the loaded
    // parameters carry over to later inputs.
    static const bool prepared = [&]
    {
        RegisterAllElements();
        ThreeDWaveDisplay::SetOpenGLAllowed(false);
        // With an error code, a missing font or a copy left from before does not throw and end the
        // run.
        std::error_code ignored;
        std::filesystem::create_directories(folder / "fonts");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "fonts/DejaVuSans.ttf",
                                   ignored);
        Velmora::Resources::GetInstance()->AddNewResourcesPath(folder.string() + "/");
        std::string lists = R"(<item_list name="partials">)";
        // Thirteen items, 0 to 12, give twelve steps, hence the divisions by 12 for parameter
        // 1000. The 51 slices likewise give the division by 50 for 1001.
        for (int n = 0; n <= 12; ++n)
            lists += "<item text=\"" + std::to_string(n) + "\"/>";
        lists += R"(</item_list><item_list name="slices">)";
        for (int n = 0; n < 51; ++n)
            lists += "<item text=\"" + std::to_string(n) + "\"/>";
        lists += R"(</item_list><item_list name="flags"><item text="off"/><item text="on"/></item_list>)";
        const std::string parameters = (folder / "params.xml").string();
        // The 612 blocks are 12 partials of 51 slices, ids 2000 to 2611.
        Write(parameters, "<rootnode>" + lists + R"(
            <param name="Partial" paramid="1000"><item_list name="partials"/></param>
            <param name="Slice" paramid="1001"><item_list name="slices"/></param>
            <param name="InUse" from_paramid="1100" nb_paramid="51"><item_list name="flags"/></param>
            <param name="Delay" from_paramid="1200" nb_paramid="51" mapping-min="0" mapping-max="1000"/>
            <param name="Transition" from_paramid="1300" nb_paramid="51" mapping-min="0" mapping-max="1000"/>
            <param name="PlaySlice" from_paramid="1400" nb_paramid="12"/>
            <param name="PlayFraction" from_paramid="1420" nb_paramid="12"/>
            <param name="Remembered" from_paramid="1440" nb_paramid="12"/>
            <param name="Camera" from_paramid="1500" nb_paramid="6"/>
            <param name="PlayState" paramid="1510" datasize="288"/>
            <param name="Block" from_paramid="2000" nb_paramid="612" datasize="448"/></rootnode>)");
        return BasicParametersDescriptors::GetInstance()->LoadFile(parameters);
    }();
    (void)prepared;
    auto* registry = BasicParametersDescriptors::GetInstance();
    // The registry outlives an input, and the loop below moves parameter 1000 and edits slices, so
    // the partial and the first four slices are set again here.
    registry->SetValue(1000, 1.0f / 12.0f, false);
    for (int s = 0; s < 4; ++s)
    {
        registry->SetValue(1100 + s, 1.0f, false);
        registry->SetValue(1300 + s, 0.3f, false);
    }

    const std::string path = (folder / "view.xml").string();
    Write(path, R"(<rootnode><components x="0" y="0" w="400" h="300">)"
                R"(<timesliceline title="L" x="0" y="0" w="400" h="100" max_time="4000">)" +
                    Params(kLineIds) + R"(</timesliceline><3dwavedisplay title="D" x="0" y="100" w="400" h="200">)" +
                    Params(kDisplayIds) + "</3dwavedisplay></components></rootnode>");
    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(400, 300);
    {
        BasicUIBuilder builder(root.get());
        if (builder.BuildUI(path, ""))
        {
            auto* line = dynamic_cast<TimeSliceLine*>(builder.FindComponent("L"));
            auto* display = dynamic_cast<ThreeDWaveDisplay*>(builder.FindComponent("D"));
            std::size_t at = 0;
            // A record needs its three header bytes, so one or two bytes left at the end are
            // ignored.
            while (line != nullptr && display != nullptr && at + 3 <= size)
            {
                const int target = data[at];
                // The claimed size is cut to what is left: a header claiming 255 bytes with 10
                // remaining gives 10. Without the cut, SetData would be handed a range running
                // past the input.
                const std::size_t length = std::min<std::size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
                const std::uint8_t* bytes = data + at + 3;
                at += 3 + length;
                // Target 14 is even, so it goes to a slice block: 14 / 2 % 3 is partial 1 and 14 /
                // 6 % 4 is slice 2, id 2000 + 51 + 2 = 2053. The highest id reachable is 2105,
                // inside the declared range. The length is passed on unchanged, whatever datasize
                // the parameter declares.
                if (target & 1)
                    registry->SetData(1510, bytes, length, true);
                else
                    registry->SetData(2000 + 51 * (target / 2 % 3) + target / 6 % 4, bytes, length, true);
                display->ReloadRows();
                // Moves the selection only after the block has arrived and the rows have reloaded,
                // so the store below works with a partial that may differ from the block's. Target
                // 14 gives 2 / 12.
                registry->SetValue(1000, static_cast<float>(target % 4) / 12.0f, true);
                line->StoreSelectedSlice();
                line->CopySlice(-1, target % 5);
                line->AddSliceAt(target);
                // Picks one of the first four slices, so the delete that follows does not depend
                // on where the insert left the selection.
                registry->SetValue(1001, static_cast<float>(target % 4) / 50.0f, true);
                line->DeleteSelectedSlice();
            }
            (void)root->createComponentSnapshot(root->getLocalBounds(), true, 1.0f);
        }
        // The component tree goes first, while the builder that was given its root is still alive.
        root.reset();
    }
    return 0;
}
