#include "tests/uilibrary/support/TestParameterControllers.h"
#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"
#include "uilibrary/widgets/extended/HoverableSlider.h"
#include "uilibrary/widgets/extended/ModulationCurve.h"
#include "uilibrary/widgets/extended/ParamLabel.h"
#include "uilibrary/widgets/extended/TimeRuler.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// A test controller that also writes down the begin and end of each edit, in the store's log.
class EditRecordingController : public nrv::test::TestParameterController
{
public:
    EditRecordingController(nrv::test::TestParameterStore& store, int id)
        : TestParameterController(store, id)
        , mStore(store)
    {
    }
    bool BeginChange() override
    {
        mStore.writes.push_back("begin " + std::to_string(GetId()));
        return true;
    }
    bool EndChange() override
    {
        mStore.writes.push_back("end " + std::to_string(GetId()));
        return true;
    }

private:
    nrv::test::TestParameterStore& mStore;
};

class EditRecordingGenerator : public DeclarativeUI::IParameterControllerGenerator
{
public:
    explicit EditRecordingGenerator(nrv::test::TestParameterStore& store)
        : mStore(store)
    {
    }
    IParameterController* CreateParameterController(int id, DeclarativeUI::SmartComponent*,
                                                    DeclarativeUI::IViewControlled*) override
    {
        return new EditRecordingController(mStore, id);
    }

private:
    nrv::test::TestParameterStore& mStore;
};

// A 220 x 120 curve over the recording store: a unit-square point (x, y) is the pixel
// ((x + 0.055) x 200, (1.1 - y) x 100).
class ModulationCurveTest : public nrv::test::ExtendedWidgetTest
{
protected:
    ModulationCurve& Curve(float leftY, float middleX, float middleY, float rightY)
    {
        store[0].value = leftY;
        store[1].value = middleX;
        store[2].value = middleY;
        store[3].value = rightY;
        curve = std::make_unique<ModulationCurve>("C", &generator, std::vector<int>{0, 1, 2, 3}, juce::Colours::white,
                                                  juce::Colours::white, juce::Colours::black);
        curve->setSize(220, 120);
        return *curve;
    }
    static juce::Point<float> Pixel(float x, float y) { return {(x + 0.055f) * 200.0f, (1.1f - y) * 100.0f}; }

    void Press(juce::Point<float> at) { curve->mouseDown(nrv::test::MouseAt(*curve, at.x, at.y)); }
    void DragTo(juce::Point<float> at) { curve->mouseDrag(nrv::test::MouseAt(*curve, at.x, at.y)); }
    void Release() { curve->mouseUp(nrv::test::MouseAt(*curve, 0.0f, 0.0f)); }

    void TearDown() override
    {
        curve.reset();
        ExtendedWidgetTest::TearDown();
    }

    nrv::test::TestParameterStore store;
    EditRecordingGenerator generator{store};
    std::unique_ptr<ModulationCurve> curve;
};

class TimeRulerTest : public nrv::test::ExtendedWidgetTest
{
protected:
    // A ruler filling a 400 x 200 area, its strip the top 20 pixels.
    TimeRuler& Ruler(const std::string& attributes)
    {
        EXPECT_TRUE(Build(R"(<smartcomponent title="Area" x="0" y="0" w="400" h="200">
            <timeruler title="R" x="0" y="0" w="400" h="200" max_time="10" ruler_height="20" )" +
                          attributes + "/></smartcomponent>"));
        ruler = Find<TimeRuler>("R");
        area = builder->FindComponent("Area");
        EXPECT_NE(ruler, nullptr);
        return *ruler;
    }

    // Mouse events at points of the area (the ruler moves under the pointer while it pans).
    juce::MouseEvent At(int x, int y) const
    {
        return nrv::test::MouseAt(*area, static_cast<float>(x), static_cast<float>(y));
    }
    void Press(int x, int y) { ruler->mouseDown(At(x, y)); }
    void DragTo(int x, int y) { ruler->mouseDrag(At(x, y)); }

    // The ruler's span covers the area: no gap on either side.
    void ExpectNoGap() const
    {
        EXPECT_LE(ruler->getX(), 0);
        EXPECT_GE(ruler->getRight(), 400);
    }

    TimeRuler* ruler = nullptr;
    DeclarativeUI::SmartComponent* area = nullptr;
};

