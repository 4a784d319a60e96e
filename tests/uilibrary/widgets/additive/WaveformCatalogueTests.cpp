#include "tests/uilibrary/widgets/additive/AdditiveTestSupport.h"
#include "uilibrary/widgets/additive/AdditiveWaveformDisplay.h"
#include "uilibrary/widgets/additive/KeyboardRangeSelector.h"
#include "uilibrary/widgets/additive/KeyboardRuler.h"
#include "uilibrary/widgets/additive/PartialSelector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
class WaveformTest : public nrv::test::AdditiveWidgetTest
{
protected:
    // 202 × 200 (t = x / 200 with thickness 2), opaque foreground over a transparent background.
    AdditiveWaveformDisplay& Display(int width = 202, int height = 200)
    {
        EXPECT_TRUE(BuildAdditive(R"(<AdditiveWaveformDisplay title="W" x="0" y="0" w=")" + std::to_string(width) +
                                  R"(" h=")" + std::to_string(height) + R"(" fg-color="ffffffff" )" +
                                  nrv::test::IdRange(500, 547) + "/>"));
        auto* display = Find<AdditiveWaveformDisplay>("W");
        EXPECT_NE(display, nullptr);
        return *display;
    }
};
} // namespace

// Harmonic 1 alone gives one period peaking at A / 2 = 98 below the centre at a quarter of it
// (positive values down); a sum above 1 is scaled by its largest magnitude, one below is not.
TEST_F(WaveformTest, CurveIsTheScaledSumOfTheHarmonics)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> values;
        int lowest;  // the largest y
        int highest; // the smallest y
    };
    const Case cases[] = {
        {"harmonic 1", {{500, 1.0f}}, 198, 2},
        {"harmonic 1 half a period later", {{500, 1.0f}, {524, 0.5f}}, 198, 2},
        {"two halves stay below the peak", {{500, 0.5f}, {501, 0.5f}}, 186, 13},
        {"two wholes are scaled to the peak", {{500, 1.0f}, {501, 1.0f}}, 198, 2},
        {"nothing is a flat line", {}, 100, 100},
    };
    AdditiveWaveformDisplay& display = Display();
    EXPECT_FLOAT_EQ(display.LineThickness(), 2.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int id = 500; id < 548; ++id)
            SetParameter(id, 0.0f);
        for (const auto& [id, value] : c.values)
            SetParameter(id, value);
        const std::vector<int> points = display.CurvePoints();
        ASSERT_EQ(points.size(), 202u);
        EXPECT_EQ(points[0], 100);
        // Within a pixel: the scale's division may land just below a whole pixel.
        EXPECT_NEAR(*std::max_element(points.begin(), points.end()), c.lowest, 1);
        EXPECT_NEAR(*std::min_element(points.begin(), points.end()), c.highest, 1);
    }
    for (int id = 500; id < 548; ++id)
        SetParameter(id, 0.0f);
    SetParameter(500, 1.0f);
    const std::vector<int> points = display.CurvePoints();
    EXPECT_EQ(points[50], 198);
    EXPECT_EQ(points[150], 2);
    // The stroke passes through the lowest point.
    const juce::Image image = Paint(display);
    EXPECT_GT(image.getPixelAt(50, 197).getAlpha(), 200);
}

// The thickness is twice the height over the reference height; under a transparent background the
// centre line shows, and nothing is painted before the reference height is known.
TEST_F(WaveformTest, ThicknessFollowsTheReferenceHeight)
{
    struct Case
    {
        int height;
        std::vector<int> rows; // the rows the flat curve covers at x = 50
    };
    const Case cases[] = {{200, {99, 100}}, {400, {198, 199, 200, 201}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.height);
        AdditiveWaveformDisplay& display = Display(202, 200);
        display.setSize(202, c.height);
        EXPECT_FLOAT_EQ(display.LineThickness(), 2.0f * static_cast<float>(c.height) / 200.0f);
        const juce::Image image = Paint(display);
        std::vector<int> rows;
        for (int y = 0; y < c.height; ++y)
            if (image.getPixelAt(50, y).getAlpha() > 128)
                rows.push_back(y);
        EXPECT_EQ(rows, c.rows);
    }

    AdditiveWaveformDisplay unloaded("U", builder.get(), {500});
    unloaded.setSize(100, 100);
    EXPECT_EQ(unloaded.GetReferenceHeight(), 0);
    const juce::Image image = Paint(unloaded);
    EXPECT_EQ(image.getPixelAt(50, 50).getAlpha(), 0);
}

