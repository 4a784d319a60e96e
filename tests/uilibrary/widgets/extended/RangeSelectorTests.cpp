#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/widgets/Keyboard.h"
#include "uilibrary/widgets/extended/CurveEditor.h"
#include "uilibrary/widgets/extended/RangeSelector.h"

#include <gtest/gtest.h>

#include <string>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::MouseAt;

namespace
{
constexpr int kStart = 20;
constexpr int kStop = 21;
constexpr int kSplitStop = 22;
constexpr int kSplitStart = 23;

// The set's four parameters (0 to 3), two keys, the zone's start and stop, two split parameters
// and a curve for a curve-editor child.
std::string ZoneParameterFile()
{
    return std::string(nrv::test::ExtendedParameterFile()) +
           R"(<param name="K0" paramid="10"/><param name="K1" paramid="11"/>
              <param name="Start" paramid="20"/><param name="Stop" paramid="21"/>
              <param name="SplitStop" paramid="22"/><param name="SplitStart" paramid="23"/>
              <param name="CurveData" paramid="70"/>)";
}

// A selector "Zone" 220 × 100 over a two-key keyboard "Zone_Child" placed at x 20.
class RangeSelectorTest : public nrv::test::ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        Parameters(ZoneParameterFile());
        const juce::File keys = resources.getChildFile("keys");
        keys.createDirectory();
        nrv::test::WriteFile(keys.getChildFile("info.txt"), "keys");
        nrv::test::WritePng(keys.getChildFile("key_up_60_bounds_0_40.png"), 40, 100, juce::Colours::white);
        nrv::test::WritePng(keys.getChildFile("key_down_60_bounds_0_40.png"), 40, 100, juce::Colours::grey);
        nrv::test::WritePng(keys.getChildFile("key_up_61_bounds_30_50.png"), 20, 60, juce::Colours::black);
        nrv::test::WritePng(keys.getChildFile("key_down_61_bounds_28_50.png"), 22, 60, juce::Colours::darkgrey);
    }

    static std::string KeyboardChild()
    {
        return R"(<keyboard title="Zone_Child" x="20" y="0" w="101" h="100" param="10" img-path="keys"
            midi-first="60" nb-keys="2"/>)";
    }

    RangeSelector* Zone(float start, float stop, const std::string& attributes = "",
                        const std::string& child = KeyboardChild())
    {
        SetParameter(kStart, start);
        SetParameter(kStop, stop);
        const bool built = Build(R"(<rangeselector title="Zone" x="0" y="0" w="220" h="100" param-id-start="Start"
            param-id-stop="Stop" )" +
                                 attributes + ">" + child + "</rangeselector>");
        EXPECT_TRUE(built);
        auto* zone = Find<RangeSelector>("Zone");
        EXPECT_NE(zone, nullptr);
        return zone;
    }

    // The keyboard's x in the selector and its width less one: a value v sits at x + v × span.
    static void Geometry(RangeSelector& zone, float& x, float& span)
    {
        juce::Component* keyboard = zone.GetKeyboard();
        ASSERT_NE(keyboard, nullptr);
        x = static_cast<float>(keyboard->getX());
        span = static_cast<float>(keyboard->getWidth() - 1);
    }
};
} // namespace