class HoverableSliderTest : public nrv::test::ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        // Four frames each: a 20 x 20 red strip and a 40 x 40 blue one.
        Picture("small_4.png", 20, 80, juce::Colours::red);
        Picture("large_4.png", 40, 160, juce::Colours::blue);
    }

    HoverableSlider& Knob(const std::string& attributes)
    {
        EXPECT_TRUE(Build(R"(<hoverable_knob title="K" x="0" y="0" param="0" image-nb="4" )" + attributes + "/>"));
        auto* knob = Find<HoverableSlider>("K");
        EXPECT_NE(knob, nullptr);
        return *knob;
    }
};

class SmallControlsCatalogue : public nrv::test::ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        Picture("small_4.png", 20, 80, juce::Colours::red);
        Picture("large_4.png", 40, 160, juce::Colours::blue);
    }
};
} // namespace

// Picking compares P1, P2, P3 in that order, a later point winning only when strictly nearer,
// within a squared distance of 0.02.
TEST_F(ModulationCurveTest, PickPointTakesTheNearestWithinTheLimit)
{
    struct Case
    {
        float x, y;
        int selected;
        std::vector<std::string> begins;
    };
    const Case cases[] = {
        {0.1f, 0.5f, ModulationCurve::kLeft, {"begin 0"}}, // midway between P1 and P2
        {0.11f, 0.5f, ModulationCurve::kMiddle, {"begin 1", "begin 2"}},
        {0.9f, 0.5f, ModulationCurve::kRight, {"begin 3"}},
        {0.0f, 0.64f, ModulationCurve::kLeft, {"begin 0"}},
        {0.0f, 0.65f, ModulationCurve::kNone, {}}, // about 0.141 is the limit
        {0.6f, 0.5f, ModulationCurve::kNone, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Curve(0.5f, 0.2f, 0.5f, 0.5f);
        store.writes.clear();
        EXPECT_EQ(curve->PickPoint(c.x, c.y), c.selected != ModulationCurve::kNone);
        EXPECT_EQ(curve->GetSelectedPoint(), c.selected);
        EXPECT_EQ(store.writes, c.begins);
    }
}

// A press on the middle point writes it as it is, drags move it from the anchor clamped to the
// square, and the release ends both edits in the order they began.
TEST_F(ModulationCurveTest, PressDragReleaseEditsInOrder)
{
    Curve(0.25f, 0.5f, 0.5f, 0.75f);
    const auto signal = nrv::test::RecordSignal<>(*curve, "MouseDownVoid");
    Press(Pixel(0.55f, 0.45f));
    EXPECT_EQ(curve->GetSelectedPoint(), ModulationCurve::kMiddle);
    ASSERT_EQ(store.writes.size(), 4u);
    EXPECT_EQ(store.writes[0], "begin 1");
    EXPECT_EQ(store.writes[1], "begin 2");
    EXPECT_NEAR(store[1].value, 0.55f, 1e-4f);
    EXPECT_NEAR(store[2].value, 0.45f, 1e-4f);
    EXPECT_EQ(signal->size(), 1u);

    DragTo(Pixel(0.65f, 0.40f));
    EXPECT_NEAR(curve->GetMiddleX(), 0.65f, 1e-4f); // the anchor is the press itself
    EXPECT_NEAR(curve->GetMiddleY(), 0.4f, 1e-4f);
    DragTo(Pixel(2.0f, -3.0f));
    EXPECT_EQ(store[1].value, 1.0f);
    EXPECT_EQ(store[2].value, 0.0f);
    for (std::size_t i = 2; i < store.writes.size(); ++i)
        EXPECT_NE(store.writes[i].find("quiet"), std::string::npos) << store.writes[i];

    store.writes.clear();
    Release();
    EXPECT_EQ(store.writes, (std::vector<std::string>{"end 1", "end 2"}));
    EXPECT_EQ(curve->GetSelectedPoint(), ModulationCurve::kNone);
    // The other points never moved.
    EXPECT_EQ(store[0].value, 0.25f);
    EXPECT_EQ(store[3].value, 0.75f);
}

// The left point follows only vertical movement, clamped; a press slightly above the square near
// the right point writes its height unclamped until the first drag.
TEST_F(ModulationCurveTest, EndPointsMoveVerticallyAndThePressIsNotClamped)
{
    Curve(0.5f, 0.5f, 0.2f, 1.0f);
    Press(Pixel(0.0f, 0.5f));
    ASSERT_EQ(curve->GetSelectedPoint(), ModulationCurve::kLeft);
    DragTo(Pixel(0.4f, 0.5f));
    EXPECT_NEAR(store[0].value, 0.5f, 1e-4f);
    DragTo(Pixel(0.4f, 0.7f));
    EXPECT_NEAR(store[0].value, 0.7f, 1e-4f);
    DragTo(Pixel(-0.3f, -0.5f));
    EXPECT_EQ(store[0].value, 0.0f);
    EXPECT_EQ(store[1].value, 0.5f);
    EXPECT_EQ(store[2].value, 0.2f);
    Release();

    Press(Pixel(1.0f, 1.05f));
    ASSERT_EQ(curve->GetSelectedPoint(), ModulationCurve::kRight);
    EXPECT_NEAR(store[3].value, 1.05f, 1e-4f);
    EXPECT_NEAR(curve->GetRightY(), 1.05f, 1e-4f);
    DragTo(Pixel(1.0f, 1.05f));
    EXPECT_EQ(store[3].value, 1.0f);
    Release();
}

// A press far from every point changes nothing but still runs the base handling; a disabled curve
// does nothing at all, not even that.
TEST_F(ModulationCurveTest, MissesAndDisabledCurve)
{
    Curve(0.5f, 0.5f, 0.5f, 0.5f);
    const auto signal = nrv::test::RecordSignal<>(*curve, "MouseDownVoid");
    Press(Pixel(0.25f, 1.0f));
    DragTo(Pixel(0.5f, 0.5f));
    Release();
    EXPECT_TRUE(store.writes.empty());
    EXPECT_EQ(signal->size(), 1u);

    curve->setEnabled(false);
    Press(Pixel(0.0f, 0.5f));
    DragTo(Pixel(0.0f, 0.9f));
    Release();
    EXPECT_TRUE(store.writes.empty());
    EXPECT_EQ(curve->GetSelectedPoint(), ModulationCurve::kNone);
    EXPECT_EQ(signal->size(), 1u);
}

// The id -1 reads 0 and is never written; a curve made by code with fewer than four bindings
// reads 0 for the missing ones.
TEST_F(ModulationCurveTest, UnboundIdsReadZero)
{
    store[-1].value = 0.7f;
    store[2].value = 0.4f;
    ModulationCurve unbound("U", &generator, {0, -1, 2, 3}, juce::Colours::white, juce::Colours::white,
                            juce::Colours::black);
    EXPECT_EQ(unbound.GetMiddleX(), 0.0f);
    EXPECT_EQ(unbound.GetMiddleY(), 0.4f);
    ASSERT_TRUE(unbound.PickPoint(0.0f, 0.4f));
    unbound.WritePoint(0.3f, 0.5f);
    EXPECT_EQ(store[-1].value, 0.7f);
    EXPECT_EQ(store.writes, (std::vector<std::string>{"begin 2", "2=0.500000 quiet"}));

    ModulationCurve shorter("S", &generator, {2, 3}, juce::Colours::white, juce::Colours::white, juce::Colours::black);
    EXPECT_EQ(shorter.GetMiddleY(), 0.0f);
    EXPECT_EQ(shorter.GetRightY(), 0.0f);
    shorter.setSize(220, 120);
    shorter.mouseDown(nrv::test::MouseAt(shorter, Pixel(1.0f, 0.0f).x, Pixel(1.0f, 0.0f).y));
    EXPECT_EQ(shorter.GetSelectedPoint(), ModulationCurve::kRight);
    shorter.mouseUp(nrv::test::MouseAt(shorter, 0.0f, 0.0f));
}

// The factory reads the three colours from the element or its style; absent ones are transparent
// black, so a curve without any shows nothing. The points sit where the frame puts them.
TEST_F(ModulationCurveTest, ColoursFromTheDescription)
{
    SetParameter(0, 0.0f);
    SetParameter(1, 0.5f);
    SetParameter(2, 1.0f);
    SetParameter(3, 1.0f);
    const std::string params =
        R"(<multiple_params param="0"/><multiple_params param="1"/><multiple_params param="2"/>
        <multiple_params param="3"/>)";
    const std::string styles =
        R"(<predefined-styles><predefined-style title="Lines" line-color="ff00ff00"/></predefined-styles>)";
    struct Case
    {
        const char* attributes;
        juce::Colour background, point;
    };
    const Case cases[] = {
        {"", juce::Colours::transparentBlack, juce::Colours::transparentBlack},
        {R"(background-color="ff000080")", juce::Colour(0xff000080), juce::Colour(0xff000080)},
        {R"(predefined-style="Lines")", juce::Colours::transparentBlack, juce::Colour(0xff00ff00)},
        {R"(predefined-style="Lines" line-color="ffff0000" background-color="ff000080")", juce::Colour(0xff000080),
         juce::Colour(0xffff0000)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        NewView();
        ASSERT_TRUE(BuildView(styles, std::string(R"(<modulation-curve title="C" x="0" y="0" w="221" h="121" )") +
                                          c.attributes + ">" + params + "</modulation-curve>"));
        auto* built = Find<ModulationCurve>("C");
        ASSERT_NE(built, nullptr);
        const juce::Image image = Paint(*built);
        int visible = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                visible += image.getPixelAt(x, y).getAlpha() != 0 ? 1 : 0;
        EXPECT_EQ(visible == 0, c.background.getAlpha() == 0 && c.point.getAlpha() == 0);
        // A corner away from the arrows, and the middle point P2 = (0.5, 1) at pixel (110, 10).
        EXPECT_EQ(image.getPixelAt(215, 115), c.background);
        EXPECT_EQ(image.getPixelAt(110, 10), c.point);
    }
}

// "default_zoom" at load: values up to 1 give 1, larger ones widen the ruler left-aligned.
TEST_F(TimeRulerTest, DefaultZoomAtLoad)
{
    struct Case
    {
        const char* attributes;
        float zoom;
        int width;
    };
    const Case cases[] = {{"", 1.0f, 400}, {R"(default_zoom="0.5")", 1.0f, 400}, {R"(default_zoom="2")", 2.0f, 800}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        NewView();
        Ruler(c.attributes);
        EXPECT_FLOAT_EQ(ruler->GetZoom(), c.zoom);
        EXPECT_EQ(ruler->getBounds(), juce::Rectangle<int>(0, 0, c.width, 200));
        EXPECT_FLOAT_EQ(ruler->GetRulerFraction(), 0.1f);
        EXPECT_EQ(ruler->GetBaseWidth(), 400);
        EXPECT_EQ(ruler->GetMaxZoom(), 256);
        EXPECT_EQ(ruler->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::DraggingHandCursor));
    }
}

