/*
 * Drives two widgets, an ADSR envelope and an envelope editor, from XML descriptions and checks
 * them through parameter values, geometry, painted pixels and emitted signals. The fixtures
 * declare the parameters first, then a helper builds one widget and returns it, and the test moves
 * it either by setting parameters or by feeding it mouse events. Both routes meet in the
 * parameters: a drag writes them, and the widget places its points from them again. Tests that
 * build more than once call NewView() before each further build. Envelope parameters use ids 10 to
 * 18 and editor parameters 20 to 30, and the tests rely on these numbers throughout.
 */
#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/declarative/IParameterControllerGenerator.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/widgets/extended/ADSREnvelope.h"
#include "uilibrary/widgets/extended/EnvelopeEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// The envelope's parameters: times on a 0 to 10 scale, levels, a six-step phase and its position;
// then the editor's eleven, E0 to E10 (ids 20 to 30).
std::string EnvelopeParameterFile()
{
    // The envelope entries are appended to the shared parameter text, so widgets under test can
    // resolve both sets by name. Although the times are declared with a mapping maximum of 10, the
    // tests set and read them as 0 to 1: a stored 1.0 is the longest time.
    std::string text = nrv::test::ExtendedParameterFile();
    text += R"(<param name="A" paramid="10" mapping-max="10"/><param name="P" paramid="11"/>
        <param name="D" paramid="12" mapping-max="10"/><param name="S" paramid="13"/>
        <param name="R" paramid="14" mapping-max="10"/><param name="Dl" paramid="15" mapping-max="10"/>
        <param name="IP" paramid="16"/>
        <param name="Ph" paramid="17"><item text="0"/><item text="1"/><item text="2"/><item text="3"/>
          <item text="4"/><item text="5"/></param>
        <param name="Pos" paramid="18"/>)";
    // Name and id advance together, E0 with 20 up to E10 with 30. Values() and List() count the
    // same way, so changing the start or the order here shifts every editor role.
    for (int i = 0; i < 11; ++i)
        text += R"(<param name="E)" + std::to_string(i) + R"(" paramid=")" + std::to_string(20 + i) + R"("/>)";
    return text;
}

// A press at `from`, a drag to `to` and the release, in the component's pixels.
void DragWith(juce::Component& component, juce::Point<float> from, juce::Point<float> to,
              juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    // The handlers are called directly, without JUCE's search for the component under the mouse.
    // Hidden points and positions outside the component can therefore be dragged too, and
    // hitTest() has no say; tests about who receives a click must ask for that separately.
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Time now = juce::Time::getCurrentTime();
    const auto event = [&](juce::Point<float> at)
    {
        // Positions are local to the component. The press position stays `from` in all three
        // events, so a handler that measures the distance from the start of the drag gets `at -
        // from`. The release repeats the drag's last position and adds no movement of its own.
        return juce::MouseEvent(source, at, modifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, from,
                                now, 1, false);
    };
    component.mouseDown(event(from));
    component.mouseDrag(event(to));
    component.mouseUp(event(to));
}

// A signal source for the envelopes' status slot.
struct StatusSource : DeclarativeUI::Signals
{
    // Members are constructed before the constructor body runs, so the address registered here is
    // that of a finished signal. The 2 matches the signal's two int arguments, and the name is
    // what SignalConnector is given later.
    StatusSource() { RegisterSignal("status", 2, &status); }
    DeclarativeUI::Signal<int, int> status;
};

class EnvelopeTest : public nrv::test::ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        Parameters(EnvelopeParameterFile());
    }

    // The first argument is a parameter's name in the parameter file, the second the role it plays
    // in the envelope. The envelope goes by the title, so the parameter names could be anything
    // that is declared.
    static std::string Param(const char* name, const char* title)
    {
        return std::string(R"(<multiple_params param=")") + name + R"(" title=")" + title + R"("/>)";
    }
    static std::string Mandatory()
    {
        return Param("A", "attack") + Param("P", "peak") + Param("D", "decay") + Param("S", "sustain") +
               Param("R", "release");
    }
    static std::string Full()
    {
        return Mandatory() + Param("Dl", "delay") + Param("IP", "initial_peak") +
               Param("Ph", "feedback_current_phase") + Param("Pos", "feedback_phase_position");
    }

    // A 400 × 200 envelope.
    ADSREnvelope& Envelope(const std::string& parameters, const std::string& attributes = "")
    {
        // GoogleTest's ASSERT macros need a function returning void, so helpers that return the
        // widget use EXPECT. Parameter values set before this call already shape the first layout.
        EXPECT_TRUE(Build(R"(<adsrenvelope title="Env" x="0" y="0" w="400" h="200" )" + attributes + ">" + parameters +
                          "</adsrenvelope>"));
        auto* envelope = Find<ADSREnvelope>("Env");
        EXPECT_NE(envelope, nullptr);
        return *envelope;
    }

    // Drags a point by an offset, through the point's own mouse handling.
    static void DragPoint(DraggablePoint& point, juce::Point<float> offset)
    {
        // Both coordinates come from the width, so the press is in the middle only as long as a
        // point is as tall as it is wide. A point 64 pixels wide is pressed at (32, 32).
        const juce::Point<float> centre(static_cast<float>(point.getWidth() / 2),
                                        static_cast<float>(point.getWidth() / 2));
        DragWith(point, centre, centre + offset);
    }
};