TEST_F(RangeSelectorTest, PressTakesAHandleOnlyWithinTenPixelsStartFirst)
{
    struct Case
    {
        const char* name;
        float start;
        float stop;
        float offset; // from the value `at`, in pixels
        float at;     // the value the press is measured from
        int taken;    // the parameter taken, -1 for none
    };
    const Case cases[] = {
        {"ten pixels right of the start", 0.2f, 0.8f, 10.0f, 0.2f, -1},
        {"ten pixels left of the stop", 0.2f, 0.8f, -10.0f, 0.8f, -1},
        {"just inside the start", 0.2f, 0.8f, 9.5f, 0.2f, kStart},
        {"just inside the stop", 0.2f, 0.8f, -9.5f, 0.8f, kStop},
        {"between, far from both", 0.2f, 0.8f, 0.0f, 0.5f, -1},
        // 3 pixels from the start, 2 from the stop: the start is still taken.
        {"both in reach", 0.40f, 0.45f, 3.0f, 0.40f, kStart},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewView();
        RangeSelector* zone = Zone(c.start, c.stop);
        ASSERT_NE(zone, nullptr);
        float x = 0.0f;
        float span = 0.0f;
        Geometry(*zone, x, span);
        ASSERT_GT(span, 50.0f);
        EXPECT_FLOAT_EQ(zone->HandlePosition(0.5f), x + 0.5f * span);
        zone->mouseDown(MouseAt(*zone, x + c.at * span + c.offset, 80.0f));
        EXPECT_EQ(zone->IsDragging(), c.taken != -1);
        if (c.taken != -1)
        {
            EXPECT_EQ(zone->GetActiveParameter(), c.taken);
        }
        // A drag without a held handle writes nothing.
        zone->mouseDrag(MouseAt(*zone, x + 0.5f * span, 80.0f));
        zone->mouseUp(MouseAt(*zone, x + 0.5f * span, 80.0f));
        if (c.taken == -1)
        {
            EXPECT_FLOAT_EQ(Parameter(kStart), c.start);
            EXPECT_FLOAT_EQ(Parameter(kStop), c.stop);
        }
    }
}

TEST_F(RangeSelectorTest, DraggingTheStopPastTheStartWritesTheStartFromThenOn)
{
    RangeSelector* zone = Zone(0.3f, 0.6f);
    ASSERT_NE(zone, nullptr);
    float x = 0.0f;
    float span = 0.0f;
    Geometry(*zone, x, span);
    const auto at = [&](float value) { return x + value * span; };
    nrv::test::CapturedLogLines log("gui notice\n");

    zone->mouseDown(MouseAt(*zone, at(0.6f), 80.0f));
    ASSERT_EQ(zone->GetActiveParameter(), kStop);
    zone->mouseDrag(MouseAt(*zone, at(0.5f), 80.0f));
    EXPECT_NEAR(Parameter(kStop), 0.5f, 1e-5f);
    zone->mouseDrag(MouseAt(*zone, at(0.1f), 80.0f));
    EXPECT_EQ(zone->GetActiveParameter(), kStart);
    EXPECT_NEAR(Parameter(kStart), 0.1f, 1e-5f);
    EXPECT_NEAR(Parameter(kStop), 0.5f, 1e-5f);
    zone->mouseDrag(MouseAt(*zone, at(0.2f), 80.0f));
    EXPECT_NEAR(Parameter(kStart), 0.2f, 1e-5f);
    // Beyond the keyboard the value stays within 0 … 1.
    zone->mouseDrag(MouseAt(*zone, -40.0f, 80.0f));
    EXPECT_EQ(Parameter(kStart), 0.0f);
    zone->mouseUp(MouseAt(*zone, -40.0f, 80.0f));
    EXPECT_FALSE(zone->IsDragging());
    EXPECT_EQ(log.Count("Drag (Zone: val = "), 4);
    EXPECT_EQ(log.Count("for param 20"), 3);
}

