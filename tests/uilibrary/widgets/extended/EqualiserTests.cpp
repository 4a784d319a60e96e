#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/widgets/extended/ParamEQ.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// The fourteen values of the four bands.
struct Bands
{
    float frequency[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    float gain[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float q[2] = {0.3f, 0.3f};
    float enabled[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class Equaliser : public nrv::test::ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        std::string parameters;
        for (int id = 0; id < 14; ++id)
            parameters += "<param name=\"Eq" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
        Parameters(parameters);
    }

    static std::string Element(const std::string& attributes, int count = ParamEQ::kParameterCount)
    {
        std::string text = R"(<param-eq title="EQ" x="0" y="0" w="400" h="200" color="ffffffff" )" + attributes + ">";
        for (int id = 0; id < count; ++id)
            text += "<multiple_params param=\"" + std::to_string(id) + "\"/>";
        return text + "</param-eq>";
    }

    ParamEQ& Eq(const std::string& attributes = "")
    {
        NewView();
        EXPECT_TRUE(Build(Element(attributes)));
        auto* eq = Find<ParamEQ>("EQ");
        EXPECT_NE(eq, nullptr);
        return *eq;
    }

    static void Apply(const Bands& bands)
    {
        const int frequency[4] = {0, 3, 7, 11};
        const int gain[4] = {1, 4, 8, 12};
        const int enabled[4] = {2, 6, 10, 13};
        for (int b = 0; b < 4; ++b)
        {
            SetParameter(frequency[b], bands.frequency[b]);
            SetParameter(gain[b], bands.gain[b]);
            SetParameter(enabled[b], bands.enabled[b]);
        }
        SetParameter(5, bands.q[0]);
        SetParameter(9, bands.q[1]);
    }

    // The curve's points, as drawn.
    static std::vector<juce::Point<float>> Points(const juce::Path& path)
    {
        std::vector<juce::Point<float>> points;
        for (juce::Path::Iterator it(path); it.next();)
            if (it.elementType == juce::Path::Iterator::startNewSubPath ||
                it.elementType == juce::Path::Iterator::lineTo)
                points.emplace_back(it.x1, it.y1);
        return points;
    }

    // A mouse event at `at` for a gesture that began at `from`.
    static juce::MouseEvent Event(juce::Component& component, juce::Point<float> at, juce::Point<float> from,
                                  juce::ModifierKeys modifiers)
    {
        juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent(source, at, modifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, from,
                                now, 1, false);
    }
};
} // namespace

// Checked against the gain table alone: a band's boost shows as a rise of the same dB, at a peak's
// centre and well inside a shelf; the handle follows the parameter while the curve follows ±40 dB.
TEST_F(Equaliser, CurveRisesByTheBandsGain)
{
    ParamEQ& eq = Eq();
    struct Case
    {
        int band;
        float frequency, gain, q;
        double at; // Hz; 0: the band's own frequency
    };
    const Case cases[] = {
        {2, 0.5f, 0.9f, 0.3f, 0},      {2, 0.35f, 0.2f, 0.8f, 0},     {3, 0.7f, 0.75f, 0.0f, 0},
        {3, 0.6f, 0.1f, 1.0f, 0},      {1, 0.5f, 0.8f, 0.0f, 20},     {1, 0.5f, 0.3f, 0.0f, 20},
        {4, 0.3f, 0.95f, 0.0f, 20000}, {4, 0.3f, 0.15f, 0.0f, 20000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "band " << c.band << " gain " << c.gain);
        Bands bands;
        bands.frequency[c.band - 1] = c.frequency;
        bands.gain[c.band - 1] = c.gain;
        bands.q[0] = bands.q[1] = c.q;
        bands.enabled[c.band - 1] = 0.4f;
        Apply(bands);
        for (int band = 1; band <= 4; ++band)
            EXPECT_EQ(eq.IsBandEnabled(band), band == c.band);

        const double expected = 20.0 * std::log10(ParamEQ::GainFromTable(c.gain));
        const double frequency = c.at > 0 ? c.at : eq.BandFrequency(c.band, c.frequency);
        EXPECT_NEAR(-20.0 * std::log10(eq.GetMagnitude(frequency)), expected, 0.1);

        if ((c.band == 2 || c.band == 3) && c.q <= 0.3f)
        {
            // The drawn curve passes through the same level at the band's column (a narrow band
            // loses depth to the smoothing).
            const int x = eq.BandToX(c.band);
            bool found = false;
            for (const juce::Point<float>& point : Points(eq.GetCurvePath()))
                if (std::lround(point.x) == x)
                {
                    found = true;
                    EXPECT_NEAR(point.y, eq.DbToY(expected), 1.0);
                }
            EXPECT_TRUE(found);
        }
    }

    // A gain of 1 (+20 dB): the handle on the plot's top edge, the curve's peak a quarter lower.
    Bands top;
    top.gain[1] = 1.0f;
    top.enabled[1] = 1.0f;
    top.q[0] = 0.0f;
    Apply(top);
    EXPECT_FLOAT_EQ(eq.HandleCentre(2).y, static_cast<float>(eq.GetTopInset()));
    const float plot = static_cast<float>(200 - eq.GetBottomMargin() - eq.GetTopInset());
    float highest = 1000.0f;
    for (const juce::Point<float>& point : Points(eq.GetCurvePath()))
        highest = std::min(highest, point.y);
    EXPECT_NEAR(highest, static_cast<float>(eq.GetTopInset()) + plot / 4.0f, 1.0f);
}

// With every band off the curve lies flat at 0 dB and no handle is drawn or hit.
TEST_F(Equaliser, AllBandsDisabledGiveAFlatLineAndNoHandles)
{
    ParamEQ& eq = Eq(R"(draw-grid="0")");
    Bands bands;
    bands.gain[1] = 0.9f;
    Apply(bands);
    const float middle = static_cast<float>(200 - eq.GetBottomMargin() + eq.GetTopInset()) / 2.0f;
    const std::vector<juce::Point<float>> points = Points(eq.GetCurvePath());
    ASSERT_GT(points.size(), 390u);
    for (const juce::Point<float>& point : points)
        EXPECT_FLOAT_EQ(point.y, middle);

    const juce::Point<float> handle = eq.HandleCentre(2);
    EXPECT_EQ(eq.HitTestHandles(handle.x, handle.y), -1);
    EXPECT_EQ(Paint(eq).getPixelAt(juce::roundToInt(handle.x), juce::roundToInt(handle.y)).getAlpha(), 0);

    bands.enabled[1] = 1.0f;
    Apply(bands);
    EXPECT_EQ(eq.HitTestHandles(handle.x, handle.y), 2);
    EXPECT_GT(Paint(eq).getPixelAt(juce::roundToInt(handle.x), juce::roundToInt(handle.y)).getAlpha(), 200);
}

// The frequency mapping, its inverse, and the band ranges.
TEST_F(Equaliser, FrequencyMappingInvertsOverTheRange)
{
    struct Case
    {
        const char* attributes;
        int band;
        double minFreq;
        float atZero, atHalf, atOne;
    };
    const Case cases[] = {
        {"", 2, 12.0, 20.0f, 2018.0f, 20000.0f},
        {R"(min-freq="20" max-freq="20000")", 2, 20.0, 130.105f, (2018.0f + 3242.0581f) / 2.0f, 20000.0f},
        {R"(min2="100" max2="1000")", 2, 12.0, 100.0f, 100.0f + 900.0f * (2018.0f - 20.0f) / 19980.0f, 1000.0f},
        // The band's range is the image of 20 … 20000 Hz, of which this display reaches 130.105 … 10000.
        {R"(min-freq="30" max-freq="10000" min1="50" max1="500")", 1, 30.0, 50.0f + 450.0f * 110.105f / 19980.0f, -1.0f,
         50.0f + 450.0f * 9980.0f / 19980.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        ParamEQ& eq = Eq(c.attributes);
        EXPECT_NEAR(eq.BandFrequency(c.band, 0.0f), c.atZero, 1e-2);
        if (c.atHalf > 0)
        {
            EXPECT_NEAR(eq.BandFrequency(c.band, 0.5f), c.atHalf, 1e-2);
        }
        EXPECT_NEAR(eq.BandFrequency(c.band, 1.0f), c.atOne, 1e-2);

        const double minFreq = c.minFreq;
        const double maxFreq = eq.NormToFrequency(1.0f);
        const double decades = std::log10(std::floor(maxFreq / minFreq));
        const double span = 400 - eq.GetLeftMargin() - eq.GetRightInset();
        for (const float v : {0.03f, 0.25f, 0.5f, 0.77f, 0.96f})
        {
            const double frequency = eq.BandFrequency(c.band, v);
            const auto x = static_cast<float>(eq.GetLeftMargin() + span * std::log10(frequency / minFreq) / decades);
            EXPECT_NEAR(eq.XToBandNorm(x, c.band), v, 1e-3) << v;
        }
    }

    // Frequency 0 shows at 20 Hz, 1 at 20000 Hz, with the default range.
    ParamEQ& eq = Eq();
    SetParameter(3, 0.0f);
    EXPECT_EQ(eq.BandToX(2), eq.FrequencyToX(20.0));
    EXPECT_GT(eq.BandToX(2), eq.FrequencyToX(12.0));
    SetParameter(3, 1.0f);
    EXPECT_EQ(eq.BandToX(2), eq.FrequencyToX(20000.0));
}

TEST(EqualiserTexts, FormatFrequency)
{
    const std::pair<float, const char*> cases[] = {
        {1000.0f, "1K"},     {12761.0f, "12.7K"}, {-13.33f, "-13.4"}, {13.333333f, "13.3"}, {20.0f, "20"},
        {130.105f, "130.1"}, {0.0f, "0"},         {-40.0f, "-40"},    {2018.0f, "2K"},      {999.0f, "999"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ParamEQ::FormatFrequency(value), text) << value;
}

// Left drags set a band's frequency and gain; the right button sets only a peak's Q, and does
// nothing on the shelves.
TEST_F(Equaliser, DragsEditTheGrabbedBand)
{
    ParamEQ& eq = Eq();
    Bands bands;
    bands.frequency[0] = 0.2f;
    bands.frequency[1] = 0.5f;
    bands.frequency[3] = 0.9f;
    bands.gain[0] = 0.3f;
    bands.gain[1] = 0.6f;
    bands.gain[3] = 0.7f;
    bands.q[0] = 0.5f;
    bands.enabled[0] = bands.enabled[1] = bands.enabled[3] = 1.0f;
    Apply(bands);
    const juce::ModifierKeys right = juce::ModifierKeys::rightButtonModifier;
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;

    // A right press and drag on a shelf selects it and changes nothing.
    for (const int band : {1, 4})
    {
        SCOPED_TRACE(band);
        const juce::Point<float> at = eq.HandleCentre(band);
        eq.mouseDown(Event(eq, at, at, right));
        EXPECT_EQ(eq.GetSelectedBand(), band);
        eq.mouseDrag(Event(eq, at + juce::Point<float>(30.0f, 40.0f), at, right));
        eq.mouseUp(Event(eq, at + juce::Point<float>(30.0f, 40.0f), at, right));
        EXPECT_EQ(eq.GetSelectedBand(), -1);
        for (int id = 0; id < 14; ++id)
        {
            const float expected[14] = {0.2f, 0.3f, 1.0f, 0.5f, 0.6f, 0.5f, 1.0f,
                                        0.6f, 0.5f, 0.3f, 0.0f, 0.9f, 0.7f, 1.0f};
            EXPECT_FLOAT_EQ(Parameter(id), expected[id]) << id;
        }
    }

    // A right drag on band 2: down by a quarter of the plot lowers Q by 0.25; nothing else moves.
    const float plot = static_cast<float>(200 - eq.GetBottomMargin() - eq.GetTopInset());
    const juce::Point<float> peak = eq.HandleCentre(2);
    eq.mouseDown(Event(eq, peak, peak, right));
    eq.mouseDrag(Event(eq, peak + juce::Point<float>(60.0f, plot / 4.0f), peak, right));
    eq.mouseUp(Event(eq, peak + juce::Point<float>(60.0f, plot / 4.0f), peak, right));
    EXPECT_NEAR(Parameter(5), 0.25f, 1.0f / plot);
    EXPECT_FLOAT_EQ(Parameter(3), 0.5f);
    EXPECT_FLOAT_EQ(Parameter(4), 0.6f);

    // A left drag moves band 2's frequency and gain to the pointer: 1204.197 Hz is the table's 0.4.
    const double span = 400 - eq.GetLeftMargin() - eq.GetRightInset();
    const juce::Point<float> to(
        static_cast<float>(eq.GetLeftMargin() + span * std::log10(1204.197 / 12.0) / std::log10(1666.0)),
        static_cast<float>(eq.GetTopInset()) + plot / 4.0f);
    eq.mouseDown(Event(eq, eq.HandleCentre(2), eq.HandleCentre(2), left));
    eq.mouseDrag(Event(eq, to, peak, left));
    eq.mouseUp(Event(eq, to, peak, left));
    EXPECT_NEAR(Parameter(3), 0.4f, 1e-3);
    EXPECT_NEAR(Parameter(4), 0.75f, 1e-5);
    EXPECT_NEAR(Parameter(5), 0.25f, 1.0f / plot);

    // Far from every handle, or while disabled, a press grabs nothing.
    eq.mouseDown(Event(eq, {5.0f, 190.0f}, {5.0f, 190.0f}, left));
    EXPECT_EQ(eq.GetSelectedBand(), -1);
    eq.setEnabled(false);
    eq.mouseDown(Event(eq, eq.HandleCentre(2), eq.HandleCentre(2), left));
    EXPECT_EQ(eq.GetSelectedBand(), -1);
    EXPECT_NEAR(Parameter(4), 0.75f, 1e-5);
}

// Every layout value the drawing would divide by, or read outside its tables with, is refused
// when the view is built.
TEST_F(Equaliser, BadLayoutValuesAreRefused)
{
    Picture("pics/pin.png", 12, 16);
    struct Case
    {
        std::string xml;
        const char* error; // empty: built
    };
    const Case cases[] = {
        {Element(R"(min-freq="20")"), "One of the attributes (freq-min or freq-max) is not defined"},
        {Element(R"(max-freq="2000")"), "One of the attributes (freq-min or freq-max) is not defined"},
        {Element(R"(dB-lines="0")"), "Invalid value 0 for attribute dB-lines in node param-eq"},
        {Element(R"(freq-lines="many")"), "Invalid value many for attribute freq-lines in node param-eq"},
        {Element(R"(min-freq="0" max-freq="100")"), "Invalid value 0 for attribute min-freq in node param-eq"},
        {Element(R"(min-freq="x" max-freq="100")"), "Invalid value x for attribute min-freq in node param-eq"},
        {Element(R"(min-freq="100" max-freq="100")"), "Invalid value 100 for attribute max-freq in node param-eq"},
        {Element(R"(min-freq="100" max-freq="150")"), "Invalid value 150 for attribute max-freq in node param-eq"},
        {Element(R"(freq-lines="2000000000")"), "Invalid value 2000000000 for attribute freq-lines in node param-eq"},
        {Element(R"(point-size="-3")"), "Invalid value -3 for attribute point-size in node param-eq"},
        {Element("", 13), "param-eq - Wrong number of parameters: EQ"},
        {Element(R"(pin-image="pics/none.png")"), "Can't find image pics/none.png for param-eq EQ"},
        {Element(R"(pin-image="PIN" dB-lines="3" freq-lines="1" min-freq="100" max-freq="200")"), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        NewView();
        nrv::test::CapturedLogLines log("gui error\n");
        const bool built = BuildView(R"(<constants><string name="PIN" value="pics/pin.png"/></constants>)", c.xml);
        if (std::string(c.error).empty())
        {
            ASSERT_TRUE(built);
            ParamEQ* eq = Find<ParamEQ>("EQ");
            ASSERT_NE(eq, nullptr);
            EXPECT_EQ(eq->GetPinHeight(), 16);
            EXPECT_TRUE(eq->IsClickOnMouseDown());
            (void)Paint(*eq);
        }
        else
        {
            EXPECT_FALSE(built);
            EXPECT_EQ(Find<ParamEQ>("EQ"), nullptr);
            EXPECT_EQ(log.Count(c.error), 1);
        }
    }
}

// The pin picture stands for the handles: drawn at its height scaled with the widget, and reached
// within half that height.
TEST_F(Equaliser, PinPictureDrawsAndHitsTheHandles)
{
    Picture("pics/pin.png", 16, 16, juce::Colours::red);
    ParamEQ& eq = Eq(R"(pin-image="pics/pin.png" draw-grid="0" color="ff00ff00")");
    Bands bands;
    bands.gain[2] = 0.8f;
    bands.enabled[2] = 1.0f;
    Apply(bands);
    const juce::Point<float> handle = eq.HandleCentre(3);
    EXPECT_EQ(eq.HitTestHandles(handle.x + 7.0f, handle.y), 3);
    EXPECT_EQ(eq.HitTestHandles(handle.x + 9.0f, handle.y), -1);
    const juce::Image image = Paint(eq);
    EXPECT_EQ(image.getPixelAt(juce::roundToInt(handle.x) + 5, juce::roundToInt(handle.y) - 5), juce::Colours::red);
}