class EditorTest : public EnvelopeTest
{
protected:
    // L0, T1, L1, T2, L2, T3, L3, T4, L5, T4', M.
    void Values(const std::vector<float>& values)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            SetParameter(20 + static_cast<int>(i), values[i]);
    }
    // These values give the view points (0, 0.1), (0.3, 0.9), (0.7, 0.6), (1.2, 0.5), (1.4, 0.5)
    // and (2.0, 0.05). Each x is the sum of the times so far, with a fixed plateau of 0.2 after
    // the third. The last x is 1.4 + T4 = 2.0 because M is 0. The coordinates written out in the
    // tests below depend on these sums.
    void DefaultValues() { Values({0.1f, 0.3f, 0.9f, 0.4f, 0.6f, 0.5f, 0.5f, 0.6f, 0.05f, 0.2f, 0.0f}); }

    // The entries carry no title: the editor knows its eleven parameters by their order alone,
    // unlike the envelope. A count other than 11 serves to provoke the refusal.
    static std::string List(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += R"(<multiple_params param="E)" + std::to_string(i) + R"("/>)";
        return text;
    }

    // A 400 × 107 editor.
    EnvelopeEditor& Editor(const std::string& attributes = "")
    {
        // Setting the values on every call gives each pass of a loop the same start, whatever an
        // earlier drag has written. A test that wants other values must set them after this helper
        // returns.
        DefaultValues();
        EXPECT_TRUE(Build(R"(<envelopeeditor title="Ed" x="0" y="0" w="400" h="107" line-color="ff00ff00" )" +
                          attributes + ">" + List(11) + "</envelopeeditor>"));
        auto* editor = Find<EnvelopeEditor>("Ed");
        EXPECT_NE(editor, nullptr);
        return *editor;
    }

    // The pixel of a view point (the inverse of the editor's mouse mapping).
    static juce::Point<float> At(const EnvelopeEditor& editor, float x, float y)
    {
        // The view shows x from -0.05 to 4.24 and y from -0.03 at the bottom to 1.03 at the top,
        // hence the spans 4.29 and 1.06 and the reversed y. In a 400 × 107 editor the point (0.3,
        // 0.9) falls at about (32.6, 13.1).
        return {(x + 0.05f) / 4.29f * static_cast<float>(editor.getWidth()),
                (1.03f - y) / 1.06f * static_cast<float>(editor.getHeight())};
    }
    static void DragView(EnvelopeEditor& editor, juce::Point<float> from, juce::Point<float> by,
                         juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
    {
        // `by` is in view units, not pixels, and a positive y goes up. A step of 0.1 to the right
        // is about 9.3 pixels at a width of 400.
        DragWith(editor, At(editor, from.x, from.y), At(editor, from.x + by.x, from.y + by.y), modifiers);
    }
};

// A controller of the basic registry that writes down the edit notices.
class NoticeController : public BasicParameterController
{
public:
    // The notices go into a vector owned by someone else and held by reference, so that vector has
    // to outlive every controller made with it.
    NoticeController(int id, IParameterListener* listener, std::vector<std::string>& notices)
        : BasicParameterController(id, listener)
        , mNotices(notices)
    {
    }
    // Neither override calls the base class: the notice is only recorded, and true is returned as
    // the answer. The id in the text lets a test check which parameter was meant as well as the
    // order.
    bool BeginChange() override
    {
        mNotices.push_back("begin " + std::to_string(GetParameterId()));
        return true;
    }
    bool EndChange() override
    {
        mNotices.push_back("end " + std::to_string(GetParameterId()));
        return true;
    }

private:
    std::vector<std::string>& mNotices;
};

struct NoticeGenerator : DeclarativeUI::IParameterControllerGenerator
{
    IParameterController* CreateParameterController(int id, DeclarativeUI::SmartComponent*,
                                                    DeclarativeUI::IViewControlled* view) override
    {
        // The view is handed over as the controller's listener, and all controllers of one
        // generator share its list, so notices of different parameters keep their relative order.
        return new NoticeController(id, view, notices);
    }
    std::vector<std::string> notices;
};
} // namespace

TEST_F(EnvelopeTest, BothElementsAreRegisteredOnlyTheEditorBuildsNoChildren)
{
    const auto& table = DeclarativeUI::ComponentElementTable();
    // The assertions come first because the lines below dereference the iterators, which is
    // undefined for end().
    ASSERT_NE(table.find("adsrenvelope"), table.end());
    ASSERT_NE(table.find("envelopeeditor"), table.end());
    EXPECT_TRUE(table.find("adsrenvelope")->second.buildChildren);
    EXPECT_FALSE(table.find("envelopeeditor")->second.buildChildren);
}