// A split parameter's change is copied into the stop or the start; without split parameters a
// change of parameter 0 (here the start itself) copies nothing.
TEST_F(RangeSelectorTest, SplitChangesAreCopiedAndOnlyThey)
{
    RangeSelector* zone = Zone(0.2f, 0.8f, R"(split-param-stop="SplitStop" split-param-start="SplitStart")");
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->GetSplitStop(), kSplitStop);
    EXPECT_EQ(zone->GetSplitStart(), kSplitStart);
    SetParameter(kSplitStop, 0.7f);
    EXPECT_FLOAT_EQ(Parameter(kStop), 0.7f);
    EXPECT_EQ(zone->GetActiveParameter(), kStop);
    SetParameter(kSplitStart, 0.1f);
    EXPECT_FLOAT_EQ(Parameter(kStart), 0.1f);
    EXPECT_FLOAT_EQ(Parameter(kStop), 0.7f);
    EXPECT_EQ(zone->GetActiveParameter(), kStart);

    NewView();
    SetParameter(0, 0.2f);
    SetParameter(1, 0.8f);
    ASSERT_TRUE(Build(R"(<rangeselector title="Zone" x="0" y="0" w="220" h="100" param-id-start="Cutoff"
        param-id-stop="Resonance">)" +
                      KeyboardChild() + "</rangeselector>"));
    auto* plain = Find<RangeSelector>("Zone");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetSplitStop(), RangeSelector::kNoParameter);
    EXPECT_EQ(plain->GetSplitStart(), RangeSelector::kNoParameter);
    SetParameter(0, 0.35f);
    EXPECT_FLOAT_EQ(Parameter(1), 0.8f);
    EXPECT_FLOAT_EQ(Parameter(0), 0.35f);
}

TEST_F(RangeSelectorTest, RefusedDescriptionsFailWithTheirTexts)
{
    const std::string element = R"(<rangeselector title="Zone" x="0" y="0" w="220" h="100" )";
    struct Case
    {
        const char* name;
        float start;
        float stop;
        std::string xml;
        const char* error;
    };
    const Case cases[] = {
        {"start above stop", 0.7f, 0.3f,
         element + R"(param-id-start="Start" param-id-stop="Stop">)" + KeyboardChild() + "</rangeselector>",
         "Value param 21 is lower than value param 20"},
        {"stop not normalised", 0.2f, 1.5f,
         element + R"(param-id-start="Start" param-id-stop="Stop">)" + KeyboardChild() + "</rangeselector>",
         "Param Value should be normalized 1.500000"},
        {"start not normalised", -0.25f, 0.5f,
         element + R"(param-id-start="Start" param-id-stop="Stop">)" + KeyboardChild() + "</rangeselector>",
         "Param Value should be normalized -0.250000"},
        {"no keyboard child", 0.2f, 0.5f,
         element + R"(param-id-start="Start" param-id-stop="Stop"><smartcomponent title="Keys" x="0" y="0"
             w="10" h="10"/></rangeselector>)",
         "Midi Zone should have a keyboard child name Zone_Child"},
        {"no start", 0.2f, 0.5f, element + R"(param-id-stop="Stop"/>)",
         "Attribute (param-id-start) required not defined"},
        {"no stop", 0.2f, 0.5f, element + R"(param-id-start="Start"/>)",
         "Attribute (param-id-stop) required not defined"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewView();
        SetParameter(kStart, c.start);
        SetParameter(kStop, c.stop);
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(Build(c.xml));
        EXPECT_EQ(log.Count(c.error), 1);
    }
}

// The press arrives from the key under the pointer, in the key's coordinates.
TEST_F(RangeSelectorTest, AnEventFromANestedKeyHitsTheHandleUnderThePointer)
{
    RangeSelector* zone = Zone(0.1f, 0.4f);
    ASSERT_NE(zone, nullptr);
    auto* keyboard = dynamic_cast<Velmora::JuceVelmoraLib::Keyboard*>(zone->GetKeyboard());
    ASSERT_NE(keyboard, nullptr);
    juce::Component* key = keyboard->GetKeys().at(61).mKey;
    ASSERT_NE(key, nullptr);
    const float stop = zone->HandlePosition(0.4f);
    const juce::Point<int> keyOrigin = zone->getLocalPoint(key, juce::Point<int>());
    ASSERT_GE(stop, static_cast<float>(keyOrigin.x));
    ASSERT_LT(stop, static_cast<float>(keyOrigin.x + key->getWidth()));
    // In the key's own coordinates the stop line lies a few pixels from its left edge; read as the
    // selector's, that x would be far left of both handles.
    const float inKey = stop - static_cast<float>(keyOrigin.x) + 1.0f;
    zone->mouseDown(MouseAt(*key, inKey, 10.0f));
    EXPECT_TRUE(zone->IsDragging());
    EXPECT_EQ(zone->GetActiveParameter(), kStop);
    zone->mouseUp(MouseAt(*key, inKey, 10.0f));
}