// Vertical drags zoom around the pressed point by 1 % per pixel and per event; upward drags never
// go below zoom 1.
TEST_F(TimeRulerTest, DragZoomsAroundThePressedPoint)
{
    Ruler("");
    Press(200, 10);
    EXPECT_TRUE(ruler->IsDragging());
    DragTo(200, 0);
    DragTo(200, -50);
    EXPECT_FLOAT_EQ(ruler->GetZoom(), 1.0f);
    EXPECT_EQ(ruler->getBounds(), juce::Rectangle<int>(0, 0, 400, 200));

    DragTo(200, 50); // 100 pixels down from the last event
    EXPECT_FLOAT_EQ(ruler->GetZoom(), 2.0f);
    // The pressed time (the middle) stays under the pointer.
    EXPECT_EQ(ruler->getBounds(), juce::Rectangle<int>(-200, 0, 800, 200));
    ruler->mouseUp(At(200, 50));
    EXPECT_FALSE(ruler->IsDragging());

    NewView();
    Ruler("");
    Press(100, 10);
    for (int y = 11; y <= 110; ++y)
        DragTo(100, y);
    EXPECT_NEAR(ruler->GetZoom(), std::pow(1.01f, 100.0f), 1e-3);
    EXPECT_NEAR(ruler->getX() + ruler->getWidth() / 4.0, 100.0, 1.0);
}