// Roles are bound by exact title; without all five mandatory ones nothing is built.
TEST_F(EnvelopeTest, MandatoryRolesAreMatchedExactly)
{
    // The message names all five roles whichever one is missing. The cases are a title with a
    // capital letter, a role left out, and parameters without any title.
    const std::string message =
        "ADSR Envelope : unable to find mandatory parameter(s) : attack, peak, decay, sustain, release";
    const std::string cases[] = {
        Param("A", "Attack") + Param("P", "peak") + Param("D", "decay") + Param("S", "sustain") + Param("R", "release"),
        Param("A", "attack") + Param("P", "peak") + Param("D", "decay") + Param("S", "sustain"),
        R"(<multiple_params param="A"/><multiple_params param="P"/><multiple_params param="D"/>)"
        R"(<multiple_params param="S"/><multiple_params param="R"/>)",
    };
    for (const std::string& parameters : cases)
    {
        SCOPED_TRACE(parameters);
        NewView();
        // The capture has to exist before the build that logs, and it is created anew in each
        // pass, so the count of 1 belongs to this case alone.
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(
            Build(R"(<adsrenvelope title="Env" x="0" y="0" w="400" h="200">)" + parameters + "</adsrenvelope>"));
        EXPECT_EQ(Find<ADSREnvelope>("Env"), nullptr);
        EXPECT_EQ(log.Count(message), 1);
    }

    NewView();
    ADSREnvelope& envelope = Envelope(Full());
    // The roles answer with parameter ids, so this shows the whole path from title to name to id.
    // Without an index attribute the index is -1.
    EXPECT_EQ(envelope.GetRoleId(ADSREnvelope::kAttack), 10);
    EXPECT_EQ(envelope.GetRoleId(ADSREnvelope::kPhasePosition), 18);
    EXPECT_EQ(envelope.GetIndex(), -1);
}

// Point 1 rests where the construction left it, on the bottom line, unless a delay places it;
// the points grow with the envelope's height.
TEST_F(EnvelopeTest, WithoutDelayPointOneStaysHiddenAtItsRestingPlace)
{
    ADSREnvelope& envelope = Envelope(Mandatory());
    EXPECT_EQ(envelope.GetReferenceHeight(), 200);
    EXPECT_FALSE(envelope.GetPoint(0).isVisible());
    EXPECT_FALSE(envelope.GetPoint(1).isVisible());
    for (int i = 2; i < 5; ++i)
        EXPECT_TRUE(envelope.GetPoint(i).isVisible()) << i;
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(envelope.GetPoint(i).getWidth(), 64) << i;
        EXPECT_EQ(envelope.GetPoint(i).GetShape(), 1) << i;
        EXPECT_TRUE(envelope.GetPoint(i).IsHoverOnly()) << i;
    }
    // With a width of 64 the centre lies at 32 - 13 = 19, on the bottom line at 200. Tests that
    // use only the mandatory roles start their time axis at 19, not at 0.
    EXPECT_EQ(envelope.GetPoint(1).GetCentre(), juce::Point<int>(64 / 2 - 13, 200));
    EXPECT_EQ(envelope.GetPoint(0).GetCentre(), juce::Point<int>(64 / 2 - 13, 200));

    // Half the height halves the point from 64 to 32, which moves the resting centre to 16 - 13 =
    // 3. The 13 does not scale.
    envelope.setSize(400, 100);
    EXPECT_EQ(envelope.GetPoint(1).getWidth(), 32);
    EXPECT_EQ(envelope.GetPoint(1).GetCentre(), juce::Point<int>(32 / 2 - 13, 100));

    NewView();
    EXPECT_TRUE(Envelope(Mandatory() + Param("Dl", "delay")).GetPoint(1).isVisible());
    NewView();
    EXPECT_TRUE(Envelope(Mandatory() + Param("IP", "initial_peak")).GetPoint(1).isVisible());
}

// Each time spans at most a quarter of the width; levels rise from the bottom line.
TEST_F(EnvelopeTest, TimesAndLevelsPlaceThePoints)
{
    SetParameter(10, 1.0f);
    ADSREnvelope& envelope = Envelope(Mandatory());
    // The difference is measured because point 1 rests at 19 here. A full attack adds 400 / 4 =
    // 100 pixels to wherever point 1 is.
    EXPECT_EQ(envelope.GetPoint(2).GetCentreX() - envelope.GetPoint(1).GetCentreX(), 100);

    NewView();
    for (int id : {10, 12, 14, 15})
        SetParameter(id, 1.0f);
    SetParameter(11, 0.5f);
    SetParameter(13, 0.25f);
    SetParameter(16, 0.75f);
    ADSREnvelope& full = Envelope(Full());
    // A full level is 168 pixels high: the height of 200 less 32, half the width of a point. So
    // 0.75 gives 126, 0.5 gives 84 and 0.25 gives 42. With a delay given, x counts from 0, and
    // four full times end exactly at the right edge.
    EXPECT_EQ(full.GetPoint(1).GetCentre(), juce::Point<int>(100, 200 - 126));
    EXPECT_EQ(full.GetPoint(2).GetCentre(), juce::Point<int>(200, 200 - 84));
    EXPECT_EQ(full.GetPoint(3).GetCentre(), juce::Point<int>(300, 200 - 42));
    EXPECT_EQ(full.GetPoint(4).GetCentre(), juce::Point<int>(400, 200));

    // A change moves the later points along.
    SetParameter(15, 0.5f);
    EXPECT_EQ(full.GetPoint(1).GetCentreX(), 50);
    EXPECT_EQ(full.GetPoint(4).GetCentreX(), 350);
}

