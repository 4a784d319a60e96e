#include "tests/uilibrary/widgets/additive/AdditiveTestSupport.h"
#include "uilibrary/interfaces/IParameterListener.h"
#include "uilibrary/widgets/additive/KeyboardRangeSelector.h"
#include "uilibrary/widgets/additive/KeyboardRuler.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
constexpr float kStep = 1.0f / 127.0f;

// Every change the registry reports for the range parameters 200 to 203, in order.
class WriteRecorder : public IParameterListener
{
public:
    WriteRecorder()
    {
        for (int id = 200; id < 204; ++id)
            BasicParametersDescriptors::GetInstance()->AddListener(id, this);
    }
    ~WriteRecorder() override
    {
        for (int id = 200; id < 204; ++id)
            BasicParametersDescriptors::GetInstance()->RemoveListener(id, this);
    }
    void OnParameterChanged(int parameterId) override { ids.push_back(parameterId); }
    std::string GetValueText(int) override { return {}; }
    std::vector<int> ids;
};

class KeyboardRangeTest : public nrv::test::AdditiveWidgetTest
{
protected:
    // 256 × 60: one key is 2 pixels.
    KeyboardRangeSelector& Selector()
    {
        EXPECT_TRUE(BuildAdditive(R"(<kbdrangeselector title="R" x="0" y="0" w="256" h="60" fg-color="ffff0000"
            bg-color="ff000000" )" +
                                  nrv::test::IdRange(200, 203) + "/>"));
        auto* selector = Find<KeyboardRangeSelector>("R");
        EXPECT_NE(selector, nullptr);
        return *selector;
    }

    static void SetNotes(const std::array<int, 4>& notes)
    {
        for (int i = 0; i < 4; ++i)
            SetParameter(200 + i, static_cast<float>(notes[static_cast<std::size_t>(i)]) * kStep);
    }

    static std::array<int, 4> Notes()
    {
        std::array<int, 4> notes{};
        for (int i = 0; i < 4; ++i)
            notes[static_cast<std::size_t>(i)] = static_cast<int>(std::lround(Parameter(200 + i) * 127.0f));
        return notes;
    }

    // Rulers over the 128 notes and two extra ids, in the keyboard or the velocity style.
    KeyboardRuler& Ruler(const std::string& attributes, int width = 256, int height = 100)
    {
        EXPECT_TRUE(BuildAdditive(R"(<kbdruler title="K" x="0" y="0" w=")" + std::to_string(width) + R"(" h=")" +
                                  std::to_string(height) + R"(" fg-color="ffff0000" bg-color="ff000000" )" +
                                  nrv::test::IdRange(300, 429) + " " + attributes + "/>"));
        auto* ruler = Find<KeyboardRuler>("K");
        EXPECT_NE(ruler, nullptr);
        return *ruler;
    }

    static bool IsLit(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getRed() > 0; }
};
} // namespace

// Each corner moved through "kbdrange_updateparam": the carried and pushed corners, the clamps,
// no write for an unchanged value, and the value-change callback for the reported write only.
TEST_F(KeyboardRangeTest, SetRangeValuePerHandle)
{
    struct Case
    {
        const char* name;
        int id;
        std::array<int, 4> start;
        int target;
        std::array<int, 4> expected;
        std::vector<int> reported;
        std::vector<int> written;
    };
    const Case cases[] = {
        {"low start carries low full", 200, {10, 20, 40, 50}, 15, {15, 25, 40, 50}, {15}, {200, 201}},
        {"low full stops at high end, pushes high full",
         200,
         {10, 20, 30, 50},
         45,
         {45, 50, 50, 50},
         {45},
         {200, 201, 202}},
        {"low start stops at high end", 200, {10, 20, 30, 50}, 60, {50, 50, 50, 50}, {50}, {200, 201, 202}},
        {"carried low full unchanged", 200, {10, 50, 50, 50}, 20, {20, 50, 50, 50}, {20}, {200}},
        {"unchanged value writes nothing", 200, {10, 20, 40, 50}, 10, {10, 20, 40, 50}, {}, {}},
        {"low full not below low start", 201, {10, 20, 40, 50}, 5, {10, 10, 40, 50}, {10}, {201}},
        {"low full pushes high full", 201, {10, 20, 40, 50}, 45, {10, 45, 45, 50}, {45}, {201, 202}},
        {"high full pushes low full down", 202, {10, 20, 40, 50}, 15, {10, 15, 15, 50}, {15}, {202, 201}},
        {"high full not above high end", 202, {10, 20, 40, 50}, 60, {10, 20, 50, 50}, {50}, {202}},
        {"high end carries high full, pushes low full",
         203,
         {10, 20, 40, 50},
         25,
         {10, 15, 15, 25},
         {25},
         {203, 202, 201}},
        {"high end not below low start", 203, {10, 20, 40, 50}, 5, {10, 10, 10, 10}, {10}, {203, 202, 201}},
        {"other ids ignored", 300, {10, 20, 40, 50}, 30, {10, 20, 40, 50}, {}, {}},
    };
    KeyboardRangeSelector& selector = Selector();
    std::vector<int> reported;
    selector.SetValueCallback([&reported](float value)
                              { reported.push_back(static_cast<int>(std::lround(value * 127.0f))); });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetNotes(c.start);
        reported.clear();
        WriteRecorder writes;
        nrv::test::CallSlot<int, float>(selector, "kbdrange_updateparam", c.id, static_cast<float>(c.target) * kStep);
        EXPECT_EQ(Notes(), c.expected);
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(writes.ids, c.written);
    }
}