// Pans keep the ruler over the whole area; a zoom beyond the maximum is refused as a whole; a
// press below the strip starts nothing.
TEST_F(TimeRulerTest, PansStayWithinTheAreaAndTheZoomWithinItsMaximum)
{
    Ruler(R"(max-zoom-factor="3")");
    Press(200, 10);
    DragTo(200, 110);
    ASSERT_EQ(ruler->getBounds(), juce::Rectangle<int>(-200, 0, 800, 200));
    struct Pan
    {
        int to;
        int x;
    };
    // Each drag moves the pressed time by the pointer's distance from the previous event, as far as
    // the ruler can follow it.
    const Pan pans[] = {{500, 0}, {100, -300}, {0, -400}, {150, -250}, {900, 0}};
    for (const Pan& pan : pans)
    {
        SCOPED_TRACE(pan.to);
        DragTo(pan.to, 110);
        EXPECT_EQ(ruler->getX(), pan.x);
        ExpectNoGap();
    }
    DragTo(900, 210); // would be zoom 4
    EXPECT_FLOAT_EQ(ruler->GetZoom(), 2.0f);
    EXPECT_EQ(ruler->getWidth(), 800);
    ruler->mouseUp(At(900, 210));

    Press(200, 20); // the first row below the strip
    EXPECT_FALSE(ruler->IsDragging());
    DragTo(0, 150);
    EXPECT_EQ(ruler->getBounds(), juce::Rectangle<int>(0, 0, 800, 200));
}