// A drag of point 2 writes attack and peak with notification, then announces both.
TEST_F(EnvelopeTest, DraggingPointTwoWritesAttackAndPeak)
{
    SetParameter(10, 0.2f);
    SetParameter(11, 0.3f);
    ADSREnvelope& envelope = Envelope(Mandatory());
    envelope.SetStatus(3);
    const auto written = nrv::test::RecordSignal<int, float>(envelope, "ParameterValueChangedWithParamId");
    // The offset goes far beyond both ranges, so the values must stop at 1. The recorded strings
    // hold the id and the value with six decimals, attack before peak.
    DragPoint(envelope.GetPoint(2), {1000.0f, -1000.0f});
    EXPECT_FLOAT_EQ(Parameter(10), 1.0f);
    EXPECT_FLOAT_EQ(Parameter(11), 1.0f);
    EXPECT_EQ(*written, (std::vector<std::string>{"10,1.000000", "11,1.000000"}));
    // The point followed its parameters back.
    const int start = envelope.GetPoint(1).GetCentreX();
    EXPECT_EQ(envelope.GetPoint(2).GetCentre(), juce::Point<int>(start + 100, 200 - 168));

    // Half a quarter to the right of point 1 is half the longest time.
    DraggablePoint& point = envelope.GetPoint(2);
    // The point stands at start + 100 after the first drag, so this offset is -50 and leaves it at
    // start + 50, half of the 100 pixels for a full time. Downwards, 84 is half of the 168 pixels
    // for a full level.
    DragPoint(point, {static_cast<float>(start + 50 - point.GetCentreX()), 84.0f});
    EXPECT_NEAR(Parameter(10), 0.5f, 1e-6);
    EXPECT_NEAR(Parameter(11), 0.5f, 1e-6);
}

TEST_F(EnvelopeTest, PointFourIgnoresVerticalDrags)
{
    SetParameter(11, 0.6f);
    SetParameter(13, 0.4f);
    SetParameter(14, 0.25f);
    ADSREnvelope& envelope = Envelope(Mandatory());
    envelope.SetStatus(3);
    const juce::Point<int> before = envelope.GetPoint(4).GetCentre();
    const auto written = nrv::test::RecordSignal<int, float>(envelope, "ParameterValueChangedWithParamId");
    DragPoint(envelope.GetPoint(4), {0.0f, -80.0f});
    // A purely vertical drag still writes and announces the release, with its old value. What must
    // not happen is a write to peak or sustain, or a change of the point's place.
    EXPECT_EQ(*written, (std::vector<std::string>{"14,0.250000"}));
    EXPECT_FLOAT_EQ(Parameter(14), 0.25f);
    EXPECT_FLOAT_EQ(Parameter(11), 0.6f);
    EXPECT_FLOAT_EQ(Parameter(13), 0.4f);
    EXPECT_EQ(envelope.GetPoint(4).GetCentre(), before);

    // Point 0 has nothing to write.
    written->clear();
    // Point 0 is not visible, but the handlers are called directly, so the drag does reach it.
    DragPoint(envelope.GetPoint(0), {60.0f, -60.0f});
    EXPECT_TRUE(written->empty());
}

// The colours by status: status 2 in azure whatever the foreground, status 0 thin lines only.
TEST_F(EnvelopeTest, StatusChoosesColoursAndFill)
{
    for (int id : {10, 12, 14})
        SetParameter(id, 1.0f);
    SetParameter(11, 0.9f);
    SetParameter(13, 0.8f);
    ADSREnvelope& envelope = Envelope(Mandatory(), R"(fg-color="ffff0000")");
    struct Case
    {
        int status;
        bool red;
        bool azure;
        bool filled;
    };
    // The foreground is set to red so that it cannot be taken for azure. Status 0 shows neither
    // colour, and status 2 must show no red at all.
    const Case cases[] = {
        {0, false, false, false}, {1, true, false, true}, {2, false, true, true}, {3, true, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        envelope.SetStatus(c.status);
        const juce::Image image = Paint(envelope);
        int red = 0;
        int azure = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const juce::Colour pixel = image.getPixelAt(x, y);
                // A fully transparent pixel has no meaningful colour and is skipped. The tests
                // after it compare channels by ratio, so blended edges still count, while white
                // and grey, with equal channels, count for neither colour.
                if (pixel.getAlpha() == 0)
                    continue;
                red += pixel.getRed() > 2 * pixel.getBlue() ? 1 : 0;
                azure += pixel.getBlue() > 2 * pixel.getRed() && pixel.getGreen() > pixel.getRed() ? 1 : 0;
            }
        EXPECT_EQ(red > 0, c.red);
        EXPECT_EQ(azure > 0, c.azure);
        // Below the decay, away from every line.
        EXPECT_EQ(image.getPixelAt(250, 195).getAlpha() != 0, c.filled);
    }
}