// Handles stand on the corners (0 and 1 on a key's left edge, 2 and 3 on its right edge) and
// follow their parameters; the zone between them is filled.
TEST_F(KeyboardRangeTest, HandlesSitOnTheCornersAndTheZoneIsFilled)
{
    SetNotes({10, 20, 40, 50});
    KeyboardRangeSelector& selector = Selector();
    const juce::Point<int> corners[] = {{20, 60}, {40, 0}, {82, 0}, {102, 60}};
    for (int i = 0; i < 4; ++i)
    {
        DraggablePoint& handle = selector.GetHandle(i);
        EXPECT_EQ(handle.getName().toStdString(), "Point " + std::to_string(i));
        EXPECT_EQ(handle.getWidth(), 26);
        EXPECT_EQ(handle.GetCentre(), corners[i]) << i;
    }
    SetParameter(202, 45 * kStep);
    EXPECT_EQ(selector.GetHandle(2).GetCentreX(), 92);

    const juce::Image image = Paint(selector);
    EXPECT_GT(image.getPixelAt(60, 30).getRed(), 20); // inside, at alpha 0.15
    EXPECT_EQ(image.getPixelAt(200, 30).getRed(), 0); // outside
    EXPECT_GT(image.getPixelAt(60, 1).getRed(), 100); // the top edge
}

// A handle shows only while hovered or pressed.
TEST_F(KeyboardRangeTest, HandleIsDrawnOnlyWhileHoveredOrPressed)
{
    SetNotes({10, 20, 40, 50});
    DraggablePoint& handle = Selector().GetHandle(1);
    const auto drawn = [&handle]
    {
        const juce::Image image = Paint(handle);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() != 0)
                    return true;
        return false;
    };
    EXPECT_FALSE(drawn());
    handle.mouseEnter(nrv::test::MouseAt(handle, 13, 13));
    EXPECT_TRUE(drawn());
    handle.mouseExit(nrv::test::MouseAt(handle, 40, 40));
    EXPECT_FALSE(drawn());
    handle.mouseDown(nrv::test::MouseAt(handle, 13, 13));
    EXPECT_TRUE(drawn());
    handle.mouseUp(nrv::test::MouseAt(handle, 13, 13));
    EXPECT_FALSE(drawn());
}

// Press, drag and release are framed by the edit signals; a release always ends the edit with the
// released handle's id, and a drag of a handle that was not pressed changes nothing.
TEST_F(KeyboardRangeTest, DragIsFramedByTheEditSignals)
{
    SetNotes({10, 20, 40, 50});
    KeyboardRangeSelector& selector = Selector();
    const auto begins = nrv::test::RecordSignal<int>(selector, "kbdrange_beginedit");
    const auto ends = nrv::test::RecordSignal<int>(selector, "kbdrange_endedit");
    DraggablePoint& lowFull = selector.GetHandle(1);
    lowFull.mouseDown(nrv::test::MouseAt(lowFull, 13, 13));
    EXPECT_EQ(selector.GetDraggedHandle(), 1);
    lowFull.mouseDrag(nrv::test::DragEvent(lowFull, 13, 13, 23, 13)); // five keys right
    EXPECT_EQ(Notes(), (std::array<int, 4>{10, 25, 40, 50}));
    lowFull.mouseUp(nrv::test::DragEvent(lowFull, 13, 13, 23, 13));
    EXPECT_EQ(Notes(), (std::array<int, 4>{10, 25, 40, 50}));
    EXPECT_EQ(*begins, std::vector<std::string>{"201"});
    EXPECT_EQ(*ends, std::vector<std::string>{"201"});
    EXPECT_EQ(selector.GetDraggedHandle(), KeyboardRangeSelector::kNoHandle);

    DraggablePoint& highEnd = selector.GetHandle(3);
    highEnd.mouseDrag(nrv::test::DragEvent(highEnd, 13, 13, 3, 13));
    highEnd.mouseUp(nrv::test::DragEvent(highEnd, 13, 13, 3, 13));
    EXPECT_EQ(Notes(), (std::array<int, 4>{10, 25, 40, 50}));
    EXPECT_EQ(*begins, std::vector<std::string>{"201"});
    EXPECT_EQ(*ends, (std::vector<std::string>{"201", "203"}));
}