// A double click returns to the default zoom only with "zoom_reset" "1"; ResetZoom always does.
TEST_F(TimeRulerTest, DoubleClickResetsOnlyWhenAsked)
{
    for (const char* attributes : {R"(zoom_reset="1" default_zoom="1.5")", R"(zoom_reset="0" default_zoom="1.5")", ""})
    {
        SCOPED_TRACE(attributes);
        NewView();
        Ruler(attributes);
        const float start = ruler->GetZoom();
        Press(300, 10);
        DragTo(300, 60);
        ruler->mouseUp(At(300, 60));
        ASSERT_GT(ruler->GetZoom(), start);
        const juce::Rectangle<int> zoomed = ruler->getBounds();
        ruler->mouseDoubleClick(At(300, 60));
        if (ruler->IsZoomReset())
            EXPECT_EQ(ruler->getBounds(), juce::Rectangle<int>(0, 0, 600, 200));
        else
            EXPECT_EQ(ruler->getBounds(), zoomed);
        ruler->ResetZoom();
        EXPECT_FLOAT_EQ(ruler->GetZoom(), start);
        EXPECT_EQ(ruler->getX(), 0);
    }
}

// A height change re-applies the zoom to the new width; a width change alone re-applies nothing.
TEST_F(TimeRulerTest, HeightChangeReappliesTheZoom)
{
    Ruler(R"(default_zoom="2")");
    ruler->setSize(500, 200);
    EXPECT_EQ(ruler->GetBaseWidth(), 400);
    EXPECT_EQ(ruler->getWidth(), 500);
    ruler->setSize(300, 150);
    EXPECT_EQ(ruler->GetBaseWidth(), 300);
    EXPECT_EQ(ruler->getBounds(), juce::Rectangle<int>(0, 0, 600, 150));
    EXPECT_EQ(ruler->StripHeight(), 15);
}