// A status message obeys its envelope's index only; the obeying envelope comes to the front or
// goes to the back.
TEST_F(EnvelopeTest, StatusMessagesReachOnlyTheirIndex)
{
    // The index is written as "1+2" to show that the attribute is evaluated as an expression. E3
    // is created first and so starts behind E2, which makes its later move to the front visible.
    ASSERT_TRUE(Build(R"(<smartcomponent title="Area" x="0" y="0" w="400" h="200">
        <adsrenvelope title="E3" x="0" y="0" w="400" h="200" index="1+2">)" +
                      Mandatory() + R"(</adsrenvelope>
        <adsrenvelope title="E2" x="0" y="0" w="400" h="200" index="2">)" +
                      Mandatory() + "</adsrenvelope></smartcomponent>"));
    auto* area = Find<DeclarativeUI::SmartComponent>("Area");
    auto* three = Find<ADSREnvelope>("E3");
    auto* two = Find<ADSREnvelope>("E2");
    ASSERT_NE(three, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(three->GetIndex(), 3);
    StatusSource source;
    for (ADSREnvelope* envelope : {three, two})
        ASSERT_TRUE(DeclarativeUI::SignalConnector(&source, envelope).Connect("status", "adsrenvelope_status"));

    // The first number is one less than the index attribute: 2 addresses the envelope with index
    // 3. The envelope with index 2 is there to prove that equal numbers do not match. The second
    // number is the new status.
    source.status(2, 3);
    EXPECT_EQ(three->GetStatus(), 3);
    EXPECT_EQ(two->GetStatus(), 0);
    // JUCE draws later children on top, so child 1 of two is the front one and child 0 the back
    // one.
    EXPECT_EQ(area->getChildComponent(1), three);
    EXPECT_FALSE(three->GetPoint(2).IsHoverOnly());
    EXPECT_EQ(three->GetPoint(2).GetColour(), three->GetForegroundColour());

    source.status(2, 0);
    EXPECT_EQ(three->GetStatus(), 0);
    EXPECT_EQ(area->getChildComponent(0), three);
    EXPECT_TRUE(three->GetPoint(2).IsHoverOnly());
    EXPECT_EQ(three->GetPoint(2).GetColour(), juce::Colours::white);
}

// Only the edited envelope takes clicks, and only on its points; otherwise what lies behind gets them.
TEST_F(EnvelopeTest, OnlyStatusThreeTakesClicksOnItsPoints)
{
    for (int id : {10, 12, 14})
        SetParameter(id, 1.0f);
    SetParameter(11, 0.5f);
    // "Behind" is built first and so lies beneath the envelope. All of these components start at
    // (0, 0), which lets the point's bounds serve as coordinates in the envelope and in the root
    // alike.
    ASSERT_TRUE(Build(R"(<smartcomponent title="Behind" x="0" y="0" w="400" h="200"/>
        <adsrenvelope title="Env" x="0" y="0" w="400" h="200">)" +
                      Mandatory() + "</adsrenvelope>"));
    auto* behind = Find<DeclarativeUI::SmartComponent>("Behind");
    auto* envelope = Find<ADSREnvelope>("Env");
    ASSERT_NE(envelope, nullptr);
    const juce::Rectangle<int> point = envelope->GetPoint(2).getBounds();
    for (int status : {0, 1, 2, 3})
    {
        SCOPED_TRACE(status);
        envelope->SetStatus(status);
        EXPECT_EQ(envelope->hitTest(point.getX(), point.getY()), status == 3);
        // JUCE asks each component's hitTest() from front to back, so a refusal by the envelope
        // hands the click to the sibling underneath.
        juce::Component* under = root->getComponentAt(point.getCentre());
        if (status == 3)
            EXPECT_EQ(under, &envelope->GetPoint(2));
        else
            EXPECT_EQ(under, behind);
    }
    // The loop ends with status 3, so a refusal here is due to the position. The bounds are half
    // open: the left and top edges belong to the point, getRight() and getBottom() do not.
    EXPECT_FALSE(envelope->hitTest(point.getRight(), point.getY()));
    EXPECT_FALSE(envelope->hitTest(point.getX(), point.getBottom()));
}

// In the sustain phase the disc stays on point 3 whatever the position within the phase.
TEST_F(EnvelopeTest, SustainPhaseHoldsTheDiscOnPointThree)
{
    for (int id : {10, 12, 14, 15})
        SetParameter(id, 0.5f);
    SetParameter(11, 0.9f);
    SetParameter(13, 0.5f);
    ADSREnvelope& envelope = Envelope(Full());
    envelope.SetStatus(3);
    const auto paintAt = [&](float phase, float position)
    {
        SetParameter(17, phase);
        SetParameter(18, position);
        return Paint(envelope);
    };
    // Phase index 4 of six items, then 5.
    const juce::Image start = paintAt(0.7f, 0.0f);
    const juce::Image late = paintAt(0.7f, 0.9f);
    const juce::Point<int> centre = envelope.GetPoint(3).GetCentre();
    EXPECT_EQ(start.getPixelAt(centre.x, centre.y - 14), juce::Colour(101, 81, 208));
    // The whole image is compared, not just the disc, so a second disc or a moved marker elsewhere
    // would also be noticed.
    int differing = 0;
    for (int y = 0; y < start.getHeight(); ++y)
        for (int x = 0; x < start.getWidth(); ++x)
            differing += start.getPixelAt(x, y) != late.getPixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);

    const juce::Image releasing = paintAt(0.9f, 0.9f);
    EXPECT_NE(releasing.getPixelAt(centre.x, centre.y - 14), juce::Colour(101, 81, 208));
}