// With k = 2, note 60's glow covers only x = 121, the one column strictly inside its half width.
TEST_F(KeyboardRangeTest, RulerGlowCoversTheColumnsInsideTheKey)
{
    KeyboardRuler& ruler = Ruler("");
    SetParameter(360, 0.5f);
    nrv::test::CallSlot(ruler, "kbdruler_endEditAll");
    EXPECT_FLOAT_EQ(ruler.GetActivity(60), 0.5f);
    const juce::Image image = Paint(ruler);
    std::vector<int> lit;
    for (int x = 0; x < 256; ++x)
        if (IsLit(image, x, 10))
            lit.push_back(x);
    EXPECT_EQ(lit, std::vector<int>{121});
    EXPECT_FALSE(ruler.hitTest(121, 10));
}

// The velocity style leaves out the label whose span holds the highlighted value and draws the
// value there instead: with 20, "16" (x 32 to 47) is gone and "20" starts at x = 40.
TEST_F(KeyboardRangeTest, RulerVelocityStyleDrawsTheHighlightedValue)
{
    const auto inked = [](const juce::Image& image, int from, int to)
    {
        for (int x = from; x < to; ++x)
            for (int y = 180; y < 200; ++y)
                if (image.getPixelAt(x, y).getGreen() < 200)
                    return true;
        return false;
    };
    KeyboardRuler& ruler = Ruler(R"(style="velocity" keyboard_height="0.5")", 256, 200);
    EXPECT_TRUE(ruler.IsVelocityStyle());
    EXPECT_FLOAT_EQ(ruler.GetKeyboardHeight(), 0.1f);
    const juce::Image plain = Paint(ruler);
    EXPECT_TRUE(inked(plain, 32, 40));

    SetParameter(428, 20.5f / 128.0f);
    nrv::test::CallSlot(ruler, "kbdruler_beginEdit", 428);
    EXPECT_EQ(ruler.GetHighlightedValue(), 20);
    const juce::Image highlighted = Paint(ruler);
    EXPECT_FALSE(inked(highlighted, 32, 40));
    EXPECT_TRUE(inked(highlighted, 42, 52));
}

// Both end-of-edit slots clear the marks, the highlight and the edited id.
TEST_F(KeyboardRangeTest, RulerEndEditClearsMarksAndHighlight)
{
    for (const char* slot : {"kbdruler_endEdit", "kbdruler_endEditAll"})
    {
        SCOPED_TRACE(slot);
        KeyboardRuler& ruler = Ruler(R"(keyboard_height="0.1*2")");
        EXPECT_FLOAT_EQ(ruler.GetKeyboardHeight(), 0.2f);
        SetParameter(428, 30.5f / 128.0f);
        nrv::test::CallSlot(ruler, "kbdruler_beginEdit", 428);
        EXPECT_EQ(ruler.GetHighlightedValue(), 30);
        EXPECT_EQ(ruler.GetChangedIds().count(428), 1u);
        // Key 30 (a black key) in the foreground colour, its mark at x = 60 above the strip.
        juce::Image image = Paint(ruler);
        EXPECT_EQ(image.getPixelAt(61, 90), juce::Colour(0xffff0000));
        EXPECT_TRUE(IsLit(image, 60, 10));

        if (std::string(slot) == "kbdruler_endEdit")
            nrv::test::CallSlot(ruler, slot, 0);
        else
            nrv::test::CallSlot(ruler, slot);
        EXPECT_TRUE(ruler.GetChangedIds().empty());
        EXPECT_EQ(ruler.GetHighlightedValue(), -1);
        EXPECT_EQ(ruler.GetEditedParameterId(), 0);
        image = Paint(ruler);
        EXPECT_EQ(image.getPixelAt(61, 90), juce::Colour(0xff000000));
        EXPECT_FALSE(IsLit(image, 60, 10));
    }
}