TEST_F(RangeSelectorTest, ACurveEditorChildStopsDrawingWhileAHandleIsHeld)
{
    RangeSelector* zone = Zone(0.2f, 0.8f, "", R"(<curve-editor title="Zone_Child" x="20" y="0" w="101" h="100">
            <multiple_params param="70" title="Curve"/></curve-editor>)");
    ASSERT_NE(zone, nullptr);
    auto* editor = dynamic_cast<CurveEditor*>(zone->GetKeyboard());
    ASSERT_NE(editor, nullptr);
    const float start = zone->HandlePosition(0.2f);
    zone->mouseDown(MouseAt(*zone, start + 50.0f, 50.0f));
    EXPECT_TRUE(editor->IsDrawing());
    zone->mouseUp(MouseAt(*zone, start + 50.0f, 50.0f));
    // The press reaches the selector from the editor it listens to.
    zone->mouseDown(MouseAt(*editor, start - 20.0f + 2.0f, 50.0f));
    EXPECT_TRUE(zone->IsDragging());
    EXPECT_FALSE(editor->IsDrawing());
    zone->mouseUp(MouseAt(*editor, start - 20.0f + 2.0f, 50.0f));
    EXPECT_TRUE(editor->IsDrawing());
}

// Shading left of the start and right of the stop; handles drawn in the selector colour, or as
// their images (the stop's left of its line, the start's right of it), invisible without either.
TEST_F(RangeSelectorTest, PaintsTheShadingAndTheHandles)
{
    Picture("startHandle.png", 6, 10, juce::Colours::lime);
    Picture("stopHandle.png", 6, 10, juce::Colours::blue);
    struct Case
    {
        const char* name;
        std::string attributes;
        juce::Colour startLine; // at the start line, below the keys
        juce::Colour rightOfStart;
        juce::Colour leftOfStop;
    };
    const juce::Colour none = juce::Colours::transparentBlack;
    const Case cases[] = {
        {"no colour, no images", "", none, none, none},
        {"colour", R"(selector-color="ffff0000")", juce::Colours::red, none, none},
        {"images", R"(selector-img-path1="startHandle.png" selector-img-path2="stopHandle.png")", juce::Colours::lime,
         juce::Colours::lime, juce::Colours::blue},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewView();
        RangeSelector* zone = Zone(0.5f, 0.8f, c.attributes);
        ASSERT_NE(zone, nullptr);
        const juce::Image image = Paint(*zone);
        const int start = static_cast<int>(zone->HandlePosition(0.5f));
        const int stop = static_cast<int>(zone->HandlePosition(0.8f));
        // Row 95 lies below the short key and right of the long one from the start on.
        ASSERT_GT(start, zone->GetKeyboard()->getX() + 40);
        EXPECT_EQ(image.getPixelAt(start, 95), c.startLine);
        EXPECT_EQ(image.getPixelAt(start + 3, 95), c.rightOfStart);
        EXPECT_EQ(image.getPixelAt(stop - 3, 95), c.leftOfStop);
        EXPECT_EQ(image.getPixelAt((start + stop) / 2, 95), none);
        // The shading, outside the keyboard on the left and right of the stop.
        for (const int x : {5, stop + 8, 218})
        {
            const juce::Colour shade = image.getPixelAt(x, 95);
            EXPECT_NEAR(shade.getFloatAlpha(), 0.5f, 0.02f) << x;
            EXPECT_EQ(shade.getRed(), shade.getBlue()) << x;
        }
    }
}