// The press must land within 0.1 view units of a handle; the lower handle wins a tie.
TEST_F(EditorTest, PressGrabsTheNearestHandleWithinReach)
{
    EnvelopeEditor& editor = Editor();
    EXPECT_EQ(editor.GetHandleSize(), 5);
    struct Case
    {
        float x, y;
        int handle;
    };
    // Handles count from 1, view points from 0: handles 1 to 4 are view points 0 to 3, and handle
    // 5 is view point 5. The end of the plateau at (1.4, 0.5) has no handle, and the next one is
    // 0.2 away. The press at (0.37, 0.83) is off by 0.07 in each direction, a distance of about
    // 0.099, just within reach.
    const Case cases[] = {
        {0.3f + 0.09f, 0.9f, 2}, {0.3f + 0.11f, 0.9f, -1}, {0.37f, 0.83f, 2}, {0.0f, 0.1f, 1},
        {2.0f, 0.05f, 5},        {1.2f, 0.5f, 4},          {1.4f, 0.5f, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editor.HitPoint(c.x, c.y), c.handle) << c.x << "," << c.y;

    // A miss, then a drag: nothing changes.
    DragView(editor, {0.41f, 0.9f}, {0.3f, 0.05f});
    EXPECT_FLOAT_EQ(Parameter(21), 0.3f);
    EXPECT_FLOAT_EQ(Parameter(22), 0.9f);

    // Handle 2 on top of handle 1.
    SetParameter(21, 0.0f);
    SetParameter(22, 0.1f);
    EXPECT_EQ(editor.HitPoint(0.0f, 0.1f), 1);
    EXPECT_EQ(editor.HitPoint(0.01f, 0.1f), 1);
}

// Right button or Ctrl: a fifth of the way; a positive precision turns the drag round.
TEST_F(EditorTest, PrecisionScalesAndTurnsTheDrag)
{
    struct Case
    {
        juce::ModifierKeys modifiers;
        const char* attributes;
        float time, level;
    };
    // Each drag moves handle 3 from time 0.4 and level 0.6 by (0.1, -0.1). The movement is divided
    // by the negated precision: 1 turns it round, to 0.3 and 0.7, and -2 halves it, to 0.45 and
    // 0.55. Without attributes the fine mode moves by 0.02.
    const Case cases[] = {
        {juce::ModifierKeys::leftButtonModifier, "", 0.5f, 0.5f},
        {juce::ModifierKeys::rightButtonModifier, "", 0.42f, 0.58f},
        {juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier), "", 0.42f,
         0.58f},
        {juce::ModifierKeys::leftButtonModifier, R"(mouse-precision="1")", 0.3f, 0.7f},
        {juce::ModifierKeys::rightButtonModifier, R"(mouse-precision-finetune="-2")", 0.45f, 0.55f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        NewView();
        EnvelopeEditor& editor = Editor(c.attributes);
        DragView(editor, {0.7f, 0.6f}, {0.1f, -0.1f}, c.modifiers);
        EXPECT_NEAR(Parameter(23), c.time, 1e-4);
        EXPECT_NEAR(Parameter(24), c.level, 1e-4);
        EXPECT_NEAR(editor.GetViewPoint(2).x, 0.3f + c.time, 1e-4);
    }
}

TEST_F(EditorTest, DraggedValuesStopAtTheirLimits)
{
    EnvelopeEditor& editor = Editor();
    DragView(editor, {0.3f, 0.9f}, {3.0f, 2.0f});
    EXPECT_FLOAT_EQ(Parameter(21), 1.0f);
    EXPECT_FLOAT_EQ(Parameter(22), 1.0f);
    EXPECT_FLOAT_EQ(editor.GetViewPoint(1).x, 1.0f);
    // The first drag has left handle 2 at (1, 1), so the second press has to start there to grab
    // it.
    DragView(editor, {1.0f, 1.0f}, {-3.0f, -2.0f});
    EXPECT_FLOAT_EQ(Parameter(21), 0.0f);
    EXPECT_FLOAT_EQ(Parameter(22), 0.0f);
}

// Handle 5 writes T4 and L5; locked, only T4; with M at 1 the final stage shows T4' instead, so the
// handle then moves only up and down.
TEST_F(EditorTest, FinalHandleFollowsLockAndMode)
{
    struct Case
    {
        const char* attributes;
        float mode;
        float t4, l5, x5;
    };
    // The level goes from 0.05 to 0.35 unless it is locked. With M at 1 the drag starts from the
    // displayed T4' of 0.2, so T4 becomes 0.3 rather than 0.7, while T4' and the handle's x of 1.4
    // + 0.2 = 1.6 stay. The 0.99 case shows that anything short of 1 counts as mode 0.
    const Case cases[] = {
        {"", 0.0f, 0.7f, 0.35f, 2.1f},
        {R"(y5-locked="1")", 0.0f, 0.7f, 0.05f, 2.1f},
        {"", 1.0f, 0.3f, 0.35f, 1.6f},
        {"", 0.99f, 0.7f, 0.35f, 2.1f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.attributes) + " " + std::to_string(c.mode));
        NewView();
        EnvelopeEditor& editor = Editor(c.attributes);
        SetParameter(30, c.mode);
        // The position is read after the mode is set, because that moves the handle from 2.0 to
        // 1.6 and a press at the old place would miss.
        const juce::Point<float> handle = editor.GetViewPoint(5);
        DragView(editor, handle, {0.1f, 0.3f});
        EXPECT_NEAR(Parameter(27), c.t4, 1e-4);
        EXPECT_NEAR(Parameter(28), c.l5, 1e-4);
        EXPECT_FLOAT_EQ(Parameter(29), 0.2f);
        EXPECT_NEAR(editor.GetViewPoint(5).x, c.x5, 1e-4);
    }
}