// "Animate" eases the factor in over 11 ticks (8f^4, then 1 - 8(f - 1)^4 from f = 0.5) and stops;
// a second "Animate" during the animation is ignored.
TEST_F(WaveformTest, AnimateEasesInOverElevenTicks)
{
    AdditiveWaveformDisplay& display = Display();
    EXPECT_FLOAT_EQ(display.GetAnimationFactor(), 1.0f);
    nrv::test::CallSlot(display, "Animate");
    ASSERT_TRUE(display.isTimerRunning());
    const float expected[] = {0.0f, 0.0008f, 0.0128f, 0.0648f, 0.2048f, 0.5f, 0.7952f, 0.9352f, 0.9872f, 0.9992f, 1.0f};
    for (int tick = 0; tick < 11; ++tick)
    {
        display.timerCallback();
        EXPECT_NEAR(display.GetAnimationFactor(), expected[tick], 1e-5) << "tick " << tick + 1;
        EXPECT_EQ(display.isTimerRunning(), tick < 10) << "tick " << tick + 1;
        if (tick == 3)
            nrv::test::CallSlot(display, "Animate");
    }
}

// The four element names build, with their roles bound by position.
TEST_F(WaveformTest, EveryElementBuildsByName)
{
    std::string items;
    for (int n = 1; n <= 12; ++n)
        items += R"(<smartcomponent title="PS_Item_)" + std::to_string(n) + R"(" x="0" y="0" w="10" h="10"/>)";
    ASSERT_TRUE(BuildAdditive(R"(<partialselector title="PS" x="0" y="0" w="120" h="10" )" + nrv::test::IdRange(0, 36) +
                              ">" + items + R"(</partialselector>
        <kbdrangeselector title="R" x="0" y="20" w="256" h="40" )" +
                              nrv::test::IdRange(200, 203) + R"(/>
        <kbdruler title="K" x="0" y="60" w="256" h="40" )" +
                              nrv::test::IdRange(300, 429) + R"(/>
        <AdditiveWaveformDisplay title="W" x="0" y="100" w="256" h="40" )" +
                              nrv::test::IdRange(500, 547) + "/>"));
    auto* selector = Find<PartialSelector>("PS");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->GetItemCount(), 12);
    EXPECT_FALSE(selector->UsesImages());
    auto* range = Find<KeyboardRangeSelector>("R");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->GetRangeId(3), 203);
    auto* ruler = Find<KeyboardRuler>("K");
    ASSERT_NE(ruler, nullptr);
    EXPECT_FALSE(ruler->IsVelocityStyle());
    auto* display = Find<AdditiveWaveformDisplay>("W");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->GetReferenceHeight(), 40);
    SetParameter(547, 0.25f);
    EXPECT_FLOAT_EQ(display->GetPartialValue(47), 0.25f);
}

// Short binding lists, images without their default suffix and the attribute readers' errors stop
// the build with their texts.
TEST_F(WaveformTest, BadDescriptionsAreRefusedWithTheirTexts)
{
    std::string items;
    for (int n = 1; n <= 12; ++n)
        items += R"(<smartcomponent title="PS_Item_)" + std::to_string(n) + R"(" x="0" y="0" w="10" h="10"/>)";
    struct Case
    {
        std::string xml;
        const char* error;
    };
    const Case cases[] = {
        {R"(<partialselector title="PS" x="0" y="0" w="120" h="10" )" + nrv::test::IdRange(0, 11) + ">" + items +
             "</partialselector>",
         "[PartialSelector] at least 13 parameters are needed"},
        {R"(<kbdrangeselector title="R" x="0" y="0" w="256" h="40" )" + nrv::test::IdRange(200, 202) + "/>",
         "[KeyboardRangeSelector] 4 parameters are needed"},
        {R"(<kbdruler title="K" x="0" y="0" w="256" h="40" )" + nrv::test::IdRange(300, 426) + "/>",
         "[KeyboardRuler] at least 128 parameters are needed"},
        {R"(<partialselector title="PS" x="0" y="0" w="120" h="10" partial-img-path="parts" )" +
             nrv::test::IdRange(0, 36) + ">" + items + "</partialselector>",
         "Partial Editor - Missing default image suffix"},
        {R"(<partialselector title="PS" x="0" y="0" w="120" h="10" partial-hover-color="zz" )" +
             nrv::test::IdRange(0, 36) + ">" + items + "</partialselector>",
         "invalid stoul argument"},
        {R"(<kbdruler title="K" x="0" y="0" w="256" h="40" keyboard_height="0.1x" )" + nrv::test::IdRange(300, 429) +
             "/>",
         "Unknown character in expression"},
        {R"(<AdditiveWaveformDisplay title="W" x="0" y="0" w="256" h="40"/>)", "No parameter passed to component: W"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(BuildAdditive(c.xml));
        EXPECT_EQ(log.Count(c.error), 1);
    }
}