// The tick table, the label texts and the ticks drawn.
TEST_F(TimeRulerTest, TicksAndLabels)
{
    struct StepCase
    {
        int label, width;
        float tick, labelStep;
    };
    const StepCase steps[] = {
        {60, 1000, 10.0f, 20.0f},    {1, 1000, 0.125f, 0.25f}, {1000, 1000, 1.0f, 1.0f},
        {999, 1000, 100.0f, 100.0f}, {60, 0, 1.0f, 1.0f},
    };
    for (const StepCase& c : steps)
    {
        SCOPED_TRACE(std::to_string(c.label) + "/" + std::to_string(c.width));
        const TimeRuler::Steps chosen = TimeRuler::ChooseSteps(c.label, c.width);
        EXPECT_EQ(chosen.tick, c.tick);
        EXPECT_EQ(chosen.label, c.labelStep);
    }
    for (const auto& [t, text] :
         {std::pair{3.0f, "3"}, {0.75f, "0.75"}, {0.125f, "0.125"}, {0.5f, "0.50"}, {0.0f, "0"}})
        EXPECT_EQ(TimeRuler::TickLabel(t), text);

    // Ten seconds on 4000 pixels: the ticks the table gives for this font's label width, long
    // lines down to a quarter of the strip where labelled, nothing between them or below the strip.
    Ruler(R"(default_zoom="10" bg-color="ff000000" fg-color="ffffffff")");
    ASSERT_EQ(ruler->getWidth(), 4000);
    const int labelWidth = ruler->GetFont().getStringWidth("10.500000");
    const TimeRuler::Steps chosen = TimeRuler::ChooseSteps(labelWidth, 4000);
    const juce::Image image = Paint(*ruler);
    const float spacing = chosen.tick * 400.0f;
    int ticks = 0;
    for (float x = 0.0f; x < 4000.0f; x += spacing, ++ticks)
    {
        SCOPED_TRACE(x);
        EXPECT_EQ(image.getPixelAt(static_cast<int>(x), 1), juce::Colours::white);
        EXPECT_EQ(image.getPixelAt(static_cast<int>(x + spacing / 2), 1), juce::Colours::black);
    }
    EXPECT_GE(ticks, 2);
    // The label of the second tick is drawn under it.
    int lit = 0;
    for (int y = 5; y < 20; ++y)
        for (int x = static_cast<int>(spacing) - labelWidth / 2; x < static_cast<int>(spacing) + labelWidth / 2; ++x)
            lit += image.getPixelAt(x, y).getBrightness() > 0.5f ? 1 : 0;
    EXPECT_GT(lit, 0);
    EXPECT_EQ(image.getPixelAt(200, 100).getAlpha(), 0);
}

// A strip the description makes far taller than any screen ends JUCE's renderer: sizes beyond the
// bound the drawables keep are not drawn, while an ordinary strip still is.
TEST_F(TimeRulerTest, AStripBeyondTheDrawableBoundIsNotDrawn)
{
    const struct
    {
        const char* rulerHeight;
        const char* maxTime;
        bool drawn;
    } cases[] = {
        {"999999999999", "1e30", false},
        {"-999999999999", "10", false},
        {"4194304*8", "10", false},
        {"20", "10", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rulerHeight);
        NewView();
        ASSERT_TRUE(Build(std::string(R"(<timeruler title="Ruler" x="0" y="5" w="400" h="30" max_time=")") +
                          c.maxTime + R"(" ruler_height=")" + c.rulerHeight + R"(" bg-color="ff0000ff"/>)"));
        const juce::Image image = root->createComponentSnapshot(root->getLocalBounds(), true, 1.0f);
        EXPECT_EQ(image.getPixelAt(200, 20) == juce::Colour(0xff0000ff), c.drawn);
    }
}

// The strip and its hit area: sized from the taller strip, the shorter one drawn centred at its
// own scale, the hover strip shown while the pointer is over the knob.
TEST_F(HoverableSliderTest, StripsSizeAndHover)
{
    HoverableSlider& knob = Knob(R"(image="small_4.png" hover-image="large_4.png")");
    EXPECT_EQ(knob.getWidth(), 40);
    EXPECT_EQ(knob.getHeight(), 40);
    EXPECT_EQ(knob.ImageBox(), juce::Rectangle<int>(10, 10, 20, 20));
    juce::Image image = Paint(knob);
    EXPECT_EQ(image.getPixelAt(20, 20), juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(5, 5).getAlpha(), 0);

    knob.mouseEnter(nrv::test::MouseAt(knob, 20.0f, 20.0f));
    EXPECT_EQ(knob.GetImageKey(), "hover-image");
    image = Paint(knob);
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colours::blue);
    knob.mouseExit(nrv::test::MouseAt(knob, 60.0f, 60.0f));
    EXPECT_EQ(Paint(knob).getPixelAt(5, 5).getAlpha(), 0);

    // The foreground colour tints the image.
    knob.SetForegroundColour(juce::Colours::white);
    EXPECT_EQ(Paint(knob).getPixelAt(20, 20), juce::Colours::white);

    // A taller normal strip sizes the knob itself.
    NewView();
    EXPECT_EQ(Knob(R"(image="large_4.png" hover-image="small_4.png")").getBounds().getWidth(), 40);
}