// Any change re-reads all eleven; the plateau stays 0.2 wide.
TEST_F(EditorTest, FollowsEveryParameter)
{
    EnvelopeEditor& editor = Editor();
    SetParameter(21, 0.5f);
    SetParameter(25, 0.1f);
    // The sums are 0.5, then + 0.4, + 0.1, + 0.2 for the plateau and + 0.6. With M at 1 below, the
    // last step is T4' = 0.2 instead, giving 1.4.
    const float expected[] = {0.0f, 0.5f, 0.9f, 1.0f, 1.2f, 1.8f};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(editor.GetViewPoint(k).x, expected[k], 1e-5) << k;
    EXPECT_FLOAT_EQ(editor.GetViewPoint(4).y, editor.GetViewPoint(3).y);
    SetParameter(30, 1.0f);
    EXPECT_EQ(editor.GetMode(), 1);
    EXPECT_NEAR(editor.GetViewPoint(5).x, 1.4f, 1e-5);
    const juce::Image image = Paint(editor);
    // The final handle's disc, in the line colour at half alpha.
    const juce::Point<int> handle = editor.GetPixel(5);
    EXPECT_GT(image.getPixelAt(handle.x, handle.y).getGreen(), 100);
}

// The edit notices: time then level at the press, the same order at the release; none for a miss.
TEST_F(EditorTest, EditNoticesComeInOrder)
{
    DefaultValues();
    NoticeGenerator generator;
    std::vector<int> ids;
    for (int i = 0; i < 11; ++i)
        ids.push_back(20 + i);
    // The editor is constructed directly so that the test can supply its own generator. The
    // generator is declared earlier and is therefore destroyed later, which keeps the notice list
    // alive for the controllers.
    EnvelopeEditor editor("Ed", EnvelopeEditor::Attributes{}, &generator, ids);
    editor.setSize(400, 107);
    struct Case
    {
        juce::Point<float> at;
        std::vector<std::string> notices;
    };
    // Handle 1 has a level but no time, so it gives a single pair. The drags have no length: the
    // notices belong to press and release, whether or not a value changes.
    const Case cases[] = {
        {{0.3f, 0.9f}, {"begin 21", "begin 22", "end 21", "end 22"}},
        {{0.0f, 0.1f}, {"begin 20", "end 20"}},
        {{2.0f, 0.05f}, {"begin 27", "begin 28", "end 27", "end 28"}},
        {{3.5f, 0.9f}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.at.toString());
        generator.notices.clear();
        DragView(editor, c.at, {0.0f, 0.0f});
        EXPECT_EQ(generator.notices, c.notices);
        EXPECT_EQ(editor.GetGrabbedHandle(), -1);
    }
}

TEST_F(EditorTest, DisabledEditorIgnoresTheMouse)
{
    EnvelopeEditor& editor = Editor();
    editor.setEnabled(false);
    // Even the base handling stays silent.
    struct Probe : DeclarativeUI::Slots
    {
        int downs = 0;
    } probe;
    probe.RegisterSlot<>("down", 0, DeclarativeUI::SlotFunction<>([&probe] { ++probe.downs; }));
    ASSERT_TRUE(DeclarativeUI::SignalConnector(&editor, &probe).Connect("MouseDownVoid", "down"));
    DragView(editor, {0.3f, 0.9f}, {0.2f, -0.2f});
    EXPECT_EQ(probe.downs, 0);
    editor.setEnabled(true);
    DragView(editor, {0.3f, 0.9f}, {0.0f, 0.0f});
    // This press proves that the probe is connected, without which the count of 0 above would mean
    // nothing. The count is still 1 in total, and the drag without length leaves the values alone.
    EXPECT_EQ(probe.downs, 1);
    EXPECT_FLOAT_EQ(Parameter(21), 0.3f);
    EXPECT_FLOAT_EQ(Parameter(22), 0.9f);
}

