/*
 * Builds the parameter set and slice data that tests of the slice widgets run on. The fixture
 * loads the parameter text before a test body starts; the test then writes blocks into the shared
 * descriptor singleton under computed ids and builds a widget whose markup lists the ids to bind.
 * Blocks travel as plain float vectors in both directions.
 */
#pragma once

#include "tests/uilibrary/widgets/additive/AdditiveTestSupport.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include <cstring>
#include <string>
#include <vector>

namespace nrv::test
{
// The slice parameters of the time-slice line, its selector and the 3D display:
//   1000 current partial (0 to 12)   1001 selected slice (51 items)   1100-1150 in-use flags
//   1200-1250 delays, 1300-1350 transitions (0 to 1000)   1400/1420/1440 play slice, play fraction
//   and remembered slice of partials 1-12   1500-1505 camera   1510 play state (288 bytes)
//   2000-2611 slice blocks (448 bytes), partial q (0-based) slice s at 2000 + 51 q + s.
inline std::string SliceParameterFile()
{
    std::string lists = "<item_list name=\"slices\">";
    for (int s = 0; s < 51; ++s)
        lists += "<item text=\"" + std::to_string(s) + "\"/>";
    lists += R"(</item_list><item_list name="flags"><item text="off"/><item text="on"/></item_list>)";
    // The "partials" list is not declared in this text, so it has to come from the text it is
    // joined to.
    return lists + R"(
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
        <param name="Block" from_paramid="2000" nb_paramid="612" datasize="448"/>)";
}

// Keeps the order of the ids, which matters because widgets tell their bindings apart by position.
inline std::string ParamList(const std::vector<int>& ids)
{
    std::string text;
    for (const int id : ids)
        text += "<multiple_params param=\"" + std::to_string(id) + "\"/>";
    return text;
}

inline const std::vector<int> kLineIds{1000, 1001, 1100, 1200, 1300, 2000, 1400, 1420, 1440};
// The last id stands for the whole run of blocks: the display expands these nine entries to 8 +
// 612 = 620 bindings, ending at 2611.
inline const std::vector<int> kDisplayIds{1500, 1501, 1502, 1503, 1504, 1505, 1000, 1510, 2000};

// Partial 2, slice 3 gives 2000 + 102 + 3 = 2105. Nothing is range checked: slice 51 lands on
// slice 0 of the next partial.
inline int BlockId(int partial, int slice)
{
    return 2000 + 51 * partial + slice;
}

// A slice block: float 0 the valid mark, floats 16-39 the values, float 40 a tag.
inline std::vector<float> SliceBlock(bool valid, float level, float tag = 0.0f)
{
    // 112 floats of 4 bytes make the 448 bytes declared for a block.
    std::vector<float> block(112, 0.0f);
    block[0] = valid ? 1.0f : 0.0f;
    for (int k = 0; k < 24; ++k)
        block[static_cast<std::size_t>(16 + k)] = level;
    block[40] = tag;
    return block;
}

// The byte count follows the vector, so a test can pass a block of the wrong size on purpose. By
// default the write asks for no notification.
inline void SetBlock(int id, const std::vector<float>& block, bool notify = false)
{
    Velmora::JuceVelmoraLib::BasicParametersDescriptors::GetInstance()->SetData(id, block.data(),
                                                                                block.size() * sizeof(float), notify);
}

inline std::vector<float> GetBlock(int id)
{
    const auto& data = Velmora::JuceVelmoraLib::BasicParametersDescriptors::GetInstance()->GetDescriptor(id);
    // Division rounds down, so trailing bytes short of a whole float are dropped.
    std::vector<float> block(data.GetDataSize() / sizeof(float));
    // An empty vector may hand memcpy a null pointer, so the copy is skipped.
    if (!block.empty())
        std::memcpy(block.data(), data.GetData(), block.size() * sizeof(float));
    return block;
}

class SliceWidgetTest : public AdditiveWidgetTest
{
protected:
    void SetUp() override
    {
        AdditiveWidgetTest::SetUp();
        Parameters(AdditiveParameterFile() + SliceParameterFile());
    }
};
} // namespace nrv::test