// The hit circle: a corner misses even where the image is opaque; "hit-radius" above 0 scales
// the circle's area.
TEST_F(HoverableSliderTest, CircularHitArea)
{
    struct Case
    {
        const char* radius;
        float factor;
        int inside, outside; // x offsets from the centre along the middle row
    };
    const Case cases[] = {{"", 1.0f, 19, 21},
                          {R"(hit-radius="0")", 1.0f, 19, 21},
                          {R"(hit-radius="-2")", 1.0f, 19, 21},
                          {R"(hit-radius="0.25")", 0.25f, 9, 11}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.radius);
        NewView();
        HoverableSlider& knob = Knob(std::string(R"(image="large_4.png" hover-image="large_4.png" )") + c.radius);
        EXPECT_EQ(knob.GetHitFactor(), c.factor);
        EXPECT_TRUE(knob.hitTest(20 + c.inside, 20));
        EXPECT_FALSE(knob.hitTest(20 + c.outside, 20));
        EXPECT_FALSE(knob.hitTest(1, 1));
        EXPECT_TRUE(knob.Slider::hitTest(1, 1));
    }
}

// The label shows the value between its bounds truncated toward zero, a blank and the unit, and
// follows the parameter.
TEST_F(SmallControlsCatalogue, ParamLabelText)
{
    struct Case
    {
        const char* attributes;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {R"(min-val="0" max-val="127" unit="Hz")", 0.5f, "63 Hz"},
        {R"(min-val="-10" max-val="10")", 0.24f, "-5 "},
        {R"(min-val="0" max-val="10" unit="%")", 0.7f, "7 %"},
        {R"(min-val="-2147483648" max-val="2147483647")", 1.0f, "2147483647 "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        NewView();
        SetParameter(0, c.value);
        ASSERT_TRUE(
            Build(std::string(R"(<param-label title="L" x="0" y="0" w="60" h="20" param="0" )") + c.attributes + "/>"));
        auto* label = Find<ParamLabel>("L");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetText(), c.text);
    }
    SetParameter(0, 0.0f);
    EXPECT_EQ(Find<ParamLabel>("L")->GetText(), "-2147483648 ");
}