TEST_F(EditorTest, BadDescriptionsAreRefused)
{
    struct Case
    {
        int parameters;
        const char* attributes;
        const char* error;
    };
    // The precision acts as a divisor of the drag, so 0 is refused just like text that is no
    // number. The lock accepts only 0 or 1, not "true". Every refusal leaves no editor in the view
    // and logs its message once.
    const Case cases[] = {
        {10, "", "envelopeeditor - Wrong number of parameters: Ed"},
        {11, R"(mouse-precision="0")", "Invalid value 0 for attribute mouse-precision in node envelopeeditor"},
        {11, R"(mouse-precision-finetune="abc")",
         "Invalid value abc for attribute mouse-precision-finetune in node envelopeeditor"},
        {11, R"(y5-locked="true")", "Invalid argument for attribute y5-locked in node envelopeeditor: required 0 or 1"},
        {11, R"(predefined-style="Nowhere")", "Style Nowhere not existing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        NewView();
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(Build(R"(<envelopeeditor title="Ed" x="0" y="0" w="400" h="107" )" + std::string(c.attributes) +
                           ">" + List(c.parameters) + "</envelopeeditor>"));
        EXPECT_EQ(Find<EnvelopeEditor>("Ed"), nullptr);
        EXPECT_EQ(log.Count(c.error), 1);
    }

    // The style's attributes count when the element has none of its own.
    NewView();
    DefaultValues();
    ASSERT_TRUE(BuildView(
        R"(<predefined-styles><predefined-style title="Locked" y5-locked="1" mouse-precision="-2"/></predefined-styles>)",
        R"(<envelopeeditor title="Ed" x="0" y="0" w="400" h="107" predefined-style="Locked">)" + List(11) +
            "</envelopeeditor>"));
    auto* editor = Find<EnvelopeEditor>("Ed");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->GetAttributes().y5Locked);
    EXPECT_EQ(editor->GetAttributes().mousePrecision, -2);
}

// The tooltip step: registered unless "param-tooltip" is "0", and only with a manager.
TEST_F(EditorTest, RegistersWithTheParameterTooltipManager)
{
    // An empty view is built first because the test needs the builder and its attribute context in
    // order to call Create() itself.
    ASSERT_TRUE(Build(""));
    nrv::test::RecordingParamTooltipManager manager;
    DeclarativeUI::SmartComponentAttributes& context = builder->GetAttributes();
    for (const auto& [attribute, registered] : {std::pair{"", 1}, {R"(param-tooltip="0")", 0}})
    {
        SCOPED_TRACE(attribute);
        std::string text =
            R"(<envelopeeditor title="Ed" )" + std::string(attribute) + ">" + List(11) + "</envelopeeditor>";
        rapidxml::xml_document<> document;
        // rapidxml parses in place: it writes into the text, and the nodes point into it. The text
        // must therefore be a modifiable copy and outlive the document, which the order of
        // declarations ensures.
        document.parse<0>(text.data());
        manager.added.clear();
        context.mParamTooltipManager = &manager;
        std::unique_ptr<EnvelopeEditor> editor(
            EnvelopeEditor::Create(document.first_node(), "Ed", nullptr, builder.get(), context));
        // The context belongs to the builder while the manager is local to this test, so the
        // pointer is taken out again after use. It also sets up the second Create(), which must
        // leave the count as it was.
        context.mParamTooltipManager = nullptr;
        EXPECT_EQ(static_cast<int>(manager.added.size()), registered);
        if (registered == 1)
        {
            EXPECT_EQ(manager.added.front(), editor.get());
        }
        std::unique_ptr<EnvelopeEditor> without(
            EnvelopeEditor::Create(document.first_node(), "Ed", nullptr, builder.get(), context));
        EXPECT_EQ(static_cast<int>(manager.added.size()), registered);
    }
}

// Values far outside 0 … 1, or no numbers at all, place and draw within bounds, without undefined
// arithmetic.
TEST_F(EditorTest, ExtremeParameterValuesStayDrawable)
{
    DefaultValues();
    ASSERT_TRUE(Build(R"(<adsrenvelope title="Env" x="0" y="0" w="400" h="200">)" + Full() +
                      R"(</adsrenvelope><envelopeeditor title="Ed" x="0" y="200" w="400" h="100">)" + List(11) +
                      "</envelopeeditor>"));
    auto* envelope = Find<ADSREnvelope>("Env");
    auto* editor = Find<EnvelopeEditor>("Ed");
    ASSERT_NE(envelope, nullptr);
    ASSERT_NE(editor, nullptr);
    envelope->SetStatus(3);
    // The values are two huge ones, one that is no number, and a moderate 7.5 outside the range.
    // Converting a huge float or NaN to int is undefined in C++, so the pixel positions checked
    // below must have been limited beforehand.
    for (float value : {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), 7.5f})
    {
        SCOPED_TRACE(value);
        for (int id = 10; id <= 30; ++id)
            SetParameter(id, value);
        EXPECT_TRUE(Paint(*envelope).isValid());
        EXPECT_TRUE(Paint(*editor).isValid());
        for (int i = 0; i < 5; ++i)
            EXPECT_LE(std::abs(envelope->GetPoint(i).GetCentreX()), 1 << 21) << i;
        for (int k = 0; k < 6; ++k)
            EXPECT_LE(std::abs(editor->GetPixel(k).x), 1 << 20) << k;
        // The press position is derived from where the handle is drawn now, since these values
        // move it away from any fixed coordinate. The drags may write parameters, but the next
        // pass sets them all again.
        DragView(*editor, editor->ToView(editor->GetPixel(2).toFloat()), {0.1f, 0.1f});
        DragPoint(envelope->GetPoint(2), {10.0f, -10.0f});
    }
}