// Each element's factory registers the widget with the view's parameter tooltip manager unless
// "param-tooltip" is 0.
TEST_F(SmallControlsCatalogue, TooltipRegistration)
{
    // The indexed form reads the flag from the element itself (the list form, from each child).
    ASSERT_TRUE(BuildView(R"(<constants><string name="PARAM_IDX" value=""/></constants>)", ""));
    const std::string elements[] = {
        R"(<modulation-curve title="W" multi-param="PARAM_IDX" param-idx-min="0" param-idx-max="3" TIP/>)",
        R"(<hoverable_knob title="W" param="0" image="small_4.png" image-nb="4" hover-image="large_4.png" TIP/>)",
        R"(<param-label title="W" param="0" min-val="0" max-val="9" TIP/>)",
    };
    for (const std::string& element : elements)
        for (const bool shown : {true, false})
        {
            SCOPED_TRACE(element + (shown ? " shown" : " hidden"));
            std::string text = element;
            text.replace(text.find("TIP"), 3, shown ? "" : R"(param-tooltip="0")");
            rapidxml::xml_document<> document;
            document.parse<0>(text.data());
            nrv::test::RecordingParamTooltipManager manager;
            DeclarativeUI::SmartComponentAttributes& context = builder->GetAttributes();
            context.mParamTooltipManager = &manager;
            DeclarativeUI::ComponentFactoryArguments arguments;
            arguments.element = document.first_node();
            arguments.title = "W";
            arguments.context = &context;
            arguments.builder = builder.get();
            const std::unique_ptr<DeclarativeUI::SmartComponent> widget(
                DeclarativeUI::ComponentElementTable()
                    .at(ExtendedFactory::ElementName(arguments.element))
                    .create(arguments));
            context.mParamTooltipManager = nullptr;
            ASSERT_NE(widget, nullptr);
            EXPECT_EQ(manager.added, shown ? std::vector<DeclarativeUI::SmartComponent*>{widget.get()}
                                           : std::vector<DeclarativeUI::SmartComponent*>{});
        }
}

// The four elements: registered (the knob reads its children itself) and their factories'
// failure texts (logged, nothing built).
TEST_F(SmallControlsCatalogue, RegistrationAndFactoryFailures)
{
    for (const auto& [name, children] :
         {std::pair{"modulation-curve", true}, {"timeruler", true}, {"hoverable_knob", false}, {"param-label", true}})
    {
        const auto found = DeclarativeUI::ComponentElementTable().find(name);
        ASSERT_NE(found, DeclarativeUI::ComponentElementTable().end()) << name;
        EXPECT_EQ(found->second.buildChildren, children) << name;
    }

    const std::string ruler = R"(<timeruler title="R" x="0" y="0" w="100" h="50" )";
    const std::string knob = R"(<hoverable_knob title="K" x="0" y="0" param="0" image-nb="4" )";
    const std::string label = R"(<param-label title="L" x="0" y="0" w="50" h="20" param="0" )";
    struct Case
    {
        std::string xml;
        const char* error;
    };
    const Case cases[] = {
        {R"(<modulation-curve title="C" x="0" y="0" w="50" h="50"><multiple_params param="0"/>
            <multiple_params param="1"/><multiple_params param="2"/></modulation-curve>)",
         "modulation-curve - Wrong number of parameters: C"},
        {R"(<modulation-curve title="C" x="0" y="0" w="50" h="50" param="0"/>)",
         "modulation-curve - Wrong number of parameters: C"},
        {ruler + R"(ruler_height="20"/>)", "Time Ruler - undefined max time value"},
        {ruler + R"(max_time="10"/>)", "Time Ruler - undefined ruler height"},
        {ruler + "/>", "Time Ruler - undefined max time value"},
        {ruler + R"(max_time="ten" ruler_height="20"/>)", "invalid stof argument"},
        {ruler + R"(max_time="10" ruler_height="20" zoom_reset="true"/>)",
         "Invalid argument for attribute zoom_reset in node timeruler: required 0 or 1"},
        {knob + R"(image="small_4.png"/>)", "Attribute (hover-image) required not defined"},
        {knob + R"(image="none_4.png" hover-image="large_4.png"/>)", "Can't find image strip none_4.png for slider K"},
        {knob + R"(image="small_4.png" hover-image="large_4.png" hit-radius="wide"/>)", "invalid stof argument"},
        {label + R"(max-val="9"/>)", "Attribute (min-val) required not defined"},
        {label + R"(min-val="0"/>)", "Attribute (max-val) required not defined"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        NewView();
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(Build(c.xml));
        EXPECT_EQ(log.Count(c.error), 1);
    }
}
